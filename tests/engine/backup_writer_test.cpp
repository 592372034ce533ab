// Journal backups checked by an archive reader written here: headers of every file,
// file lengths, parity and checksum words, and the journal rebuilt from the blocks;
// then the damage command and the refusals of both commands.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <vector>

#include "backup_writer.h"
#include "commands.h"
#include "database.h"
#include "engine_fixture.h"
#include "journal_writer.h"

namespace {

using enginetest::Be16;
using enginetest::Be32;
using enginetest::ReadBytes;
using enginetest::TempDir;
using enginetest::WriteBytes;
using Bytes = std::vector<uint8_t>;
// A block is 42 sectors of 512 bytes: 40 of data (20480 bytes), one of parity and one of checksum
// words. Blocks follow a 512-byte file header, so block k starts at 512 + k * 21504, and block 1
// at 22016. The helpers below work out the same positions on their own, so a change of layout in
// the writer has to be repeated here.
const size_t kBlock = 21504, kData = 20480, kSector = 512;

// Words are read in the machine's own byte order. That is enough because they are only combined by
// XOR and compared with each other or with zero; the header's numbers go through Be16 and Be32
// instead. The caller must keep at + 4 within the buffer.
uint32_t Word(const Bytes &b, size_t at) {
    uint32_t w;
    memcpy(&w, b.data() + at, 4);
    return w;
}

// Sectors of one block whose stored word checksum does not match their words.
std::vector<int> BadSectors(const Bytes &file, size_t block) {
    std::vector<int> bad;
    size_t base = 512 + block * kBlock;
    for (size_t s = 0; s < 40; s++) {
        uint32_t sum = 0;
        for (size_t j = 0; j < 128; j++) sum ^= Word(file, base + s * kSector + 4 * j);
        // The checksum of sector s is word s of the last sector. For sector 7 it lies 20480 + 512
        // + 28 = 21020 bytes into the block.
        if (sum != Word(file, base + kData + kSector + 4 * s)) bad.push_back((int)s);
    }
    return bad;
}

// Parity runs across the sectors where the checksum runs along one: word j of the parity sector is
// the XOR of word j of all 40 data sectors. Checksums therefore tell which sector is bad, and
// parity can restore it as long as it is the only one.
bool ParityHolds(const Bytes &file, size_t block) {
    size_t base = 512 + block * kBlock;
    for (size_t j = 0; j < 128; j++) {
        uint32_t x = 0;
        for (size_t s = 0; s < 40; s++) x ^= Word(file, base + s * kSector + 4 * j);
        if (x != Word(file, base + kData + 4 * j)) return false;
    }
    return true;
}

// A journal of about `size` bytes made by the engine's own writer.
Bytes MakeJournal(const std::string &path, size_t size) {
    std::string error;
    zy::JournalWriter *w = zy::CreateJournal(path, 3, 77, 0, &error);
    EXPECT_NE(w, nullptr) << error;
    int64_t counter = 0;
    // Records are added until the length reaches the size asked for, so the journal is at least
    // that long and usually a little longer. Tests should use the size of the bytes returned, not
    // the size they asked for.
    for (int i = 0; zy::JournalLength(w) < size; i++) {
        zy::JournalRecord r;
        r.kind = 1;
        r.recnum = i;
        r.tablenum = 1;
        r.stamp = (uint32_t)i;
        // Record lengths vary from 700 to 999 bytes, so records do not line up with sectors or
        // blocks. The contents depend on both the position and the record number, which makes a
        // block that is swapped or shifted show up in the comparison.
        r.data.resize(700 + (size_t)i % 300);
        for (size_t k = 0; k < r.data.size(); k++) r.data[k] = (uint8_t)(k * 31 + (size_t)i);
        EXPECT_TRUE(zy::AppendRecord(w, r, ++counter));
    }
    // The journal is closed before it is read, so the bytes returned are those of the finished
    // file.
    zy::CloseJournal(w);
    return ReadBytes(path);
}

// Returns the four-character type kept in an extended attribute of the file. Where the file system
// has no such attributes the expected type is returned, so the check passes there without testing
// anything. A missing attribute, or one of another length, gives an empty string and fails the
// comparison.
std::string TypeOf(const std::string &path) {
    char v[8] = {};
    ssize_t n = getxattr(path.c_str(), "user.zy.type", v, sizeof v - 1);
    if (n < 0 && errno == ENOTSUP) return "Zyib";   // no attributes here: the name says it
    return n == 4 ? std::string(v, 4) : std::string();
}

TEST(JournalBackup, ThreeArchiveFilesRebuildTheJournal) {
    TempDir dir;
    Bytes journal = MakeJournal(dir / "shop.journal", 150000);
    // This is 65124 bytes. Three blocks and the header take 65024, and the 100 bytes to spare must
    // stay unused because a block is not split between files.
    const uint64_t volume = 512 + 3 * kBlock + 100;   // three blocks a file, not four
    std::vector<std::string> files;
    std::string error;
    ASSERT_TRUE(zy::WriteJournalBackup(dir / "shop.journal", dir / "set.zyib", volume, &files, &error))
        << error;
    // Rounded up, since the last block may be partly filled. A little over 150000 bytes makes 8
    // blocks, spread over the files as 3, 3 and 2.
    size_t blocks = (journal.size() + kData - 1) / kData;
    ASSERT_EQ(files, (std::vector<std::string>{dir / "set.zyib", dir / "set.2.zyib", dir / "set.3.zyib"}));

    Bytes rebuilt;
    size_t seen = 0;
    // The stamp is taken from the first file and then expected in the others, which ties the set
    // together.
    const uint32_t stamp = Be32(ReadBytes(files[0]), 16);
    EXPECT_NE(stamp, 0u) << "0 is what unstamped backups hold";
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(files[i]);
        Bytes f = ReadBytes(files[i]);
        // Every file but the last is full; the last takes the blocks that remain.
        size_t here = std::min<size_t>(3, blocks - seen);
        ASSERT_EQ(f.size(), 512 + here * kBlock);
        EXPECT_LE(f.size(), volume);
        EXPECT_EQ(TypeOf(files[i]), "Zyib");
        // The restore counts volumes from -1 and asks the first continuation for 0.
        EXPECT_EQ(Be16(f, 10), (int)i - 1);
        // Offset 12 holds the length of this archive file, whereas offset 32 holds that of the
        // whole journal and is the same in each file of the set.
        EXPECT_EQ(Be32(f, 12), f.size());
        EXPECT_EQ(Be32(f, 32), journal.size());
        // The word at offset 36 sets the first file apart: it is nonzero there and zero in the
        // continuations.
        if (i == 0)
            EXPECT_NE(Be16(f, 36), 0);
        else
            EXPECT_EQ(Be16(f, 36), 0);
        // The journal's name is a counted string without its folder: the length 12 at offset 212,
        // then the characters.
        EXPECT_EQ(f[212], 12);
        EXPECT_EQ(std::string(f.begin() + 213, f.begin() + 225), "shop.journal");
        EXPECT_EQ(Be32(f, 16), stamp) << "one stamp for the whole set";
        // Nothing else in the header: every byte not named above is zero.
        for (size_t b = 0; b < 512; b++) {
            // These ranges cover the fields checked above: volume number, file length and stamp in
            // 10 to 19, journal length and first-file word in 32 to 37, and the name from 212. The
            // last one fits only a 12-character name, so another journal name needs another end.
            bool named = (b >= 10 && b < 20) || (b >= 32 && b < 38) || (b >= 212 && b < 225);
            if (!named) {
                EXPECT_EQ(f[b], 0) << "header byte " << b;
            }
        }
        for (size_t k = 0; k < here; k++) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(BadSectors(f, k).empty());
            EXPECT_TRUE(ParityHolds(f, k));
            // The checksum sector has room for 128 words and 40 are used. The other 88 must be
            // zero.
            for (size_t w = 40; w < 128; w++) EXPECT_EQ(Word(f, 512 + k * kBlock + kData + kSector + 4 * w), 0u);
            // Only the data sectors are collected; parity and checksums are not part of the
            // journal.
            rebuilt.insert(rebuilt.end(), f.begin() + (long)(512 + k * kBlock),
                           f.begin() + (long)(512 + k * kBlock + kData));
        }
        seen += here;
    }
    ASSERT_EQ(seen, blocks);
    ASSERT_GE(rebuilt.size(), journal.size());
    // The last block is filled up with zeros. They cannot be told from journal bytes by their
    // value, which is why the length in the header decides where the journal ends.
    for (size_t p = journal.size(); p < rebuilt.size(); p++) ASSERT_EQ(rebuilt[p], 0) << p;
    rebuilt.resize(journal.size());
    EXPECT_TRUE(rebuilt == journal);
}

