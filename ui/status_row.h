// The module window's status row (row 5, items 12 and 13 of its item list): while an
// integration or an export works, the label of item 12 and the progress bar of item
// 13; once it is over, one line saying what it did; before either, with a journal
// open, what the list's entries are. The row runs from item 12's left to the window's
// right edge less 10 (on the narrow template, to the selection's label that shares
// it), so the line has the window's whole width; a line that does not fit ends with an
// ellipsis.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"

struct RestoreContext;

// The row's rectangle in the window's coordinates.
void StatusRowRect(RestoreContext *ctx, Rect *r);
// Draws the row as it stands, in the window's port, on the button face.
void DrawStatusRow(RestoreContext *ctx);
// An integration or an export begins: its summary so far goes, and the row shows the
// label and the empty bar (the operation fills the bar itself).
void BeginStatusWork(RestoreContext *ctx);
// It is over: the bar goes; the row stays empty until the summary is set.
void EndStatusWork(RestoreContext *ctx);
// What it did, shown in the row from now on (until the next operation or the
// journal's close), and told to the transcript as `WORD "TEXT"` (integrated,
// exported).
void SetStatusSummary(RestoreContext *ctx, ConstStringPtr text, const char *word);
// Forgets the summary (a journal closed or opened); draws nothing.
void ClearStatusSummary(RestoreContext *ctx);
