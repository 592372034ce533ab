// Reading archive blocks: the sums of a block against those the engine's backup
// writer stored, what the check repairs and what it must refuse, and ReadArchiveBlock
// over one archive file (the end of the file and of the journal, failed reads and
// writes). Archives come from `zyengine backup-journal` and `zyengine damage`.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zp_debug.h"
#include "zp_fault.h"
#include "zp_files.h"
#include "backup/archive.h"
#include "backup/backup_header.h"
#include "base/fileio.h"
#include "backup/flip.h"
#include "host/context.h"
#include "ui/alerts.h"
#include "archive_fixture.h"

#include "support/temp_dir.h"

namespace {

using namespace archivetest;

// Where one sector of block k starts in an archive file.
size_t SectorOffset(uint32_t block, uint32_t sector)
{
    return kArchiveHeaderSize + (size_t)block * kBlockSize + (size_t)sector * kSectorSize;
}

class ArchiveBlockTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-archive"};   // removed after TearDown
    const std::string dir = temp.path;
    RestoreContext ctx;
    Bytes blockbuf = Bytes(kArchiveRunSize);
    Recorder seen;   // the alerts and the diagnostics
    int16_t destref = 0;

    void SetUp() override
    {
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        SetDebugCapture(Recorder::ObserveDebug, &seen);
        SetAlertObserver(Recorder::ObserveAlert, &seen);
    }
    void TearDown() override
    {
        DisarmFaults();
        SetAlertObserver(nullptr, nullptr);
        SetDebugCapture(nullptr, nullptr);
        if (ctx.archiveref != 0)
            FSClose(ctx.archiveref);
        if (destref != 0)
            FSClose(destref);
    }

    // A backup of these journal bytes in one archive file; its path.
    std::string Backup(const Bytes &journal, const std::string &name = "b.zyib")
    {
        std::string jpath = dir + "/week.journal";
        WriteAll(jpath, journal);
        std::string out = dir + "/" + name;
        EXPECT_EQ(Engine("backup-journal none " + out + " --volume-size 100000000 --journal " + jpath), 0);
        return out;
    }
    void Damage(const std::string &archive, uint32_t block, uint32_t sector, uint32_t count = 1)
    {
        ASSERT_EQ(Engine("damage " + archive + " --block " + std::to_string(block) + " --sector " +
                         std::to_string(sector) + " --count " + std::to_string(count)),
                  0);
    }
    size_t BadChecksumLines() const
    {
        size_t n = 0;
        for (const std::string &line : seen.debug)
            n += line == "bad checksum";
        return n;
    }

    // Block k of an archive's bytes into the context's buffers, checked.
    void CheckArchiveBlock(const Bytes &archive, uint32_t block)
    {
        const unsigned char *p = archive.data() + SectorOffset(block, 0);
        memcpy(ctx.blockbuf, p, kBlockDataSize);
        memcpy(ctx.storedparity, p + kBlockDataSize, kSectorSize);
        memcpy(ctx.storedsums, p + kBlockDataSize + kSectorSize, kSectorSize);
        memset(ctx.parity, 0, kSectorSize);
        memset(ctx.sums, 0, kSectorSize);
        ComputeBlockSums(ctx.blockbuf, ctx.parity, ctx.sums);
        CheckBlock(&ctx);
    }

    // The context as a restoration has it after reading the header of the first
    // archive file: the file's real length as its end, output into `out`.
    void OpenArchive(const std::string &archive, const std::string &out)
    {
        ASSERT_EQ(HOpen(VolumeForFolder(dir.c_str()), 0, Counted(archive.substr(dir.size() + 1)).s, fsRdPerm,
                        &ctx.archiveref),
                  noErr);
        ASSERT_EQ(MyFSRead(ctx.archiveref, kArchiveHeaderSize, ctx.backuphdr), noErr);
        FlipBackupHeader(ctx.backuphdr);
        BackupHeader h;
        memcpy(&h, ctx.backuphdr, sizeof h);
        ctx.remaining = h.loglength;
        ASSERT_EQ(GetEOF(ctx.archiveref, &h.seglength), noErr);
        memcpy(ctx.backuphdr, &h, sizeof h);
        ctx.readpos = kArchiveHeaderSize;
        int16_t vref = VolumeForFolder(dir.c_str());
        Counted name(out);
        Create(name.s, vref, FOURCC('Z', 'y', '0', '6'), FOURCC('Z', 'L', 'O', 'G'));
        ASSERT_EQ(HOpen(vref, 0, name.s, fsRdWrPerm, &destref), noErr);
        ctx.destref = destref;
    }
    void SetSegLength(uint32_t length)
    {
        BackupHeader h;
        memcpy(&h, ctx.backuphdr, sizeof h);
        h.seglength = length;
        memcpy(ctx.backuphdr, &h, sizeof h);
    }
};

