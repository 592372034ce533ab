// Controls: push buttons, check boxes, radio buttons and scroll bars of a window, how
// each is drawn, and which part lies under a point.
#include "layer_state.h"
#include "ui_internal.h"
#include "zp_controls.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace {


// Looks up the window's mark in the layer's shared list, nullptr when it has none. The first match
// is enough, because SetWindowDefaultButton drops the old mark before it adds a new one.
ControlRecord *DefaultOf(WindowRecord *w) {
    for (const DefaultMark &m : Layer().controls.defaults)
        if (m.window == w) return m.button;
    return nullptr;
}

// With c null, forgets whatever button is marked for the window; with a button given, the mark
// goes only if it names that button. It returns right after the erase, since the list has shifted
// under the index by then.
void ForgetDefault(WindowRecord *w, ControlRecord *c) {
    for (size_t i = 0; i < Layer().controls.defaults.size(); i++)
        if (Layer().controls.defaults[i].window == w && (c == nullptr || Layer().controls.defaults[i].button == c)) {
            Layer().controls.defaults.erase(Layer().controls.defaults.begin() + (long)i);
            return;
        }
}

// The thick rounded outline around a default button, 4 pixels outside its box.
Rect OutlineOf(const ControlRecord *c) {
    // Works on a copy, so the control's own box stays as it is. DrawControl frames this rectangle
    // with a 3-pixel pen, which leaves a 1-pixel gap between outline and button.
    Rect r = c->bounds;
    InsetRect(&r, -4, -4);
    return r;
}

const RGBColor kBlack{0, 0, 0};
const RGBColor kGrey{0x8080, 0x8080, 0x8080};
const RGBColor kFace{0xDCDC, 0xDCDC, 0xDCDC};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// The direction comes from the shape alone: taller than wide is vertical, and a square bar counts
// as horizontal.
bool Vertical(const ControlRecord *c) { return c->bounds.bottom - c->bounds.top > c->bounds.right - c->bounds.left; }
// Strips the font flag so that the result can be compared with the plain kinds; DrawButtonLike
// reads the flag from procID itself.
int Kind(const ControlRecord *c) { return c->procID & ~kUseWindowFont; }

// The thumb's rectangle of a scroll bar; empty when the bar has no range or is inactive.
Rect Thumb(const ControlRecord *c) {
    Rect b = c->bounds;
    // An empty range must leave here, as the position below divides by max - min.
    if (c->max <= c->min || c->hilite == kControlInactive) return Rect{0, 0, 0, 0};
    bool v = Vertical(c);
    int len = v ? b.bottom - b.top : b.right - b.left;
    // The distance the thumb can travel: the length less two 16-pixel arrows and the 16-pixel
    // thumb. A bar 148 long with range 0 to 100 has a track of 100; value 25 puts the thumb at 41,
    // and value 100 at 116, so it ends at 132, where the second arrow starts.
    int track = len - 32 - 16;
    if (track < 0) return Rect{0, 0, 0, 0};
    // The product is taken in 64 bits because a full 16-bit range times a long track does not fit
    // in 32.
    int pos = 16 + (int)((int64_t)(c->value - c->min) * track / (c->max - c->min));
    if (v) return Rect{(int16_t)(b.top + pos), b.left, (int16_t)(b.top + pos + 16), b.right};
    return Rect{b.top, (int16_t)(b.left + pos), b.bottom, (int16_t)(b.left + pos + 16)};
}

void DrawArrow(const Rect &r, bool up, bool vertical, bool pressed, bool active) {
    RGBForeColor(&kFace);
    PaintRect(&r);
    RGBForeColor(&kBlack);
    FrameRect(&r);
    if (pressed) InvertRect(&r);
    // An inactive bar keeps its framed boxes but shows no arrowheads.
    if (!active) return;
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Four parallel lines, 1, 3, 5 and 7 pixels long, make a solid triangle. With cy 8, the up
    // arrow has its tip in row 6 and its base in row 9; the down arrow has its tip in row 9 and
    // its base in row 6.
    for (int i = 0; i < 4; i++) {
        if (vertical) {
            int y = up ? cy - 2 + i : cy + 1 - i;
            MoveTo((int16_t)(cx - i), (int16_t)y);
            LineTo((int16_t)(cx + i), (int16_t)y);
        } else {
            int x = up ? cx - 2 + i : cx + 1 - i;
            MoveTo((int16_t)x, (int16_t)(cy - i));
            LineTo((int16_t)x, (int16_t)(cy + i));
        }
    }
}