TEST(JournalBackup, JournalOfExactlyOneBlock) {
    TempDir dir;
    // A length that is an exact multiple of the block size must not bring an empty extra block or
    // a second file. The bytes are a plain pattern, not records, and the backup has to carry them
    // as they are.
    Bytes journal(kData);
    for (size_t i = 0; i < journal.size(); i++) journal[i] = (uint8_t)(i * 7 + 1);
    WriteBytes(dir / "j", journal);
    std::vector<std::string> files;
    std::string error;
    ASSERT_TRUE(zy::WriteJournalBackup(dir / "j", dir / "out", 512 + kBlock, &files, &error)) << error;
    ASSERT_EQ(files.size(), 1u);
    Bytes f = ReadBytes(dir / "out");
    ASSERT_EQ(f.size(), 512 + kBlock);
    EXPECT_EQ(Be32(f, 12), f.size());
    EXPECT_TRUE(Bytes(f.begin() + 512, f.begin() + 512 + (long)kData) == journal);
    EXPECT_TRUE(ParityHolds(f, 0));
}

TEST(JournalBackup, ContinuationNames) {
    // Index 0 is the name as given, and index n gets the number n + 1, so the second file is ".2".
    // The number goes before the extension of the last path component, or at the end if there is
    // none. A dot in a folder name does not count, nor does one that starts the file name.
    struct Case {
        const char *out;
        uint32_t index;
        const char *name;
    } cases[] = {
        {"b.zyib", 0, "b.zyib"},         {"b.zyib", 1, "b.2.zyib"},
        {"b.zyib", 9, "b.10.zyib"},      {"backup", 2, "backup.3"},
        {"d.zyib/out", 1, "d.zyib/out.2"}, {"d/.zyib", 1, "d/.zyib.2"},
    };
    for (const Case &c : cases) EXPECT_EQ(zy::ArchiveFileName(c.out, c.index), c.name) << c.out;
}

