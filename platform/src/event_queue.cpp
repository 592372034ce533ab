// Events: raw input from the backend (or a test, or the operator script) is taken in
// order; the mouse and key state advance as it is taken, so tracking loops (StillDown,
// GetMouse) see the same gesture the event queue reported. Posted events (activate,
// close request) come first, then input, then updates of the front-most window that
// needs one, then null.
//
// A poll with nothing to report costs a few hundred nanoseconds; WaitNextEvent sleeps
// only when nothing went through the layer since its previous call.
#include "layer_state.h"
#include "ui_backend.h"
#include "ui_internal.h"
#include "menu_internal.h"
#include "zp_backend.h"

#include <string.h>

#include <deque>

namespace {

void Sink(const ZpInput *in) { Layer().events.raw.push_back(*in); }

uint16_t Modifiers() {
    EventsState &s = Layer().events;
    uint16_t m = s.heldModifiers;
    if (!s.button) m |= btnState;
    if (s.keys[kKeyOption >> 3] & (1 << (kKeyOption & 7))) m |= optionKey;
    return m;
}

bool Matches(int16_t mask, int16_t what) {
    if (mask == everyEvent) return true;
    if (what >= 16) return true;   // the close request is never masked out
    return (mask >> what) & 1;
}

// Turns raw input into at most one event; moves only move the mouse.
bool TakeRaw(EventRecord *ev) {
    EventsState &s = Layer().events;
    while (!s.raw.empty()) {
        ZpInput in = s.raw.front();
        s.raw.pop_front();
        switch (in.kind) {
        case kInMove:
            s.mouse = Point{in.y, in.x};
            break;
        case kInKeyState:
            if (in.keyCode >= 0 && in.keyCode < 128) {
                if (in.down) s.keys[in.keyCode >> 3] |= (uint8_t)(1 << (in.keyCode & 7));
                else s.keys[in.keyCode >> 3] &= (uint8_t)~(1 << (in.keyCode & 7));
            }
            break;
        case kInDown:
        case kInUp:
            s.mouse = Point{in.y, in.x};
            s.button = in.kind == kInDown;
            s.heldModifiers = in.modifiers & (cmdKey | shiftKey | optionKey | controlKey);
            *ev = EventRecord{(int16_t)(in.kind == kInDown ? mouseDown : mouseUp), 0, zpui::Now(), s.mouse, Modifiers()};
            return true;
        case kInKey:
        case kInKeyUp: {
            uint16_t saved = s.heldModifiers;
            s.heldModifiers = in.modifiers & (cmdKey | shiftKey | optionKey | controlKey);
            int16_t what = in.kind == kInKeyUp ? keyUp : (in.down ? autoKey : keyDown);
            *ev = EventRecord{what, (int32_t)(((in.keyCode & 0xFF) << 8) | (in.ch & 0xFF)), zpui::Now(), s.mouse, Modifiers()};
            s.heldModifiers = saved & ~(cmdKey | shiftKey | controlKey);
            return true;
        }
        case kInClose: {
            WindowRecord *w = FrontWindow();
            for (WindowRecord *x = zpui::FirstWindow(); x; x = x->next)
                if (x->visible && !x->dialog) w = x;   // the back-most document window
            *ev = EventRecord{kCloseRequestEvt, zpui::WindowToken(w), zpui::Now(), s.mouse, Modifiers()};
            return true;
        }
        }
    }
    return false;
}

bool UpdateEvent(EventRecord *ev) {
    for (WindowRecord *w = zpui::FirstWindow(); w; w = w->next) {
        if (w->visible && !w->updating && !EmptyRgn(w->updateRgn)) {
            *ev = EventRecord{updateEvt, zpui::WindowToken(w), zpui::Now(), Layer().events.mouse, Modifiers()};
            return true;
        }
    }
    return false;
}

bool Next(int16_t mask, EventRecord *ev, bool take) {
    EventsState &s = Layer().events;
    for (size_t i = 0; i < s.posted.size(); i++) {
        if (Matches(mask, s.posted[i].what)) {
            *ev = s.posted[i];
            if (take) s.posted.erase(s.posted.begin() + (long)i);
            return true;
        }
    }
    zpui::PumpInput();
    while (!s.raw.empty()) {
        EventRecord e;
        if (!TakeRaw(&e)) break;
        if (Matches(mask, e.what)) {
            if (take) { *ev = e; return true; }
            s.posted.push_front(e);
            *ev = e;
            return true;
        }
        // Not asked for: kept for a later call.
        s.posted.push_back(e);
    }
    if ((mask == everyEvent || (mask & updateMask)) && UpdateEvent(ev)) return true;
    return false;
}

}  // namespace

