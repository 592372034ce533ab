// Restoring a journal from its backup into the working file: backups written by
// `zyengine backup-journal` over one or several archive files, spoilt with `zyengine
// damage`, the next volumes chosen in the layer's get-file dialog on the headless
// screen, answered by an operator script.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/resource_ids.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_fault.h"
#include "zp_files.h"
#include "zp_resources.h"
#include "backup/archive.h"
#include "backup/choose_file.h"
#include "backup/restore_journal.h"
#include "host/context.h"
#include "ui/alerts.h"
#include "archive_fixture.h"

#include "support/temp_dir.h"

namespace {

using namespace archivetest;

void PutBE16(Bytes *b, size_t at, uint16_t v)
{
    (*b)[at] = (unsigned char)(v >> 8);
    (*b)[at + 1] = (unsigned char)v;
}

void PutBE32(Bytes *b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        (*b)[at + (size_t)i] = (unsigned char)(v >> (24 - 8 * i));
}

const OSType kCreator = FOURCC('Z', 'y', '0', '6');

// n bytes of a journal: a header, then records of kind 1 with varied data lengths (the
// last one cut by n). *ends gets where each whole record ends.
Bytes RecordChain(size_t n, uint32_t seed, std::vector<size_t> *ends)
{
    Bytes out = JournalBytes(n, seed);
    ends->clear();
    size_t pos = 36;
    for (uint32_t i = 0; pos + 24 <= n; i++) {
        uint32_t datalen = 100 + (i * 7919u + seed) % 900;
        PutBE32(&out, pos, 0x04049988u);
        out[pos + 8] = 1;
        PutBE32(&out, pos + 20, datalen);
        pos += 24 + datalen;
        if (pos <= n)
            ends->push_back(pos);
    }
    return out;
}

// The end of the last whole record at or before limit (36 when there is none).
size_t WholeUpTo(const std::vector<size_t> &ends, size_t limit)
{
    size_t end = 36;
    for (size_t e : ends)
        if (e <= limit)
            end = e;
    return end;
}

// What one restoration left behind.
struct Outcome {
    bool ok = false;
    std::vector<std::string> prompts;   // the next-volume dialogs, in order
};

class RestoreJournalTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-restore"};   // removed after TearDown
    const std::string dir = temp.path;
    std::string media, work, oldcwd;
    int16_t mediavref = 0;
    int16_t resfile = -1;
    RestoreContext ctx;
    Bytes blockbuf = Bytes(kArchiveRunSize);
    Recorder seen;
    std::string workname;

    void SetUp() override
    {
        media = dir + "/media";
        work = dir + "/work";
        std::filesystem::create_directory(media);
        std::filesystem::create_directory(work);
        oldcwd = std::filesystem::current_path();
        // The working file lies in the default folder.
        std::filesystem::current_path(work);
        mediavref = VolumeForFolder(media.c_str());
        SetHeadlessRealSleep(false);
        resfile = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        ASSERT_GT(resfile, 0) << "the module's resource file is built beside the tests";
        Str255 name;
        GetIndString(name, kWindowStrings, kWorkingFileString);
        workname = Text(name);
        ASSERT_FALSE(workname.empty());
        memset(&ctx, 0, sizeof ctx);
        ctx.blockbuf = blockbuf.data();
        ctx.volume = -1;
        SetAlertObserver(Recorder::ObserveAlert, &seen);
    }
    void TearDown() override
    {
        DisarmFaults();
        SetAlertObserver(nullptr, nullptr);
        if (ctx.logref != 0)
            FSClose(ctx.logref);
        if (ctx.archiveref != 0)
            FSClose(ctx.archiveref);
        if (resfile > 0)
            CloseResFile(resfile);
        std::filesystem::current_path(oldcwd);
    }