TEST(JournalBackup, RefusesWhatItCannotWriteSafely) {
    TempDir dir;
    Bytes journal = MakeJournal(dir / "a.journal", 30000);
    // The two names stand on either side of the longest journal name accepted, 41 characters.
    std::string name41(41, 'n'), name42(42, 'n');
    WriteBytes(dir / name41, journal);
    WriteBytes(dir / name42, journal);
    WriteBytes(dir / "short", Bytes(35, 1));
    struct Case {
        const char *what;
        std::string journal, out;
        uint64_t volume;
        bool ok;
    } cases[] = {
        {"room for one block", dir / "a.journal", dir / "o1", 512 + kBlock, true},
        {"one byte short of a block", dir / "a.journal", dir / "o2", 512 + kBlock - 1, false},
        {"no room at all", dir / "a.journal", dir / "o3", 0, false},
        {"41-character name", dir / name41, dir / "o4", 1u << 20, true},
        {"42-character name", dir / name42, dir / "o5", 1u << 20, false},
        {"shorter than a journal header", dir / "short", dir / "o6", 1u << 20, false},
        {"missing journal", dir / "none", dir / "o7", 1u << 20, false},
        {"continuation over the journal", dir / "a.journal", dir / "a", 512 + kBlock, false},
    };
    // For the last case: a.2 would be the journal itself.
    std::filesystem::rename(dir / "a.journal", dir / "a.2");
    // The copy puts a.journal back for the cases that name it, while a.2 serves as the journal of
    // the last one.
    std::filesystem::copy_file(dir / "a.2", dir / "a.journal");
    // The index must keep pointing at the last case if cases are added. Its journal of 30000 bytes
    // needs two blocks and the volume holds one, so a second file called a.2 would be needed,
    // which is the file being read.
    cases[7].journal = dir / "a.2";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> files;
        std::string error;
        EXPECT_EQ(zy::WriteJournalBackup(c.journal, c.out, c.volume, &files, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(files.empty());
            // A refusal must not leave the first archive file behind, whatever the reason for it.
            EXPECT_FALSE(std::filesystem::exists(c.out));
        }
    }
    // The journal has to come through the refused backup over itself with its bytes unchanged.
    EXPECT_EQ(ReadBytes(dir / "a.2"), journal);
}

