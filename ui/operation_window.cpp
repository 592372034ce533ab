// The long operations in the module window: the analysis's bar and label beside the
// open button, the status row's bar and the counter of entries for the integration and
// the export, the stop buttons, and the window kept alive by their polls.
#include "ui/operation_window.h"

#include <string.h>

#include "zp_controls.h"
#include "zp_events.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "ui/colours.h"
#include "ui/event_poll.h"
#include "ui/item_rect.h"
#include "ui/list_view.h"
#include "ui/progress_bar.h"
#include "ui/push_buttons.h"
#include "ui/status_row.h"
#include "ui/window_items.h"

enum {
    kOfText = 81,        // of kWindowStrings: " of ", between the counter's two numbers
    kEntriesText = 93,   // " entries", after them
};

static bool IsAnalysis(const LongOperation *op) { return op->kind == kAnalysisOperation; }

static void HiliteIfThere(ControlRef c, int16_t state)
{
    if (c != nullptr)
        HiliteControl(c, state);
}

static void Begin(LongOperation *op)
{
    RestoreContext *ctx = op->ctx;
    op->stop = IsAnalysis(op) ? ctx->openbutton : ctx->integratebutton;
    if (ctx->window == nullptr)
        return;
    GetItemRect(kModuleWindow, &op->bar, ctx->itemtable, IsAnalysis(op) ? kItemAnalysisBar : kItemProgressBar);
    if (IsAnalysis(op))
        GetItemRect(kModuleWindow, &op->beside, ctx->itemtable, kItemAnalysisLabel);
    op->barWidth = (int16_t)(op->bar.right - op->bar.left);
    op->barShown = kProgressNotShown;
}

static void Buttons(LongOperation *op, bool working)
{
    RestoreContext *ctx = op->ctx;
    switch (op->kind) {
    case kAnalysisOperation:
        SetOpenButtonTitle(ctx, working ? kStopTitle : kOpenTitle);
        break;
    case kIntegrationOperation:
        SetIntegrateTitle(ctx, working ? kStopTitle : kIntegrateTitle);
        HiliteIfThere(ctx->openbutton, working ? kControlInactive : 0);
        HiliteIfThere(ctx->scrollbar, working ? kControlInactive : 0);
        break;
    default:
        SetIntegrateTitle(ctx, working ? kStopTitle : kIntegrateTitle);
        break;
    }
}

static void Show(LongOperation *op)
{
    RestoreContext *ctx = op->ctx;
    if (!IsAnalysis(op)) {
        BeginStatusWork(ctx);
        return;
    }
    if (ctx->window == nullptr)
        return;
    SetPortWindowPort(ctx->window);
    DrawWindowItems(ctx, kItemAnalysisLabel, kItemAnalysisLabel);
    FrameRect(&op->bar);
}

static void Progress(LongOperation *op, uint32_t done, uint32_t total)
{
    if (op->ctx->window == nullptr)
        return;
    SetPortWindowPort(op->ctx->window);
    DrawProgressIfChanged(&op->bar, done, total, &op->barShown);
}

// After an update redrew the window's content: what the analysis shows beside its bar,
// and the bar's frame; its fill comes back with the next progress.
static void RedrawAfterUpdate(LongOperation *op)
{
    RestoreContext *ctx = op->ctx;
    SetPortWindowPort(ctx->window);
    BeginUpdate(ctx->window);
    DrawModuleWindow(ctx);
    SetBackColour(kBackButtonFace);
    if (IsAnalysis(op))
        DrawWindowItems(ctx, kItemAnalysisLabel, kItemAnalysisLabel);
    FrameRect(&op->bar);
    op->barShown = kProgressNotShown;
    EndUpdate(ctx->window);
}

// The event a poll took: a press released over the stop button stops the operation,
// an update draws the window again, and anything else is dropped.
static bool TakeEvent(LongOperation *op, const EventRecord *ev)
{
    RestoreContext *ctx = op->ctx;
    if (ev->what == mouseDown) {
        WindowPtr w = nullptr;
        if (FindWindow(ev->where, &w) != inContent || w != ctx->window || op->stop == nullptr)
            return false;
        SetPortWindowPort(w);
        Point local = ev->where;
        GlobalToLocal(&local);
        ControlRef hit = nullptr;
        return FindControl(local, w, &hit) != kControlNoPart && hit == op->stop &&
               TrackControl(hit, local, nullptr) != kControlNoPart;
    }
    if (ev->what == updateEvt && EventWindow(ev) == ctx->window)
        RedrawAfterUpdate(op);
    return false;
}

static bool Poll(LongOperation *op)
{
    EventRecord ev;
    int16_t resFile = op->ctx->moduleresfile;
    bool got = op->working ? PollEventWhileWorking(resFile, &ev) : PollEvent(resFile, &ev);
    // The next poll is timed from this one, however long the event takes.
    if (op->pollTicks != 0)
        op->nextPoll = TickCount() + op->pollTicks;
    return got && op->ctx->window != nullptr && TakeEvent(op, &ev);
}

// "12 of 189 entries", right of the status row's bar.
static void Counter(LongOperation *op, int32_t done, int32_t total)
{
    RestoreContext *ctx = op->ctx;
    if (ctx->window == nullptr)
        return;
    SetPortWindowPort(ctx->window);
    Str255 text, part;
    NumToCountedString(done, text);
    GetIndString(part, kWindowStrings, kOfText);
    AppendCountedString(text, part);
    NumToCountedString(total, part);
    AppendCountedString(text, part);
    GetIndString(part, kWindowStrings, kEntriesText);
    AppendCountedString(text, part);
    Rect box;
    SetRect(&box, kCounterLeft, kCounterTop, kCounterRight, kCounterBottom);
    EraseRect(&box);
    MoveTo(box.left, (int16_t)(box.bottom - kCounterBaselineLift));
    DrawString(text);
}

static void Offer(LongOperation *op, bool offered)
{
    HiliteIfThere(op->ctx->integratebutton, offered ? 0 : kControlInactive);
}

static void End(LongOperation *op)
{
    RestoreContext *ctx = op->ctx;
    if (!IsAnalysis(op)) {
        EndStatusWork(ctx);
        return;
    }
    if (ctx->window == nullptr)
        return;
    SetPortWindowPort(ctx->window);
    EraseRect(&op->beside);
    EraseRect(&op->bar);
}

const LongOperationWindow kModuleOperationWindow = {Begin, Buttons, Show, Progress, Poll, Counter, Offer, End};
