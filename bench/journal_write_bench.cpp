// Records per second of the journal writer over a journal of 5,000,000 records,
// beside a plain buffered write of the same bytes: the gap is the writer's own cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "journal_writer.h"

namespace {

// Two benchmarks write the same number of 40-byte records, built from one sample, to files under
// /tmp. One goes through the journal writer, creating, appending, flushing and closing in that
// order; the other encodes each record by hand and passes it to fwrite. Every iteration writes a
// complete new file, and the last one is removed after the loop.
const int64_t kRecords = 5000000;

// The process id keeps runs at the same time from sharing a file.
std::string TempPath(const char *name) {
    return std::string("/tmp/zy-bench-") + std::to_string(getpid()) + "-" + name;
}

// The record number and stamp are left out here; the loops set them per record.
zy::JournalRecord Sample() {
    zy::JournalRecord r;
    r.kind = 3;
    r.process = 1;
    r.user = 2;
    r.tablenum = 1;
    r.data.assign(16, 0x42);   // a small record image
    return r;
}

void BM_AppendRecord(benchmark::State &state) {
    std::string path = TempPath("append.journal");
    zy::JournalRecord r = Sample();
    for (auto _ : state) {
        unlink(path.c_str());
        std::string error;
        zy::JournalWriter *w = zy::CreateJournal(path, 1, 1, 0, &error);
        if (!w) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (int64_t i = 0; i < kRecords; i++) {
            r.recnum = (int32_t)i;
            r.stamp = (uint32_t)i;
            // Record numbers start at 0 but the last argument at 1. A failure leaves only the
            // inner loop, so the journal is still flushed and closed.
            if (!zy::AppendRecord(w, r, i + 1)) {
                state.SkipWithError("append failed");
                break;
            }
        }
        zy::FlushJournal(w, false);
        zy::CloseJournal(w);
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Most significant byte first: 16 is stored as 00 00 00 10.
void PutBE32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// The same bytes through stdio, encoded by hand: the floor for the writer.
void BM_PlainBufferedWrite(benchmark::State &state) {
    std::string path = TempPath("plain.journal");
    zy::JournalRecord r = Sample();
    for (auto _ : state) {
        FILE *f = fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot create");
            break;
        }
        // Zero bytes take the header's place; the file comes to 36 + 5,000,000 * 40 = 200,000,036
        // bytes.
        unsigned char header[36] = {};
        fwrite(header, 1, sizeof header, f);
        unsigned char rec[24 + 16];
        for (int64_t i = 0; i < kRecords; i++) {
            PutBE32(rec, 0x04049999u);
            PutBE32(rec + 4, (uint32_t)i);
            rec[8] = r.kind;
            // Most sample values are repeated as constants, so a change in Sample must be made
            // here too.
            rec[9] = 0;
            rec[10] = 0;
            rec[11] = 1;
            rec[12] = 0;
            rec[13] = 2;
            PutBE32(rec + 14, (uint32_t)i);
            rec[18] = 0;
            rec[19] = 1;
            PutBE32(rec + 20, 16);
            for (int k = 0; k < 16; k++) rec[24 + k] = r.data[(size_t)k];
            fwrite(rec, 1, sizeof rec, f);
        }
        fclose(f);
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

// Wall-clock time is used so that waiting for the disk counts, not just processor time.
BENCHMARK(BM_AppendRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBufferedWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
