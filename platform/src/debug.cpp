// The debug sink: developer texts go, unchanged, to standard error when asked and to
// one capture receiver (the headless transcript or a test).
#include "zp_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int gToStderr = -1;                  // -1: not decided yet, read ZY_DEBUG_STDERR once
DebugSinkProc gCapture = nullptr;
void *gCaptureUser = nullptr;
bool gInCapture = false;             // a receiver that writes debug text must not loop

bool ToStderr() {
    if (gToStderr < 0) {
        const char *env = getenv("ZY_DEBUG_STDERR");
        gToStderr = (env != nullptr && env[0] != '\0' && strcmp(env, "0") != 0) ? 1 : 0;
    }
    return gToStderr == 1;
}

}  // namespace

void DebugSinkWrite(const char *text) {
    if (text == nullptr) return;
    if (ToStderr()) {
        fputs(text, stderr);
        fflush(stderr);
    }
    if (gCapture != nullptr && !gInCapture) {
        gInCapture = true;
        gCapture(text, gCaptureUser);
        gInCapture = false;
    }
}

void SetDebugToStderr(bool on) { gToStderr = on ? 1 : 0; }

void SetDebugCapture(DebugSinkProc proc, void *user) {
    gCapture = proc;
    gCaptureUser = proc != nullptr ? user : nullptr;
}
