// Private link between the menu files: an open menu on the screen and the pop-up
// message state.
#pragma once
#include "ui_internal.h"
#include "zp_menus.h"

#include <vector>

namespace zpui {
struct OpenMenu {
    MenuHandle menu;
    Rect frame;           // screen
    int itemHeight;
    int hover;            // item under the mouse, 0 none
    std::vector<uint32_t> saved;   // the pixels below
    int16_t font, size;
};
bool MenuValid(MenuHandle m);
bool ShowMenu(OpenMenu &om, MenuHandle m, int16_t top, int16_t left);
void HideMenu(OpenMenu &om);
int ItemUnder(OpenMenu &om, Point g);
void SetHover(OpenMenu &om, int item);
int16_t MenuKeyItem(MenuHandle m, int16_t ch);
void DeliverNativeMessages();
bool PopupEndRequested();
void ClearPopupEnd();
}  // namespace zpui