// The module's sums of every block agree with the parity and checksum sectors that
// the engine's writer (which shares no code with it) stored, and a clean block passes
// the check untouched and silently.
TEST_F(ArchiveBlockTest, SumsAgreeWithTheWriterAndCleanBlocksPass)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize - 700, 1);
    Bytes archive = ReadAll(Backup(journal));
    ASSERT_EQ(archive.size(), (size_t)kArchiveHeaderSize + 3 * kBlockSize);
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE("block " + std::to_string(k));
        CheckArchiveBlock(archive, k);
        EXPECT_EQ(memcmp(ctx.parity, &archive[SectorOffset(k, 40)], kSectorSize), 0);
        EXPECT_EQ(memcmp(ctx.sums, &archive[SectorOffset(k, 41)], 4 * kBlockSectors), 0);
        EXPECT_EQ(memcmp(ctx.blockbuf, &archive[SectorOffset(k, 0)], kBlockDataSize), 0);
    }
    EXPECT_EQ(ctx.repaired, 0u);
    EXPECT_FALSE(ctx.damaged);
    EXPECT_TRUE(seen.debug.empty());
}

// What the check does with damage: a single bad data sector anywhere is rebuilt, the
// parity sector and the unused words of the checksum sector are not checked at all,
// and one spoilt byte beyond what parity can mend leaves the block damaged and as
// read — never "repaired" into other wrong bytes, nor passed on with a checksum that
// does not match.
TEST_F(ArchiveBlockTest, CheckRepairsOneBadSectorAndRefusesMore)
{
    Bytes journal = JournalBytes(kBlockDataSize, 2);
    std::string original = Backup(journal);
    struct Spoil {
        uint32_t sector;    // 0..39 data, 40 parity, 41 checksums
        int32_t byte;       // -1: the whole sector through zyengine damage; else one byte
    };
    struct Case {
        const char *name;
        std::vector<Spoil> spoils;
        uint32_t repaired;
        size_t lines;
        bool damaged;
        bool dataAsWritten;   // else exactly as read
    } cases[] = {
        {"sector 7", {{7, -1}}, 1, 1, false, true},
        {"first byte of sector 0", {{0, 0}}, 1, 1, false, true},
        {"last byte of sector 39", {{39, 511}}, 1, 1, false, true},
        {"parity sector", {{40, -1}}, 0, 0, false, true},
        {"unused checksum words", {{41, 4 * 40}, {41, 511}}, 0, 0, false, true},
        // The sector agrees with the parity: it is sound, and only its checksum word
        // is spoilt. Counted as repaired, passed on as it is.
        {"checksum word 7 only", {{41, 4 * 7 + 2}}, 1, 1, false, true},
        {"checksum words 7 and 8", {{41, 4 * 7 + 2}, {41, 4 * 8}}, 2, 2, true, true},
        // zyengine damage spoils no two sectors alike: the rebuild from the spoilt
        // parity fails the sector's checksum.
        {"sector 7 and the parity sector", {{7, -1}, {40, -1}}, 1, 1, true, false},
        // The same byte flipped in both: the parity agrees with the spoilt sector, as
        // it would with a spoilt checksum word, and the format cannot tell the two
        // apart. Taken for the likelier single fault, the sector passes as read.
        {"the same byte of sector 7 and of the parity sector", {{7, 9}, {40, 9}}, 1, 1, false, false},
        {"sectors 3 and 9", {{3, -1}, {9, -1}}, 2, 2, true, false},
        {"sector 7 and one byte of sector 8", {{7, -1}, {8, 100}}, 2, 2, true, false},
        {"sector 7 and one byte of parity", {{7, -1}, {40, 300}}, 1, 1, true, false},
        {"sector 7 and its checksum word", {{7, -1}, {41, 4 * 7}}, 1, 1, true, false},
        {"all 40 data sectors", {{0, -1}, {20, -1}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5},
                                 {8, 5}, {9, 5}, {10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5},
                                 {16, 5}, {17, 5}, {18, 5}, {19, 5}, {21, 5}, {22, 5}, {23, 5}, {24, 5},
                                 {25, 5}, {26, 5}, {27, 5}, {28, 5}, {29, 5}, {30, 5}, {31, 5}, {32, 5},
                                 {33, 5}, {34, 5}, {35, 5}, {36, 5}, {37, 5}, {38, 5}, {39, 5}},
         40, 40, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/case.zyib";
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        for (const Spoil &s : c.spoils) {
            if (s.byte < 0) {
                Damage(path, 0, s.sector);
            } else {
                Bytes bytes = ReadAll(path);
                bytes[SectorOffset(0, s.sector) + (size_t)s.byte] ^= 0x01;
                WriteAll(path, bytes);
            }
        }
        Bytes spoilt = ReadAll(path);
        ctx.repaired = 0;
        ctx.damaged = false;
        seen.debug.clear();
        CheckArchiveBlock(spoilt, 0);
        EXPECT_EQ(ctx.repaired, c.repaired);
        EXPECT_EQ(BadChecksumLines(), c.lines);
        EXPECT_EQ(seen.debug.size(), c.lines) << "nothing but the bad checksum lines";
        EXPECT_EQ(ctx.damaged, c.damaged);
        const unsigned char *expected = c.dataAsWritten ? journal.data() : &spoilt[SectorOffset(0, 0)];
        EXPECT_EQ(memcmp(ctx.blockbuf, expected, kBlockDataSize), 0);
    }
}

