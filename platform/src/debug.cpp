// The debug sink: developer texts go, unchanged, to standard error when asked, to
// every receiver added (the headless transcript, tests), and to the one capture slot
// that SetDebugCapture fills. The receivers and the slot are independent, so a test
// that captures never takes the texts away from the transcript.
#include "zp_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Receiver {
    DebugSinkProc proc;
    void *user;
};

int gToStderr = -1;                  // -1: not decided yet, read ZY_DEBUG_STDERR once
Receiver gCapture = {nullptr, nullptr};
std::vector<Receiver> &Receivers() {
    static std::vector<Receiver> r;
    return r;
}
bool gInDispatch = false;            // a receiver that writes debug text must not loop

bool ToStderr() {
    if (gToStderr < 0) {
        const char *env = getenv("ZY_DEBUG_STDERR");
        gToStderr = (env != nullptr && env[0] != '\0' && strcmp(env, "0") != 0) ? 1 : 0;
    }
    return gToStderr == 1;
}

bool Same(const Receiver &a, DebugSinkProc proc, void *user) { return a.proc == proc && a.user == user; }

}  // namespace

void DebugSinkWrite(const char *text) {
    if (text == nullptr) return;
    if (ToStderr()) {
        fputs(text, stderr);
        fflush(stderr);
    }
    if (gInDispatch) return;
    gInDispatch = true;
    // A copy: a receiver may add or remove receivers while it is called.
    std::vector<Receiver> now = Receivers();
    if (gCapture.proc != nullptr) now.push_back(gCapture);
    for (const Receiver &r : now) r.proc(text, r.user);
    gInDispatch = false;
}

void SetDebugToStderr(bool on) { gToStderr = on ? 1 : 0; }

void SetDebugCapture(DebugSinkProc proc, void *user) {
    gCapture.proc = proc;
    gCapture.user = proc != nullptr ? user : nullptr;
}

bool AddDebugReceiver(DebugSinkProc proc, void *user) {
    if (proc == nullptr) return false;
    for (const Receiver &r : Receivers())
        if (Same(r, proc, user)) return true;
    Receivers().push_back(Receiver{proc, user});
    return true;
}

void RemoveDebugReceiver(DebugSinkProc proc, void *user) {
    std::vector<Receiver> &all = Receivers();
    for (size_t i = 0; i < all.size(); i++)
        if (Same(all[i], proc, user)) {
            all.erase(all.begin() + (long)i);
            return;
        }
}
