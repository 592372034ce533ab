// The debug sink: developer texts go, unchanged, to standard error when asked, to
// every receiver added (the headless transcript, tests), and to the one capture slot
// that SetDebugCapture fills. The receivers and the slot are independent, so a test
// that captures never takes the texts away from the transcript.
#include "layer_state.h"
#include "zp_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool ToStderr() {
    if (Layer().debug.toStderr < 0) {
        const char *env = getenv("ZY_DEBUG_STDERR");
        Layer().debug.toStderr = (env != nullptr && env[0] != '\0' && strcmp(env, "0") != 0) ? 1 : 0;
    }
    return Layer().debug.toStderr == 1;
}

bool Same(const DebugReceiver &a, DebugSinkProc proc, void *user) { return a.proc == proc && a.user == user; }

}  // namespace

void DebugSinkWrite(const char *text) {
    if (text == nullptr) return;
    if (ToStderr()) {
        fputs(text, stderr);
        fflush(stderr);
    }
    if (Layer().debug.inDispatch) return;
    Layer().debug.inDispatch = true;
    // A copy: a receiver may add or remove receivers while it is called.
    std::vector<DebugReceiver> now = Layer().debug.receivers;
    if (Layer().debug.capture.proc != nullptr) now.push_back(Layer().debug.capture);
    for (const DebugReceiver &r : now) r.proc(text, r.user);
    Layer().debug.inDispatch = false;
}

void SetDebugToStderr(bool on) { Layer().debug.toStderr = on ? 1 : 0; }

void SetDebugCapture(DebugSinkProc proc, void *user) {
    Layer().debug.capture.proc = proc;
    Layer().debug.capture.user = proc != nullptr ? user : nullptr;
}

bool AddDebugReceiver(DebugSinkProc proc, void *user) {
    if (proc == nullptr) return false;
    for (const DebugReceiver &r : Layer().debug.receivers)
        if (Same(r, proc, user)) return true;
    Layer().debug.receivers.push_back(DebugReceiver{proc, user});
    return true;
}

void RemoveDebugReceiver(DebugSinkProc proc, void *user) {
    std::vector<DebugReceiver> &all = Layer().debug.receivers;
    for (size_t i = 0; i < all.size(); i++)
        if (Same(all[i], proc, user)) {
            all.erase(all.begin() + (long)i);
            return;
        }
}
