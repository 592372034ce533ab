// The progress bar of the long operations, as the window draws it.
#pragma once
#include "zp_types.h"
#include "ui/long_operation.h"

// Into the current port. done 0: the bar is erased and framed (empty). total 0:
// nothing is drawn. Otherwise the part from the left edge to ProgressFillWidth, inset
// by one pixel on every side, is filled with pattern 3 of the system pattern list.
void DrawProgress(const Rect *r, uint32_t done, uint32_t total);

// DrawProgress for a bar drawn at every step of a long run: nothing is drawn while the
// bar would look the same, that is while done stays above 0 and the filled width stays
// *shown, which the call keeps up to date. Start *shown at kProgressNotShown, and set it
// back to that whenever the bar was erased or redrawn by other means (an update).
void DrawProgressIfChanged(const Rect *r, uint32_t done, uint32_t total, int16_t *shown);
