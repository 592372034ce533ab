// Cell lists: rows of text cells in a view with a vertical scroll bar at its right,
// one selected cell at a time when clicked, drawing that can be turned off while cells
// change.
#include "layer_state.h"
#include "ui_internal.h"
#include "zp_lists.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

// Holds a list's text with its selection and dim flags, and draws the rows that fit in the view,
// starting at row top. The vectors rows, selected and dimmed run in parallel and must change
// together. Calls that add, delete or scroll rows set top or the vectors first, then SyncScroll
// copies the state to the scroll bar and DrawAll repaints. Scroll bar clicks go the other way:
// LClick and ScrollAction read the bar's value back into top. Cells can have several columns, but
// drawing and clicking use column 0.
struct ListRecord {
    WindowRecord *owner;
    Rect view;
    int16_t cellHeight;
    int16_t columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> selected;
    std::vector<bool> dimmed;   // per row, as many as rows: drawn grey
    int16_t top = 0;
    // While drawIt is false DrawRow does nothing, so cells can change without repainting.
    bool drawIt, active = true;
    // -1 stands for no click yet and matches no row, so a first click is never a double one.
    Cell lastClick{-1, -1};
    ControlRef scroll = nullptr;
    int32_t refCon = 0;
    uint32_t lastClickTick = 0;
};

namespace {

// Counts whole rows only: a view 100 high with 16-pixel cells shows 6, and the strip left over is
// not drawn. The result is at least 1, even for a view lower than a cell.
int VisibleRows(ListRef l) { return std::max(1, (l->view.bottom - l->view.top) / std::max<int>(1, l->cellHeight)); }
// Also false for a null list, so callers need no check of their own.
bool InRange(ListRef l, Cell c) { return l && c.v >= 0 && c.v < (int)l->rows.size() && c.h >= 0 && c.h < l->columns; }

void SyncScroll(ListRef l) {
    if (!l->scroll) return;
    // The largest top that still fills the view: 20 rows with 6 visible give 14. The maximum is
    // set before the value, which may lie beyond the old one.
    int maxTop = std::max(0, (int)l->rows.size() - VisibleRows(l));
    SetControlMaximum(l->scroll, (int16_t)maxTop);
    SetControlValue(l->scroll, l->top);
}

void DrawRow(ListRef l, int row) {
    int r = row - l->top;
    // Rows outside the view are skipped here, so callers may pass any row number.
    if (!l->drawIt || r < 0 || r >= VisibleRows(l) || !zpui::ValidWindow(l->owner)) return;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(l->owner);
    RgnHandle old = NewRgn(), clip = NewRgn();
    GetClip(old);
    // The port's clip is narrowed to the view and put back below while this port is still current;
    // only then does the caller's port return.
    RectRgn(clip, &l->view);
    SectRgn(clip, old, clip);
    SetClip(clip);
    Rect cell{(int16_t)(l->view.top + r * l->cellHeight), l->view.left, (int16_t)(l->view.top + (r + 1) * l->cellHeight), l->view.right};
    EraseRect(&cell);
    // A place past the last row is erased and left blank, which is how deleted rows vanish from
    // the screen.
    if (row < (int)l->rows.size()) {
        const std::string &t = l->rows[row][0];
        FontInfo fi;
        GetFontInfo(&fi);
        // Centres the text by its baseline: a cell of 20 with ascent 12 and descent 4 puts it 14
        // below the top, leaving 2 pixels above and below.
        MoveTo((int16_t)(cell.left + 4), (int16_t)(cell.top + (l->cellHeight + fi.ascent - fi.descent) / 2));
        const bool grey = row < (int)l->dimmed.size() && l->dimmed[row];
        RGBColor fore;
        GetForeColor(&fore);
        if (grey) {
            const RGBColor kGrey{0x8C8C, 0x8C8C, 0x8C8C};
            RGBForeColor(&kGrey);
        }
        DrawText(t.data(), 0, (int16_t)std::min<size_t>(t.size(), 255));
        if (grey) RGBForeColor(&fore);
        // Comes after the text, so that the letters invert with their background. An inactive list
        // only frames its selection.
        if (l->selected[row][0] && l->active) InvertRect(&cell);
        else if (l->selected[row][0]) FrameRect(&cell);
    }
    SetClip(old);
    DisposeRgn(old);
    DisposeRgn(clip);
    SetPort(save);
}

void DrawAll(ListRef l) {
    // Runs past the last row on purpose, so that empty places are erased.
    for (int r = l->top; r < l->top + VisibleRows(l); r++) DrawRow(l, r);
}

void ScrollAction(ControlRef c, int16_t part) {
    // The callback receives only the control, so the list comes from lists.tracking, which LClick
    // sets. A page is one row less than is visible, so with 6 visible it moves 5 and one row stays
    // in sight.
    int page = Layer().lists.tracking ? std::max(1, VisibleRows(Layer().lists.tracking) - 1) : 1;
    int v = GetControlValue(c);
    switch (part) {
    case kControlUpArrow: v -= 1; break;
    case kControlDownArrow: v += 1; break;
    case kControlPageUp: v -= page; break;
    case kControlPageDown: v += page; break;
    }
    SetControlValue(c, (int16_t)v);
    // Compares the value read back from the control, so a step that leaves it unchanged repaints
    // nothing.
    if (Layer().lists.tracking && GetControlValue(c) != Layer().lists.tracking->top) {
        Layer().lists.tracking->top = GetControlValue(c);
        DrawAll(Layer().lists.tracking);
    }
}

}  // namespace

