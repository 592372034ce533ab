// Watching the end of an operator script (see script_watch.h).
#include "script_watch.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "area_window.h"
#include "engine_host.h"
#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_windows.h"

namespace zy {

using Clock = std::chrono::steady_clock;

struct ScriptWatch {
    ScriptWatchOptions options;
    bool finished = false;
    Clock::time_point lastLook;   // the previous look since the script's end
    uint64_t activity = 0;        // the layer's activity count at that look
    double idle = 0;              // seconds between looks with no activity in between
    uint64_t calls = 0;           // idle looks since the script's end
    uint64_t nextClose = 0;
    uint32_t closes = 0;
    // When the engine was last called, for the watchdog (steady clock ticks).
    std::atomic<Clock::rep> lastCall{0};
    std::thread dog;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
};

namespace {

std::string GiveUpText(const ScriptWatch *w) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "error: the script is done and the run did not end within %g seconds of waiting for input; "
                  "zyengine gives up",
                  w->options.giveUpSeconds);
    return text;
}

// Off the engine's thread nothing of the engine or the layer may be touched but the
// transcript's lines, which are written whole. It fires when the engine has not been
// called for the give-up time and the grace: work goes on calling it.
void Watchdog(ScriptWatch *w) {
    std::unique_lock<std::mutex> lock(w->mutex);
    const auto quiet = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(w->options.giveUpSeconds + w->options.watchdogGrace));
    for (;;) {
        const auto deadline = Clock::time_point(Clock::duration(w->lastCall.load())) + quiet;
        if (w->wake.wait_until(lock, deadline, [w] { return w->stop; })) return;
        if (Clock::now() >= Clock::time_point(Clock::duration(w->lastCall.load())) + quiet) break;
    }
    const std::string text = GiveUpText(w) + " (the module stopped calling the engine)";
    TranscriptLine(text.c_str());
    TranscriptLine("end");
    std::fprintf(stderr, "zyengine open: %s\n", text.c_str() + 7);
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

ScriptWatch *NewScriptWatch(const ScriptWatchOptions &options) {
    ScriptWatch *w = new ScriptWatch;
    w->options = options;
    return w;
}

void DisposeScriptWatch(ScriptWatch *w) {
    if (!w) return;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->stop = true;
    }
    w->wake.notify_all();
    if (w->dog.joinable()) w->dog.join();
    delete w;
}

uint32_t ScriptWatchCloseRequests(const ScriptWatch *w) { return w ? w->closes : 0; }

WindowPtr FindModuleWindow(const HostSession *s) {
    const WindowPtr engine = EngineWindowPtr(s);
    for (WindowPtr w = GetWindowList(); w; w = GetNextWindow(w))
        if (w != engine && IsWindowVisible(w) && !IsDialogWindow(w)) return w;
    return nullptr;
}

void ScriptWatchTick(HostSession *s) {
    ScriptWatch *w = s ? s->watch : nullptr;
    if (!w) return;
    const Clock::time_point now = Clock::now();
    if (!w->finished) {
        if (!HeadlessScriptFinished()) return;
        w->finished = true;
        w->lastLook = now;
        w->activity = LayerActivityCount();
        w->nextClose = w->options.firstClose;
        w->lastCall.store(now.time_since_epoch().count());
        w->dog = std::thread(Watchdog, w);
        return;
    }
    w->lastCall.store(now.time_since_epoch().count());
    // Only time spent waiting for input counts: a look after something went through
    // the layer finds the module working (an export, an analysis the last step
    // started), which is neither asked to close nor given up on.
    const uint64_t activity = LayerActivityCount();
    const bool idle = activity == w->activity;
    w->activity = activity;
    const std::chrono::duration<double> since = now - w->lastLook;
    w->lastLook = now;
    if (!idle) return;
    w->idle += since.count();
    w->calls++;
    if (w->calls >= w->nextClose) {
        // The layer asks for the close itself once the last step's input is taken;
        // this one is for a request lost inside a long operation, or never answered.
        w->nextClose = w->calls + (w->options.closeEvery ? w->options.closeEvery : 1);
        WindowPtr target = FindModuleWindow(s);
        if (!target) target = EngineWindowPtr(s);
        if (target) {
            PostCloseRequest(target);
            w->closes++;
        }
    }
    if (w->idle < w->options.giveUpSeconds) return;
    const std::string text = GiveUpText(w);
    TranscriptLine(text.c_str());
    std::fprintf(stderr, "zyengine open: %s\n", text.c_str() + 7);
    std::fflush(stderr);
    StopBackend();
    // From inside the module's call nothing can be closed in order: the database is
    // left as a crash would leave it, and its next open recovers it.
    AbandonDatabase(s->db);
    _exit(1);
}

}  // namespace zy
