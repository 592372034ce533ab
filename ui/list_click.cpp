// The operator's hand on the list: showing and hiding the list part, a click on a
// row, the up and down keys; and the release of the index when a journal closes.
#include "ui/list_view.h"

#include "zp_controls.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "ui/colours.h"
#include "ui/commands.h"
#include "ui/item_rect.h"
#include "ui/journal_commands.h"
#include "ui/module_window.h"
#include "ui/push_buttons.h"

static void FollowSelection(RestoreContext *ctx)
{
    if (ctx->integratebutton != nullptr)
        HiliteControl(ctx->integratebutton, IntegrateOffered(ctx) ? 0 : kControlInactive);
}

void ToggleListPane(RestoreContext *ctx)
{
    if (ctx->entrycount <= 0 || ctx->window == nullptr)
        return;
    ctx->listshown = !ctx->listshown;
    SetPortWindowPort(ctx->window);
    Rect toggle{0, 0, 0, 0};
    GetItemRect(kModuleWindow, &toggle, ctx->itemtable, kItemToggle);
    DrawModulePicture(GetPicture(ctx->listshown ? kToggleShownPict : kToggleHiddenPict), &toggle);

    int16_t height = kHiddenListHeight;
    if (ctx->listshown) {
        Point corner{0, 0};
        LocalToGlobal(&corner);
        int32_t rows = ((int32_t)ctx->screenheight - corner.v - kListRowsTop) / kListRowPitch;
        if (rows > ctx->entrycount)
            rows = ctx->entrycount;
        // A window whose top lies near the screen's bottom still gets one row to show
        // the list in, never none or fewer.
        if (rows < 1)
            rows = 1;
        ctx->visiblerows = (int16_t)(rows > 0x7FFF ? 0x7FFF : rows);
        int32_t shown = ctx->visiblerows > kListShownLeastRows ? ctx->visiblerows : (int32_t)kListShownLeastRows;
        height = (int16_t)(shown * kListRowPitch + kListRowsTop);
        if (ctx->scrollbar != nullptr)
            SizeControl(ctx->scrollbar, 16, (int16_t)(height - 160));
    }
    Rect port;
    GetPortBounds(GetWindowPort(ctx->window), &port);
    SizeWindow(ctx->window, (int16_t)(port.right - port.left), height, true);

    MenuHandle menu = ModuleCommandMenu(ctx);
    if (menu != 0) {
        Str255 text;
        GetIndString(text, kButtonStrings, ctx->listshown ? kHideListTitle : kShowListTitle);
        SetMenuItemText(menu, kCmdToggleList, text);
    }
}

void ClickInRows(RestoreContext *ctx, Point local)
{
    if (local.v >= kListRowsTop) {
        int32_t row = (local.v - kListRowsTop) / kListRowPitch + ctx->toprow;
        if (row < ctx->entrycount) {
            int32_t previous = ctx->selection;
            ctx->selection = row;
            DrawEntryRow(ctx, previous);
            if (previous != row)
                DrawEntryRow(ctx, row);
            SetBackColour(kBackButtonFace);
            DrawSelectedNumber(ctx);
            SetBackColour(kBackWindow);
        }
    }
    FollowSelection(ctx);
}

void SelectAdjacent(RestoreContext *ctx, bool up)
{
    RevealSelection(ctx);
    int32_t previous = ctx->selection;
    if (up) {
        if (previous < 1)
            return;
        ctx->selection = previous - 1;
        DrawEntryRow(ctx, previous);
        if (ctx->selection < ctx->toprow)
            ScrollArrowAction(ctx->scrollbar, kControlUpArrow);
        else
            DrawEntryRow(ctx, ctx->selection);
    } else {
        if (previous >= ctx->entrycount - 1)
            return;
        ctx->selection = previous + 1;
        DrawEntryRow(ctx, previous);
        if (ctx->selection >= ctx->toprow + ctx->visiblerows)
            ScrollArrowAction(ctx->scrollbar, kControlDownArrow);
        else
            DrawEntryRow(ctx, ctx->selection);
    }
    ShowSelectedNumber(ctx);
}

void DisposeOperationIndex(RestoreContext *ctx)
{
    // The transactions of every entry the block holds, those completed after the
    // header's lastop (past entrycount) too, live in the one arena.
    ReleaseOperationIndex(ctx);
}