ListRef LNew(const Rect *view, const Rect *dataBounds, Point cellSize, int16_t, WindowPtr w, bool drawIt,
             bool, bool, bool scrollVert) {
    // Without a valid window or a view no list is made, and the caller gets nullptr.
    if (!zpui::ValidWindow(w) || !view) return nullptr;
    ListRef l = new ListRecord();
    l->owner = w;
    l->view = *view;
    l->cellHeight = cellSize.v > 0 ? cellSize.v : 16;
    // At least one column, because DrawRow and LClick index column 0 without a check.
    l->columns = (int16_t)std::max(1, dataBounds ? dataBounds->right - dataBounds->left : 1);
    l->drawIt = drawIt;
    // The height of dataBounds is the number of starting rows; null bounds give an empty list.
    int rows = dataBounds ? std::max(0, dataBounds->bottom - dataBounds->top) : 0;
    l->rows.assign(rows, std::vector<std::string>(l->columns));
    l->selected.assign(rows, std::vector<bool>(l->columns, false));
    l->dimmed.assign(rows, false);
    if (scrollVert) {
        // The bar is 16 pixels wide and overlaps the view's last pixel column; it reaches one
        // pixel above and below the view.
        Rect sb{(int16_t)(view->top - 1), (int16_t)(view->right - 1), (int16_t)(view->bottom + 1), (int16_t)(view->right + 15)};
        l->scroll = NewControl(w, &sb, nullptr, drawIt, 0, 0, 0, scrollBarProc, 0);
    }
    SyncScroll(l);
    if (drawIt) DrawAll(l);
    return l;
}

void LDispose(ListRef l) {
    if (!l) return;
    // The control is disposed of only while its window is still valid.
    if (l->scroll && zpui::ValidWindow(l->owner)) DisposeControl(l->scroll);
    delete l;
}

// Returns the index of the first new row. rowNum is clamped: 100 in a list of 3 rows appends at 3,
// and a negative one inserts at the front. A null list or a count of zero or less also returns 0,
// with nothing added. top stays as it is, even when rows go in above it.
int16_t LAddRow(int16_t count, int16_t rowNum, ListRef l) {
    if (!l || count <= 0) return 0;
    int at = std::max(0, std::min<int>(rowNum, (int)l->rows.size()));
    l->rows.insert(l->rows.begin() + at, count, std::vector<std::string>(l->columns));
    l->selected.insert(l->selected.begin() + at, count, std::vector<bool>(l->columns, false));
    l->dimmed.insert(l->dimmed.begin() + at, count, false);
    SyncScroll(l);
    DrawAll(l);
    return (int16_t)at;
}

