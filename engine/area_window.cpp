// The engine window and the engine's own event loop (see area_window.h).
#include "area_window.h"

#include <algorithm>
#include <cstdio>

#include "script_watch.h"
#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_resources.h"
#include "zp_windows.h"

namespace zy {

// Keeps one engine window on screen while no run goes on, and turns a click in its area into a
// start request to the module. Opening loads the dialog, hooks DrawArea to the area item and makes
// the window the script's target; the loop then redraws, drags and tracks presses until a run has
// ended or the window is closed. The session owns this struct through its window field, and
// g_windowSession must point at the same session for the area to be drawn.
struct EngineWindow {
    DialogPtr dialog = nullptr;
    Rect area = {0, 0, 0, 0};   // item 2, local coordinates
    bool drawing = false;       // a redraw is under way (the module may give time inside it)
    bool unanswered = false;    // the module's last area update did not answer 102
};

namespace {

enum { kDatabaseItem = 1, kAreaAnswer = 102, kAreaUpdate = 26, kAreaPress = 16 };

// The user item procedure has no room for a context; there is one engine window.
HostSession *g_windowSession = nullptr;

void Note(const HostSession *s, const char *text) {
    if (s->options.verbose) std::fprintf(stderr, "zyengine: %s\n", text);
}

// Reached through DrawDialog, with the window's port already set by Redraw. Without a registered
// session and window it draws nothing.
void DrawArea(DialogPtr, int16_t) {
    HostSession *s = g_windowSession;
    if (!s || !s->window) return;
    EngineWindow *ew = s->window;
    const int32_t answer = HostAreaEvent(s, kAreaUpdate, static_cast<int32_t>(TickCount()), ew->area,
                                         Point{0, 0}, 0);
    const bool unanswered = answer != kAreaAnswer;
    if (unanswered) {
        // Whatever the module did there, the area stays visibly the module's.
        PenNormal();
        FrameRect(&ew->area);
    }
    // Notes only a change of state, not each redraw. As the flag starts false, a first update that
    // is answered passes without a note.
    if (unanswered != ew->unanswered) Note(s, unanswered ? "the module did not draw its area" : "the module drew its area");
    ew->unanswered = unanswered;
}

// The area is kept in local coordinates and mouse points arrive global, so the window's port is
// made current for the conversion and the caller's port is put back.
bool InArea(const EngineWindow *ew, Point global) {
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(ew->dialog);
    Point local = global;
    GlobalToLocal(&local);
    SetPort(save);
    return PtInRect(local, &ew->area);
}

// BeginUpdate empties the update region; without it ServiceEngineWindow would find the same region
// waiting at every pass. The drawing flag covers the whole update, so a module that gives time
// while drawing cannot start a second one inside it.
void Redraw(EngineWindow *ew) {
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(ew->dialog);
    ew->drawing = true;
    BeginUpdate(ew->dialog);
    DrawDialog(ew->dialog);
    EndUpdate(ew->dialog);
    ew->drawing = false;
    SetPort(save);
}

void Drag(EngineWindow *ew, Point start) {
    GrafPtr screen;
    GetWMgrPort(&screen);
    Rect limits;
    GetPortBounds(screen, &limits);
    // Keeps the drag below the menu bar.
    limits.top = static_cast<int16_t>(limits.top + kMenuBarHeight);
    DragWindow(ew->dialog, start, &limits);
}

// A press in the content: like a button, the area acts when the press is released
// inside it. True when a run was performed.
bool Press(HostSession *s, const EventRecord &ev) {
    EngineWindow *ew = s->window;
    // A click on the window while it is behind another only brings it to the front; starting a run
    // takes a second click.
    if (ew->dialog != FrontWindow()) {
        SelectWindow(ew->dialog);
        return false;
    }
    if (!InArea(ew, ev.where)) return false;
    while (WaitMouseUp()) {
    }
    Point up;
    GetGlobalMouse(&up);
    if (!InArea(ew, up)) return false;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(ew->dialog);
    HostAreaEvent(s, kAreaPress, -1, ew->area, up, ev.modifiers);
    SetPort(save);
    if (!s->pendingRun) {
        Note(s, "the module started no run");
        return false;
    }
    // The module names its own window to the script once it is built.
    SetScriptTargets(nullptr);
    // Returns only after the run, so the caller's true means a run is over, not just begun.
    HostPerformRuns(s);
    return true;
}

}  // namespace

WindowPtr EngineWindowPtr(const HostSession *s) { return s && s->window ? s->window->dialog : nullptr; }

bool OpenEngineWindow(HostSession *s, std::string *error) {
    const OSType dlog = FOURCC('D', 'L', 'O', 'G'), ditl = FOURCC('D', 'I', 'T', 'L');
    // Both the dialog and its item list are checked first, so a missing template gets its own
    // message, apart from a damaged one.
    if (!GetResource(dlog, kEngineWindowTemplate) || !GetResource(ditl, kEngineWindowTemplate)) {
        *error = "the engine window's template 128 is missing (zyengine.rsrc beside zyengine)";
        return false;
    }
    const std::string base = DbFiles(s->db).base;
    if (TranscriptIsOpen()) TranscriptAnnounceDialog(("engine window \"" + base + "\"").c_str());
    DialogPtr d = GetNewDialog(kEngineWindowTemplate, nullptr, kFrontMost);
    if (!d) {
        *error = "the engine window's template 128 is damaged";
        return false;
    }
    EngineWindow *ew = new EngineWindow;
    ew->dialog = d;
    s->window = ew;
    g_windowSession = s;

    unsigned char text[256];
    // The buffer holds the length byte and up to 255 characters.
    CToCountedString(("zyengine: " + base).c_str(), text, 255);
    SetWTitle(d, text);
    const std::string line = "Database " + base + " (counter " + std::to_string(DbJournalInfo(s->db).counter) + ")";
    CToCountedString(line.c_str(), text, 255);
    SetDialogItemText(d, kDatabaseItem, text);
    int16_t type;
    void *handle;
    GetDialogItem(d, kEngineAreaItem, &type, &handle, &ew->area);
    // Reuses the rectangle just read from the template, so the item stays in place and only gains
    // DrawArea as its drawing procedure.
    SetDialogItem(d, kEngineAreaItem, userItem, reinterpret_cast<void *>(&DrawArea), &ew->area);

    // Lower left, out of the way of the module window, which opens near the top.
    GrafPtr screen;
    GetWMgrPort(&screen);
    Rect desk, content;
    GetPortBounds(screen, &desk);
    GetWindowBounds(d, &content);
    // With a desk bottom of 768 and content 200 high, the top is 768 - 200 - 16 = 552. On a very
    // short desk the other value wins and keeps the title bar below the menu bar.
    const int top = std::max<int>(kMenuBarHeight + kTitleBarHeight + 4,
                                  desk.bottom - (content.bottom - content.top) - 16);
    MoveWindow(d, content.left, static_cast<int16_t>(top), false);

    ScriptTargets t = {};
    t.window = d;
    t.itemListID = kEngineWindowTemplate;
    SetScriptTargets(&t);
    SelectWindow(d);
    return true;
}

// The script lets go of the dialog before it is disposed of. With no session or no open window
// nothing happens, so a second call is harmless.
void CloseEngineWindow(HostSession *s) {
    EngineWindow *ew = s ? s->window : nullptr;
    if (!ew) return;
    SetScriptTargets(nullptr);
    DisposeDialog(ew->dialog);
    delete ew;
    s->window = nullptr;
    if (g_windowSession == s) g_windowSession = nullptr;
}

void ServiceEngineWindow(HostSession *s) {
    EngineWindow *ew = s ? s->window : nullptr;
    // A window in the middle of its own redraw is left alone, which stops recursion through the
    // module's drawing.
    if (!ew || ew->drawing || !IsWindowVisible(ew->dialog)) return;
    RgnHandle update = NewRgn();
    GetWindowUpdateRgn(ew->dialog, update);
    const bool needed = !EmptyRgn(update);
    DisposeRgn(update);
    if (needed) Redraw(ew);
}

EngineLoopEnd RunEngineWindow(HostSession *s) {
    EngineWindow *ew = s->window;
    for (;;) {
        ScriptWatchTick(s);
        ServiceEngineWindow(s);
        EventRecord ev;
        // Waits at most 30 ticks, about half a second, so the script watch and the redraw check
        // above still get their turn when no event comes.
        if (!WaitNextEvent(everyEvent, &ev, 30, nullptr)) continue;
        switch (ev.what) {
            case kCloseRequestEvt:
                Note(s, "close request: the engine window closes");
                return kLoopClosed;
            case updateEvt:
                if (EventWindow(&ev) == ew->dialog) Redraw(ew);
                break;
            case mouseDown: {
                WindowPtr hit = nullptr;
                const int16_t part = FindWindow(ev.where, &hit);
                if (hit != ew->dialog) break;
                if (part == inGoAway) {
                    // Letting go outside the close box gives false, and the loop goes on.
                    if (TrackGoAway(ew->dialog, ev.where)) return kLoopClosed;
                } else if (part == inDrag) {
                    Drag(ew, ev.where);
                } else if (part == inContent && Press(s, ev)) {
                    return kLoopRunEnded;
                }
                break;
            }
            default:
                break;
        }
    }
}

// True means the session was served, even if the window was closed without a run; false comes only
// from a failed initialisation or a window that could not open.
bool HostRunWithEngineWindow(HostSession *s, ZyPackProc zypack, std::string *error) {
    if (!HostInitialise(s, zypack, error)) return false;
    if (s->pendingRun) {
        // The module launched itself at initialisation: no start request to wait for.
        HostPerformRuns(s);
        return true;
    }
    if (!OpenEngineWindow(s, error)) return false;
    RunEngineWindow(s);
    CloseEngineWindow(s);
    return true;
}

}  // namespace zy
