// The menu strip: the module window's own menus, drawn as titles across the top of
// the window and popped up from there.
//
// striplist (a handle): int16 count, then per menu 12 bytes: the MenuHandle (u32) and
// its title rectangle (top, left, bottom, right, int16 each) in window coordinates.
// The first menu's rectangle is empty, so it is never drawn and never hit; its items
// are still reached by their command keys.
//
// MSTL kStripLayout (native after loading): stripheight @0, stripfont @2, stripsize @4,
// titlepad @6, baselineup @8, not read @10, stripface byte @12.
#pragma once
#include "zp_types.h"
#include "zp_menus.h"
#include "zp_win32.h"

enum { kStripEntrySize = 12, kStripCountSize = 2 };

// Appends menu and its title rectangle, laid out after the previous title.
void AddStripMenu(Handle striplist, MenuHandle menu);
// Draws the strip into the current port and leaves the button face as background.
void DrawStrip(Handle striplist);
// For a press in the strip: pops up the menu under the mouse, switching menus while
// the button is held over another title; the choice (menu id << 16 | item) or 0.
int32_t TrackStrip(Handle striplist);
// The choice of the enabled item whose command key is ch in any menu of the strip
// (case ignored), 0 when none has it.
int32_t StripMenuKey(Handle striplist, int16_t ch);
// Number of menus, the menu and the title rectangle of entry index (from 0).
int16_t StripMenuCount(Handle striplist);
MenuHandle StripMenuAt(Handle striplist, int16_t index, Rect *title);
// Disposes every menu of the strip and empties it.
void DisposeStripMenus(Handle striplist);

// Around each pop-up: hooks the window procedure of the active window so that moving
// onto another title of the strip ends the open menu. Coordinates are client
// coordinates of native; the title rectangle and the strip's x extent.
void InstallStripHook(HWND native, int16_t titleLeft, int16_t titleTop, int16_t titleRight,
                      int16_t titleBottom, int16_t stripLeft, int16_t stripRight);
void RemoveStripHook(void);
LRESULT StripHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
