// Records per second and memory of the analysis, against a plain walk of the same
// record headers through a 1 MiB buffer:
// - a journal of the engine's own workload (3 processes, 30 % of them in transactions),
//   200,000 operations unless ZY_BENCH_JOURNAL names another journal (one of
//   bench/table.sh's, for instance); its database's counter is taken as 0;
// - a journal of ten million transactions (a start, one operation and a commit each,
//   about 720 MB in a temporary folder), which must analyse whole: far more
//   transactions than the porting layer has memory blocks.
// Items are records for both sides. The counter peak_mb is the resident memory the
// analysis added at its peak (VmHWM over the resident size before it), bytes_per_entry
// that peak per index entry.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "database.h"
#include "workload.h"

#include "host/context.h"
#include "host/engine.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "journal/walk.h"
#include "tests/journal/journal_fixture.h"
#include "ui/alerts.h"
#include "zp_backend.h"
#include "zp_files.h"
#include "zp_memory.h"

using namespace jt;

namespace {

TempDir *gDir = nullptr;
Handle gLoginfo = 0;

extern "C" void AcceptingEngine(int32_t selector, void *block)
{
    EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
    if (selector == kSelGetLoginfo)
        pb->data = (int32_t)gLoginfo;
    pb->result = noErr;
}

void IgnoreAlert(int16_t, int16_t, ConstStringPtr, void *) {}

// VmRSS or VmHWM of this process, in bytes.
int64_t StatusBytes(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    return 0;
}

// The peak starts again from the present resident size (false where the kernel cannot).
bool ResetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return (bool)out;
}

// The journal's base id and number in the engine's record, its counter 0.
void AcceptJournal(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char h[36] = {};
    in.read(reinterpret_cast<char *>(h), sizeof h);
    uint32_t lognum = (uint32_t)h[24] << 24 | (uint32_t)h[25] << 16 | (uint32_t)h[26] << 8 | h[27];
    uint32_t baseid = (uint32_t)h[28] << 24 | (uint32_t)h[29] << 16 | (uint32_t)h[30] << 8 | h[31];
    if (gLoginfo == 0)
        gLoginfo = NewHandleClear(32);
    memset(HDeref(gLoginfo), 0, 32);
    memcpy(static_cast<unsigned char *>(HDeref(gLoginfo)) + 8, &baseid, 4);
    memcpy(static_cast<unsigned char *>(HDeref(gLoginfo)) + 22, &lognum, 4);
}

std::string MakeWorkloadJournal()
{
    if (const char *given = getenv("ZY_BENCH_JOURNAL"))
        return given;
    std::string error, journal;
    const std::string db = gDir->File("work");
    const std::string here = __FILE__;
    const std::string structure = here.substr(0, here.rfind("/bench/")) + "/examples/demo.structure";
    zy::WorkloadOptions o;
    o.ops = 200000;
    o.seed = 1;
    o.processes = 3;
    o.txnPercent = 30;
    if (!zy::CreateDatabase(db, structure, nullptr, &error) || !zy::RunWorkload(db, o, nullptr, &error) ||
        !zy::CurrentJournalPath(db, &journal, &error))
        fprintf(stderr, "analyse_bench: %s\n", error.c_str());
    return journal;
}