// A set that could not be written whole leaves nothing behind that could pass for
// a backup: neither the files it made before the failure nor the one it failed in.
TEST(JournalBackup, FailedWriteRemovesTheFilesItMade) {
    TempDir dir;
    // 200000 bytes make 10 blocks, so with one block a file both the third and the ninth file are
    // reached.
    MakeJournal(dir / "big.journal", 200000);
    std::string error;
    // A file cannot be made: its name is taken by a folder. The third fails while the
    // files before it still wait for their sync; the ninth after the first ones were
    // synced and closed. Neither leaves any of them.
    for (int failing : {3, 9}) {
        SCOPED_TRACE(failing);
        // File numbers start at 1 for the plain name, so b.3 is the third file and b.9 the ninth.
        std::string taken = dir / ("b." + std::to_string(failing));
        std::filesystem::create_directory(taken);
        // Ten files of one block each.
        EXPECT_FALSE(zy::WriteJournalBackup(dir / "big.journal", dir / "b", 512 + kBlock, nullptr, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "b"));
        for (int i = 2; i < failing; i++) EXPECT_FALSE(std::filesystem::exists(dir / ("b." + std::to_string(i)))) << i;
        // The folder has to go before the next round, or that one would stop at the third file
        // again and never get to the ninth.
        std::filesystem::remove(taken);
    }

    // A write that fails for want of room (the file-size limit stands in for a full
    // volume) in the middle of the first file.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. When it is ignored
    // the write returns an error instead, and that is the case to be tested.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The limit is 23016 bytes: the header, one whole block and 1000 bytes of the second, in a
    // file meant to hold four blocks. Only the soft limit is lowered, so the old value can be set
    // again without special rights.
    small.rlim_cur = 512 + kBlock + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = zy::WriteJournalBackup(dir / "big.journal", dir / "c", 512 + 4 * kBlock, nullptr, &error);
    // The limit applies to the whole process, so it is lifted before the checks and before other
    // tests write files.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "c"));
}

// The pointers refer to the strings in v, so v must outlive the result and must not be changed
// while it is in use. No null pointer is added at the end; the commands are given the count.
std::vector<char *> Args(std::vector<std::string> &v) {
    std::vector<char *> a;
    for (std::string &s : v) a.push_back(&s[0]);
    return a;
}

TEST(JournalBackup, Command) {
    TempDir dir;
    Bytes journal = MakeJournal(dir / "c.journal", 50000);
    std::string out = dir / "c.zyib";
    // The journal is named outright, so "DB" need not exist. 50000 bytes make three blocks, and
    // with two to a file that gives two files.
    std::vector<std::string> good = {"DB", out, "--volume-size", std::to_string(512 + 2 * kBlock),
                                     "--journal", dir / "c.journal"};
    std::vector<char *> a = Args(good);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zy::CmdBackupJournal((int)a.size(), a.data()), 0);
    std::string printed = testing::internal::GetCapturedStdout();
    // The slash binds tighter than the plus, so the last newline is part of the name joined to the
    // folder. The command prints one file name per line, in the order of the set.
    EXPECT_EQ(printed, out + "\n" + dir / "c.2.zyib\n");

    // Status 2 stands for a command line that cannot be used: a missing or malformed size, a
    // number too large, a missing output name, an unknown option. Status 1 stands for a proper
    // command whose backup fails, here because 1000 bytes cannot hold a header and one block.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"DB", out, "--journal", dir / "c.journal"}, 2},
        {{"DB", out, "--volume-size", "12x", "--journal", dir / "c.journal"}, 2},
        {{"DB", out, "--volume-size", "99999999999999999999999", "--journal", dir / "c.journal"}, 2},
        {{"DB", "--volume-size", "100000", "--journal", dir / "c.journal"}, 2},
        {{"DB", out, "--volume-size", "100000", "--bogus"}, 2},
        {{"DB", out, "--volume-size", "1000", "--journal", dir / "c.journal"}, 1},
    };
    for (Case &c : cases) {
        std::vector<char *> args = Args(c.args);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zy::CmdBackupJournal((int)args.size(), args.data()), c.status);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    }
}