void DrawScrollBar(ControlRecord *c) {
    Rect b = c->bounds;
    bool v = Vertical(c);
    bool active = c->hilite != kControlInactive && c->max > c->min;
    Rect a1 = v ? Rect{b.top, b.left, (int16_t)(b.top + 16), b.right} : Rect{b.top, b.left, b.bottom, (int16_t)(b.left + 16)};
    Rect a2 = v ? Rect{(int16_t)(b.bottom - 16), b.left, b.bottom, b.right} : Rect{b.top, (int16_t)(b.right - 16), b.bottom, b.right};
    // Starts at 15, not 16, so that the track's frame falls on the same pixel line as the arrow
    // boxes' frames instead of doubling it. The arrows are drawn after the track and cover the
    // shared line.
    Rect track = v ? Rect{(int16_t)(b.top + 15), b.left, (int16_t)(b.bottom - 15), b.right}
                   : Rect{b.top, (int16_t)(b.left + 15), b.bottom, (int16_t)(b.right - 15)};
    RGBForeColor(active ? &kGrey : &kWhite);
    Pattern grey;
    GetIndPattern(&grey, 0, 4);
    if (active) {
        RGBForeColor(&kBlack);
        FillRect(&track, &grey);
    } else {
        RGBForeColor(&kWhite);
        PaintRect(&track);
    }
    RGBForeColor(&kBlack);
    FrameRect(&track);
    DrawArrow(a1, true, v, c->hilite == kControlUpArrow, active);
    DrawArrow(a2, false, v, c->hilite == kControlDownArrow, active);
    // Computed by the same function that TestControl uses, so the thumb drawn and the thumb hit
    // agree.
    Rect t = Thumb(c);
    if (!EmptyRect(&t)) {
        RGBForeColor(&kFace);
        PaintRect(&t);
        RGBForeColor(&kBlack);
        FrameRect(&t);
    }
}

void DrawTitle(ControlRecord *c, int x, int y) {
    MoveTo((int16_t)x, (int16_t)y);
    DrawString(c->title);
}

// Draws into the current port, which DrawControl has set to the owner's. The port's font, size and
// face are saved and put back here, because DrawControl restores only the colour and the pen.
void DrawButtonLike(ControlRecord *c) {
    Rect b = c->bounds;
    bool active = c->hilite != kControlInactive;
    GrafPortRecord *port = &c->owner->port;
    int16_t sf = port->txFont, ss = port->txSize, sface = port->txFace;
    if (!(c->procID & kUseWindowFont)) {
        TextFont(kSystemFont);
        TextSize(12);
        TextFace(normal);
    }
    FontInfo fi;
    GetFontInfo(&fi);
    int h = b.bottom - b.top;
    // Centres the text line, ascent plus descent, in the box and gives its baseline. With height
    // 20, ascent 12 and descent 3 the baseline is 14 below the top, so the text spans 2 to 17.
    int base = b.top + (h + fi.ascent - fi.descent) / 2;
    switch (Kind(c)) {
    case pushButProc: {
        RGBForeColor(&kFace);
        PaintRoundRect(&b, 8, 8);
        RGBForeColor(&kBlack);
        FrameRoundRect(&b, 8, 8);
        int tw = StringWidth(c->title);
        RGBForeColor(active ? &kBlack : &kGrey);
        // A title wider than the button gives a negative offset and overhangs both sides about
        // equally.
        DrawTitle(c, b.left + (b.right - b.left - tw) / 2, base);
        // The pressed look inverts the inside only; the inset of 1 keeps the black frame.
        if (c->hilite == kControlButtonPart) {
            Rect in = b;
            InsetRect(&in, 1, 1);
            InvertRoundRect(&in, 6, 6);
        }
        break;
    }
    case checkBoxProc:
    case radioButProc: {
        int top = b.top + (h - 12) / 2;
        Rect box{(int16_t)top, (int16_t)(b.left + 2), (int16_t)(top + 12), (int16_t)(b.left + 14)};
        // Clears the strip holding the box, so that a mark or a pressed frame from the last
        // drawing is gone before the new state is drawn.
        Rect clear{b.top, b.left, b.bottom, (int16_t)(b.left + 16)};
        EraseRect(&clear);
        RGBForeColor(active ? &kBlack : &kGrey);
        bool radio = Kind(c) == radioButProc;
        if (radio) FrameOval(&box);
        else FrameRect(&box);
        if (c->value) {
            if (radio) {
                Rect dot = box;
                InsetRect(&dot, 3, 3);
                PaintOval(&dot);
            } else {
                // The mark is a cross from corner to corner. The 1 is taken off because a
                // rectangle's right and bottom edges lie just outside its pixels.
                MoveTo(box.left, box.top);
                LineTo((int16_t)(box.right - 1), (int16_t)(box.bottom - 1));
                MoveTo(box.left, (int16_t)(box.bottom - 1));
                LineTo((int16_t)(box.right - 1), box.top);
            }
        }
        // The pressed look is a second frame inside the first, which makes the border look
        // thicker.
        if (c->hilite == kControlCheckBoxPart || c->hilite == kControlButtonPart) {
            Rect in = box;
            InsetRect(&in, 1, 1);
            FrameRect(&in);
        }
        DrawTitle(c, b.left + 18, base);
        break;
    }
    }
    RGBForeColor(&kBlack);
    port->txFont = sf;
    port->txSize = ss;
    port->txFace = sface;
}

