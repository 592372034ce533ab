// Following the held mouse on a control: buttons show themselves pressed while the
// mouse is over them, arrows and page areas run the action procedure on every turn
// while held over the part pressed, and the thumb follows the mouse and sets the value
// where it is released.
#include "ui_internal.h"
#include "zp_controls.h"

#include <algorithm>

namespace zpui {
Rect ThumbRect(ControlRecord *c);
}

namespace {

int16_t TrackThumb(ControlRecord *c, Point start) {
    Rect t0 = zpui::ThumbRect(c);
    bool v = c->bounds.bottom - c->bounds.top > c->bounds.right - c->bounds.left;
    int len = v ? c->bounds.bottom - c->bounds.top : c->bounds.right - c->bounds.left;
    int track = len - 48;
    int grab = v ? start.v - t0.top : start.h - t0.left;
    int16_t old = c->value;
    Point p = start;
    auto valueAt = [&](Point q) {
        int pos = (v ? q.v - c->bounds.top : q.h - c->bounds.left) - grab - 16;
        pos = std::max(0, std::min(track, pos));
        if (track <= 0) return (int)c->min;
        return c->min + (int)(((int64_t)pos * (c->max - c->min) + track / 2) / track);
    };
    while (WaitMouseUp()) {
        GetMouse(&p);
        int nv = valueAt(p);
        if (nv != c->value) SetControlValue(c, (int16_t)nv);
    }
    GetMouse(&p);
    SetControlValue(c, (int16_t)valueAt(p));
    return c->value != old ? kControlIndicatorPart : kControlNoPart;
}

}  // namespace

int16_t TrackControl(ControlRef c, Point start, ControlActionProc action) {
    int16_t part = TestControl(c, start);
    if (!part) {
        while (WaitMouseUp()) {
        }
        return kControlNoPart;
    }
    GrafPtr save;
    GetPort(&save);
    SetPort(&c->owner->port);
    int16_t result;
    if (part == kControlIndicatorPart) {
        result = TrackThumb(c, start);
    } else {
        bool repeating = part >= kControlUpArrow && part <= kControlPageDown;
        Point p = start;
        bool inside = true;
        HiliteControl(c, part);
        if (repeating && action) action(c, part);
        while (StillDown()) {
            GetMouse(&p);
            inside = repeating ? TestControl(c, p) == part : PtInRect(p, &c->bounds);
            HiliteControl(c, inside ? part : 0);
            if (repeating && inside && action) {
                SetPort(&c->owner->port);
                action(c, part);
            }
        }
        WaitMouseUp();
        GetMouse(&p);
        inside = repeating ? TestControl(c, p) == part : PtInRect(p, &c->bounds);
        HiliteControl(c, 0);
        result = inside ? part : (int16_t)kControlNoPart;
    }
    SetPort(save);
    return result;
}