// A journal in one archive file is read in runs of at most 48 blocks, each run one
// call: 20480 x 3 + 100 bytes take one run of four blocks, the last writing 100;
// 20480 x 100 + 100 bytes take runs of 48, 48 and 5. At the end the file is closed
// and the counter goes from -1 to 0, with alert 10 naming the sectors repaired over
// the whole file when there were any.
TEST_F(ArchiveBlockTest, OneFileJournalEndsWithTheFileClosed)
{
    const uint32_t run = kArchiveRunBlocks * kBlockDataSize;
    struct Damaged {
        uint32_t block, sector;
    };
    struct Case {
        const char *name;
        size_t length;
        std::vector<Damaged> damage;
        std::vector<uint32_t> chunks;   // one per call; every call but the last returns true
        const char *alertText;          // nullptr: no alert
    } cases[] = {
        {"four blocks, clean", 3 * kBlockDataSize + 100, {}, {3 * kBlockDataSize + 100}, nullptr},
        {"four blocks, block 1 sector 7", 3 * kBlockDataSize + 100, {{1, 7}}, {3 * kBlockDataSize + 100}, "1"},
        {"four blocks, block 0 sector 7 and the padding of block 3", 3 * kBlockDataSize + 100, {{0, 7}, {3, 39}},
         {3 * kBlockDataSize + 100}, "2"},
        {"101 blocks, clean", 100 * kBlockDataSize + 100, {}, {run, run, 4 * kBlockDataSize + 100}, nullptr},
        {"101 blocks, one bad sector in each run", 100 * kBlockDataSize + 100, {{0, 0}, {47, 39}, {48, 0}, {100, 5}},
         {run, run, 4 * kBlockDataSize + 100}, "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes journal = JournalBytes(c.length, 3);
        std::string path = Backup(journal, "case.zyib");
        size_t blocks = (c.length + kBlockDataSize - 1) / kBlockDataSize;
        ASSERT_EQ(std::filesystem::file_size(path), (uintmax_t)kArchiveHeaderSize + blocks * kBlockSize);
        for (const Damaged &d : c.damage)
            Damage(path, d.block, d.sector);
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        seen.shown.clear();
        OpenArchive(path, "out " + std::string(c.name));
        std::vector<bool> again;
        std::vector<uint32_t> chunks;
        for (int call = 0; call < 6 && (again.empty() || again.back()); call++) {
            again.push_back(ReadArchiveBlock(&ctx));
            chunks.push_back(ctx.chunk);
        }
        std::vector<bool> expected(c.chunks.size(), true);
        expected.back() = false;
        EXPECT_EQ(again, expected);
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_FALSE(ctx.damaged);
        EXPECT_EQ(ctx.remaining, 0u);
        EXPECT_EQ(ctx.archiveref, 0);
        EXPECT_EQ(ctx.volume, 0);
        EXPECT_EQ(ctx.readpos, (uint32_t)(kArchiveHeaderSize + blocks * kBlockSize));
        EXPECT_EQ(ctx.repaired, c.damage.size());
        if (c.alertText == nullptr) {
            EXPECT_TRUE(seen.shown.empty());
        } else {
            ASSERT_EQ(seen.shown.size(), 1u);
            EXPECT_EQ(seen.shown[0].index, 10);
            EXPECT_EQ(seen.shown[0].text, c.alertText);
        }
        FSClose(destref);
        destref = 0;
        EXPECT_EQ(ReadAll(dir + "/out " + c.name), journal);
        std::filesystem::remove(path);
    }
}

// A journal that ends before its archive file does: the reader reads only the blocks
// the journal still needs and stops without reaching the end of the file, so no alert
// even though a sector was repaired, the counter is unchanged and the file stays open
// for the caller, its mark after the last block used.
TEST_F(ArchiveBlockTest, JournalEndingBeforeTheFileLeavesItOpen)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize + 100, 4);
    std::string path = Backup(journal);
    Damage(path, 0, 7);
    OpenArchive(path, "out");
    ctx.remaining = kBlockDataSize + 50;
    EXPECT_FALSE(ReadArchiveBlock(&ctx));
    EXPECT_EQ(ctx.chunk, kBlockDataSize + 50u);
    EXPECT_EQ(ctx.repaired, 1u);
    EXPECT_FALSE(ctx.damaged);
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(ctx.volume, -1);
    ASSERT_NE(ctx.archiveref, 0);
    uint32_t mark = 0;
    EXPECT_EQ(GetFPos(ctx.archiveref, &mark), noErr) << "still open";
    EXPECT_EQ(mark, (uint32_t)kArchiveHeaderSize + 2 * kBlockSize);
    FSClose(destref);
    destref = 0;
    EXPECT_EQ(ReadAll(dir + "/out"), Bytes(journal.begin(), journal.begin() + kBlockDataSize + 50));
}

