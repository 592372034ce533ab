// The few Windows calls the module names, answered by the layer.
#pragma once
#include "zp_types.h"

extern "C" {
void OutputDebugStringA(const char *text);   // to the debug sink
uint32_t GetVersion(void);                   // a version word of a current system
}

// The window-procedure calls of the window half. A native window is the 32-bit value
// GetNativeWindow gives (zp_windows.h). Window procedures travel as address tokens
// (zp_memory.h): GetWindowLongA(GWL_WNDPROC) returns the token of the current one,
// SetWindowLongA installs the one whose token it is given, CallWindowProcA calls by
// token. Messages posted to a window reach its procedure while a pop-up menu is open
// (zp_menus.h) or at the next event poll.
typedef uint32_t HWND;
typedef int32_t BOOL;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef uint32_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef uint32_t COLORREF;    // 0x00BBGGRR
struct POINT {
    int32_t x, y;
};
struct RECT {
    int32_t left, top, right, bottom;
};
typedef LRESULT (*WNDPROC)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

enum { GWL_WNDPROC = -4 };
enum { WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_ENTERIDLE = 0x0121, MSGF_MENU = 2 };
enum { COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_BTNFACE = 15 };
enum { HELP_CONTEXT = 1, HELP_QUIT = 2, HELP_CONTENTS = 3, HELP_HELPONHELP = 4 };

extern "C" {
HWND GetActiveWindow(void);
LONG GetWindowLongA(HWND hwnd, int32_t index);
LONG SetWindowLongA(HWND hwnd, int32_t index, LONG value);   // returns the previous value
LRESULT CallWindowProcA(LONG procToken, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL GetCursorPos(POINT *pt);
HWND WindowFromPoint(POINT pt);
BOOL ClientToScreen(HWND hwnd, POINT *pt);
BOOL ScreenToClient(HWND hwnd, POINT *pt);
BOOL PtInRect(const RECT *rect, POINT pt);
// System colours 0 to 30 of the layer's scheme (see ui_win32.cpp); black for others.
COLORREF GetSysColor(int32_t index);
// A help request: a `help COMMAND DATA` line in the transcript, and on the desktop the
// help file's page opened with xdg-open (see ui_help.cpp). TRUE when the request was
// taken; FALSE on the desktop when there is no page to show or no viewer starts.
BOOL WinHelpA(HWND hwnd, const char *file, UINT command, uint32_t data);
}
