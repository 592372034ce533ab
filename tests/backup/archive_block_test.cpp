// Reading archive blocks: the sums of a block against those the engine's backup
// writer stored, what the check repairs and what it must refuse, and ReadArchiveBlock
// over one archive file (the end of the file and of the journal, failed reads and
// writes). Archives come from `zyengine backup-journal` and `zyengine damage`.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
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
#include "backup/fileio.h"
#include "backup/flip.h"
#include "host/context.h"
#include "ui/alerts.h"
#include "archive_fixture.h"

namespace {

using namespace archivetest;

void CollectDebug(const char *text, void *user)
{
    static_cast<std::vector<std::string> *>(user)->push_back(text);
}

// Where one sector of block k starts in an archive file.
size_t SectorOffset(uint32_t block, uint32_t sector)
{
    return kArchiveHeaderSize + (size_t)block * kBlockSize + (size_t)sector * kSectorSize;
}

class ArchiveBlockTest : public ::testing::Test {
protected:
    std::string dir;
    RestoreContext ctx;
    Bytes blockbuf = Bytes(kBlockDataSize);
    std::vector<std::string> debug;
    std::vector<SeenAlert> alerts;
    int16_t destref = 0;

    void SetUp() override
    {
        char pattern[] = "/tmp/zy-archive-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        SetDebugCapture(CollectDebug, &debug);
        SetAlertObserver(ObserveAlert, &alerts);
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
        std::filesystem::remove_all(dir);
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
        for (const std::string &line : debug)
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
    EXPECT_TRUE(debug.empty());
}

// What the check does with damage: a single bad data sector anywhere is rebuilt, the
// parity sector and the unused words of the checksum sector are not checked at all,
// and one spoilt byte beyond what parity can mend leaves the block damaged and as
// read — never "repaired" into other wrong bytes.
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
        {"checksum word 7 only", {{41, 4 * 7 + 2}}, 1, 1, false, true},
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
        debug.clear();
        CheckArchiveBlock(spoilt, 0);
        EXPECT_EQ(ctx.repaired, c.repaired);
        EXPECT_EQ(BadChecksumLines(), c.lines);
        EXPECT_EQ(debug.size(), c.lines) << "nothing but the bad checksum lines";
        EXPECT_EQ(ctx.damaged, c.damaged);
        const unsigned char *expected = c.dataAsWritten ? journal.data() : &spoilt[SectorOffset(0, 0)];
        EXPECT_EQ(memcmp(ctx.blockbuf, expected, kBlockDataSize), 0);
    }
}

// A journal of 20480 x 3 + 100 bytes in one archive file: four blocks, the fourth
// writing 100; then the file is closed and the counter goes from -1 to 0, with alert
// 10 naming the sectors repaired over the whole file when there were any.
TEST_F(ArchiveBlockTest, OneFileJournalEndsWithTheFileClosed)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize + 100, 3);
    std::string original = Backup(journal);
    ASSERT_EQ(std::filesystem::file_size(original), (uintmax_t)kArchiveHeaderSize + 4 * kBlockSize);
    struct Damaged {
        uint32_t block, sector;
    };
    struct Case {
        const char *name;
        std::vector<Damaged> damage;
        const char *alertText;   // nullptr: no alert
    } cases[] = {
        {"clean", {}, nullptr},
        {"block 1 sector 7", {{1, 7}}, "1"},
        {"block 0 sector 7 and the padding of block 3", {{0, 7}, {3, 39}}, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/case.zyib";
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        for (const Damaged &d : c.damage)
            Damage(path, d.block, d.sector);
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        alerts.clear();
        OpenArchive(path, "out " + std::string(c.name));
        std::vector<bool> again;
        std::vector<uint32_t> chunks;
        for (int call = 0; call < 6 && (again.empty() || again.back()); call++) {
            again.push_back(ReadArchiveBlock(&ctx));
            chunks.push_back(ctx.chunk);
        }
        EXPECT_EQ(again, (std::vector<bool>{true, true, true, false}));
        EXPECT_EQ(chunks, (std::vector<uint32_t>{kBlockDataSize, kBlockDataSize, kBlockDataSize, 100}));
        EXPECT_FALSE(ctx.damaged);
        EXPECT_EQ(ctx.remaining, 0u);
        EXPECT_EQ(ctx.archiveref, 0);
        EXPECT_EQ(ctx.volume, 0);
        EXPECT_EQ(ctx.readpos, (uint32_t)kArchiveHeaderSize + 4 * kBlockSize);
        if (c.alertText == nullptr) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].index, 10);
            EXPECT_EQ(alerts[0].text, c.alertText);
        }
        FSClose(destref);
        destref = 0;
        EXPECT_EQ(ReadAll(dir + "/out " + c.name), journal);
    }
}

