// The progress bar of the long operations (analysis, integration, export) and the
// memory sizes shown to the operator.
#pragma once
#include "zp_types.h"

// Width in pixels of the filled part of a bar `width` pixels wide: width x done / total,
// the product taken modulo 2^32 and divided unsigned, capped at width. 0 when total is 0
// or width is not positive.
int16_t ProgressFillWidth(int16_t width, uint32_t done, uint32_t total);

// Into the current port. done 0: the bar is erased and framed (empty). total 0:
// nothing is drawn. Otherwise the part from the left edge to ProgressFillWidth, inset
// by one pixel on every side, is filled with pattern 3 of the system pattern list.
void DrawProgress(const Rect *r, uint32_t done, uint32_t total);

// DrawProgress for a bar drawn at every step of a long run: nothing is drawn while the
// bar would look the same, that is while done stays above 0 and the filled width stays
// *shown, which the call keeps up to date. Start *shown at kProgressNotShown, and set it
// back to that whenever the bar was erased or redrawn by other means (an update).
enum : int16_t { kProgressNotShown = -1 };
void DrawProgressIfChanged(const Rect *r, uint32_t done, uint32_t total, int16_t *shown);

// A size in kilobytes as text: empty for 0; below 1024 the number and string 3 of
// kFileStrings; from 1024 the whole megabytes, a period, the tenths rounded down, and
// its string 4 (1075 KB gives "1.0" and the unit). text is a 256-byte buffer.
void FormatKilobytes(uint32_t kilobytes, StringPtr text);