// Failures in the second run of blocks: a read that fails writes nothing of the run
// (its buffer would still hold the run before, which checks clean), a block with two
// bad sectors ends the run and is written as read (the blocks before it in the run
// are written, those after it are not), a failed write is damage too. The file is not
// exhausted, so the reader asks to be called again and the caller stops on damaged.
TEST_F(ArchiveBlockTest, FailuresInABlockSetDamaged)
{
    const size_t firstRun = kArchiveRunBlocks * kBlockDataSize;
    Bytes journal = JournalBytes(firstRun + 3 * kBlockDataSize + 100, 5);   // a run of 48, then 4 blocks
    std::string original = Backup(journal);
    struct Case {
        const char *name;
        FaultKind fault;   // kFaultKinds: no fault
        OSErr status;
        bool twoBadSectors;   // in the second block of the second run
        const char *debugLine;
        size_t blocksWritten;   // of the second run
    } cases[] = {
        {"read fails", kFaultRead, ioErr, false, "FSRead:-36", 0},
        {"write fails", kFaultWrite, dskFulErr, false, "FSWrite:-34", 0},
        {"sectors 3 and 9", kFaultKinds, noErr, true, "bad checksum", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/case.zyib";
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        if (c.twoBadSectors) {
            Damage(path, kArchiveRunBlocks + 1, 3);
            Damage(path, kArchiveRunBlocks + 1, 9);
        }
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        std::string out = "out " + std::string(c.name);
        OpenArchive(path, out);
        // The first run clean, so the buffer holds blocks that check.
        ASSERT_TRUE(ReadArchiveBlock(&ctx));
        ASSERT_FALSE(ctx.damaged);
        ASSERT_EQ(ctx.chunk, firstRun);
        seen.debug.clear();
        if (c.fault != kFaultKinds)
            ArmFault(c.fault, 0, c.status, false);
        bool again = ReadArchiveBlock(&ctx);
        DisarmFaults();
        EXPECT_TRUE(ctx.damaged);
        EXPECT_NE(std::find(seen.debug.begin(), seen.debug.end(), c.debugLine), seen.debug.end()) << c.debugLine;
        if (ctx.archiveref != 0) {
            EXPECT_TRUE(again) << "the caller closes it";
            FSClose(ctx.archiveref);
            ctx.archiveref = 0;
        }
        EXPECT_TRUE(seen.shown.empty());
        FSClose(destref);
        destref = 0;
        Bytes written = ReadAll(dir + "/" + out);
        ASSERT_EQ(written.size(), firstRun + c.blocksWritten * kBlockDataSize);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + (ptrdiff_t)firstRun),
                  Bytes(journal.begin(), journal.begin() + (ptrdiff_t)firstRun));
        if (c.twoBadSectors) {
            Bytes archive = ReadAll(path);
            EXPECT_EQ(memcmp(&written[firstRun], &journal[firstRun], kBlockDataSize), 0) << "the block before it";
            EXPECT_EQ(memcmp(&written[firstRun + kBlockDataSize], &archive[SectorOffset(kArchiveRunBlocks + 1, 0)],
                             kBlockDataSize),
                      0)
                << "written as read";
        }
    }
}