// Accepts a control only when its owner is a valid window whose list holds it. The public calls go
// through this check, so a refused control makes a setter do nothing and a getter answer 0, false,
// nullptr or an empty value.
ControlRecord *Valid(ControlRef c) {
    if (!c || !zpui::ValidWindow(c->owner)) return nullptr;
    for (ControlRecord *x = c->owner->controls; x; x = x->next)
        if (x == c) return c;
    return nullptr;
}

void Redraw(ControlRecord *c) {
    if (c->visible) Draw1Control(c);
}

// Covers the control's box but not a default button's outline, which DisposeControl invalidates
// separately.
void InvalControl(ControlRecord *c) {
    if (c->owner) InvalWindowRect(c->owner, &c->bounds);
}

}  // namespace

namespace zpui {
// Draws in the owner's port whatever port is current, then restores that port and the owner's
// colour and pen, so a redraw in the middle of other drawing leaves no trace in the state. It does
// not check c: Draw1Control validates first, and DrawControls takes its controls from the window's
// list.
void DrawControl(ControlRecord *c) {
    if (!c->visible) return;
    GrafPtr save;
    GetPort(&save);
    SetPort(&c->owner->port);
    GrafPortRecord *p = &c->owner->port;
    RGBColor fg = p->fg;
    Point pn = p->pnLoc, ps = p->pnSize;
    int16_t pm = p->pnMode;
    Pattern pp = p->pnPat;
    // Without this, a pen size, mode or pattern set by the program would show in the control's
    // frames.
    PenNormal();
    if (Kind(c) == scrollBarProc) DrawScrollBar(c);
    else DrawButtonLike(c);
    // The outline belongs to every drawing of the button, so a change of mark takes effect by
    // redrawing. A hidden button returned above and gets none.
    if (DefaultOf(c->owner) == c) {
        Rect r = OutlineOf(c);
        RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PenSize(3, 3);
        FrameRoundRect(&r, 16, 16);
        PenNormal();
    }
    p->fg = fg;
    p->pnLoc = pn;
    p->pnSize = ps;
    p->pnMode = pm;
    p->pnPat = pp;
    SetPort(save);
}
Rect ThumbRect(ControlRecord *c) { return Thumb(c); }
}  // namespace zpui

// The record is owned by the window's list until DisposeControl or KillControls deletes it.
ControlRef NewControl(WindowPtr w, const Rect *bounds, ConstStringPtr title, bool visible,
                      int16_t value, int16_t min, int16_t max, int16_t procID, int32_t refCon) {
    if (!zpui::ValidWindow(w) || !bounds) return nullptr;
    ControlRecord *c = new ControlRecord();
    c->owner = w;
    c->bounds = *bounds;
    if (title) memcpy(c->title, title, title[0] + 1);
    c->visible = visible;
    c->min = min;
    // Keeps min <= value <= max from the start: min 5, max 2 and value 9 become 5, 5 and 5.
    c->max = max < min ? min : max;
    c->value = std::max(c->min, std::min(c->max, value));
    c->procID = procID;
    c->refCon = refCon;
    // Walks the links rather than the records, so an empty list needs no special case. Adding at
    // the end puts the new control on top, both in drawing order and for FindControl.
    ControlRecord **p = &w->controls;
    while (*p) p = &(*p)->next;
    *p = c;
    if (visible) Draw1Control(c);
    return c;
}

// Nothing is erased here; the area is invalidated and comes back with the window's update event.
// The record is read for its box and owner until the last step, so the delete must stay at the
// end.
void DisposeControl(ControlRef c) {
    if (!Valid(c)) return;
    if (c->visible) InvalControl(c);
    // The mark has to go before the record does, or the list would keep a pointer to a deleted
    // button.
    if (DefaultOf(c->owner) == c) {
        Rect r = OutlineOf(c);
        InvalWindowRect(c->owner, &r);
        ForgetDefault(c->owner, c);
    }
    for (ControlRecord **p = &c->owner->controls; *p; p = &(*p)->next)
        if (*p == c) { *p = c->next; break; }
    delete c;
}