// A journal that ends before its archive file does: the reader stops without reaching
// the end of the file, so no alert even though a sector was repaired, the counter is
// unchanged and the file stays open for the caller.
TEST_F(ArchiveBlockTest, JournalEndingBeforeTheFileLeavesItOpen)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize + 100, 4);
    std::string path = Backup(journal);
    Damage(path, 0, 7);
    OpenArchive(path, "out");
    ctx.remaining = kBlockDataSize + 50;
    EXPECT_TRUE(ReadArchiveBlock(&ctx));
    EXPECT_FALSE(ReadArchiveBlock(&ctx));
    EXPECT_EQ(ctx.chunk, 50u);
    EXPECT_EQ(ctx.repaired, 1u);
    EXPECT_FALSE(ctx.damaged);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(ctx.volume, -1);
    ASSERT_NE(ctx.archiveref, 0);
    uint32_t mark = 0;
    EXPECT_EQ(GetFPos(ctx.archiveref, &mark), noErr) << "still open";
    EXPECT_EQ(mark, (uint32_t)kArchiveHeaderSize + 2 * kBlockSize);
    FSClose(destref);
    destref = 0;
    EXPECT_EQ(ReadAll(dir + "/out"), Bytes(journal.begin(), journal.begin() + kBlockDataSize + 50));
}

// Failures in one block: a read that fails anywhere in the block writes nothing of it
// (its buffers would still hold the block before, which checks clean), a block with two
// bad sectors is written as read, a failed write is damage too. The file is not
// exhausted, so the reader asks to be called again and the caller stops on damaged.
TEST_F(ArchiveBlockTest, FailuresInABlockSetDamaged)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize + 100, 5);
    std::string original = Backup(journal);
    struct Case {
        const char *name;
        FaultKind fault;   // kFaultKinds: no fault
        int32_t after;
        OSErr status;
        bool twoBadSectors;
        const char *debugLine;
        size_t written;
    } cases[] = {
        {"data read fails", kFaultRead, 0, ioErr, false, "FSRead:-36", 0},
        {"parity read fails", kFaultRead, 1, ioErr, false, "FSRead:-36", 0},
        {"checksum read fails", kFaultRead, 2, ioErr, false, "FSRead:-36", 0},
        {"write fails", kFaultWrite, 0, dskFulErr, false, "FSWrite:-34", 0},
        {"sectors 3 and 9", kFaultKinds, 0, noErr, true, "bad checksum", kBlockDataSize},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/case.zyib";
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        if (c.twoBadSectors) {
            Damage(path, 1, 3);
            Damage(path, 1, 9);
        }
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        std::string out = "out " + std::string(c.name);
        OpenArchive(path, out);
        // Block 0 first, clean, so the buffers hold a block that checks.
        ASSERT_TRUE(ReadArchiveBlock(&ctx));
        ASSERT_FALSE(ctx.damaged);
        debug.clear();
        if (c.fault != kFaultKinds)
            ArmFault(c.fault, c.after, c.status, false);
        EXPECT_TRUE(ReadArchiveBlock(&ctx));
        DisarmFaults();
        EXPECT_TRUE(ctx.damaged);
        EXPECT_NE(std::find(debug.begin(), debug.end(), c.debugLine), debug.end()) << c.debugLine;
        EXPECT_NE(ctx.archiveref, 0) << "the caller closes it";
        EXPECT_TRUE(alerts.empty());
        FSClose(ctx.archiveref);
        ctx.archiveref = 0;
        FSClose(destref);
        destref = 0;
        Bytes written = ReadAll(dir + "/" + out);
        ASSERT_EQ(written.size(), kBlockDataSize + c.written);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + kBlockDataSize),
                  Bytes(journal.begin(), journal.begin() + kBlockDataSize));
        if (c.twoBadSectors) {
            Bytes archive = ReadAll(path);
            EXPECT_EQ(memcmp(&written[kBlockDataSize], &archive[SectorOffset(1, 0)], kBlockDataSize), 0)
                << "written as read";
        }
    }
}

// An archive file shorter than its header says (cut in the middle of a block, or a
// header claiming close to 4 GiB): the part that is missing is damage, so reading
// ends instead of going on for ever past the end of the file.
TEST_F(ArchiveBlockTest, FileShorterThanItsEndStopsAsDamaged)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize + 100, 6);
    std::string original = Backup(journal);
    struct Case {
        const char *name;
        uint32_t cutTo;       // 0: the file stays whole
        uint32_t seglength;   // 0: the file's real length
        uint32_t remaining;   // 0: the header's loglength
        std::vector<bool> again;
        int16_t volume;
    } cases[] = {
        {"cut inside block 1", kArchiveHeaderSize + kBlockSize + 10000, 0, 0, {true, true}, 0},
        {"cut inside the checksums of block 1", kArchiveHeaderSize + 2 * kBlockSize - 4 * 88 - 1, 0, 0,
         {true, true}, 0},
        {"end near 4 GiB", 0, 0xFFFFFFF0u, 0xFFFFFFF0u, {true, true, true, true, true}, -1},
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
        std::vector<bool> again;
        for (int call = 0; call < 8 && !ctx.damaged && (again.empty() || again.back()); call++)
            again.push_back(ReadArchiveBlock(&ctx));
        EXPECT_TRUE(ctx.damaged);
        EXPECT_EQ(again, c.again);
        EXPECT_EQ(ctx.volume, c.volume);
        EXPECT_TRUE(alerts.empty());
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
        size_t whole = (c.again.size() - 1) * kBlockDataSize;
        EXPECT_EQ(written, Bytes(padded.begin(), padded.begin() + (ptrdiff_t)whole)) << "whole blocks only";
    }
}

}  // namespace
