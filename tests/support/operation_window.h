// The window of the analysis and integration tests on the headless screen: a window
// with the module window's open and integrate buttons where the tests press them (and,
// when asked, the list's scroll bar), the context's window and controls while it is
// up, and presses on its buttons released where a test says.
#pragma once
#include <string>

#include "host/context.h"
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_events.h"
#include "zp_windows.h"

#include "ui_test_util.h"

namespace zytest {

inline std::string ControlTitle(ControlRef c)
{
    Str255 t;
    GetControlTitle(c, t);
    return std::string(reinterpret_cast<const char *>(t + 1), t[0]);
}

struct OperationWindow {
    // The buttons, in the window's local coordinates.
    static constexpr Rect kOpenButton{20, 20, 40, 140};
    static constexpr Rect kIntegrateButton{20, 160, 40, 280};
    static constexpr Rect kScrollBar{150, 584, 300, 600};

    WindowPtr win = nullptr;

    // A screen of 800 x 600 with the window at bounds, its buttons (and the scroll bar)
    // the context's, no event left waiting.
    void Open(RestoreContext *ctx, const Rect &bounds, bool scrollBar)
    {
        StartHeadlessBackend(800, 600, nullptr, nullptr);
        SetHeadlessRealSleep(false);
        const unsigned char title[] = "\x07Restore";
        win = NewWindow(nullptr, &bounds, title, true, noGrowDocProc, kFrontMost, true, 0);
        const unsigned char none[] = "\x01?";
        ctx->window = win;
        ctx->openbutton = NewControl(win, &kOpenButton, none, true, 0, 0, 1, pushButProc, 0);
        ctx->integratebutton = NewControl(win, &kIntegrateButton, none, true, 0, 0, 1, pushButProc, 0);
        if (scrollBar)
            ctx->scrollbar = NewControl(win, &kScrollBar, none, true, 0, 0, 10, scrollBarProc, 0);
        DrainEvents();
    }
    void Close(RestoreContext *ctx)
    {
        if (win != nullptr)
            DisposeWindow(win);
        win = nullptr;
        ctx->window = nullptr;
        ctx->openbutton = ctx->integratebutton = ctx->scrollbar = nullptr;
    }
    // A press in the middle of the button, released at `release` (local coordinates).
    void Press(const Rect &button, Point release)
    {
        Point down = Global(win, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
        Point up = Global(win, release.h, release.v);
        InjectMouseMove(down);
        InjectMouseDown(down, 0);
        InjectMouseMove(up);
        InjectMouseUp(up);
    }
};

}  // namespace zytest