namespace zpui {

void SetScriptFeed(bool (*feed)()) { Layer().events.scriptFeed = feed; }
void SetNoInputHook(bool (*hook)()) { Layer().events.noInputHook = hook; }
bool InputPending() { return !Layer().events.raw.empty() || !Layer().events.posted.empty(); }

void ReceiveInput(const ZpInput *in) { Sink(in); }

void PostEvent(int16_t what, int32_t message, Point where, uint16_t modifiers) {
    if (what == activateEvt) {
        // An activate for the same window replaces one not yet taken.
        auto &q = Layer().events.posted;
        for (auto it = q.begin(); it != q.end(); ++it)
            if (it->what == activateEvt && it->message == message) { q.erase(it); break; }
    }
    Layer().events.posted.push_back(EventRecord{what, message, Now(), where, modifiers});
}

bool PumpInput() {
    EventsState &s = Layer().events;
    const ZpBackend *b = CurrentBackend();
    if (s.raw.empty() && b && b->poll) b->poll(Sink);
    return !s.raw.empty();
}

bool RawIdle() { return Layer().events.raw.empty(); }

void ForgetWindowEvents(WindowRecord *w) {
    int32_t t = WindowToken(w);
    auto &q = Layer().events.posted;
    for (auto it = q.begin(); it != q.end();) {
        if ((it->what == activateEvt || it->what == updateEvt) && it->message == t) it = q.erase(it);
        else ++it;
    }
}

// One step of a tracking loop: takes one move, or reports that a release waits.
bool TrackStep() {
    EventsState &s = Layer().events;
    if (s.raw.empty()) PumpInput();
    if (s.raw.empty() && Layer().events.scriptFeed) Layer().events.scriptFeed();
    if (s.raw.empty()) {
        if (CurrentBackend() == HeadlessBackend()) {
            // No input can come: the gesture ends where the mouse is.
            if (s.button) {
                ZpInput up{kInUp, s.mouse.h, s.mouse.v, 0, 0, 0, false};
                s.raw.push_back(up);
            }
            return false;
        }
        PresentIfDue(true);
        CurrentBackend()->wait(16);
        PumpInput();
        return !s.raw.empty();
    }
    return true;
}

}  // namespace zpui

bool GetNextEvent(int16_t mask, EventRecord *ev) {
    zpui::EnsureScreen();
    zpui::PresentIfDue(false);
    zpui::FlushTranscript();
    // Messages posted to a native window outside a pop-up menu reach its procedure
    // here, so none waits to end the next pop-up that opens.
    zpui::DeliverNativeMessages();
    // A stop asked from outside comes in as the operator's press.
    zpui::OperatorStopTurn(mask);
    if (Next(mask, ev, true)) return true;
    if (Layer().events.scriptFeed && Layer().events.scriptFeed() && Next(mask, ev, true)) return true;
    *ev = EventRecord{nullEvent, 0, zpui::Now(), Layer().events.mouse, Modifiers()};
    return false;
}

bool WaitNextEvent(int16_t mask, EventRecord *ev, uint32_t sleepTicks, RgnHandle) {
    // A caller that will not sleep is working (see zp_events.h).
    if (sleepTicks == 0) zpui::NoteActivity();
    bool busy = zpui::TakeActivity();
    if (GetNextEvent(mask, ev)) return true;
    if (!busy && sleepTicks > 0) {
        if (Layer().events.noInputHook && Layer().events.noInputHook()) return GetNextEvent(mask, ev);
        zpui::IdleWait(sleepTicks > 60 ? 60 : sleepTicks);
        return GetNextEvent(mask, ev);
    }
    return false;
}