    // Backs up these journal bytes, named journalName, as media/b.zyib (and b.2.zyib,
    // ...) with archive files of at most `blocksPerFile` blocks; the file names.
    std::vector<std::string> Backup(const Bytes &journal, uint32_t blocksPerFile,
                                    const std::string &journalName = "week.journal", const std::string &out = "b")
    {
        std::string jpath = dir + "/" + journalName;
        WriteAll(jpath, journal);
        uint64_t size = kArchiveHeaderSize + (uint64_t)blocksPerFile * kBlockSize;
        EXPECT_EQ(Engine("backup-journal none " + media + "/" + out + ".zyib --volume-size " + std::to_string(size) +
                         " --journal '" + jpath + "'"),
                  0);
        std::vector<std::string> names;
        for (uint32_t i = 0;; i++) {
            std::string n = out + (i == 0 ? "" : "." + std::to_string(i + 1)) + ".zyib";
            if (!std::filesystem::exists(media + "/" + n))
                break;
            names.push_back(n);
        }
        return names;
    }
    void Damage(const std::string &archive, uint32_t block, uint32_t sector)
    {
        ASSERT_EQ(Engine("damage " + media + "/" + archive + " --block " + std::to_string(block) + " --sector " +
                         std::to_string(sector)),
                  0);
    }
    // An archive file made from another's bytes, changed by edit, with the backup type.
    void Variant(const std::string &from, const std::string &to, void (*edit)(Bytes *))
    {
        Bytes b = ReadAll(media + "/" + from);
        edit(&b);
        WriteAll(media + "/" + to, b);
        ASSERT_EQ(SetFileTypeCreator(Counted(to).s, mediavref, kBackupType, kCreator), noErr);
    }

    // Opens the first archive file as the open command leaves it, and restores with the
    // next-volume dialogs answered in turn (names in media, or "-" to cancel); more
    // cancels follow so that a dialog nobody expected ends the restoration.
    Outcome Restore(const std::string &first, const std::vector<std::string> &answers)
    {
        std::string script = dir + "/script.txt", transcript = dir + "/transcript.txt";
        {
            std::ofstream s(script);
            for (const std::string &a : answers)
                s << "choose " << (a == "-" ? a : media + "/" + a) << "\n";
            s << "choose -\nchoose -\n";
        }
        Outcome out;
        if (!StartHeadlessBackend(800, 600, script.c_str(), transcript.c_str())) {
            ADD_FAILURE() << "headless backend did not start";
            return out;
        }
        int16_t ref = 0;
        EXPECT_EQ(FSOpen(Counted(first).s, mediavref, &ref), noErr) << first;
        ctx.archiveref = ref;
        ctx.filevol = mediavref;
        memcpy(ctx.logname, Counted(first).s, first.size() + 1);
        out.ok = RestoreJournal(&ctx, 1);
        StopBackend();
        std::ifstream in(transcript);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("getfile ", 0) == 0) {
                size_t open = line.find('"'), close = line.rfind('"');
                out.prompts.push_back(line.substr(open + 1, close - open - 1));
            }
        }
        return out;
    }
    std::string VolumePrompt(int n)
    {
        Str255 s;
        GetIndString(s, kWindowStrings, 3);
        return Text(s) + std::to_string(n);
    }
    Bytes WorkingFile() { return ReadAll(work + "/" + workname); }
    // The text of alert 1 once the working file was deleted.
    static std::string Deleted()
    {
        Str255 s;
        GetIndString(s, kWindowStrings, 61);
        return Text(s);
    }
    // True when nobody holds the file open any more.
    bool Closed(const std::string &name)
    {
        int16_t ref = 0;
        OSErr err = HOpen(mediavref, 0, Counted(name).s, fsRdWrPerm, &ref);
        if (err == noErr)
            FSClose(ref);
        return err == noErr;
    }
    // The caller's part after a restoration: the working file is closed again.
    void CloseWorkingFile()
    {
        if (ctx.logref != 0)
            FSClose(ctx.logref);
        ctx.logref = 0;
    }
};

