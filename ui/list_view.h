// The operation list view: the whole content of the module window, the rows of the
// operation index, scrolling, the selection, showing and hiding the list part, and
// the release of the index when a journal is closed.
//
// Geometry in the window's local coordinates: the header band's rules on y 119, 120,
// 142 and 144; row r (from 0, entry toprow + r) from y 145 + 16r, 15 pixels high,
// with its bottom rule on 160 + 16r and its text's baseline at top + 12; the icon at
// x 0 to 16, the selection mark and the monochrome grey from 16 to listright.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_quickdraw.h"
#include "ui/window_items.h"

struct RestoreContext;

enum {
    kListShownLeastRows = 6,
    kListTitleBaseline = 136,
    kOperationsText = 41,   // follows item 14's text: "#" becomes the operations listed
};

// Draws the whole window content; used for update events.
void DrawModuleWindow(RestoreContext *ctx);
// What the last integration did, as the window shows it once its journal was handed
// over and closed (integsummary): on the journal's row, from item 19's left to the
// window's right less 10 (*first), and when that is too narrow, broken at a blank
// onto the row below (lines[1]). The lines it takes: 0 without a summary, 1 or 2.
int16_t SplitClosedSummary(RestoreContext *ctx, Str255 lines[2], Rect *first);
// Draws items first to last of the window's item list: each erased, its text drawn
// from (left + 2, bottom - 3), bold below the header band's top; an item without a
// text is framed. Item 14's "#" shows entrycount.
void DrawWindowItems(RestoreContext *ctx, int16_t first, int16_t last);
// The record operations the listed entries hold: one per single operation, a
// transaction's counts for its entry. Counted once for an index and its entry count,
// then taken from the context.
int32_t ListedOperations(RestoreContext *ctx);
// Item 14's text as shown: its "#" replaced by entrycount, followed by string 41 of
// kWindowStrings with the operations listed.
void CompleteEntryCountText(RestoreContext *ctx, Str255 text);
// The text of an item of the window's item list (the template it was built from);
// false, with an empty text, when the item has none.
bool WindowItemText(RestoreContext *ctx, int16_t item, Str255 text);
// Draws the row of entry index when it lies in the visible rows, else nothing.
void DrawEntryRow(RestoreContext *ctx, int32_t index);
// Redraws item 22 (selection + 1) and makes integratebutton active only when the
// selection lies past lastdone.
void ShowSelectedNumber(RestoreContext *ctx);
// Draws item 22 alone, on the background that is current.
void DrawSelectedNumber(RestoreContext *ctx);
// Draws a picture with the module's drawing procedures installed in the current port
// (so its key pixels take the button face); a missing picture draws nothing.
void DrawModulePicture(PicHandle picture, const Rect *r);
// True when the module window's port shows at least 16 colours: rows then use the
// colour icons and grey text instead of the 1-bit icons and a grey pattern.
bool IsColourScreen(RestoreContext *ctx);

// Moves the list by delta rows (positive shows earlier entries): the rows' pixels
// move and only the rows uncovered are drawn.
void ScrollRows(RestoreContext *ctx, int16_t delta);
// The scroll bar's action procedure for the arrows and page areas; the context is the
// control's reference value.
void ScrollArrowAction(ControlRef control, int16_t part);
// Brings the selected row into view; true when it scrolled and redrew the rows.
bool RevealSelection(RestoreContext *ctx);
// A press in the scroll bar, part as FindControl gave it.
void TrackListScrollBar(RestoreContext *ctx, Point local, int16_t part);
// After a journal was opened: scrollscale k = (entrycount + 32768) >> 15, range 0 to
// (entrycount - 1) / k, value 0, toprow 0. The control's 16-bit range then holds any
// entry count.
void SetListScrollRange(RestoreContext *ctx);

// Places timecol, datecol and usercol from listright: the time and the date whole
// left of the scroll bar, the user column as wide as the widest user name, or from
// the record numbers on while no field is shown. Uses the window's list font.
void LayOutListColumns(RestoreContext *ctx);
// True when some table has at least one field shown in the list.
bool AnyFieldShown(const RestoreContext *ctx);

// Shows or hides the list part (nothing while the index is empty).
void ToggleListPane(RestoreContext *ctx);
// Selects the entry under a local point below y 145; a point below the last row
// keeps the selection. Either way integratebutton follows the selection.
void ClickInRows(RestoreContext *ctx, Point local);
// Moves the selection one entry up (true) or down, scrolling when it leaves the rows.
void SelectAdjacent(RestoreContext *ctx, bool up);
// Releases the operation index and the transactions of all its entries, the entries
// past entrycount (completed after the header's lastop) included.
void DisposeOperationIndex(RestoreContext *ctx);