bool EventAvail(int16_t mask, EventRecord *ev) {
    if (Next(mask, ev, false)) return true;
    *ev = EventRecord{nullEvent, 0, zpui::Now(), Layer().events.mouse, Modifiers()};
    return false;
}

void FlushEvents(int16_t mask, int16_t) {
    auto &q = Layer().events.posted;
    for (auto it = q.begin(); it != q.end();) {
        if (Matches(mask, it->what) && it->what < 16) it = q.erase(it);
        else ++it;
    }
}

void SystemTask(void) {
    zpui::PresentIfDue(false);
    zpui::FlushTranscript();
}
bool SystemClick(const EventRecord *, WindowPtr) { return false; }

WindowPtr EventWindow(const EventRecord *ev) {
    if (!ev) return nullptr;
    if (ev->what == updateEvt || ev->what == activateEvt || ev->what == kCloseRequestEvt)
        return zpui::TokenWindow(ev->message);
    return nullptr;
}

void GetGlobalMouse(Point *global) { *global = Layer().events.mouse; }
void GetMouse(Point *local) {
    *local = Layer().events.mouse;
    GlobalToLocal(local);
}
bool Button(void) { return Layer().events.button; }

bool StillDown(void) {
    EventsState &s = Layer().events;
    if (!s.button) return false;
    if (!zpui::TrackStep()) return false;
    ZpInput in = s.raw.front();
    if (in.kind == kInMove) {
        s.raw.pop_front();
        s.mouse = Point{in.y, in.x};
        return true;
    }
    if (in.kind == kInUp) return false;
    if (in.kind == kInKeyState) {
        EventRecord e;
        TakeRaw(&e);
        return true;
    }
    // A key or another press during a gesture ends the gesture here.
    return false;
}

bool WaitMouseUp(void) {
    EventsState &s = Layer().events;
    if (StillDown()) return true;
    if (!s.raw.empty() && s.raw.front().kind == kInUp) {
        ZpInput in = s.raw.front();
        s.raw.pop_front();
        s.mouse = Point{in.y, in.x};
        s.button = false;
    } else {
        s.button = false;
    }
    return false;
}

void GetKeys(KeyMap keys) { memcpy(keys, Layer().events.keys, 16); }
bool IsKeyDown(int16_t code) { return code >= 0 && code < 128 && (Layer().events.keys[code >> 3] >> (code & 7)) & 1; }

uint32_t TickCount(void) { return zpui::Now(); }
void Delay(uint32_t ticks, uint32_t *finalTicks) {
    zpui::IdleWait(ticks);
    if (finalTicks) *finalTicks = zpui::Now();
}
void SysBeep(int16_t) {}

void InjectMouseMove(Point g) { ZpInput in{kInMove, g.h, g.v, 0, 0, 0, false}; Sink(&in); }
void InjectMouseDown(Point g, uint16_t modifiers) { ZpInput in{kInDown, g.h, g.v, 0, 0, modifiers, false}; Sink(&in); }
void InjectMouseUp(Point g) { ZpInput in{kInUp, g.h, g.v, 0, 0, 0, false}; Sink(&in); }
void InjectKey(int16_t ch, int16_t keyCode, uint16_t modifiers) {
    ZpInput in{kInKey, Layer().events.mouse.h, Layer().events.mouse.v, ch, keyCode, modifiers, false};
    Sink(&in);
}
void InjectKeyState(int16_t keyCode, bool down) {
    ZpInput in{kInKeyState, 0, 0, 0, keyCode, 0, down};
    Sink(&in);
}
void InjectCloseRequest(void) { ZpInput in{kInClose, 0, 0, 0, 0, 0, false}; Sink(&in); }
void ClearInjectedInput(void) {
    Layer().events.raw.clear();
    Layer().events.posted.clear();
    Layer().events.button = false;
    memset(Layer().events.keys, 0, 16);
}
