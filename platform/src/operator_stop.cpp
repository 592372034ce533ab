// The operator's stop asked from outside the run (a signal, say): the script's steps
// are dropped, the button that stops the work under way is pressed as an operator
// presses it, and once nothing works the module window is asked to close
// (zp_backend.h). The request is a flag that a signal handler may set; everything
// else happens on the run's own thread, at its event fetches.
#include "layer_state.h"
#include "ui_backend.h"
#include "ui_internal.h"
#include "zp_backend.h"

#include <signal.h>

namespace zpui {
bool StopScriptSteps();
}  // namespace zpui

namespace {

// Without a script, a close request lost in work that began after it is asked again
// this many ticks later (about a second on a real screen).
const uint32_t kCloseAgainTicks = 60;

// The named button while it is still a control of one of the windows. It is found by
// its address, so one that went away with its window is never looked into.
ControlRecord *LiveStopControl() {
    ControlRecord *c = Layer().stop.named;
    if (!c) return nullptr;
    for (WindowRecord *w = zpui::FirstWindow(); w; w = w->next)
        for (ControlRecord *k = w->controls; k; k = k->next)
            if (k == c) return c;
    return nullptr;
}

}  // namespace

void RequestOperatorStop(void) { Layer().stop.requested = 1; }

bool OperatorStopRequested(void) { return Layer().stop.requested != 0; }

void ClearOperatorStop(void) {
    StopState &s = Layer().stop;
    s.requested = 0;
    s.taken = false;
    s.scripted = false;
    s.closeAsked = false;
    s.closeTick = 0;
}

void SetStopControl(ControlRef button, bool stops) {
    StopState &s = Layer().stop;
    if (stops) s.named = button;
    else if (s.named == button) s.named = nullptr;
}

namespace zpui {

// One turn at the start of an event fetch for `mask`. The press is made only when the
// fetch will take it at once (the queues empty, the mask open to presses, no modal
// dialog between), so it reaches the poll of the work it stops and no later one: a
// press left over would reach the window once the work is over, where the same button
// starts work again.
void OperatorStopTurn(int16_t mask) {
    if (!Layer().stop.requested) return;
    StopState &s = Layer().stop;
    if (!s.taken) {
        s.taken = true;
        TranscriptLine("stop requested");
        s.scripted = StopScriptSteps();
    }
    if (Layer().dialogs.modalDepth != 0 || InputPending()) return;
    if (ControlRecord *c = LiveStopControl()) {
        if (mask != everyEvent && !((mask >> mouseDown) & 1)) return;
        WindowRecord *w = c->owner;
        if (!w->visible || !c->visible || c->hilite == kControlInactive) return;
        const int16_t h = (int16_t)((c->bounds.left + c->bounds.right) / 2);
        const int16_t v = (int16_t)((c->bounds.top + c->bounds.bottom) / 2);
        const Point g{(int16_t)(v + w->port.origin.v), (int16_t)(h + w->port.origin.h)};
        InjectMouseMove(g);
        InjectMouseDown(g, 0);
        InjectMouseUp(g);
        return;
    }
    if (s.scripted) return;
    const uint32_t now = Now();
    if (s.closeAsked && now - s.closeTick < kCloseAgainTicks) return;
    s.closeAsked = true;
    s.closeTick = now;
    InjectCloseRequest();
}

}  // namespace zpui
