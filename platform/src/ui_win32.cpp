// The Windows calls of the window half: native windows are the window manager's
// windows, window procedures are address tokens, and posted messages wait in one
// queue that the pop-up menu loop (and the next event poll) delivers.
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

struct NativeMessage {
    HWND hwnd;
    UINT msg;
    WPARAM w;
    LPARAM l;
};
std::deque<NativeMessage> g_messages;
bool g_popupEnd = false;

// What every window does with the messages the layer understands.
LRESULT DefaultWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM l) {
    if (msg == WM_LBUTTONUP) {
        if (zpui::g_inPopup) g_popupEnd = true;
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
bool g_inPopup = false;
bool PopupEndRequested() { return g_popupEnd; }
void ClearPopupEnd() { g_popupEnd = false; }
void DeliverNativeMessages() {
    while (!g_messages.empty()) {
        NativeMessage m = g_messages.front();
        g_messages.pop_front();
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
    g_messages.push_back(NativeMessage{hwnd, msg, wParam, lParam});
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

// The layer's colour scheme: a light grey button face, white windows and menus.
COLORREF GetSysColor(int32_t index) {
    switch (index) {
    case COLOR_BTNFACE: return 0x00D8DCE0;
    case COLOR_MENU: return 0x00F0F0F0;
    case COLOR_WINDOW: return 0x00FFFFFF;
    default: return 0x00000000;
    }
}

BOOL WinHelpA(HWND, const char *file, UINT command, uint32_t data) {
    char line[300];
    snprintf(line, sizeof line, "help %u %u", command, data);
    (void)file;
    TranscriptLine(line);
    return 1;
}

}  // extern "C"