// An archive file name that exists is refused, with nothing written, unless --force:
// then the set is written over it. Each backup gets a stamp of its own, and apart from
// it the same journal gives the same bytes.
TEST(JournalBackup, ExistingFilesNeedForce) {
    TempDir dir;
    MakeJournal(dir / "c.journal", 50000);
    const std::string out = dir / "c.zyib", second = dir / "c.2.zyib";
    // Runs the command with the same journal and volume size each time, plus any extra options,
    // and returns its status with the text it wrote to stderr. The output on stdout is captured
    // only to keep it out of the test log.
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"DB", out, "--volume-size", std::to_string(512 + 2 * kBlock),
                                         "--journal", dir / "c.journal"};
        // The extra options are added before Args is called, since growing the vector afterwards
        // would leave its pointers dangling.
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> a = Args(args);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = zy::CmdBackupJournal((int)a.size(), a.data());
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return std::make_pair(status, err);
    };
    ASSERT_EQ(run({}).first, 0);
    const Bytes first = ReadBytes(out), firstSecond = ReadBytes(second);

    // Only the continuation's name is taken: still refused, and nothing changes.
    std::filesystem::remove(out);
    // Ten bytes of 7 cannot be taken for an archive, so a write over them would be noticed.
    WriteBytes(second, Bytes(10, 7));
    auto refused = run({});
    EXPECT_EQ(refused.first, 1);
    // The message must name the file in the way, not just the output name that was typed, and
    // mention the option that allows overwriting.
    EXPECT_NE(refused.second.find(second), std::string::npos) << refused.second;
    EXPECT_NE(refused.second.find("--force"), std::string::npos) << refused.second;
    // The first file's name was free, so its absence shows that all the names are checked before
    // anything is written.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(ReadBytes(second), Bytes(10, 7));

    ASSERT_EQ(run({"--force"}).first, 0);
    Bytes again = ReadBytes(out), againSecond = ReadBytes(second);
    EXPECT_NE(Be32(again, 16), Be32(first, 16)) << "a new set, a new stamp";
    EXPECT_EQ(Be32(againSecond, 16), Be32(again, 16));
    // The four stamp bytes are blanked in both sets, since they are the one part expected to
    // differ from run to run.
    for (Bytes *b : {&again, &againSecond}) memset(b->data() + 16, 0, 4);
    Bytes a = first, b = firstSecond;
    memset(a.data() + 16, 0, 4);
    memset(b.data() + 16, 0, 4);
    EXPECT_TRUE(again == a);
    EXPECT_TRUE(againSecond == b);
}

// The same journal backed up with a given stamp comes out as the same bytes whatever
// the size of the runs it is read and written in: runs of 48 blocks, a file of one
// block, a file of 49.
TEST(JournalBackup, RunsOfBlocksGiveTheSameBytes) {
    TempDir dir;
    Bytes journal = MakeJournal(dir / "r.journal", 100 * kData + 77);
    size_t blocks = (journal.size() + kData - 1) / kData;
    // The journal takes 101 blocks. That makes 101 files of one block, then files of 49, 49 and 3
    // blocks, then a single file with all of them.
    for (uint64_t perFile : {1u, 49u, 1000u}) {
        SCOPED_TRACE(perFile);
        std::vector<std::string> files;
        std::string error, out = dir / ("r" + std::to_string(perFile));
        // The stamp is passed in as the last argument, so the headers can be checked against a
        // known value.
        ASSERT_TRUE(zy::WriteJournalBackup(dir / "r.journal", out, 512 + perFile * kBlock, &files, &error, false,
                                           0x12345678u))
            << error;
        Bytes data;
        size_t seen = 0;
        for (const std::string &f : files) {
            Bytes b = ReadBytes(f);
            EXPECT_EQ(Be32(b, 16), 0x12345678u);
            // The number of blocks is worked out from the file's size, as the last file may be
            // shorter than the others.
            size_t here = (b.size() - 512) / kBlock;
            for (size_t k = 0; k < here; k++) {
                EXPECT_TRUE(BadSectors(b, k).empty());
                EXPECT_TRUE(ParityHolds(b, k));
                data.insert(data.end(), b.begin() + (long)(512 + k * kBlock), b.begin() + (long)(512 + k * kBlock + kData));
            }
            seen += here;
        }
        EXPECT_EQ(seen, blocks);
        for (size_t p = journal.size(); p < data.size(); p++) ASSERT_EQ(data[p], 0) << p;
        data.resize(journal.size());
        EXPECT_TRUE(data == journal);
    }
}

