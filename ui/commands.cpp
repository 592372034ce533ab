// Menu dispatch of the module window. Only Quit and the standard menus are carried out
// here so far; the journal commands (open and close, the list, the fields, the date
// search, the export) come with their own parts and until then do nothing.
#include "ui/commands.h"

#include "zp_menus.h"
#include "zp_windows.h"
#include "host/context.h"
#include "ui/alerts.h"
#include "ui/module_window.h"

bool DispatchCommand(RestoreContext *ctx, int32_t choice)
{
    bool quit = false;
    if (!HandleStandardMenus(choice)) {
        int16_t menu = (int16_t)(choice >> 16);
        int16_t item = (int16_t)(choice & 0xFFFF);
        if ((menu == kCommandMenuId || menu == kCommandMenuAlias) && item == kCmdQuit) {
            quit = true;
            // A journal still open is closed by the event loop when the loop ends.
            if (!ctx->launchedbyengine)
                PostCloseRequest(ctx->window);
        }
    }
    HiliteMenu(0);
    return quit;
}