// Journals restored end to end equal the journal byte for byte: one block exactly,
// one archive file, three archive files. The working file is open for reading and
// writing with its mark at the end, the archive files are all closed, logname is the
// journal's name (not that of the last volume chosen), and the prompts count
// continuations from 0.
TEST_F(RestoreJournalTest, RestoresTheJournalByteForByte)
{
    struct Case {
        const char *name;
        size_t length;
        uint32_t blocksPerFile;
        size_t files;
    } cases[] = {
        {"one clean block", kBlockDataSize, 10, 1},
        {"one archive file", 3 * kBlockDataSize + 100, 10, 1},
        {"three archive files", 5 * kBlockDataSize + 777, 2, 3},
    };
    uint32_t seed = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(media);
        std::filesystem::create_directory(media);
        Bytes journal = JournalBytes(c.length, seed++);
        std::vector<std::string> files = Backup(journal, c.blocksPerFile);
        ASSERT_EQ(files.size(), c.files);
        if (c.length == kBlockDataSize) {
            ASSERT_EQ(std::filesystem::file_size(media + "/" + files[0]), (uintmax_t)kArchiveHeaderSize + kBlockSize);
        }
        seen.shown.clear();
        Outcome o = Restore(files[0], std::vector<std::string>(files.begin() + 1, files.end()));
        EXPECT_TRUE(o.ok);
        EXPECT_TRUE(ctx.restored);
        EXPECT_FALSE(ctx.damaged);
        EXPECT_TRUE(seen.shown.empty());
        std::vector<std::string> prompts;
        for (size_t i = 1; i < c.files; i++)
            prompts.push_back(VolumePrompt((int)i - 1));
        EXPECT_EQ(o.prompts, prompts);
        EXPECT_EQ(ctx.archiveref, 0);
        EXPECT_EQ(Text(ctx.logname), "week.journal");
        EXPECT_EQ(ctx.filevol, 0) << "the journal is the working file, not a file beside the archives";
        ASSERT_NE(ctx.logref, 0);
        FCBInfo info;
        ASSERT_EQ(PBGetFCBInfo(ctx.logref, &info), noErr);
        EXPECT_EQ(Text(info.name), workname);
        EXPECT_EQ(info.vref, 0);
        EXPECT_EQ(info.perm, fsRdWrPerm);
        EXPECT_EQ(info.mark, (uint32_t)c.length);
        OSType type = 0, creator = 0;
        ASSERT_EQ(GetFileTypeCreator(Counted(workname).s, 0, &type, &creator), noErr);
        EXPECT_EQ(type, kJournalType);
        EXPECT_EQ(creator, kCreator);
        EXPECT_EQ(WorkingFile(), journal);
        for (const std::string &f : files)
            EXPECT_TRUE(Closed(f)) << f;
        CloseWorkingFile();
    }
}

// A continuation chosen out of turn (the next but one, the first file again, or one
// whose setcheck is not 0), or one of another backup set (the same journal backed up
// again, so only the set's stamp differs; another journal length; another journal
// name), gets alert 17, is closed, and the same continuation is asked for again; the
// restoration then goes on as if nothing had happened.
TEST_F(RestoreJournalTest, WrongContinuationIsRefusedAndAskedAgain)
{
    Bytes journal = JournalBytes(5 * kBlockDataSize + 3, 20);
    std::vector<std::string> files = Backup(journal, 2);
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> again = Backup(journal, 2, "week.journal", "again");
    ASSERT_EQ(again.size(), 3u);
    Variant(files[1], "setcheck.zyib", [](Bytes *b) { PutBE16(b, 36, 1); });
    Variant(files[1], "short.zyib", [](Bytes *b) { b->resize(300); });
    Variant(files[1], "length.zyib", [](Bytes *b) { PutBE32(b, 32, 5 * kBlockDataSize + 4); });
    Variant(files[1], "name.zyib", [](Bytes *b) { (*b)[213] = 'W'; });
    std::vector<std::string> wrong = {files[2],      files[0],      "setcheck.zyib", "short.zyib",
                                      again[1],      "length.zyib", "name.zyib"};
    std::vector<std::string> answers = wrong;
    answers.push_back(files[1]);
    answers.push_back(again[2]);
    answers.push_back(files[2]);
    Outcome o = Restore(files[0], answers);
    EXPECT_TRUE(o.ok);
    std::vector<SeenAlert> refused(wrong.size() + 1, SeenAlert{17, ""});
    EXPECT_EQ(seen.shown, refused);
    std::vector<std::string> prompts(wrong.size() + 1, VolumePrompt(0));
    prompts.push_back(VolumePrompt(1));
    prompts.push_back(VolumePrompt(1));
    EXPECT_EQ(o.prompts, prompts);
    EXPECT_EQ(WorkingFile(), journal);
    std::vector<std::string> all = files;
    all.insert(all.end(), again.begin(), again.end());
    for (const char *v : {"setcheck.zyib", "short.zyib", "length.zyib", "name.zyib"})
        all.push_back(v);
    for (const std::string &f : all)
        EXPECT_TRUE(Closed(f)) << f;
}

