// Windows on the one screen: creation from parameters or a WIND template, z-order,
// the front window, activation, visibility, update regions, dragging, resizing and the
// close box.
//
// A window's rectangle is its content in screen coordinates; its port's rectangle is
// the content in local coordinates (top left 0, 0). Document kinds carry an 18-pixel
// title bar above the content; kinds 1, 2, 3 and 5 are dialog frames without a title
// bar. Kinds 0, 8 and every kind of 16 and more (another frame with a variation) have
// a 15 x 15 size box at the bottom right of the content that FindWindow reports as
// inGrow.
//
// The screen keeps no copy of a window: what another window uncovers is added to
// that window's update region and comes back as an update event.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_quickdraw.h"

enum {
    documentProc = 0, dBoxProc = 1, plainDBox = 2, altDBoxProc = 3,
    noGrowDocProc = 4, movableDBoxProc = 5, zoomDocProc = 8, zoomNoGrow = 12
};
enum { kTitleBarHeight = 18, kMenuBarHeight = 20 };

// FindWindow's parts.
enum {
    inDesk = 0, inMenuBar = 1, inSysWindow = 2, inContent = 3, inDrag = 4,
    inGrow = 5, inGoAway = 6, inZoomIn = 7, inZoomOut = 8
};

// behind: kFrontMost in front of every window, kBackMost behind all, or a window.
#define kFrontMost ((WindowPtr)(intptr_t)-1)
#define kBackMost ((WindowPtr)nullptr)

WindowPtr NewWindow(void *storage, const Rect *bounds, ConstStringPtr title, bool visible,
                    int16_t kind, WindowPtr behind, bool goAwayFlag, int32_t refCon);
// From a WIND template (rectangle, kind, visible, close box, reference value, title;
// see window_manager.cpp); nullptr when it is missing or damaged.
WindowPtr GetNewWindow(int16_t id, void *storage, WindowPtr behind);
void DisposeWindow(WindowPtr w);
void CloseWindow(WindowPtr w);

GrafPtr GetWindowPort(WindowPtr w);
void SetPortWindowPort(WindowPtr w);
WindowPtr GetWindowFromPort(GrafPtr port);   // nullptr for a port that is no window

WindowPtr FrontWindow(void);
WindowPtr GetNextWindow(WindowPtr w);   // the window behind w
WindowPtr GetWindowList(void);          // the front-most window, visible or not
void SelectWindow(WindowPtr w);         // to the front, activated
void BringToFront(WindowPtr w);
void SendBehind(WindowPtr w, WindowPtr behindWindow);
void HiliteWindow(WindowPtr w, bool on);
bool IsWindowHilited(WindowPtr w);
void ShowWindow(WindowPtr w);
void HideWindow(WindowPtr w);
bool IsWindowVisible(WindowPtr w);
void MoveWindow(WindowPtr w, int16_t left, int16_t top, bool front);
// Sizes the content; with update, the newly shown part is invalidated.
void SizeWindow(WindowPtr w, int16_t width, int16_t height, bool update);
void SetWTitle(WindowPtr w, ConstStringPtr title);
void GetWTitle(WindowPtr w, unsigned char *title);
void SetWRefCon(WindowPtr w, int32_t data);
int32_t GetWRefCon(WindowPtr w);
void SetWindowKind(WindowPtr w, int16_t kind);   // the kind marker (8 dialog, 2 …)
int16_t GetWindowKind(WindowPtr w);
int16_t GetWindowProcID(WindowPtr w);
void GetWindowBounds(WindowPtr w, Rect *content);   // content in screen coordinates
void GetWindowFrame(WindowPtr w, Rect *frame);      // with its title bar and border
bool WindowHasGoAway(WindowPtr w);
bool WindowHasGrowBox(WindowPtr w);

// Update regions are in the window's local coordinates.
void InvalRect(const Rect *r);           // of the current port's window
void InvalRgn(RgnHandle rgn);
void ValidRect(const Rect *r);
void ValidRgn(RgnHandle rgn);
void InvalWindowRect(WindowPtr w, const Rect *r);
void GetWindowUpdateRgn(WindowPtr w, RgnHandle out);
void GetWindowVisibleRgn(WindowPtr w, RgnHandle out);   // local coordinates
// While updating, the visible region is limited to the update region, which is then
// emptied.
void BeginUpdate(WindowPtr w);
void EndUpdate(WindowPtr w);
void DrawGrowIcon(WindowPtr w);

int16_t FindWindow(Point global, WindowPtr *w);
// Tracking, with the mouse button held since a press.
void DragWindow(WindowPtr w, Point start, const Rect *limits);
// Returns the new size (height high 16, width low 16) within sizeLimits (top = least
// height, left = least width, bottom = most height, right = most width), 0 when
// unchanged.
int32_t GrowWindow(WindowPtr w, Point start, const Rect *sizeLimits);
bool TrackGoAway(WindowPtr w, Point start);   // released inside the close box

// A close request for w: comes back as event 33 (kCloseRequestEvt) with w as message.
void PostCloseRequest(WindowPtr w);

// The native handle of a window (a 32-bit value, stable for the window's life).
uint32_t GetNativeWindow(WindowPtr w);
WindowPtr WindowFromNative(uint32_t native);

// The background pattern and menu bar of the desktop are drawn by the layer.
void DrawMenuBarArea(void);
