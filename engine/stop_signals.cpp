// The stop signals (stop_signals.h): a handler that only counts, keeps the first
// signal and calls the command's async-signal-safe hook.
#include "stop_signals.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace zy {

namespace {

volatile std::sig_atomic_t g_first = 0;
volatile std::sig_atomic_t g_count = 0;
volatile std::sig_atomic_t g_flag = 0;
void (*volatile g_onStop)(int) = nullptr;

void OnSignal(int signal) {
    if (g_first == 0) g_first = signal;
    g_count = g_count + 1;
    g_flag = 1;
    if (void (*hook)(int) = g_onStop) hook(signal);
}

void Catch(int signal) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    // One handler at a time: the first signal is kept whole.
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&sa.sa_mask, s);
    sigaction(signal, &sa, nullptr);
}

}  // namespace

void CatchStopSignals(void (*onStop)(int signal)) {
    g_onStop = onStop;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now;
        if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        Catch(s);
    }
}

void CatchStopSignalAlso(int signal) { Catch(signal); }

int StopSignal() { return g_first; }

int StopSignalCount() { return g_count; }

const volatile std::sig_atomic_t *StopFlag() { return &g_flag; }

const char *StopSignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGUSR1: return "SIGUSR1";
    }
    static char text[24];
    std::snprintf(text, sizeof text, "signal %d", signal);
    return text;
}

}  // namespace zy