void LDelRow(int16_t count, int16_t rowNum, ListRef l) {
    if (!l) return;
    int n = (int)l->rows.size();
    // A count of zero or less empties the whole list, whatever rowNum is.
    if (count <= 0) { l->rows.clear(); l->selected.clear(); l->dimmed.clear(); }
    else if (rowNum >= 0 && rowNum < n) {
        int k = std::min<int>(count, n - rowNum);
        l->rows.erase(l->rows.begin() + rowNum, l->rows.begin() + rowNum + k);
        l->selected.erase(l->selected.begin() + rowNum, l->selected.begin() + rowNum + k);
        l->dimmed.erase(l->dimmed.begin() + rowNum, l->dimmed.begin() + rowNum + k);
    }
    // Deleting can leave top too far down: with 6 visible and top 14, going from 20 rows to 15
    // moves it to 9.
    l->top = (int16_t)std::max(0, std::min<int>(l->top, (int)l->rows.size() - VisibleRows(l)));
    SyncScroll(l);
    DrawAll(l);
}

int16_t LRowCount(ListRef l) { return l ? (int16_t)l->rows.size() : 0; }

void LSetCell(const void *data, int16_t length, Cell c, ListRef l) {
    if (!InRange(l, c)) return;
    // The bytes are copied, so the caller keeps its buffer. Null data or a length of zero or less
    // empties the cell.
    l->rows[c.v][c.h].assign((const char *)data, data && length > 0 ? (size_t)length : 0);
    DrawRow(l, c.v);
}

// Dimming changes only the colour of the text; LClick still selects a dimmed row.
void LSetRowDimmed(bool dimmed, int16_t row, ListRef l) {
    if (!l || row < 0 || row >= (int)l->rows.size()) return;
    l->dimmed[row] = dimmed;
    DrawRow(l, row);
}

bool LRowDimmed(int16_t row, ListRef l) {
    return l && row >= 0 && row < (int)l->dimmed.size() && l->dimmed[row];
}

void LGetCell(void *data, int16_t *length, Cell c, ListRef l) {
    if (!InRange(l, c)) { *length = 0; return; }
    const std::string &s = l->rows[c.v][c.h];
    // On entry *length is the room in data, on return the number of bytes copied: 12 bytes into
    // room for 8 copies 8 and returns 8. No terminating zero is added.
    int16_t n = (int16_t)std::min<size_t>(s.size(), (size_t)std::max<int16_t>(0, *length));
    if (data && n > 0) memcpy(data, s.data(), n);
    *length = n;
}

// An unchanged state returns early and saves a repaint. Other rows keep their selection; only
// LClick clears them.
void LSetSelect(bool select, Cell c, ListRef l) {
    if (!InRange(l, c) || l->selected[c.v][c.h] == select) return;
    l->selected[c.v][c.h] = select;
    DrawRow(l, c.v);
}

// With next false it tests just the cell *c. With next true it searches from *c onward, row by
// row, and moves *c to the first selected cell. The search includes *c itself, so a caller looking
// for more must step past each find. If nothing is found, *c is unchanged.
bool LGetSelect(bool next, Cell *c, ListRef l) {
    if (!l) return false;
    if (!next) return InRange(l, *c) && l->selected[c->v][c->h];
    for (int r = std::max<int>(0, c->v); r < (int)l->rows.size(); r++)
        for (int h = (r == c->v ? std::max<int>(0, c->h) : 0); h < l->columns; h++)
            if (l->selected[r][h]) { *c = Cell{(int16_t)r, (int16_t)h}; return true; }
    return false;
}

Cell LLastClick(ListRef l) { return l ? l->lastClick : Cell{-1, -1}; }