// Without --journal the database's current journal is backed up.
TEST(JournalBackup, CommandFindsTheDatabasesJournal) {
    TempDir dir;
    std::string db = dir / "shop", error;
    uint32_t baseid = 77;
    ASSERT_TRUE(zy::CreateDatabase(db, std::string(ZY_SOURCE_DIR) + "/examples/demo.structure", &baseid,
                                   &error)) << error;
    // The path is asked of the engine and not put together here, so the test does not depend on
    // how journals are named.
    std::string journalPath;
    ASSERT_TRUE(zy::CurrentJournalPath(db, &journalPath, &error)) << error;
    Bytes journal = ReadBytes(journalPath);
    ASSERT_GE(journal.size(), 36u);
    std::vector<std::string> args = {db, dir / "s.zyib", "--volume-size", "1000000"};
    std::vector<char *> a = Args(args);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zy::CmdBackupJournal((int)a.size(), a.data()), 0);
    testing::internal::GetCapturedStdout();
    Bytes f = ReadBytes(dir / "s.zyib");
    // A new database has a small journal, so the whole backup is a header and one block, even
    // though the volume could hold more.
    ASSERT_EQ(f.size(), 512 + kBlock);
    EXPECT_EQ(Be32(f, 32), journal.size());
    EXPECT_TRUE(Bytes(f.begin() + 512, f.begin() + 512 + (long)journal.size()) == journal);
    std::string name = journalPath.substr(journalPath.rfind('/') + 1);
    // The header has the last component of the path, with its length taken from the byte at 212.
    EXPECT_EQ(std::string(f.begin() + 213, f.begin() + 213 + f[212]), name);

    // With no --journal and no such database there is no journal to find. The command returns 1
    // and must not have created the output file.
    std::vector<std::string> noDb = {dir / "nothing", dir / "t.zyib", "--volume-size", "1000000"};
    std::vector<char *> b = Args(noDb);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zy::CmdBackupJournal((int)b.size(), b.data()), 1);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "t.zyib"));
}

