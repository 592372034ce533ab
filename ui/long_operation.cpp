// The progress bar, the stop button and the event polls of a long operation, and the
// titles of the window's two push buttons.
#include "ui/long_operation.h"

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_events.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "journal/progress.h"
#include "ui/colours.h"
#include "ui/item_rect.h"
#include "ui/list_view.h"
#include "ui/transcript_lines.h"

void BeginLongOperation(LongOperation *op, RestoreContext *ctx, ControlRef stop, int16_t barItem)
{
    op->ctx = ctx;
    op->stop = stop;
    // The empty rectangle stays in place when there is no window, because GetItemRect is then
    // skipped.
    SetRect(&op->bar, 0, 0, 0, 0);
    if (ctx->window != nullptr)
        GetItemRect(kModuleWindow, &op->bar, ctx->itemtable, barItem);
    op->barShown = kProgressNotShown;
    op->working = false;
    op->pollTicks = 0;
    op->nextPoll = 0;
    op->told = -1;
    op->redraw = nullptr;
    op->user = nullptr;
}

// Uses ctx->window without a test, so it must be non-null; ShowOperationProgress checks that
// before calling.
void DrawOperationProgress(LongOperation *op, uint32_t done, uint32_t total)
{
    SetPortWindowPort(op->ctx->window);
    DrawProgressIfChanged(&op->bar, done, total, &op->barShown);
}

static void RedrawAfterUpdate(LongOperation *op)
{
    RestoreContext *ctx = op->ctx;
    SetPortWindowPort(ctx->window);
    // BeginUpdate limits drawing to the area that needs it and clears the update region; without
    // it the same update event would keep coming back.
    BeginUpdate(ctx->window);
    DrawModuleWindow(ctx);
    // DrawModuleWindow leaves the window background colour set, so the button face is chosen again
    // before the operation draws its own parts.
    SetBackColour(kBackButtonFace);
    if (op->redraw != nullptr)
        op->redraw(op);
    FrameRect(&op->bar);
    // The redraw wiped the fill, so the remembered width is dropped; otherwise an unchanged width
    // would count as already drawn and the bar would stay empty.
    op->barShown = kProgressNotShown;
    EndUpdate(ctx->window);
}

bool TakeOperationEvent(LongOperation *op, const EventRecord *ev)
{
    RestoreContext *ctx = op->ctx;
    if (ev->what == mouseDown) {
        WindowPtr w = nullptr;
        if (FindWindow(ev->where, &w) != inContent || w != ctx->window || op->stop == nullptr)
            return false;
        // GlobalToLocal converts through the current port, so the window's port has to be set
        // first.
        SetPortWindowPort(w);
        Point local = ev->where;
        GlobalToLocal(&local);
        ControlRef hit = nullptr;
        // TrackControl holds control until the mouse button is released, and gives no part if that
        // happens outside the button, so a press can still be withdrawn.
        return FindControl(local, w, &hit) != kControlNoPart && hit == op->stop &&
               TrackControl(hit, local, nullptr) != kControlNoPart;
    }
    if (ev->what == updateEvt && EventWindow(ev) == ctx->window)
        RedrawAfterUpdate(op);
    return false;
}

void TellOperationProgress(LongOperation *op, int32_t done, int32_t total)
{
    TellIntegrationProgress(done, total, &op->told);
}

void OperationItemRect(const RestoreContext *ctx, int16_t item, Rect *r)
{
    GetItemRect(kModuleWindow, r, ctx->itemtable, item);
}

void DrawOperationItem(RestoreContext *ctx, int16_t item)
{
    // Sets neither port nor background colour: the item is erased with whatever the caller has
    // current.
    DrawWindowItems(ctx, item, item);
}

// ---- The push buttons' titles --------------------------------------------------------

// A button titled to stop is the one an operator presses to stop the work under way:
// the layer is told, so that a stop asked from outside the run presses it too.
static void SetButtonTitle(ControlRef button, int16_t title)
{
    if (button == nullptr)
        return;
    Str255 text;
    GetIndString(text, kButtonStrings, title);
    SetControlTitle(button, text);
    SetStopControl(button, title == kStopTitle);
}

void SetOpenButtonTitle(RestoreContext *ctx, int16_t title) { SetButtonTitle(ctx->openbutton, title); }

void SetIntegrateTitle(RestoreContext *ctx, int16_t title) { SetButtonTitle(ctx->integratebutton, title); }
