// Entries per second of the integration: the module's own share (header and image
// reads, the actions built and sent) against an engine that accepts every action at
// once, and the whole road into a copy of a database through the real engine.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "database.h"
#include "engine_host.h"
#include "workload.h"

#include "host/context.h"
#include "host/engine.h"
#include "integrate/integrate.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "tests/journal/journal_fixture.h"
#include "ui/alerts.h"
#include "zp_backend.h"
#include "zp_files.h"
#include "zp_memory.h"

using namespace jt;

namespace {

// ---- The module's share --------------------------------------------------------------

const uint32_t kEntries = 200000;
// Shared by both halves: MakeJournal creates it, and MakeDatabase puts its databases in it.
TempDir *gDir = nullptr;
// The journal state AcceptingEngine hands out, the same handle on every request.
Handle gLoginfo = 0;
const char *kName = "integrate.journal";

// Every selector succeeds at once, and only the journal state request gets data back, so the time
// measured is spent on the module's side.
extern "C" void AcceptingEngine(int32_t selector, void *block)
{
    EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
    if (selector == kSelGetLoginfo)
        pb->data = (int32_t)gLoginfo;
    pb->result = noErr;
}

void IgnoreAlert(int16_t, int16_t, ConstStringPtr, void *) {}

// Single operations with images of 40 bytes, and every tenth entry a transaction of
// another process with two operations.
void MakeJournal()
{
    gDir = new TempDir();
    Bytes b;
    Header h;
    // With 24-byte record headers, ten entries take nine times 64 bytes plus 176 for the
    // transaction, about 75 each, so 90 leaves room and the buffer need not grow.
    b.reserve((size_t)kEntries * 90 + 64);
    AddHeaderlog(b, h);
    Rec r;
    uint32_t ops = 0, lastpos = 0;
    for (uint32_t i = 0; i < kEntries; i++) {
        r.recnum = (int32_t)i;
        // Entries 9, 19, 29 and so on become four records: kind 4, two operations of 40 bytes, and
        // kind 5. The record r is reused, so kind and length are set again wherever they change.
        if (i % 10 == 9) {
            r.process = 2;
            r.kind = 4;
            r.datalen = 0;
            AddRecord(b, r);
            r.kind = 1;
            r.datalen = 40;
            AddRecord(b, r);
            r.kind = 3;
            AddRecord(b, r);
            r.kind = 5;
            r.datalen = 0;
            lastpos = AddRecord(b, r);
            ops += 2;
        } else {
            r.process = 1;
            r.kind = 1;
            r.datalen = 40;
            lastpos = AddRecord(b, r);
            ops += 1;
        }
    }
    // Operations are counted, not entries: 180,000 single ones plus 20,000 transactions of two
    // make 220,000. The total is known only now, so it is patched into the header before the file
    // is written.
    PutBE32(b, 0, ops);
    PutBE32(b, 12, ops);
    SetLastpos(b, lastpos);
    WriteFile(gDir->File(kName), b);
    gLoginfo = NewHandleClear(32);
    uint32_t baseid = h.baseid, lognum = h.lognum;
    // The engine's state gets the same base id and log number as the journal header, so the two
    // agree. Offset 22 is not a multiple of four, hence memcpy.
    memcpy(static_cast<unsigned char *>(HDeref(gLoginfo)) + 8, &baseid, 4);
    memcpy(static_cast<unsigned char *>(HDeref(gLoginfo)) + 22, &lognum, 4);
}

void BM_IntegrateModuleShare(benchmark::State &state)
{
    unsigned char name[64];
    CToCountedString(kName, name, 63);
    int16_t ref = 0;
    if (FSOpen(name, VolumeForFolder(gDir->path.c_str()), &ref) != noErr) {
        state.SkipWithError("cannot open the journal");
        return;
    }
    EngineEntry = AcceptingEngine;
    SetAlertObserver(IgnoreAlert, nullptr);
    ReaderContext rc(ref);
    RestoreContext &ctx = rc.ctx;
    // A transaction counts as one entry, so 200,000 are expected although the file holds 260,000
    // records.
    if (!AnalyseJournal(&ctx) || ctx.entrycount != (int32_t)kEntries) {
        state.SkipWithError("the analysis failed");
        return;
    }
    uint64_t entries = 0;
    for (auto _ : state) {
        // Puts the context back before the first entry; without this a later pass would start from
        // the state the previous one left.
        ctx.lastdone = -1;
        Pos64Clear(&ctx.dbcounter);
        // The argument and the result are both entry indexes, the last one wanted and the last one
        // done, so the number done is the result plus one.
        int32_t done = IntegrateJournal(&ctx, ctx.entrycount - 1);
        if (done != ctx.entrycount - 1) {
            state.SkipWithError("the integration stopped");
            break;
        }
        entries += (uint64_t)done + 1;
    }
    state.SetItemsProcessed((int64_t)entries);
    // The index is built once by the analysis and used by all passes, so it goes only after the
    // loop.
    ReleaseOperationIndex(&ctx);
    if (ctx.shownfields != 0)
        DisposeHandle(ctx.shownfields);
    SetAlertObserver(nullptr, nullptr);
    EngineEntry = nullptr;
}
BENCHMARK(BM_IntegrateModuleShare)->Unit(benchmark::kMillisecond);

// ---- Through the real engine ---------------------------------------------------------

const uint64_t kWorkloadOps = 5000;
std::string gSource, gJournal;
// Gives each copy a folder name of its own, also when the library calls the benchmark again.
int gCopies = 0;

void MakeDatabase()
{
    std::string error;
    gSource = gDir->File("orig");
    // The demo structure of the source tree this file lies in.
    const std::string here = __FILE__;
    // Whatever precedes the last "/bench/" is the tree's root: /src/bench/integrate_bench.cpp
    // leads to /src/examples/demo.structure. The path given to the compiler must contain that
    // part.
    const std::string structure = here.substr(0, here.rfind("/bench/")) + "/examples/demo.structure";
    zy::WorkloadOptions o;
    o.ops = kWorkloadOps;
    o.seed = 3;
    o.processes = 4;
    o.txnPercent = 25;
    o.cancelPercent = 20;
    // The order matters: the "empty" copy is taken after the database is created but before the
    // workload, so it lacks exactly the work the journal records.
    if (!zy::CreateDatabase(gSource, structure, nullptr, &error) ||
        !zy::CopyDatabase(gSource, gDir->File("empty"), &error) || !zy::RunWorkload(gSource, o, nullptr, &error) ||
        !zy::CurrentJournalPath(gSource, &gJournal, &error))
        fprintf(stderr, "integrate_bench: %s\n", error.c_str());
}

// Integration changes the database, so each iteration works on a fresh copy. Copying, opening,
// analysis and teardown run with the timer paused; only IntegrateJournal is timed.
void BM_IntegrateIntoCopy(benchmark::State &state)
{
    SetAlertObserver(IgnoreAlert, nullptr);
    const std::string folder = gJournal.substr(0, gJournal.rfind('/'));
    unsigned char name[64];
    CToCountedString(gJournal.substr(gJournal.rfind('/') + 1).c_str(), name, 63);
    uint64_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        const std::string copy = gDir->File("copy" + std::to_string(++gCopies));
        zy::Database *d = nullptr;
        zy::HostSession *s = nullptr;
        int16_t ref = 0;
        // Each step needs the one before: the copy is opened, and the session begins on the opened
        // database.
        if (!zy::CopyDatabase(gDir->File("empty"), copy, &error) ||
            (d = zy::OpenDatabase(copy, zy::kSessionHost, 0, &error)) == nullptr ||
            (s = zy::HostBegin(d, zy::HostOptions(), &error)) == nullptr ||
            FSOpen(name, VolumeForFolder(folder.c_str()), &ref) != noErr) {
            state.SkipWithError(error.c_str());
            break;
        }
        EngineEntry = zy::HostEngineEntry;
        ReaderContext rc(ref);
        RestoreContext &ctx = rc.ctx;
        bool analysed = AnalyseJournal(&ctx);
        state.ResumeTiming();
        // A failed analysis gives -2, which cannot equal entrycount - 1 even for zero entries, so
        // the test below reports it.
        int32_t done = analysed ? IntegrateJournal(&ctx, ctx.entrycount - 1) : -2;
        state.PauseTiming();
        entries += (uint64_t)(done + 1);
        if (done != ctx.entrycount - 1)
            state.SkipWithError("the integration stopped");
        // The context's handles are released first, then the session ends, then the database it
        // ran on is closed.
        ReleaseOperationIndex(&ctx);
        if (ctx.shownfields != 0)
            DisposeHandle(ctx.shownfields);
        if (ctx.structlists != 0)
            DisposeHandle(ctx.structlists);
        zy::HostEnd(s, &error);
        zy::CloseDatabase(d, 0, &error);
        EngineEntry = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)entries);
    SetAlertObserver(nullptr, nullptr);
}
// The count is fixed because the library would otherwise choose it from the timed part alone,
// ignoring the costly untimed setup.
BENCHMARK(BM_IntegrateIntoCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The headless screen with its own clock, as the tests have it: no idle wait sleeps.
    StartHeadlessBackend(800, 600, nullptr, nullptr);
    SetHeadlessRealSleep(false);
    // Has to precede MakeDatabase, which uses the folder created here.
    MakeJournal();
    MakeDatabase();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gDir;
    return 0;
}