// Frees all the window's controls without erasing or invalidating their places; the default mark
// is dropped first, as it points to one of them.
void KillControls(WindowPtr w) {
    if (!zpui::ValidWindow(w)) return;
    ForgetDefault(w, nullptr);
    while (w->controls) {
        ControlRecord *c = w->controls;
        w->controls = c->next;
        delete c;
    }
}

void DrawControls(WindowPtr w) {
    if (!zpui::ValidWindow(w)) return;
    // List order is back to front, so later controls are drawn over earlier ones.
    for (ControlRecord *c = w->controls; c; c = c->next) zpui::DrawControl(c);
}
void Draw1Control(ControlRef c) { if (Valid(c)) zpui::DrawControl(c); }
void ShowControl(ControlRef c) {
    if (!Valid(c) || c->visible) return;
    c->visible = true;
    Draw1Control(c);
}
// Erases at once and also invalidates, so that whatever lay under the control is drawn again at
// the next update. The default mark stays, and ShowControl therefore brings the outline back.
void HideControl(ControlRef c) {
    if (!Valid(c) || !c->visible) return;
    c->visible = false;
    GrafPtr save;
    GetPort(&save);
    SetPort(&c->owner->port);
    Rect r = DefaultOf(c->owner) == c ? OutlineOf(c) : c->bounds;
    EraseRect(&r);
    SetPort(save);
    InvalWindowRect(c->owner, &r);
}
bool IsControlVisible(ControlRef c) { return Valid(c) && c->visible; }
void SetControlVisibility(ControlRef c, bool visible, bool draw) {
    if (!Valid(c)) return;
    // Without draw only the flag changes, and the screen stays as it is until something redraws or
    // invalidates the place.
    if (draw) { visible ? ShowControl(c) : HideControl(c); return; }
    c->visible = visible;
}
// The state is either the part shown pressed or kControlInactive; setting the same state again
// draws nothing.
void HiliteControl(ControlRef c, int16_t state) {
    if (!Valid(c) || c->hilite == state) return;
    c->hilite = state;
    Redraw(c);
}
int16_t GetControlHilite(ControlRef c) { return Valid(c) ? c->hilite : 0; }
void MoveControl(ControlRef c, int16_t h, int16_t v) {
    if (!Valid(c)) return;
    // HideControl must run while the bounds still give the old place. It clears the visible flag,
    // which is set again so that Redraw shows the control at the new place.
    if (c->visible) { HideControl(c); c->visible = true; }
    OffsetRect(&c->bounds, h - c->bounds.left, v - c->bounds.top);
    Redraw(c);
}
void SizeControl(ControlRef c, int16_t w, int16_t h) {
    if (!Valid(c)) return;
    // As in MoveControl, the old size is erased before the bounds change; the top left corner
    // stays put.
    if (c->visible) { HideControl(c); c->visible = true; }
    c->bounds.right = c->bounds.left + w;
    c->bounds.bottom = c->bounds.top + h;
    Redraw(c);
}
void GetControlBounds(ControlRef c, Rect *r) { *r = Valid(c) ? c->bounds : Rect{0, 0, 0, 0}; }
void SetControlTitle(ControlRef c, ConstStringPtr title) {
    if (!Valid(c) || !title) return;
    memcpy(c->title, title, title[0] + 1);
    Redraw(c);
}
void GetControlTitle(ControlRef c, unsigned char *title) {
    if (Valid(c)) memcpy(title, c->title, c->title[0] + 1);
    else title[0] = 0;
}
void SetControlValue(ControlRef c, int16_t v) {
    if (!Valid(c)) return;
    // Clamped before the comparison, so pushing past an end draws nothing: at 10 in a range of 0
    // to 10, a request for 15 becomes 10 and returns.
    v = std::max(c->min, std::min(c->max, v));
    if (v == c->value) return;
    c->value = v;
    Redraw(c);
}
int16_t GetControlValue(ControlRef c) { return Valid(c) ? c->value : 0; }
// A minimum above the maximum pushes the maximum up: range 0 to 10 with value 4 and a new minimum
// of 20 becomes 20 to 20 with value 20.
void SetControlMinimum(ControlRef c, int16_t v) {
    if (!Valid(c)) return;
    c->min = v;
    if (c->max < v) c->max = v;
    c->value = std::max(c->min, std::min(c->max, c->value));
    Redraw(c);
}
int16_t GetControlMinimum(ControlRef c) { return Valid(c) ? c->min : 0; }
// Here the minimum wins instead: with minimum 0, a maximum of -3 becomes 0. The value is pulled
// down into the new range.
void SetControlMaximum(ControlRef c, int16_t v) {
    if (!Valid(c)) return;
    c->max = std::max(v, c->min);
    c->value = std::max(c->min, std::min(c->max, c->value));
    Redraw(c);
}
int16_t GetControlMaximum(ControlRef c) { return Valid(c) ? c->max : 0; }
void SetControlReference(ControlRef c, int32_t data) { if (Valid(c)) c->refCon = data; }
int32_t GetControlReference(ControlRef c) { return Valid(c) ? c->refCon : 0; }
// Gives procID as it was passed to NewControl, the font flag included, unlike Kind.
int16_t GetControlKind(ControlRef c) { return Valid(c) ? c->procID : 0; }
WindowPtr GetControlOwner(ControlRef c) { return Valid(c) ? c->owner : nullptr; }
ControlRef GetFirstControl(WindowPtr w) { return zpui::ValidWindow(w) ? w->controls : nullptr; }
ControlRef GetNextControl(ControlRef c) { return Valid(c) ? c->next : nullptr; }