// Backups made before sets were stamped hold 0 as their stamp in every file: they
// still restore byte for byte. A stamped first file never takes an unstamped
// continuation, nor the other way round.
TEST_F(RestoreJournalTest, UnstampedBackupsStillRestore)
{
    Bytes journal = JournalBytes(3 * kBlockDataSize + 5, 21);
    std::vector<std::string> files = Backup(journal, 2);
    ASSERT_EQ(files.size(), 2u);
    for (const std::string &f : files)
        Variant(f, "old-" + f, [](Bytes *b) { PutBE32(b, 16, 0); });
    struct Case {
        const char *name;
        std::string first, second;
        std::vector<SeenAlert> alerts;
        bool whole;
    } cases[] = {
        {"both unstamped", "old-" + files[0], "old-" + files[1], {}, true},
        {"stamped first, unstamped continuation", files[0], "old-" + files[1], {{17, ""}}, false},
        {"unstamped first, stamped continuation", "old-" + files[0], files[1], {{17, ""}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seen.shown.clear();
        Outcome o = Restore(c.first, {c.second, "-"});
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(seen.shown, c.alerts);
        EXPECT_EQ(ctx.incomplete, !c.whole);
        EXPECT_EQ(WorkingFile() == journal, c.whole);
        CloseWorkingFile();
    }
}

// The operator declines the next volume: the restoration counts as done, incomplete,
// and the working file holds what was restored so far, cut back to the end of its last
// whole record. That is also how a header promising more journal than there is ends:
// the loop stops with the operator's cancel.
TEST_F(RestoreJournalTest, DeclinedVolumeEndsWithWhatWasRestored)
{
    std::vector<size_t> ends;
    Bytes journal = RecordChain(5 * kBlockDataSize + 3, 30, &ends);
    std::vector<std::string> files = Backup(journal, 2);
    ASSERT_EQ(files.size(), 3u);
    Variant(files[0], "endless.zyib", [](Bytes *b) { PutBE32(b, 32, 0xFFFFFFFFu); });
    auto upTo = [&](size_t limit) { return Bytes(journal.begin(), journal.begin() + (ptrdiff_t)WholeUpTo(ends, limit)); };
    struct Case {
        const char *first;
        std::vector<std::string> answers;
        Bytes restored;
        std::vector<SeenAlert> alerts;
        size_t prompts;
        int16_t missing;
    } cases[] = {
        {"b.zyib", {"-"}, upTo(2 * kBlockDataSize), {}, 1, 0},
        {"b.zyib", {"b.2.zyib", "-"}, upTo(4 * kBlockDataSize), {}, 2, 1},
        {"endless.zyib", {"endless.zyib", "-"}, upTo(2 * kBlockDataSize), {{17, ""}}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + std::to_string(c.answers.size()) + " answers");
        ASSERT_LT(c.restored.size(), 2 * kBlockDataSize * c.prompts) << "a record was cut";
        seen.shown.clear();
        Outcome o = Restore(c.first, c.answers);
        EXPECT_TRUE(o.ok);
        EXPECT_TRUE(ctx.restored);
        EXPECT_FALSE(ctx.damaged);
        EXPECT_TRUE(ctx.incomplete) << "the journal lacks what the declined volume holds";
        EXPECT_EQ(ctx.volume, c.missing) << "the continuation missing";
        EXPECT_EQ(o.prompts.size(), c.prompts);
        EXPECT_EQ(seen.shown, c.alerts);
        EXPECT_EQ(ctx.archiveref, 0);
        EXPECT_EQ(WorkingFile(), c.restored);
        FCBInfo info;
        ASSERT_EQ(PBGetFCBInfo(ctx.logref, &info), noErr);
        EXPECT_EQ(info.mark, (uint32_t)c.restored.size()) << "the mark after the last byte kept";
        EXPECT_EQ(Text(ctx.logname), "week.journal");
        CloseWorkingFile();
        for (const std::string &f : {files[0], files[1], std::string("endless.zyib")})
            EXPECT_TRUE(Closed(f)) << f;
    }
}

// Damage over a restoration: a repaired sector is told at the end of its archive file
// and of every later one (the count runs over the whole restoration), and the journal
// comes out whole; a block that cannot be repaired ends it with alert 1 alone, saying
// that the partly restored working file was deleted.
TEST_F(RestoreJournalTest, DamageIsRepairedOrReported)
{
    Bytes journal = JournalBytes(5 * kBlockDataSize + 3, 40);
    std::vector<std::string> pristine = Backup(journal, 2, "week.journal", "p");
    struct Spoil {
        size_t file;
        uint32_t block, sector;
    };
    struct Case {
        const char *name;
        std::vector<Spoil> spoils;
        bool ok;
        std::vector<SeenAlert> alerts;
        size_t written;   // bytes in the working file (none is left after a failure)
        size_t prompts;
    } cases[] = {
        {"sector 7 of the second file", {{1, 0, 7}}, true, {{10, "1"}, {10, "1"}}, journal.size(), 2},
        {"one sector in each file", {{0, 1, 0}, {1, 1, 39}, {2, 0, 20}}, true, {{10, "1"}, {10, "2"}, {10, "3"}},
         journal.size(), 2},
        {"sectors 3 and 9 of the first file's last block", {{0, 1, 3}, {0, 1, 9}}, false, {{1, Deleted()}}, 0, 0},
        {"sectors 3 and 9 in the second file", {{1, 0, 3}, {1, 0, 9}}, false, {{1, Deleted()}}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files;
        for (size_t i = 0; i < pristine.size(); i++) {
            files.push_back("b" + std::to_string(i) + ".zyib");
            Variant(pristine[i], files.back(), [](Bytes *) {});
        }
        for (const Spoil &s : c.spoils)
            Damage(files[s.file], s.block, s.sector);
        seen.shown.clear();
        Outcome o = Restore(files[0], {files[1], files[2]});
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(ctx.restored, c.ok);
        EXPECT_EQ(ctx.damaged, !c.ok);
        EXPECT_EQ(seen.shown, c.alerts);
        EXPECT_EQ(o.prompts.size(), c.prompts);
        EXPECT_EQ(ctx.archiveref, 0);
        if (c.ok) {
            ASSERT_NE(ctx.logref, 0) << "the working file stays open";
            EXPECT_EQ(WorkingFile(), journal);
        } else {
            EXPECT_EQ(ctx.logref, 0);
            EXPECT_FALSE(std::filesystem::exists(work + "/" + workname));
        }
        CloseWorkingFile();
        for (const std::string &f : files)
            EXPECT_TRUE(Closed(f)) << f;
    }
}

// Every restoration starts afresh: a shorter journal replaces a longer one whole (also
// when the old working file is held open by a reader and cannot be deleted), and a
// second backup over several volumes is asked for from continuation 0 again.
TEST_F(RestoreJournalTest, NextRestorationReplacesTheWorkingFile)
{
    Bytes longer = JournalBytes(5 * kBlockDataSize + 3, 50);
    Bytes shorter = JournalBytes(kBlockDataSize + 9, 51);
    std::vector<std::string> a = Backup(longer, 2, "long.journal", "a");
    std::vector<std::string> b = Backup(shorter, 2, "short.journal", "s");
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 1u);

    Outcome o = Restore(a[0], {a[1], a[2]});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(WorkingFile(), longer);
    CloseWorkingFile();

    o = Restore(b[0], {});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(Text(ctx.logname), "short.journal");
    EXPECT_EQ(WorkingFile(), shorter);
    CloseWorkingFile();

    o = Restore(a[0], {a[1], a[2]});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.prompts, (std::vector<std::string>{VolumePrompt(0), VolumePrompt(1)}));
    EXPECT_EQ(WorkingFile(), longer);
    CloseWorkingFile();

    int16_t reader = 0;
    ASSERT_EQ(HOpen(0, 0, Counted(workname).s, fsRdPerm, &reader), noErr);
    o = Restore(b[0], {});
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(WorkingFile(), shorter);
    FSClose(reader);
    EXPECT_TRUE(seen.shown.empty());
}

// logname takes the journal's name from the header when it fits in its 31 characters;
// a longer one (a backup may hold 41) is not cut into what could be another file's
// name: logname is left empty, and the journal is restored all the same.
TEST_F(RestoreJournalTest, JournalNameLongerThanLognameIsNotCut)
{
    Bytes journal = JournalBytes(100, 60);
    struct Case {
        std::string journalName;
        std::string logname;
    } cases[] = {
        {std::string(23, 'n') + ".journal", std::string(23, 'n') + ".journal"},
        {std::string(24, 'n') + ".journal", ""},
        {std::string(33, 'n') + ".journal", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.journalName);
        std::filesystem::remove_all(media);
        std::filesystem::create_directory(media);
        std::vector<std::string> files = Backup(journal, 2, c.journalName);
        ASSERT_EQ(files.size(), 1u);
        Outcome o = Restore(files[0], {});
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(Text(ctx.logname), c.logname);
        EXPECT_EQ(WorkingFile(), journal);
        CloseWorkingFile();
    }
}

// Failures of the restoration itself: the journal's own name taken in the default
// folder (refused before anything is restored, the alert naming what has it), a
// working file that cannot be opened (no alert), an archive too short for its header,
// a volume without room for the journal bytes
// of the archive file (refused before anything is written), a write that fails in the
// second run of blocks. The archive file is closed in every case, and a working file
// that was made is deleted again, which the alert's text says.
TEST_F(RestoreJournalTest, FailuresEndWithTheArchiveClosed)
{
    Bytes journal = JournalBytes((kArchiveRunBlocks + 2) * kBlockDataSize, 70);
    std::vector<std::string> files = Backup(journal, 100);
    Variant(files[0], "stub.zyib", [](Bytes *b) { b->resize(300); });
    Str255 deleted;
    GetIndString(deleted, kWindowStrings, 61);
    ASSERT_GT(deleted[0], 0);
    struct Case {
        const char *name;
        const char *archive;
        bool folderInTheWay;
        int32_t writesBeforeFailure;   // -1: none fails; the room reserved counts as one
        std::vector<SeenAlert> alerts;
        bool journalInTheWay = false;  // a file of the journal's name in the default folder
    } cases[] = {
        {"journal's name taken", "b.zyib", false, -1,
         {{31, std::filesystem::canonical(work).string() + "/week.journal"}}, true},
        {"working file name taken by a folder", "b.zyib", true, -1, {}},
        {"archive shorter than a header", "stub.zyib", false, -1, {{1, Text(deleted)}}},
        {"no room for the archive file's journal", "b.zyib", false, 0, {{1, Text(deleted)}}},
        {"writes fail in the second run", "b.zyib", false, 2, {{1, Text(deleted)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderInTheWay)
            std::filesystem::create_directory(work + "/" + workname);
        if (c.journalInTheWay)
            WriteAll(work + "/week.journal", Bytes{'x'});
        if (c.writesBeforeFailure >= 0)
            ArmFault(kFaultWrite, c.writesBeforeFailure, dskFulErr, true);
        seen.shown.clear();
        ctx.logref = 0;
        Outcome o = Restore(c.archive, {});
        DisarmFaults();
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(ctx.restored);
        EXPECT_EQ(seen.shown, c.alerts);
        EXPECT_EQ(ctx.archiveref, 0);
        EXPECT_TRUE(Closed(c.archive));
        EXPECT_EQ(ctx.logref, 0);
        if (c.folderInTheWay) {
            EXPECT_TRUE(std::filesystem::is_directory(work + "/" + workname));
            std::filesystem::remove(work + "/" + workname);
        } else {
            EXPECT_FALSE(std::filesystem::exists(work + "/" + workname)) << "no partial journal left";
        }
        if (c.journalInTheWay) {
            EXPECT_EQ(ReadAll(work + "/week.journal"), Bytes{'x'});
            std::filesystem::remove(work + "/week.journal");
        }
    }
}

// The working file cannot be deleted after a failure (a reader holds it open): the
// alert names it, so the operator knows a partial journal is still there.
TEST_F(RestoreJournalTest, WorkingFileThatCannotBeDeletedIsNamed)
{
    Bytes journal = JournalBytes(2 * kBlockDataSize, 71);
    std::vector<std::string> files = Backup(journal, 10);
    Damage(files[0], 1, 3);
    Damage(files[0], 1, 9);
    Create(Counted(workname).s, 0, kCreator, kJournalType);
    int16_t reader = 0;
    ASSERT_EQ(HOpen(0, 0, Counted(workname).s, fsRdPerm, &reader), noErr);
    Outcome o = Restore(files[0], {});
    FSClose(reader);
    EXPECT_FALSE(o.ok);
    Str255 kept;
    GetIndString(kept, kWindowStrings, 62);
    ASSERT_EQ(seen.shown.size(), 1u);
    EXPECT_EQ(seen.shown[0], (SeenAlert{1, Text(kept) + workname}));
    EXPECT_EQ(ctx.logref, 0);
}

}  // namespace
