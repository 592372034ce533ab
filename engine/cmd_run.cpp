// zyengine run: a reproducible random workload of journalled operations, with a
// progress line on a terminal (or, with --progress, lines in a log). The database is held for the whole run (db_hold.h);
// SIGINT, SIGTERM and SIGHUP stop it after its current operation, flushed and closed,
// with how far it came, and exit status 128 + the signal.
#include "commands.h"

#include <chrono>
#include <cstdio>

#include "database.h"
#include "json_report.h"
#include "db_hold.h"
#include "progress_line.h"
#include "stop_signals.h"
#include "workload.h"

namespace zy {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps elapsed times right when the system's wall clock is set during a run.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The progress of `run`: on a terminal rewritten in place a few times a second and
// wiped when the work is done so that only the summary stays; with --progress and no
// terminal, a line every few seconds.
struct RunProgress {
    uint64_t total = 0;
    Clock::time_point start;
    ProgressWriter out;
};

void ShowRunProgress(uint64_t done, void *arg) {
    RunProgress *p = static_cast<RunProgress *>(arg);
    const double seconds = SecondsSince(p->start);
    p->out.Show(ProgressLine(done, p->total, seconds), "run", seconds,
                p->out.mode == ProgressWriter::kJson ? ProgressJsonLine("run", "run", done, p->total, seconds)
                                                     : std::string(),
                p->total ? done * 100 / p->total : 0);
}

}  // namespace

int RunRun(const CommandArgs &a) {
    WorkloadOptions o;
    uint64_t processes = 1, txn = 0, cancel = 0;
    int status = 0;
    if (!OptionNumber(a, "ops", 0, UINT64_MAX, &o.ops, &status) ||
        !OptionNumber(a, "seed", 0, UINT64_MAX, &o.seed, &status) ||
        !OptionNumber(a, "processes", 1, 32767, &processes, &status) ||
        !OptionNumber(a, "txn-percent", 0, 100, &txn, &status) ||
        !OptionNumber(a, "cancel-percent", 0, 100, &cancel, &status))
        return status;
    o.processes = static_cast<int>(processes);
    o.txnPercent = static_cast<int>(txn);
    o.cancelPercent = static_cast<int>(cancel);
    RunProgress progress;
    progress.total = o.ops;
    progress.start = Clock::now();
    progress.out.mode = ProgressModeFor(a.Has("progress"), a.Has("progress") ? a.Get("progress") : "");
    progress.out.prefix = "run: ";
    JsonReport report;
    report.Start("run", a.Has("json"));
    report.doc["database"] = a.operands[0];
    report.doc["asked"] = {{"ops", o.ops}, {"seed", o.seed}, {"processes", o.processes},
                           {"txn_percent", o.txnPercent}, {"cancel_percent", o.cancelPercent}};
    if (progress.out.mode != ProgressWriter::kOff) {
        o.progress = ShowRunProgress;
        o.progressArg = &progress;
    }
    WorkloadCounts counts;
    std::string why;
    DbHold hold;
    if (!HoldDatabase(a.operands[0], "run", &hold, &why)) {
        report.errors.push_back(why);
        return report.End("", Failure(a, why));
    }
    CatchStopSignals(nullptr);
    o.stop = StopFlag();
    const bool ok = RunWorkload(a.operands[0], o, &counts, &why);
    if (ok && progress.out.mode == ProgressWriter::kJson) {
        const uint64_t done = counts.creates + counts.modifies + counts.deletes;
        progress.out.Show("", "done", SecondsSince(progress.start),
                          ProgressJsonLine("run", "done", done, o.ops, SecondsSince(progress.start)));
    }
    progress.out.Clear();
    if (!ok) {
        report.errors.push_back(why);
        return report.End("", Failure(a, why));
    }
    if (counts.stopped) {
        const uint64_t done = counts.creates + counts.modifies + counts.deletes;
        std::fprintf(stderr,
                     "zyengine run: stopped by %s after %s of %s operations, flushed and closed at counter %s\n",
                     StopSignalName(StopSignal()), Thousands(done).c_str(), Thousands(o.ops).c_str(),
                     Thousands((uint64_t)counts.counter).c_str());
    }
    const double seconds = SecondsSince(progress.start);
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "%s: %llu creates, %llu modifies, %llu deletes, %llu transactions (%llu committed, %llu cancelled)",
                  DoneLine(counts.creates + counts.modifies + counts.deletes, seconds).c_str(),
                  (unsigned long long)counts.creates, (unsigned long long)counts.modifies,
                  (unsigned long long)counts.deletes, (unsigned long long)counts.begins,
                  (unsigned long long)counts.commits, (unsigned long long)counts.cancels);
    report.doc["operations"] = {{"creates", counts.creates}, {"modifies", counts.modifies}, {"deletes", counts.deletes},
                                {"total", counts.creates + counts.modifies + counts.deletes}};
    report.doc["transactions"] = {{"begun", counts.begins}, {"committed", counts.commits},
                                  {"cancelled", counts.cancels}};
    report.doc["counter"] = counts.counter;
    report.doc["seconds"] = seconds;
    report.doc["stopped_by"] = counts.stopped ? nlohmann::ordered_json(StopSignalName(StopSignal())) : nullptr;
    return report.End(summary, counts.stopped ? StopExitStatus(StopSignal()) : kExitOk);
}

}  // namespace zy
