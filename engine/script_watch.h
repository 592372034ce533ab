// The end of an operator script. A headless run ends when the module ends its run,
// and nothing else can end it: once the script's last step has been taken, a module
// that lost or ignored its close request would poll for input that never comes. So,
// once the script is done, the engine asks the module window to close (event 33, as
// the desktop's close button would) again and again while the window stays open, and
// after a bounded time of waiting for input gives up: a line in the transcript, `end`,
// exit status 1, the database left as after a crash (the next open recovers it).
//
// The watch looks when the engine gets time (every EX_Yield and EX_Pause, every pass
// of the engine's own loop). Only the time between looks with nothing done in the
// layer counts (LayerActivityCount did not move): work that the last step started,
// an export or an analysis that reads and draws between its polls, is neither asked
// to close nor given up on, however long it takes. A watchdog thread covers a module
// that stops calling the engine at all.
#pragma once
#include <cstdint>

#include "zp_uitypes.h"

namespace zy {

struct HostSession;

struct ScriptWatchOptions {
    double giveUpSeconds = 30;   // waiting for input after the script's end, then giving up
    uint32_t firstClose = 200;   // idle engine calls after the script's end before the first close request
    uint32_t closeEvery = 5000;  // and between the ones that follow
    // The watchdog fires when the engine was not called for giveUpSeconds and this.
    double watchdogGrace = 2;
};

struct ScriptWatch;

// For a headless run with a script; destroy with DisposeScriptWatch before the
// database is closed.
ScriptWatch *NewScriptWatch(const ScriptWatchOptions &options);
void DisposeScriptWatch(ScriptWatch *w);

// One look, from the engine's thread (no-op without s->watch).
void ScriptWatchTick(HostSession *s);

// Close requests sent so far (tests).
uint32_t ScriptWatchCloseRequests(const ScriptWatch *w);

// The module's window: the front-most visible window that is neither a dialog nor the
// engine's own, or nullptr.
WindowPtr FindModuleWindow(const HostSession *s);

}  // namespace zy
