// The Windows calls of the window half: native windows are the window manager's
// windows, window procedures are address tokens, and posted messages wait in one
// queue that the pop-up menu loop (and the next event poll) delivers.
#include "layer_state.h"
#include "ui_backend.h"
#include "menu_internal.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_memory.h"
#include "zp_win32.h"

#include <stdio.h>
#include <string.h>

#include <deque>

namespace {


// What every window does with the messages the layer understands.
LRESULT DefaultWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM l) {
    if (msg == WM_LBUTTONUP) {
        if (Layer().win32.inPopup) Layer().win32.popupEnd = true;
    } else if (msg == WM_LBUTTONDOWN) {
        // A press posted while a menu is open comes back as a press once it has closed.
        POINT p{(int16_t)(l & 0xFFFF), (int16_t)((uint32_t)l >> 16)};
        ClientToScreen(hwnd, &p);
        ZpInput in{kInDown, (int16_t)p.x, (int16_t)p.y, 0, 0, 0, false};
        zpui::ReceiveInput(&in);
    }
    return 0;
}

WindowRecord *W(HWND h) { return WindowFromNative(h); }

}  // namespace

namespace zpui {
bool PopupEndRequested() { return Layer().win32.popupEnd; }
void ClearPopupEnd() { Layer().win32.popupEnd = false; }
void DeliverNativeMessages() {
    while (!Layer().win32.messages.empty()) {
        NativeMessage m = Layer().win32.messages.front();
        Layer().win32.messages.pop_front();
        if (W(m.hwnd)) CallWindowProcA(GetWindowLongA(m.hwnd, GWL_WNDPROC), m.hwnd, m.msg, m.w, m.l);
    }
}
}  // namespace zpui

extern "C" {

HWND GetActiveWindow(void) { return GetNativeWindow(FrontWindow()); }

LONG GetWindowLongA(HWND hwnd, int32_t index) {
    WindowRecord *w = W(hwnd);
    if (!w || index != GWL_WNDPROC) return 0;
    if (!w->nativeProc) w->nativeProc = (int32_t)AddressToToken((const void *)&DefaultWindowProc);
    return w->nativeProc;
}

LONG SetWindowLongA(HWND hwnd, int32_t index, LONG value) {
    WindowRecord *w = W(hwnd);
    if (!w || index != GWL_WNDPROC || !value) return 0;
    LONG old = GetWindowLongA(hwnd, index);
    w->nativeProc = value;
    return old;
}

LRESULT CallWindowProcA(LONG procToken, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = (WNDPROC)TokenToAddress((uint32_t)procToken);
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!W(hwnd)) return 0;
    Layer().win32.messages.push_back(NativeMessage{hwnd, msg, wParam, lParam});
    return 1;
}

BOOL GetCursorPos(POINT *pt) {
    Point g;
    GetGlobalMouse(&g);
    pt->x = g.h;
    pt->y = g.v;
    return 1;
}

HWND WindowFromPoint(POINT pt) {
    WindowPtr w;
    int16_t part = FindWindow(Point{(int16_t)pt.y, (int16_t)pt.x}, &w);
    return part == inMenuBar || part == inDesk ? 0 : GetNativeWindow(w);
}

BOOL ClientToScreen(HWND hwnd, POINT *pt) {
    WindowRecord *w = W(hwnd);
    if (!w) return 0;
    pt->x += w->port.origin.h + w->port.portRect.left;
    pt->y += w->port.origin.v + w->port.portRect.top;
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT *pt) {
    WindowRecord *w = W(hwnd);
    if (!w) return 0;
    pt->x -= w->port.origin.h + w->port.portRect.left;
    pt->y -= w->port.origin.v + w->port.portRect.top;
    return 1;
}

BOOL PtInRect(const RECT *r, POINT pt) {
    return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}

// The layer's colour scheme, 0x00BBGGRR, by the system's colour numbers: the colours
// the layer itself draws with (desktop, title bars, menus, selection) and a light
// grey button face. A number the scheme has no colour for gives black.
COLORREF GetSysColor(int32_t index) {
    static const COLORREF kScheme[] = {
        0x00C8C8C8,   //  0 scroll bar track
        0x0096785A,   //  1 desktop
        0x00E4D4C8,   //  2 active title bar
        0x00E8E8E8,   //  3 inactive title bar
        0x00F0F0F0,   //  4 menu
        0x00FFFFFF,   //  5 window
        0x00000000,   //  6 window frame
        0x00000000,   //  7 menu text
        0x00000000,   //  8 window text
        0x00000000,   //  9 title text
        0x00B4B4B4,   // 10 active border
        0x00F4F7FC,   // 11 inactive border
        0x00ABABAB,   // 12 application workspace
        0x00905030,   // 13 selection
        0x00FFFFFF,   // 14 selected text
        0x00D8DCE0,   // 15 button face
        0x00A0A4A8,   // 16 button shadow
        0x00909090,   // 17 dimmed text
        0x00000000,   // 18 button text
        0x00545454,   // 19 inactive title text
        0x00FFFFFF,   // 20 button highlight
        0x00696969,   // 21 dark 3-D shadow
        0x00ECEEF0,   // 22 3-D light
        0x00000000,   // 23 tooltip text
        0x00E1FFFF,   // 24 tooltip background
        0x00000000,   // 25 (no colour)
        0x00CC6600,   // 26 hot-tracked item
        0x00E4D4C8,   // 27 gradient of the active title bar
        0x00E8E8E8,   // 28 gradient of the inactive title bar
        0x00905030,   // 29 menu selection
        0x00FFFFFF,   // 30 menu bar
    };
    if (index < 0 || index >= (int32_t)(sizeof kScheme / sizeof kScheme[0])) return 0x00000000;
    return kScheme[index];
}

}  // extern "C"
