// The commands of the module window's menus.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// Command menu items (kCommandMenu, or kCommandMenuAlias).
enum {
    kCmdOpenClose = 1,
    kCmdToggleList = 3,
    kCmdChooseFields = 4,
    kCmdGoToDate = 5,
    kCmdExport = 6,
    kCmdLaunchedOnly = 7,
    kCmdQuit = 8,
};

// Offers the choice (menu id << 16 | item) to the standard menus, then carries out
// the command menu's item. True only for Quit, which also asks for the window to be
// closed unless the engine launched the module. Removes the menu highlight.
bool DispatchCommand(RestoreContext *ctx, int32_t choice);
