// A long operation (the analysis, the integration, the export) and the window that
// shows it. The operation only calls the wrappers below; what they do on the screen is
// the window's: it fills one record of procedures, a LongOperationWindow, as a backend
// fills the layer's record, and names it to the run in the context (opwindow). The
// module window's record is kModuleOperationWindow (ui/operation_window.h); a test
// may name a record of its own that records the calls. Without a record an operation
// runs unseen: nothing is drawn, no button changes, its polls give no time and find
// no stop.
//
// Besides the alerts (ui/alerts.h), this is all that the analysis and the
// integration take of the window: this header names nothing of the window system.
#pragma once
#include <stdint.h>

#include "zp_events.h"
#include "zp_types.h"
#include "zp_uitypes.h"
#include "host/context.h"

// What the window shows of each kind: the analysis its own bar and label, stopped by
// the open button; the integration and the export the status row's bar, stopped by
// the integrate button, and the integration its counter of entries.
enum LongOperationKind : int8_t { kAnalysisOperation = 1, kIntegrationOperation = 2, kExportOperation = 3 };

struct LongOperation;

// Every procedure is there (none is null); each gets the operation it serves.
struct LongOperationWindow {
    // The operation is about to start: the window's fields of op are filled (its bar
    // and whatever stands beside it, its stop button). Draws nothing.
    void (*begin)(LongOperation *op);
    // Button states. working: the stop button is titled to stop (and named so to the
    // layer, which presses it when a stop is asked from outside the run), and the
    // controls the operator must leave alone meanwhile are inactive; !working: they
    // are as they were before.
    void (*buttons)(LongOperation *op, bool working);
    // The bar appears, framed and empty, with what the window shows beside it.
    void (*show)(LongOperation *op);
    // The bar at done of total. Called only when it would look different (see
    // ShowOperationProgress): the window keeps op->barShown up to date.
    void (*progress)(LongOperation *op, uint32_t done, uint32_t total);
    // One event poll, which gives the engine and the system their time. True when the
    // operator stopped the operation: a press in the window released over its stop
    // button. An update of the window draws it again, with the operation's bar (empty
    // until the next progress: barShown goes back to kProgressNotShown). With
    // op->pollTicks set, op->nextPoll becomes that many ticks after the poll returned,
    // before its event is handled.
    bool (*poll)(LongOperation *op);
    // The integration's counter: "done of total entries".
    void (*counter)(LongOperation *op, int32_t done, int32_t total);
    // Whether the window offers an integration now (the integrate button active).
    void (*offer)(LongOperation *op, bool offered);
    // The operation is over: its bar and what stood beside it go.
    void (*end)(LongOperation *op);
};

// Width in pixels of the filled part of a bar `width` pixels wide: width x done / total,
// the product taken modulo 2^32 and divided unsigned, capped at width. 0 when total is 0
// or width is not positive.
inline int16_t ProgressFillWidth(int16_t width, uint32_t done, uint32_t total)
{
    if (total == 0 || width <= 0)
        return 0;
    // The product wraps at 32 bits as the bar has always computed it; the cap keeps a
    // wrapped or over-full bar inside its rectangle.
    uint32_t filled = ((uint32_t)width * done) / total;
    if (filled > (uint32_t)width)
        filled = (uint32_t)width;
    return (int16_t)filled;
}

// A bar's filled width before anything of it is drawn, and again after it was erased.
enum : int16_t { kProgressNotShown = -1 };

struct LongOperation {
    // ---- The operation's: set by BeginOperation, then by the operation itself ---------
    RestoreContext *ctx;
    const LongOperationWindow *window;   // the context's record when the operation began
    int8_t kind;                         // LongOperationKind
    bool working;                        // polls never sleep (the export, the analysis)
    uint32_t pollTicks;                  // 0, or at most one poll in this many ticks
    uint32_t nextPoll;                   // the tick after which the next such poll comes
    // ---- The window's: filled by its begin, read by its other procedures --------------
    int16_t barWidth;                    // 0 while there is no bar to draw
    int16_t barShown;                    // the bar's filled width as drawn
    Rect bar;                            // in the window's coordinates
    Rect beside;                         // what stands beside the bar, or empty
    ControlRef stop;                     // the stop button, nullptr for none
};

// Prepares op, of kind LongOperationKind, to be shown by ctx's record (none when
// ctx->opwindow is nullptr): polls may sleep and come whenever they are asked for
// until the caller sets working or pollTicks. Draws nothing.
inline void BeginOperation(LongOperation *op, RestoreContext *ctx, int8_t kind)
{
    op->ctx = ctx;
    op->window = ctx->opwindow;
    op->kind = kind;
    op->working = false;
    op->pollTicks = 0;
    op->nextPoll = 0;
    op->barWidth = 0;
    op->barShown = 0;
    op->bar = Rect{0, 0, 0, 0};
    op->beside = Rect{0, 0, 0, 0};
    op->stop = nullptr;
    if (op->window != nullptr)
        op->window->begin(op);
}

// The steps of a long operation are many and most of them change nothing on the
// screen: the wrappers test inline whether the window has anything to do.

inline void SetOperationButtons(LongOperation *op, bool working)
{
    if (op->window != nullptr)
        op->window->buttons(op, working);
}

inline void ShowOperation(LongOperation *op)
{
    if (op->window != nullptr)
        op->window->show(op);
}

// The bar at done of total, drawn only when it would look different: done 0 empties
// it, and otherwise nothing is drawn while its filled width stays the one shown.
inline void ShowOperationProgress(LongOperation *op, uint32_t done, uint32_t total)
{
    if (op->window == nullptr)
        return;
    if (done != 0 && (total == 0 || ProgressFillWidth(op->barWidth, done, total) == op->barShown))
        return;
    op->window->progress(op, done, total);
}

// One event poll; with pollTicks set, none until that many ticks have passed since the
// previous one. True when the operator stopped the operation.
inline bool PollLongOperation(LongOperation *op)
{
    if (op->window == nullptr || (op->pollTicks != 0 && TickCount() <= op->nextPoll))
        return false;
    return op->window->poll(op);
}

inline void ShowOperationCounter(LongOperation *op, int32_t done, int32_t total)
{
    if (op->window != nullptr)
        op->window->counter(op, done, total);
}

inline void OfferIntegration(LongOperation *op, bool offered)
{
    if (op->window != nullptr)
        op->window->offer(op, offered);
}

inline void EndOperation(LongOperation *op)
{
    if (op->window != nullptr)
        op->window->end(op);
}
