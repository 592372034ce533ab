// Menu dispatch of the module window: the standard menus, then open or close, show or
// hide the list, and Quit. The fields, the date search and the export come with their
// own parts and until then do nothing.
#include "ui/commands.h"

#include "zp_menus.h"
#include "zp_windows.h"
#include "host/context.h"
#include "ui/alerts.h"
#include "ui/journal_commands.h"
#include "ui/list_view.h"
#include "ui/module_window.h"

bool DispatchCommand(RestoreContext *ctx, int32_t choice)
{
    bool quit = false;
    if (!HandleStandardMenus(choice)) {
        int16_t menu = (int16_t)(choice >> 16);
        int16_t item = (int16_t)(choice & 0xFFFF);
        bool ours = menu == kCommandMenuId || menu == kCommandMenuAlias;
        if (ours && item == kCmdOpenClose) {
            if (ctx->journalopen)
                CloseJournal(ctx);
            else
                OpenJournal(ctx);
        } else if (ours && item == kCmdToggleList) {
            if (ctx->journalopen)
                ToggleListPane(ctx);
        } else if (ours && item == kCmdQuit) {
            quit = true;
            if (ctx->journalopen)
                CloseJournal(ctx);
            if (!ctx->launchedbyengine)
                PostCloseRequest(ctx->window);
        }
    }
    HiliteMenu(0);
    return quit;
}
