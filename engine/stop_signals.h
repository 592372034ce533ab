// SIGINT, SIGTERM and SIGHUP as a request to stop a run at its next safe point, rather
// than the end of the process where it stands. The commands that run long catch them:
// `open` has the module's work stopped as an operator stops it, `run` stops after its
// current operation, `restore` passes them on to the `zyengine open` it runs. Each
// then ends as it would have ended there, says how far it came, and exits 128 + the
// signal (129, 130 or 143).
#pragma once
#include <csignal>

namespace zy {

// Catches the three signals from now on (restarting interrupted system calls), but
// not one that this process was started with ignored (nohup's SIGHUP, a background
// job's SIGINT): that one stays ignored. Each one caught is counted, and onStop
// (nullptr: none) is called with it from the signal handler, so it must be
// async-signal-safe.
void CatchStopSignals(void (*onStop)(int signal));
// One more signal taken the same way, whatever its disposition was (the notice of a
// parent's death that a child asked for); after CatchStopSignals.
void CatchStopSignalAlso(int signal);

// The first stop signal caught, 0 while none was.
int StopSignal();
// How many were caught (a second one may be passed on again).
int StopSignalCount();
// Non-zero once one was caught: for a loop that looks between two steps.
const volatile std::sig_atomic_t *StopFlag();

// The exit status of a run that a signal stopped: 128 + the signal.
inline int StopExitStatus(int signal) { return 128 + signal; }
// "SIGINT", "SIGTERM", "SIGHUP", "SIGUSR1" or "signal N".
const char *StopSignalName(int signal);

}  // namespace zy
