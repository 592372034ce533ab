// Menu dispatch of the module window: the standard menus, then the command menu's
// items: open or close, show or hide the list, the field choice, the date search, the
// export, and Quit.
#include "ui/commands.h"

#include "zp_menus.h"
#include "zp_windows.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "ui/alerts.h"
#include "ui/export_list.h"
#include "ui/field_choice.h"
#include "ui/goto_date.h"
#include "ui/journal_commands.h"
#include "ui/list_view.h"
#include "ui/module_window.h"

bool DispatchCommand(RestoreContext *ctx, int32_t choice)
{
    bool quit = false;
    if (!HandleStandardMenus(choice)) {
        int16_t menu = (int16_t)(choice >> 16);
        int16_t item = (int16_t)(choice & 0xFFFF);
        bool ours = menu == kCommandMenu || menu == kCommandMenuAlias;
        if (ours && item == kCmdOpenClose) {
            if (ctx->journalopen)
                CloseJournal(ctx);
            else
                OpenJournal(ctx);
        } else if (ours && item == kCmdToggleList) {
            if (ctx->journalopen)
                ToggleListPane(ctx);
        } else if (ours && item == kCmdChooseFields) {
            if (ctx->journalopen)
                ChooseShownFields(ctx);
        } else if (ours && item == kCmdGoToDate) {
            if (ctx->journalopen)
                GoToDate(ctx);
        } else if (ours && item == kCmdExport) {
            // Disabled while no journal is open; the export checks it again itself.
            ExportList(ctx);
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