TEST(Damage, InvertsExactlyTheChosenSectors) {
    TempDir dir;
    MakeJournal(dir / "d.journal", 60000);
    std::vector<std::string> files;
    std::string error;
    // A volume of 1048576 bytes keeps the three blocks in one file, so the block numbers below
    // count from its start.
    ASSERT_TRUE(zy::WriteJournalBackup(dir / "d.journal", dir / "d", 1u << 20, &files, &error));
    Bytes before = ReadBytes(dir / "d");
    std::vector<int> all;
    for (int s = 0; s < 40; s++) all.push_back(s);
    // Sectors 0 to 39 are data, 40 is parity and 41 holds the checksums. Damage to 40 breaks only
    // the parity, as no checksum covers that sector. Damage to 41 makes all 40 data sectors look
    // bad although their bytes are intact, and the parity still holds.
    struct Case {
        uint32_t block, sector, count;
        std::vector<int> bad;   // data sectors whose checksum no longer holds
        bool parity;            // parity still holds
    } cases[] = {
        {1, 7, 1, {7}, false},
        {0, 3, 2, {3, 4}, false},    // no two sectors change alike: nothing cancels out
        {0, 0, 3, {0, 1, 2}, false},
        {2, 39, 3, all, false},      // every sum is off; parity moved unlike its data
        {2, 40, 1, {}, false},
        {0, 41, 1, all, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.sector));
        // Each case starts from the undamaged archive, so damage does not add up from one to the
        // next.
        WriteBytes(dir / "d", before);
        ASSERT_TRUE(zy::DamageArchive(dir / "d", c.block, c.sector, c.count, &error)) << error;
        Bytes after = ReadBytes(dir / "d");
        ASSERT_EQ(after.size(), before.size());
        // The range in bytes that must change. Block 1, sector 7, count 1 gives 512 + 21504 + 3584
        // = 25600 up to 26112.
        size_t from = 512 + c.block * kBlock + c.sector * kSector, to = from + c.count * kSector;
        // Every byte inside the range must differ and every byte outside it must be the same, so
        // damage that is too small or spills over fails here.
        for (size_t p = 0; p < after.size(); p++) {
            if (p >= from && p < to)
                ASSERT_NE(after[p], before[p]) << p;
            else
                ASSERT_EQ(after[p], before[p]) << p;
        }
        // It is not enough that the bytes differ. Flipping all the bits of a sector would leave
        // its checksum as it was, because 128 is an even number of words and the flips cancel in
        // the XOR.
        EXPECT_EQ(BadSectors(after, c.block), c.bad);
        EXPECT_EQ(ParityHolds(after, c.block), c.parity);
    }

    // One bad sector is rebuilt from parity: the sector came back as it was.
    WriteBytes(dir / "d", before);
    ASSERT_TRUE(zy::DamageArchive(dir / "d", 0, 7, 1, &error));
    Bytes damaged = ReadBytes(dir / "d");
    for (size_t j = 0; j < 128; j++) {
        // The parity word is the XOR of all 40 data words, so taking out the 39 good ones leaves
        // the word of sector 7.
        uint32_t x = Word(damaged, 512 + kData + 4 * j);
        for (size_t s = 0; s < 40; s++)
            if (s != 7) x ^= Word(damaged, 512 + s * kSector + 4 * j);
        EXPECT_EQ(x, Word(before, 512 + 7 * kSector + 4 * j));
    }
}

TEST(Damage, RefusesSectorsOutsideTheBlockOrFile) {
    TempDir dir;
    MakeJournal(dir / "d.journal", 30000);   // two blocks
    std::string error;
    ASSERT_TRUE(zy::WriteJournalBackup(dir / "d.journal", dir / "d", 1u << 20, nullptr, &error));
    Bytes before = ReadBytes(dir / "d");
    // Valid sectors are 0 to 41 and the file has blocks 0 and 1. Sector 40 with a count of 3 runs
    // one past the block, and a count of 0 is refused too. The last two cases aim at 32-bit
    // arithmetic: 1 + 0xFFFFFFFF wraps round to 0 and would look like a small range, and the
    // offset of block 0xFFFFFFFF does not fit either.
    struct Case {
        uint32_t block, sector, count;
    } cases[] = {{0, 42, 1}, {0, 40, 3}, {0, 0, 0}, {2, 0, 1}, {0xFFFFFFFFu, 0, 1}, {0, 1, 0xFFFFFFFFu}};
    for (const Case &c : cases) {
        // The text of the previous case is cleared, so a message found afterwards comes from this
        // call.
        error.clear();
        EXPECT_FALSE(zy::DamageArchive(dir / "d", c.block, c.sector, c.count, &error))
            << c.block << "/" << c.sector << "/" << c.count;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(ReadBytes(dir / "d"), before);

    // This command really damages the file, so it comes after the comparison with the untouched
    // bytes.
    std::vector<std::string> ok = {dir / "d", "--block", "1", "--sector", "5"};
    std::vector<char *> a = Args(ok);
    EXPECT_EQ(zy::CmdDamage((int)a.size(), a.data()), 0);
    EXPECT_EQ(BadSectors(ReadBytes(dir / "d"), 1), (std::vector<int>{5}));   // --count defaults to 1
    // In turn: no sector, an option without its value, a negative number, and no archive name. All
    // are mistakes in the command line and give status 2, as with the backup command.
    std::vector<std::vector<std::string>> usage = {
        {dir / "d", "--block", "1"},
        {dir / "d", "--sector", "1", "--block"},
        {dir / "d", "--block", "-1", "--sector", "1"},
        {"--block", "1", "--sector", "1"},
    };
    for (auto &u : usage) {
        std::vector<char *> args = Args(u);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zy::CmdDamage((int)args.size(), args.data()), 2);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    }
}

}  // namespace
