// Event polling: a poll while busy costs well under a microsecond, and an idle wait
// sleeps instead of spinning (CPU time of one second of idle waiting, measured with
// getrusage, is reported as the counter cpu_ms).
#include "zp_backend.h"
#include "zp_events.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

namespace {

double CpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    StartHeadlessBackend(1024, 768, nullptr, nullptr);
    Rect r{100, 100, 300, 400};
    NewWindow(nullptr, &r, (const unsigned char *)"\x05" "Bench", true, documentProc, kFrontMost, true, 0);
}

// A million polls of a busy loop: something is drawn between polls, as the long
// operations do (a progress bar), so the layer never sleeps.
void BM_MillionBusyPolls(benchmark::State &state) {
    Setup();
    SetHeadlessRealSleep(true);
    EventRecord ev;
    Rect bar{10, 10, 20, 20};
    for (auto _ : state) {
        for (int i = 0; i < 1000000; i++) {
            if ((i & 1023) == 0) InvertRect(&bar);
            WaitNextEvent(everyEvent, &ev, 1, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_MillionBusyPolls)->Unit(benchmark::kMillisecond)->Iterations(3);

// One second of an idle event loop: CPU time stays a small part of it.
void BM_IdleSecond(benchmark::State &state) {
    Setup();
    SetHeadlessRealSleep(true);
    EventRecord ev;
    for (auto _ : state) {
        double c0 = CpuSeconds(), w0 = WallSeconds();
        while (WallSeconds() - w0 < 1.0) {
            if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == updateEvt) {
                BeginUpdate(EventWindow(&ev));
                EndUpdate(EventWindow(&ev));
            }
        }
        state.counters["cpu_ms"] = (CpuSeconds() - c0) * 1000;
    }
}
BENCHMARK(BM_IdleSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
