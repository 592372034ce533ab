// Finding the window part under a point, and the gestures on a window's frame:
// dragging, resizing within limits, and the close box.
#include "ui_internal.h"
#include "zp_windows.h"

#include <algorithm>

namespace {

// In screen coordinates, and the same 11 by 11 square that DrawWindowFrame paints; the two must
// change together.
Rect CloseBox(WindowRecord *w) {
    Rect f;
    zpui::FrameRectOf(w, &f);
    return Rect{(int16_t)(f.top + 4), (int16_t)(f.left + 8), (int16_t)(f.top + 15), (int16_t)(f.left + 19)};
}

// An outline drawn and removed again by inverting, on the whole screen.
void Outline(const Rect &r) {
    // Inverting twice restores the pixels, so each outline must be removed with the same
    // rectangle, before anything beneath it is redrawn.
    GrafPtr save;
    GetPort(&save);
    GrafPtr screen;
    GetWMgrPort(&screen);
    SetPort(screen);
    PenNormal();
    PenMode(patXor);
    FrameRect(&r);
    PenNormal();
    SetPort(save);
}

}  // namespace

namespace zpui {
// g is in screen coordinates. inDesk means the point misses the frame altogether, which FindWindow
// takes as a sign to try the next window.
int16_t WindowPart(WindowRecord *w, Point g) {
    Rect f;
    FrameRectOf(w, &f);
    if (!PtInRect(g, &f)) return inDesk;
    if (PtInRect(g, &w->bounds)) {
        if (WindowHasGrowBox(w)) {
            Rect grow{(int16_t)(w->bounds.bottom - 15), (int16_t)(w->bounds.right - 15), w->bounds.bottom, w->bounds.right};
            if (PtInRect(g, &grow)) return inGrow;
        }
        return inContent;
    }
    if (WindowHasGoAway(w)) {
        Rect cb = CloseBox(w);
        if (PtInRect(g, &cb)) return inGoAway;
    }
    // Above the content the frame drags, even on a window without a title bar; the side and bottom
    // borders count as content.
    return g.v < w->bounds.top ? inDrag : inContent;
}
}  // namespace zpui

int16_t FindWindow(Point g, WindowPtr *which) {
    zpui::EnsureScreen();
    *which = nullptr;
    // Tested before the windows, as the menu bar lies over them.
    if (g.v >= 0 && g.v < kMenuBarHeight) return inMenuBar;
    for (WindowRecord *w = zpui::FirstWindow(); w; w = w->next) {
        if (!w->visible) continue;
        int16_t part = zpui::WindowPart(w, g);
        if (part != inDesk) {
            *which = w;
            return part;
        }
    }
    return inDesk;
}

// Only an outline follows the mouse; the window moves once, after the release. The limits hold the
// pointer, not the window's edges.
void DragWindow(WindowPtr w, Point start, const Rect *limits) {
    if (!zpui::ValidWindow(w)) return;
    Rect f, bounds;
    GetWindowFrame(w, &f);
    Rect lim = limits ? *limits : Rect{kMenuBarHeight, 0, (int16_t)zpui::Height(), (int16_t)zpui::Width()};
    Point p = start, last = start;
    Rect shown = f;
    Outline(shown);
    while (WaitMouseUp()) {
        GetGlobalMouse(&p);
        p.h = std::max(lim.left, std::min<int16_t>(p.h, lim.right - 1));
        p.v = std::max(lim.top, std::min<int16_t>(p.v, lim.bottom - 1));
        if (p.h != last.h || p.v != last.v) {
            Outline(shown);
            // Offset from the original frame each time, so steps do not add up.
            shown = f;
            OffsetRect(&shown, p.h - start.h, p.v - start.v);
            Outline(shown);
            last = p;
        }
    }
    Outline(shown);
    GetGlobalMouse(&p);
    p.h = std::max(lim.left, std::min<int16_t>(p.h, lim.right - 1));
    p.v = std::max(lim.top, std::min<int16_t>(p.v, lim.bottom - 1));
    GetWindowBounds(w, &bounds);
    // Keeps the frame's top below the menu bar: if the content starts 20 below the frame's top, it
    // can go no higher than kMenuBarHeight + 20.
    int16_t top = (int16_t)std::max<int>(bounds.top + p.v - start.v, kMenuBarHeight + (bounds.top - f.top));
    MoveWindow(w, (int16_t)(bounds.left + p.h - start.h), top, false);
}

// Returns the new size without applying it: height in the high word, width in the low, so 200 high
// by 300 wide is 0x00C8012C. 0 means no change.
int32_t GrowWindow(WindowPtr w, Point start, const Rect *sizeLimits) {
    if (!zpui::ValidWindow(w)) return 0;
    Rect b;
    GetWindowBounds(w, &b);
    // Not a place but a range: left and right bound the width, top and bottom the height.
    Rect lim = sizeLimits ? *sizeLimits : Rect{32, 64, 32767, 32767};
    int ow = b.right - b.left, oh = b.bottom - b.top;
    auto sizeAt = [&](Point p, int *nw, int *nh) {
        *nw = std::max<int>(lim.left, std::min<int>(lim.right, ow + p.h - start.h));
        *nh = std::max<int>(lim.top, std::min<int>(lim.bottom, oh + p.v - start.v));
    };
    Point p = start;
    int nw = ow, nh = oh;
    Rect shown = b;
    Outline(shown);
    while (WaitMouseUp()) {
        GetGlobalMouse(&p);
        int w2, h2;
        sizeAt(p, &w2, &h2);
        if (w2 != nw || h2 != nh) {
            Outline(shown);
            nw = w2; nh = h2;
            shown = Rect{b.top, b.left, (int16_t)(b.top + nh), (int16_t)(b.left + nw)};
            Outline(shown);
        }
    }
    Outline(shown);
    GetGlobalMouse(&p);
    sizeAt(p, &nw, &nh);
    if (nw == ow && nh == oh) return 0;
    return (int32_t)(((uint32_t)nh << 16) | (uint16_t)nw);
}

// True only if the button is released over the close box; closing is left to the caller.
bool TrackGoAway(WindowPtr w, Point) {
    if (!zpui::ValidWindow(w)) return false;
    Point p;
    while (WaitMouseUp()) {
    }
    GetGlobalMouse(&p);
    return zpui::WindowPart(w, p) == inGoAway;
}
