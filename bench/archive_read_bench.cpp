// Archive blocks: the check of one block in memory (clean, and with one sector to
// rebuild), and ReadArchiveBlock over a whole archive file through the layer's files,
// the journal written to a second file. The archive is made by the engine's backup
// writer from pseudo-random journal bytes.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zp_files.h"
#include "backup/archive.h"
#include "backup/backup_header.h"
#include "base/fileio.h"
#include "backup/flip.h"
#include "host/context.h"
#include "backup_writer.h"

namespace {

// Times the archive block check in memory and the reading of a complete archive through files.
// MakeArchive must run before the benchmarks, since it sets gDir and writes the archive that
// BM_ReadArchiveFile opens there; main removes the folder afterwards. The in-memory pair passes a
// sealed block through CheckOnce. Each benchmark also tests the outcome and reports an error
// instead of a speed when the work did not succeed.
const uint32_t kArchiveBlocks = 256;   // 5 MiB of journal
std::string gDir;

std::vector<unsigned char> RandomBytes(size_t n)
{
    std::vector<unsigned char> out(n);
    // Xorshift state: the fixed start makes each call produce the same sequence, and it must not
    // be zero, because shifts and XORs would then yield only zeros.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = (unsigned char)x;
    }
    return out;
}

// One block with its parity and checksum sectors as the writer makes them.
std::vector<unsigned char> SealedBlock()
{
    std::vector<unsigned char> block = RandomBytes(kBlockSize);
    zy::ComputeBlockSectors(block.data(), block.data() + kBlockDataSize, block.data() + kBlockDataSize + kSectorSize);
    return block;
}

// Loads the block afresh on each pass, because a rebuild changes blockbuf and the next pass would
// otherwise find nothing to repair. The computed parity and sums also restart from zero. These
// copies are part of the measured time.
void CheckOnce(RestoreContext *ctx, const std::vector<unsigned char> &block)
{
    memcpy(ctx->blockbuf, block.data(), kBlockDataSize);
    memcpy(ctx->storedparity, block.data() + kBlockDataSize, kSectorSize);
    memcpy(ctx->storedsums, block.data() + kBlockDataSize + kSectorSize, kSectorSize);
    memset(ctx->parity, 0, kSectorSize);
    memset(ctx->sums, 0, kSectorSize);
    ComputeBlockSums(ctx->blockbuf, ctx->parity, ctx->sums);
    CheckBlock(ctx);
}

void BM_CheckCleanBlock(benchmark::State &state)
{
    std::vector<unsigned char> block = SealedBlock();
    std::vector<unsigned char> buf(kBlockDataSize);
    RestoreContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.blockbuf = buf.data();
    for (auto _ : state) {
        CheckOnce(&ctx, block);
        benchmark::DoNotOptimize(ctx.blockbuf[0]);
    }
    // The context is cleared once, before the loop, so a repair in any pass would still show here.
    if (ctx.repaired != 0 || ctx.damaged)
        state.SkipWithError("the clean block did not check clean");
    state.SetBytesProcessed((int64_t)state.iterations() * kBlockSize);
}
BENCHMARK(BM_CheckCleanBlock);

// Sector 7 spoilt: the check finds it and rebuilds it from parity.
void BM_CheckBlockRebuildingASector(benchmark::State &state)
{
    std::vector<unsigned char> block = SealedBlock();
    for (uint32_t i = 0; i < kSectorSize; i++)
        block[7 * kSectorSize + i] ^= 0xA5;
    // The first byte ends up changed by 0xA4 and the others by 0xA5, so the damage is not uniform
    // across the sector.
    block[7 * kSectorSize] ^= 0x01;
    std::vector<unsigned char> buf(kBlockDataSize);
    RestoreContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.blockbuf = buf.data();
    for (auto _ : state) {
        CheckOnce(&ctx, block);
        benchmark::DoNotOptimize(ctx.blockbuf[7 * kSectorSize]);
    }
    // The repair count adds up over the passes: 1000 iterations must give exactly 1000, one
    // rebuilt sector each.
    if (ctx.damaged || ctx.repaired != (uint32_t)state.iterations())
        state.SkipWithError("the sector was not rebuilt");
    state.SetBytesProcessed((int64_t)state.iterations() * kBlockSize);
}
BENCHMARK(BM_CheckBlockRebuildingASector);