// The point is in the window's local coordinates, like the bounds. Hidden and inactive controls
// have no parts.
int16_t TestControl(ControlRef c, Point pt) {
    if (!Valid(c) || !c->visible || c->hilite == kControlInactive) return kControlNoPart;
    if (!PtInRect(pt, &c->bounds)) return kControlNoPart;
    switch (Kind(c)) {
    case pushButProc: return kControlButtonPart;
    case checkBoxProc:
    case radioButProc: return kControlCheckBoxPart;
    case scrollBarProc: {
        // With no range even the arrows do not answer, matching the inactive look DrawScrollBar
        // gives such a bar.
        if (c->max <= c->min) return kControlNoPart;
        bool v = Vertical(c);
        int at = v ? pt.v - c->bounds.top : pt.h - c->bounds.left;
        int len = v ? c->bounds.bottom - c->bounds.top : c->bounds.right - c->bounds.left;
        if (at < 16) return kControlUpArrow;
        if (at >= len - 16) return kControlDownArrow;
        Rect t = Thumb(c);
        if (PtInRect(pt, &t)) return kControlIndicatorPart;
        int tpos = v ? t.top - c->bounds.top : t.left - c->bounds.left;
        // What is left of the track pages towards the click. On the 148-pixel bar with its thumb
        // at 41 to 57, a click at 30 pages up and one at 60 pages down.
        return at < tpos ? kControlPageUp : kControlPageDown;
    }
    }
    return kControlNoPart;
}

int16_t FindControl(Point pt, WindowPtr w, ControlRef *which) {
    *which = nullptr;
    if (!zpui::ValidWindow(w)) return 0;
    // Later controls lie on top of earlier ones.
    int16_t found = 0;
    // Goes on after a hit so that the last one wins. An inactive control yields no part and so
    // does not hide an active one beneath it.
    for (ControlRecord *c = w->controls; c; c = c->next) {
        int16_t part = TestControl(c, pt);
        if (part) { *which = c; found = part; }
    }
    return found;
}

void SetWindowDefaultButton(WindowPtr w, ControlRef c) {
    if (!zpui::ValidWindow(w)) return;
    ControlRecord *old = DefaultOf(w);
    // Checked before anything changes, so a refused button leaves the present default in place. A
    // null c passes and clears the default.
    if (c && (!Valid(c) || c->owner != w || Kind(c) != pushButProc)) return;
    if (old == c) {
        if (c) Redraw(c);
        return;
    }
    // The mark must be gone before the old button is redrawn below, or DrawControl would draw the
    // outline again.
    ForgetDefault(w, nullptr);
    if (old && old->visible) {
        // The outline lies outside the old button: erase it and draw the button again.
        GrafPtr save;
        GetPort(&save);
        SetPort(&w->port);
        Rect r = OutlineOf(old);
        EraseRect(&r);
        SetPort(save);
        InvalWindowRect(w, &r);
        Redraw(old);
    }
    if (!c) return;
    // Added before the redraw, since DrawControl finds the outline through this mark.
    Layer().controls.defaults.push_back(DefaultMark{w, c});
    Redraw(c);
}

ControlRef GetWindowDefaultButton(WindowPtr w) { return zpui::ValidWindow(w) ? DefaultOf(w) : nullptr; }
