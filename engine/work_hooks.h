// Test hooks at named points of the engine's own work, beside the hooks at the module's
// engine calls (engine_host.cpp), so that a test can stop a run exactly where a crash
// is hardest to recover from.
//
// A point NAME[#N] names one of the points below (with #N, its Nth passage only; the
// first without):
// - ZYENGINE_KILL_AT=POINT: the engine dies there as a killed process does.
// - ZYENGINE_RUN_AT=POINT with ZYENGINE_RUN=COMMAND: the shell command runs there and
//   the engine waits for it (`kill -9 $PPID` kills the engine from outside, there).
// A point that names a selector (a number) is the host's, and is not looked at here.
#pragma once

namespace zy {

enum WorkPoint {
    // A flush of the engine's own operations wrote the journal and its header, and has
    // not committed the data they describe: the journal is ahead of the data.
    kPointFlushWritten,
    kWorkPointCount
};

// Passes the point: runs or dies as the environment asks. Costs a comparison when no
// hook names it.
void PassWorkPoint(WorkPoint point);

}  // namespace zy
