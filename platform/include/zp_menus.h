// Menus: MENU resources, the menu bar at the top of the screen, menu select and menu
// key, pop-up menus.
//
// A MenuHandle is a Handle (4 bytes, so it fits a 32-bit slot) whose data is the MENU
// layout in native order (see menu_resource.cpp): id, enable flags, title, items with
// their command keys. A menu choice is an int32: menu id << 16 | item, 0 for none.
//
// While a pop-up menu is open the layer delivers to the window procedure of the active
// native window an idle notice (message 0x0121, wParam 2) on every turn of its loop; a
// button release (0x0202) posted to that window ends the menu without a choice, and a
// press (0x0201, lParam y << 16 | x in client coordinates) posted there comes back as a
// mouse press once the menu has closed.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"

typedef Handle MenuHandle;
enum { hierMenu = -1 };   // InsertMenu's beforeID for a pop-up or submenu

MenuHandle NewMenu(int16_t menuID, ConstStringPtr title);
MenuHandle GetMenu(int16_t resourceID);   // from the resource chain; 0 when absent or damaged
void DisposeMenu(MenuHandle m);
// Appends items; ';' separates items, and per item '/' X gives command key X, '('
// disables it, '-' alone is a separator.
void AppendMenu(MenuHandle m, ConstStringPtr data);
int16_t CountMenuItems(MenuHandle m);
int16_t GetMenuID(MenuHandle m);
void GetMenuTitle(MenuHandle m, unsigned char *title);
void SetMenuItemText(MenuHandle m, int16_t item, ConstStringPtr text);
void GetMenuItemText(MenuHandle m, int16_t item, unsigned char *text);
void EnableItem(MenuHandle m, int16_t item);    // item 0: the whole menu
void DisableItem(MenuHandle m, int16_t item);
bool IsItemEnabled(MenuHandle m, int16_t item);
void SetItemCmd(MenuHandle m, int16_t item, int16_t key);
int16_t GetItemCmd(MenuHandle m, int16_t item);
void CheckItem(MenuHandle m, int16_t item, bool checked);

// The menu list: menus of the bar, and (beforeID hierMenu) pop-up menus.
void InsertMenu(MenuHandle m, int16_t beforeID);   // 0: at the end of the bar
void DeleteMenu(int16_t menuID);
MenuHandle GetMenuHandle(int16_t menuID);
void ClearMenuBar(void);
void DrawMenuBar(void);
void HiliteMenu(int16_t menuID);   // 0: no title highlighted
// Tracks a press in the menu bar: the choice, 0 when nothing was chosen.
int32_t MenuSelect(Point start);
// The choice for a command-key character (case ignored), 0 when no enabled item has it.
int32_t MenuKey(int16_t ch);
// Pops the menu up with item popUpItem's top left at (top, left) of the screen and
// tracks the held mouse; returns the choice when released on an enabled item.
int32_t PopUpMenuSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem);
// Desk accessories do not exist here; opening one does nothing.
int16_t OpenDeskAcc(ConstStringPtr name);
bool SystemEdit(int16_t editCmd);
