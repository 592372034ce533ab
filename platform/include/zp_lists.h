// Cell lists in a window: a view rectangle of rows of text cells with a vertical
// scroll bar at its right (outside the view, 15 pixels wide plus its border).
//
// Cells are named by a Point {v = row, h = column}. Cell data are bytes (at most 255
// shown). Drawing can be turned off while cells change; LUpdate draws what lies in a
// region. One column is what this layer draws and clicks; more columns are stored.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_quickdraw.h"

typedef Point Cell;

// dataBounds: {0, 0, rows, columns}; cellSize 0 gives the view's width by 16.
ListRef LNew(const Rect *view, const Rect *dataBounds, Point cellSize, int16_t procID,
             WindowPtr w, bool drawIt, bool hasGrow, bool scrollHoriz, bool scrollVert);
void LDispose(ListRef l);
int16_t LAddRow(int16_t count, int16_t rowNum, ListRef l);   // returns the first new row
void LDelRow(int16_t count, int16_t rowNum, ListRef l);      // count 0: all rows
int16_t LRowCount(ListRef l);
void LSetCell(const void *data, int16_t length, Cell c, ListRef l);
// length in: the buffer's size; out: the bytes copied. Nothing for a cell outside.
void LGetCell(void *data, int16_t *length, Cell c, ListRef l);
void LSetSelect(bool select, Cell c, ListRef l);
// A dimmed row is drawn grey; it can still be clicked and selected (its owner decides
// what choosing it means). New rows are not dimmed.
void LSetRowDimmed(bool dimmed, int16_t row, ListRef l);
bool LRowDimmed(int16_t row, ListRef l);
// next: search from *c (inclusive) onward; else test *c only. true when found / selected.
bool LGetSelect(bool next, Cell *c, ListRef l);
Cell LLastClick(ListRef l);
// A press in the view (local point) selects the cell under it (one selection), or goes
// to the scroll bar; true on a double click.
bool LClick(Point local, uint16_t modifiers, ListRef l);
void LActivate(bool active, ListRef l);
void LSetDrawingMode(bool drawIt, ListRef l);
void LUpdate(RgnHandle rgn, ListRef l);
void LDraw(Cell c, ListRef l);
void LScroll(int16_t dCols, int16_t dRows, ListRef l);
void LAutoScroll(ListRef l);      // brings the first selected cell into view
void LGetView(ListRef l, Rect *view);
int16_t LTopRow(ListRef l);
// The rectangle of cell c in the window's coordinates while its row shows in the view;
// false (an empty rectangle) when it lies outside the list or scrolled out of view.
bool LCellRect(Cell c, ListRef l, Rect *r);
ControlRef LGetVerticalScrollBar(ListRef l);
void LSetRefCon(int32_t data, ListRef l);
int32_t LGetRefCon(ListRef l);
