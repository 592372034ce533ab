// Small reads through the layer's files, as the journal walk makes them: a move of the
// mark to a position, a 24-byte read, a move forward past 0 to 15 bytes of data, on a
// 64 MiB file. Beside it the same walk with one pread per record (what each record
// cost before the layer kept a read window), and 24-byte reads at scattered positions,
// where every read lands outside the window and fills a new one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "zp_files.h"

namespace {

const uint32_t kFileSize = 64u << 20;
const uint32_t kHeader = 24;
std::string gDir;
const char *kName = "reads.bin";

void MakeFile()
{
    char tmpl[] = "/tmp/zy-readbench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        exit(1);
    }
    gDir = tmpl;
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); i++)
        chunk[i] = (char)(i * 131u);
    FILE *f = fopen((gDir + "/" + kName).c_str(), "wb");
    if (f == nullptr) {
        perror("fopen");
        exit(1);
    }
    for (uint32_t done = 0; done < kFileSize; done += (uint32_t)chunk.size())
        fwrite(chunk.data(), 1, chunk.size(), f);
    fclose(f);
}

int16_t OpenThroughLayer(benchmark::State &state)
{
    unsigned char name[64];
    CToCountedString(kName, name, 63);
    int16_t ref = 0;
    if (HOpen(VolumeForFolder(gDir.c_str()), 0, name, fsRdPerm, &ref) != noErr) {
        state.SkipWithError("cannot open the file");
        return 0;
    }
    return ref;
}

void BM_LayerWalk(benchmark::State &state)
{
    int16_t ref = OpenThroughLayer(state);
    if (ref == 0)
        return;
    char header[kHeader];
    uint64_t records = 0;
    for (auto _ : state) {
        uint32_t pos = 0;
        for (uint32_t i = 0; pos + kHeader <= kFileSize; i++) {
            SetFPos(ref, fsFromStart, (int32_t)pos);
            int32_t n = kHeader;
            if (FSRead(ref, &n, header) != noErr) {
                state.SkipWithError("read failed");
                break;
            }
            SetFPos(ref, fsFromMark, (int32_t)(i % 16));
            GetFPos(ref, &pos);
            records++;
        }
        benchmark::DoNotOptimize(header[0]);
    }
    FSClose(ref);
    state.SetItemsProcessed((int64_t)records);
}

void BM_PreadPerRecordWalk(benchmark::State &state)
{
    int fd = open((gDir + "/" + kName).c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    char header[kHeader];
    uint64_t records = 0;
    for (auto _ : state) {
        uint32_t pos = 0;
        for (uint32_t i = 0; pos + kHeader <= kFileSize; i++) {
            if (pread(fd, header, kHeader, pos) != (ssize_t)kHeader) {
                state.SkipWithError("read failed");
                break;
            }
            pos += kHeader + i % 16;
            records++;
        }
        benchmark::DoNotOptimize(header[0]);
    }
    close(fd);
    state.SetItemsProcessed((int64_t)records);
}

void BM_LayerScatteredReads(benchmark::State &state)
{
    int16_t ref = OpenThroughLayer(state);
    if (ref == 0)
        return;
    std::mt19937 rng(7);
    std::vector<int32_t> where(100000);
    for (int32_t &w : where)
        w = (int32_t)(rng() % (kFileSize - kHeader));
    char header[kHeader];
    uint64_t reads = 0;
    for (auto _ : state) {
        for (int32_t w : where) {
            SetFPos(ref, fsFromStart, w);
            int32_t n = kHeader;
            FSRead(ref, &n, header);
        }
        reads += where.size();
        benchmark::DoNotOptimize(header[0]);
    }
    FSClose(ref);
    state.SetItemsProcessed((int64_t)reads);
}

BENCHMARK(BM_LayerWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadPerRecordWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerScatteredReads)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    MakeFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink((gDir + "/" + kName).c_str());
    rmdir(gDir.c_str());
    return 0;
}
