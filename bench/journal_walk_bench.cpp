// Records per second of the record-chain walk (a header read and a data skip per
// record through the porting layer), against a plain buffered read of the same file
// in 64 KiB chunks, on a generated journal of five million records.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include "journal/walk.h"
#include "tests/journal/journal_fixture.h"

using namespace jt;

namespace {

const uint32_t kRecords = 5000000;
TempDir *gDir = nullptr;
uint32_t gLastpos = 0;
const char *kName = "walk.journal";

// Record operations with data of 0 to 15 bytes, as short as journals get: the walk's
// per-record cost shows, not the disk's.
void MakeJournal()
{
    gDir = new TempDir();
    Bytes b;
    b.reserve((size_t)kRecords * 32 + 64);
    AddHeaderlog(b, Header());
    Rec r;
    for (uint32_t i = 0; i < kRecords; i++) {
        r.recnum = (int32_t)i;
        r.datalen = i % 16;
        gLastpos = AddRecord(b, r);
    }
    SetLastpos(b, gLastpos);
    WriteFile(gDir->File(kName), b);
}

void BM_WalkRecordChain(benchmark::State &state)
{
    unsigned char name[64];
    CToCountedString(kName, name, 63);
    int16_t ref = 0;
    if (FSOpen(name, VolumeForFolder(gDir->path.c_str()), &ref) != noErr) {
        state.SkipWithError("cannot open the journal");
        return;
    }
    ReaderContext rc(ref);
    uint64_t records = 0;
    for (auto _ : state) {
        RecordWalk walk;
        if (WalkRecordChain(&rc.ctx, gLastpos, nullptr, nullptr, &walk) != kWalkEnded) {
            state.SkipWithError("the walk failed");
            return;
        }
        records += walk.records;
    }
    state.SetItemsProcessed((int64_t)records);
}

void BM_PlainBufferedRead(benchmark::State &state)
{
    std::vector<char> chunk(64 * 1024);
    uint64_t bytes = 0;
    for (auto _ : state) {
        FILE *f = fopen(gDir->File(kName).c_str(), "rb");
        if (f == nullptr) {
            state.SkipWithError("cannot open the journal");
            return;
        }
        size_t n;
        while ((n = fread(chunk.data(), 1, chunk.size(), f)) > 0)
            bytes += n;
        fclose(f);
    }
    // Counted in the walk's records, for comparison.
    state.SetItemsProcessed((int64_t)kRecords * state.iterations());
    state.SetBytesProcessed((int64_t)bytes);
}

BENCHMARK(BM_WalkRecordChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainBufferedRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    MakeJournal();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gDir;
    return 0;
}