bool LClick(Point pt, uint16_t, ListRef l) {
    if (!l) return false;
    if (l->scroll && PtInRect(pt, &((ControlRecord *)l->scroll)->bounds)) {
        int16_t part = TestControl(l->scroll, pt);
        // Must be set before TrackControl, as ScrollAction finds the list through it, and is
        // cleared once tracking ends.
        Layer().lists.tracking = l;
        if (part) {
            // Dragging the indicator runs no action, so the rows move only after release, when the
            // value is read below.
            TrackControl(l->scroll, pt, part == kControlIndicatorPart ? nullptr : ScrollAction);
        } else {
            // A press on no working part of the bar just waits for the release.
            while (WaitMouseUp()) {
            }
        }
        Layer().lists.tracking = nullptr;
        int16_t v = GetControlValue(l->scroll);
        if (v != l->top) { l->top = v; DrawAll(l); }
        return false;
    }
    int row = -1;
    Point p = pt;
    // The selection follows the mouse until release, and leaving the view keeps the last row
    // reached.
    do {
        GetMouse(&p);
        if (PtInRect(p, &l->view)) {
            int r = l->top + (p.v - l->view.top) / l->cellHeight;
            if (r < (int)l->rows.size() && r != row) {
                // Clears rows out of view too; DrawRow ignores those.
                for (size_t i = 0; i < l->rows.size(); i++)
                    if ((int)i != r && l->selected[i][0]) { l->selected[i][0] = false; DrawRow(l, (int)i); }
                if (!l->selected[r][0]) { l->selected[r][0] = true; DrawRow(l, r); }
                row = r;
            }
        }
    } while (WaitMouseUp());
    // If the mouse had left the rows before the first reading, the point of the press decides
    // which row was clicked.
    if (row < 0) {
        int r = l->top + (pt.v - l->view.top) / l->cellHeight;
        if (PtInRect(pt, &l->view) && r < (int)l->rows.size()) row = r;
    }
    if (row < 0) return false;
    // The same row must be clicked again within 30 ticks. Both times are taken after the release,
    // and since the time is renewed at each click, a third quick click returns true as well.
    bool dbl = l->lastClick.v == row && TickCount() - l->lastClickTick < 30;
    l->lastClick = Cell{(int16_t)row, 0};
    l->lastClickTick = TickCount();
    return dbl;
}

void LActivate(bool active, ListRef l) {
    if (!l || l->active == active) return;
    l->active = active;
    DrawAll(l);
}

// Turning drawing on does not repaint the rows; the caller does that, for instance with LUpdate.
void LSetDrawingMode(bool drawIt, ListRef l) {
    if (!l) return;
    l->drawIt = drawIt;
    if (l->scroll) SetControlVisibility(l->scroll, drawIt, false);
}

void LUpdate(RgnHandle rgn, ListRef l) {
    // A null region repaints everything. The bar lies mostly outside the view, so it is redrawn
    // even when the region misses the view.
    if (!l || (rgn && !RectInRgn(&l->view, rgn))) {
        if (l && l->scroll) Draw1Control(l->scroll);
        return;
    }
    DrawAll(l);
    if (l->scroll) Draw1Control(l->scroll);
}

void LDraw(Cell c, ListRef l) { if (InRange(l, c)) DrawRow(l, c.v); }

void LScroll(int16_t, int16_t dRows, ListRef l) {
    if (!l) return;
    int maxTop = std::max(0, (int)l->rows.size() - VisibleRows(l));
    // Positive dRows shows later rows, and both ends are clamped: 20 rows with 6 visible, top 10
    // and dRows 10 give 14.
    l->top = (int16_t)std::max(0, std::min(maxTop, l->top + dRows));
    SyncScroll(l);
    DrawAll(l);
}

// Brings the first selected row into view with the smallest move. Row 9 with top 0 and 6 visible
// scrolls by 9 - 0 - 6 + 1 = 4, so it becomes the last visible row.
void LAutoScroll(ListRef l) {
    Cell c{0, 0};
    if (!l || !LGetSelect(true, &c, l)) return;
    if (c.v < l->top) LScroll(0, (int16_t)(c.v - l->top), l);
    else if (c.v >= l->top + VisibleRows(l)) LScroll(0, (int16_t)(c.v - l->top - VisibleRows(l) + 1), l);
}

void LGetView(ListRef l, Rect *view) { *view = l ? l->view : Rect{0, 0, 0, 0}; }
int16_t LTopRow(ListRef l) { return l ? l->top : 0; }
bool LCellRect(Cell c, ListRef l, Rect *r) {
    *r = Rect{0, 0, 0, 0};
    // A cell scrolled out of view has no place on the screen, so it yields false and an empty
    // rectangle.
    if (!InRange(l, c) || c.v < l->top || c.v >= l->top + VisibleRows(l)) return false;
    // Must match the placing in DrawRow. The rectangle spans the whole width of the view,
    // whichever column is asked for.
    const int16_t top = (int16_t)(l->view.top + (c.v - l->top) * l->cellHeight);
    *r = Rect{top, l->view.left, (int16_t)(top + l->cellHeight), l->view.right};
    return true;
}
// Null also for a list made without a scroll bar.
ControlRef LGetVerticalScrollBar(ListRef l) { return l ? l->scroll : nullptr; }
void LSetRefCon(int32_t data, ListRef l) { if (l) l->refCon = data; }
int32_t LGetRefCon(ListRef l) { return l ? l->refCon : 0; }
