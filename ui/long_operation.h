// A long operation of the module window (the analysis, the integration, the export):
// its progress bar, the push button that stops it, and the window kept alive while it
// works, through event polls that the operation makes when it chooses. Besides the
// alerts, this is all the analysis and the integration take of the window: what an
// operation draws of its own when an update redraws the window comes back to it as a
// callback.
#pragma once
#include <stdint.h>

#include "zp_events.h"
#include "zp_types.h"
#include "zp_uitypes.h"
#include "host/context.h"
#include "journal/progress.h"
#include "ui/event_poll.h"

struct LongOperation;

// What the operation draws of its own after an update redrew the window's content,
// in the window's port, before the bar's frame is drawn again.
typedef void (*LongOperationRedrawProc)(LongOperation *op);

struct LongOperation {
    RestoreContext *ctx;
    ControlRef stop;                  // a press released over it stops the operation (nullptr: none)
    Rect bar;                         // the progress bar; (0, 0, 0, 0) without a window
    int16_t barShown;                 // its filled width as drawn (DrawProgressIfChanged)
    bool working;                     // polls never sleep (PollEventWhileWorking)
    uint32_t pollTicks;               // 0, or at most one poll in this many ticks
    uint32_t nextPoll;                // the tick after which the next such poll comes
    int32_t told;                     // hundredths told to the transcript, -1 before the first
    LongOperationRedrawProc redraw;   // nullptr: nothing of its own
    void *user;                       // for redraw
};

// Prepares op for ctx's window: stopped by `stop`, its bar the window's item barItem.
// Polls may sleep and come whenever they are asked for, and the update redraws nothing
// of the operation's own, until the caller sets working, pollTicks or redraw. Draws
// nothing.
void BeginLongOperation(LongOperation *op, RestoreContext *ctx, ControlRef stop, int16_t barItem);

// The steps of a long operation are many and most of them change nothing on the
// screen: the two calls below test inline whether there is anything to do, and call
// out of line only for it.

// The bar at done of total, drawn in the window's port only when it would look
// different (DrawProgressIfChanged); nothing without a window.
inline void ShowOperationProgress(LongOperation *op, uint32_t done, uint32_t total);

// One event poll, which gives the engine and the system their time (PollEvent, or
// PollEventWhileWorking when op->working). With pollTicks set, nothing happens until
// that many ticks have passed since the previous poll. A press in the window that is
// released over the stop button returns true. An update of the window draws it again:
// its content, the operation's own drawing, the bar's frame, the bar's fill after the
// next ShowOperationProgress. Any other event is dropped.
inline bool PollLongOperation(LongOperation *op);

// Their out-of-line halves: the bar drawn, and the event a poll took handled.
void DrawOperationProgress(LongOperation *op, uint32_t done, uint32_t total);
bool TakeOperationEvent(LongOperation *op, const EventRecord *ev);

inline void ShowOperationProgress(LongOperation *op, uint32_t done, uint32_t total)
{
    if (op->ctx->window == nullptr)
        return;
    int16_t width = (int16_t)(op->bar.right - op->bar.left);
    if (done != 0 && (total == 0 || ProgressFillWidth(width, done, total) == op->barShown))
        return;
    DrawOperationProgress(op, done, total);
}

inline bool PollLongOperation(LongOperation *op)
{
    if (op->pollTicks != 0 && TickCount() <= op->nextPoll)
        return false;
    EventRecord ev;
    int16_t resFile = op->ctx->moduleresfile;
    bool got = op->working ? PollEventWhileWorking(resFile, &ev) : PollEvent(resFile, &ev);
    // The next poll is timed from this one, however long the event takes.
    if (op->pollTicks != 0)
        op->nextPoll = TickCount() + op->pollTicks;
    return got && op->ctx->window != nullptr && TakeOperationEvent(op, &ev);
}

// The transcript's progress line of an integration ("integrating D of T",
// ui/transcript_lines.h), told when done reaches the next hundredth of total.
void TellOperationProgress(LongOperation *op, int32_t done, int32_t total);

// The rectangle of the window's item (GetItemRect over the module window's item list),
// for what an operation shows beside its bar.
void OperationItemRect(const RestoreContext *ctx, int16_t item, Rect *r);
// Draws the window's item again, erased first (DrawWindowItems).
void DrawOperationItem(RestoreContext *ctx, int16_t item);

// ---- Titles of the push buttons and the command menu (strings of kButtonStrings) -----

enum : int16_t {
    kOpenTitle = 1,
    kCloseTitle = 2,
    kShowListTitle = 3,   // the command menu's item that shows or hides the list
    kHideListTitle = 4,
    kStopTitle = 5,
    kIntegrateTitle = 6,
};

// The open button's (or the integrate button's) title, string title of kButtonStrings;
// nothing while the window has no such button. Titled kStopTitle, the button is named
// to the layer as the one that stops the work under way (SetStopControl), and the name
// is taken back with its next title.
void SetOpenButtonTitle(RestoreContext *ctx, int16_t title);
void SetIntegrateTitle(RestoreContext *ctx, int16_t title);