void MakeArchive()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/zy-archivebench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        exit(1);
    }
    gDir = tmpl;
    std::vector<unsigned char> journal = RandomBytes((size_t)kArchiveBlocks * kBlockDataSize);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // journal before the backup writer reads it.
    std::ofstream(gDir + "/bench.journal", std::ios::binary)
        .write(reinterpret_cast<const char *>(journal.data()), (std::streamsize)journal.size());
    std::string error;
    if (!zy::WriteJournalBackup(gDir + "/bench.journal", gDir + "/bench.zyib", 1ull << 32, nullptr, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        exit(1);
    }
}

// The whole archive file, block by block, as the restoration reads it.
void BM_ReadArchiveFile(benchmark::State &state)
{
    int16_t vref = VolumeForFolder(gDir.c_str());
    unsigned char archiveName[32], outName[32];
    CToCountedString("bench.zyib", archiveName, 31);
    CToCountedString("out.journal", outName, 31);
    // The library may call this function several times while it settles the iteration count, so
    // the file may already exist. The status is not looked at here; the open below decides.
    Create(outName, vref, FOURCC('Z', 'y', '0', '6'), FOURCC('Z', 'L', 'O', 'G'));
    int16_t out = 0;
    if (HOpen(vref, 0, outName, fsRdWrPerm, &out) != noErr) {
        state.SkipWithError("cannot open the output");
        return;
    }
    std::vector<unsigned char> buf(kArchiveRunSize);
    RestoreContext ctx;
    for (auto _ : state) {
        // Clears everything the previous pass left, so the buffer, volume and output reference
        // have to be set again each time.
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = buf.data();
        ctx.volume = -1;
        ctx.destref = out;
        // Empties the output, so each pass writes the journal from nothing instead of over the
        // last copy.
        SetEOF(out, 0);
        if (HOpen(vref, 0, archiveName, fsRdPerm, &ctx.archiveref) != noErr) {
            state.SkipWithError("cannot open the archive");
            break;
        }
        // The header is read first and flipped before any field is used. It is then copied into a
        // BackupHeader, completed and copied back, as the reader takes it from the context.
        MyFSRead(ctx.archiveref, kArchiveHeaderSize, ctx.backuphdr);
        FlipBackupHeader(ctx.backuphdr);
        BackupHeader h;
        memcpy(&h, ctx.backuphdr, sizeof h);
        ctx.remaining = h.loglength;
        // The segment length is taken from the size of the opened file, replacing what the header
        // held.
        GetEOF(ctx.archiveref, &h.seglength);
        memcpy(ctx.backuphdr, &h, sizeof h);
        // Reading goes on directly after the header, where the file mark already stands.
        ctx.readpos = kArchiveHeaderSize;
        // The call does all the work; the loop ends when it returns false or marks damage.
        while (ReadArchiveBlock(&ctx) && !ctx.damaged) {
        }
        if (ctx.archiveref != 0)
            FSClose(ctx.archiveref);
        // A false return alone does not tell the end from a failure, so success also requires that
        // no journal bytes remain.
        if (ctx.damaged || ctx.remaining != 0) {
            state.SkipWithError("the archive was not read whole");
            break;
        }
    }
    FSClose(out);
    // Counts whole blocks, parity and checksum sectors included, so the rate is archive bytes
    // read, not journal bytes written.
    state.SetBytesProcessed((int64_t)state.iterations() * kArchiveBlocks * kBlockSize);
}
BENCHMARK(BM_ReadArchiveFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    MakeArchive();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gDir);
    return 0;
}