// An archive file shorter than its header says (cut in the middle of a block, or a
// header claiming close to 4 GiB): the part that is missing is damage, so reading
// ends instead of going on for ever past the end of the file, after the whole blocks
// before it were written.
TEST_F(ArchiveBlockTest, FileShorterThanItsEndStopsAsDamaged)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize + 100, 6);
    std::string original = Backup(journal);
    struct Case {
        const char *name;
        uint32_t cutTo;       // 0: the file stays whole
        uint32_t seglength;   // 0: the file's real length
        uint32_t remaining;   // 0: the header's loglength
        size_t blocksWritten;
        int16_t volume;
        bool closed;
    } cases[] = {
        {"cut inside block 1", kArchiveHeaderSize + kBlockSize + 10000, 0, 0, 1, 0, true},
        {"cut inside the checksums of block 1", kArchiveHeaderSize + 2 * kBlockSize - 4 * 88 - 1, 0, 0, 1, 0, true},
        {"end near 4 GiB", 0, 0xFFFFFFF0u, 0xFFFFFFF0u, 4, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/case.zyib";
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        if (c.cutTo != 0)
            std::filesystem::resize_file(path, c.cutTo);
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        OpenArchive(path, "out " + std::string(c.name));
        if (c.seglength != 0)
            SetSegLength(c.seglength);
        if (c.remaining != 0)
            ctx.remaining = c.remaining;
        EXPECT_TRUE(ReadArchiveBlock(&ctx));
        EXPECT_TRUE(ctx.damaged);
        // Room is reserved for what the file's blocks hold, not for what its header claims.
        struct stat st;
        ASSERT_EQ(stat((dir + "/out " + c.name).c_str(), &st), 0);
        EXPECT_LE((uint64_t)st.st_blocks * 512, 4 * kBlockDataSize + 4096);
        EXPECT_EQ(ctx.volume, c.volume);
        EXPECT_EQ(ctx.archiveref == 0, c.closed);
        EXPECT_TRUE(seen.shown.empty());
        if (ctx.archiveref != 0) {
            FSClose(ctx.archiveref);
            ctx.archiveref = 0;
        }
        FSClose(destref);
        destref = 0;
        Bytes written = ReadAll(dir + "/out " + c.name);
        // The blocks before the failed one, padding and all.
        Bytes padded = journal;
        padded.resize(4 * kBlockDataSize, 0);
        EXPECT_EQ(written, Bytes(padded.begin(), padded.begin() + (ptrdiff_t)(c.blocksWritten * kBlockDataSize)))
            << "whole blocks only";
    }
}

}  // namespace
