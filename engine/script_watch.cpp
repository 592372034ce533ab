// Watching the end of an operator script (see script_watch.h).
#include "script_watch.h"

#include <unistd.h>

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
    Clock::time_point since;
    uint64_t calls = 0;          // looks since the script's end
    uint64_t nextClose = 0;
    uint32_t closes = 0;
    std::thread dog;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
};

namespace {

std::string GiveUpText(const ScriptWatch *w) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "error: the script is done and the run did not end within %g seconds; zyengine gives up",
                  w->options.giveUpSeconds);
    return text;
}

// Off the engine's thread nothing of the engine or the layer may be touched but the
// transcript's lines, which are written whole.
void Watchdog(ScriptWatch *w) {
    std::unique_lock<std::mutex> lock(w->mutex);
    const auto deadline = w->since + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                         w->options.giveUpSeconds + w->options.watchdogGrace));
    if (w->wake.wait_until(lock, deadline, [w] { return w->stop; })) return;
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
    if (!w->finished) {
        if (!HeadlessScriptFinished()) return;
        w->finished = true;
        w->since = Clock::now();
        w->nextClose = w->options.firstClose;
        w->dog = std::thread(Watchdog, w);
    }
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
    const std::chrono::duration<double> waited = Clock::now() - w->since;
    if (waited.count() < w->options.giveUpSeconds) return;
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
