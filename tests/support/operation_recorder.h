// A window for the long operations that records what they asked of it, for tests that
// run the analysis or the integration without a screen: its record of procedures
// (ui/long_operation.h) notes each call as a line, and its polls answer a stop from
// the one a test names. One recorder at a time is the record's; it is while it lives.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/context.h"
#include "ui/long_operation.h"
#include "zp_events.h"

namespace zytest {

struct OperationRecorder {
    // Every call in order: "begin", "buttons working" / "buttons idle", "show",
    // "progress D/T", "poll", "counter D/T", "offer yes" / "offer no", "end".
    std::vector<std::string> calls;
    int stopAtPoll = 0;   // the poll (from 1) from which polls answer a stop, 0: none does
    int polls = 0;

    // The recorder is ctx's window from now on.
    explicit OperationRecorder(RestoreContext *ctx) : ctx_(ctx)
    {
        Current() = this;
        ctx->opwindow = &kRecord;
    }
    ~OperationRecorder()
    {
        ctx_->opwindow = nullptr;
        Current() = nullptr;
    }
    OperationRecorder(const OperationRecorder &) = delete;
    OperationRecorder &operator=(const OperationRecorder &) = delete;

    // The calls that are neither progress nor polls nor counters: the window's states.
    std::vector<std::string> States() const
    {
        std::vector<std::string> states;
        for (const std::string &c : calls)
            if (c.rfind("progress", 0) != 0 && c != "poll" && c.rfind("counter", 0) != 0)
                states.push_back(c);
        return states;
    }
    std::vector<std::string> Counters() const
    {
        std::vector<std::string> counters;
        for (const std::string &c : calls)
            if (c.rfind("counter", 0) == 0)
                counters.push_back(c);
        return counters;
    }

private:
    // A bar this wide, so that progress is asked for whenever its filled width changes.
    enum { kBarWidth = 100 };
    RestoreContext *ctx_;

    static OperationRecorder *&Current()
    {
        static OperationRecorder *current = nullptr;
        return current;
    }
    static void Note(const std::string &call)
    {
        if (Current() != nullptr)
            Current()->calls.push_back(call);
    }
    static std::string Of(int64_t done, int64_t total) { return std::to_string(done) + "/" + std::to_string(total); }

    static void Begin(LongOperation *op)
    {
        op->barWidth = kBarWidth;
        op->barShown = kProgressNotShown;
        Note("begin");
    }
    static void Buttons(LongOperation *, bool working) { Note(working ? "buttons working" : "buttons idle"); }
    static void Show(LongOperation *) { Note("show"); }
    static void Progress(LongOperation *op, uint32_t done, uint32_t total)
    {
        op->barShown = done == 0 ? (int16_t)kProgressNotShown : ProgressFillWidth(op->barWidth, done, total);
        Note("progress " + Of(done, total));
    }
    static bool Poll(LongOperation *op)
    {
        if (op->pollTicks != 0)
            op->nextPoll = TickCount() + op->pollTicks;
        Note("poll");
        OperationRecorder *r = Current();
        return r != nullptr && ++r->polls >= r->stopAtPoll && r->stopAtPoll > 0;
    }
    static void Counter(LongOperation *, int32_t done, int32_t total) { Note("counter " + Of(done, total)); }
    static void Offer(LongOperation *, bool offered) { Note(offered ? "offer yes" : "offer no"); }
    static void End(LongOperation *) { Note("end"); }

    static constexpr LongOperationWindow kRecord = {Begin, Buttons, Show, Progress, Poll, Counter, Offer, End};
};

}  // namespace zytest