// Ten million transactions of process 1: a start, a delete (no data) and a commit.
std::string MakeMillionsJournal()
{
    const uint32_t kTransactions = 10000000;
    const std::string path = gDir->File("millions.journal");
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return "";
    Bytes head;
    Header h;
    h.opcount = kTransactions;
    h.lastoplo = kTransactions;
    h.lastpos = 36 + 72 * kTransactions - 24;
    AddHeaderlog(head, h);
    fwrite(head.data(), 1, head.size(), f);
    Bytes chunk;
    chunk.reserve(72 * 10000);
    Rec r;
    const uint8_t kinds[] = {4, 2, 5};   // start, delete, commit
    for (uint32_t t = 0; t < kTransactions; t++) {
        r.recnum = (int32_t)t;
        r.datalen = 0;
        for (uint8_t kind : kinds) {
            r.kind = kind;
            r.stamp = t;
            AddRecordHeader(chunk, r);
        }
        if (chunk.size() >= 72 * 10000) {
            fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    fwrite(chunk.data(), 1, chunk.size(), f);
    fclose(f);
    return path;
}

int16_t OpenThroughLayer(const std::string &path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    unsigned char name[64];
    CToCountedString(path.substr(path.rfind('/') + 1).c_str(), name, 63);
    int16_t ref = 0;
    if (FSOpen(name, VolumeForFolder(folder.c_str()), &ref) != noErr)
        return 0;
    return ref;
}

// The record headers walked through a 1 MiB buffer, data skipped: what reading the
// journal costs at the least. Returns the records walked.
uint64_t WalkHeaders(const std::string &path)
{
    static std::vector<unsigned char> buffer(1 << 20);
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return 0;
    uint64_t records = 0, start = 0, pos = 36, fill = 0;
    for (;;) {
        if (pos + 24 > start + fill) {
            start = pos;
            fseek(f, (long)pos, SEEK_SET);
            fill = fread(buffer.data(), 1, buffer.size(), f);
            if (fill < 24)
                break;
        }
        const unsigned char *b = buffer.data() + (pos - start);
        uint32_t datalen = (uint32_t)b[20] << 24 | (uint32_t)b[21] << 16 | (uint32_t)b[22] << 8 | b[23];
        records++;
        pos += 24 + (uint64_t)datalen;
    }
    fclose(f);
    return records;
}

void Analyse(benchmark::State &state, const std::string &path)
{
    EngineEntry = AcceptingEngine;
    SetAlertObserver(IgnoreAlert, nullptr);
    AcceptJournal(path);
    const uint64_t perRun = WalkHeaders(path);
    uint64_t records = 0;
    int32_t entries = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int16_t ref = OpenThroughLayer(path);
        if (ref == 0) {
            state.SkipWithError("cannot open the journal");
            break;
        }
        ReaderContext rc(ref);
        RestoreContext &ctx = rc.ctx;
        bool reset = ResetPeak();
        int64_t before = StatusBytes("VmRSS");
        state.ResumeTiming();
        bool ok = AnalyseJournal(&ctx);
        state.PauseTiming();
        int64_t now = StatusBytes("VmHWM") - (reset ? before : 0);
        peak = now > peak ? now : peak;
        if (!ok) {
            state.SkipWithError("the analysis failed");
            break;
        }
        entries = ctx.entrycount;
        records += perRun;
        ReleaseOperationIndex(&ctx);
        if (ctx.shownfields != 0)
            DisposeHandle(ctx.shownfields);
        if (ctx.structlists != 0)
            DisposeHandle(ctx.structlists);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)records);
    state.counters["entries"] = entries;
    state.counters["peak_mb"] = (double)peak / 1e6;
    state.counters["bytes_per_entry"] = entries > 0 ? (double)peak / entries : 0;
    SetAlertObserver(nullptr, nullptr);
    EngineEntry = nullptr;
}

void PlainWalk(benchmark::State &state, const std::string &path)
{
    uint64_t records = 0;
    for (auto _ : state)
        records += WalkHeaders(path);
    state.SetItemsProcessed((int64_t)records);
}

const std::string &Workload()
{
    static std::string path = MakeWorkloadJournal();
    return path;
}

const std::string &Millions()
{
    static std::string path = MakeMillionsJournal();
    return path;
}

// The chain walked through the module's own walk with nothing done at each record.
void BM_ChainWalkWorkload(benchmark::State &state)
{
    const std::string &path = Workload();
    uint64_t records = 0;
    for (auto _ : state) {
        int16_t ref = OpenThroughLayer(path);
        ReaderContext rc(ref);
        RecordWalk walk;
        WalkRecordChain(&rc.ctx, 0xFFFFFFFFu, nullptr, nullptr, &walk);
        records += walk.records;
    }
    state.SetItemsProcessed((int64_t)records);
}
BENCHMARK(BM_ChainWalkWorkload)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AnalyseWorkload(benchmark::State &state) { Analyse(state, Workload()); }
void BM_PlainWalkWorkload(benchmark::State &state) { PlainWalk(state, Workload()); }
void BM_AnalyseTenMillionTransactions(benchmark::State &state) { Analyse(state, Millions()); }
void BM_PlainWalkTenMillionTransactions(benchmark::State &state) { PlainWalk(state, Millions()); }

BENCHMARK(BM_AnalyseWorkload)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainWalkWorkload)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AnalyseTenMillionTransactions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainWalkTenMillionTransactions)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The headless screen with its own clock: no idle wait sleeps.
    StartHeadlessBackend(800, 600, nullptr, nullptr);
    SetHeadlessRealSleep(false);
    gDir = new TempDir();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gDir;
    return 0;
}
