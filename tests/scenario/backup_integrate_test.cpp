// A journal backup opened with the real module in zyengine, headless: restored into the
// working file in the database's folder (where the module works, whatever the current
// directory), analysed, integrated to the end, and the working file given the journal's
// name there. A name already taken there is refused before anything is restored or
// integrated; one taken while the journal was integrated stops the finish, and the
// finish taken again hands over the restored journal or nothing, never the file that
// has its name nor one of that name beside the backup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/env.h"
#include "support/module_lines.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

using zytest::AlertLine;
using zytest::GetFileLine;
using zytest::QuestionLine;

namespace {

using enginetest::JFile;
using enginetest::ReadBytes;
using enginetest::ReadJournal;
using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::InFolder;
using scenario::Outcome;
using scenario::RecordedPath;
using scenario::TempDir;

const char kWorkingFile[] = "Kelvarin work file.journal";

// shop with 40 operations copied into restored, then 220 more in shop only, and a
// journal backup of shop's journal over two archive files at dir/folder/b.zyib.
struct Backed {
    std::string shop, restored, journal;
    std::vector<std::string> files;   // the archive files, in order
};

Backed MakeBacked(const TempDir &dir, const std::string &folder)
{
    Backed b;
    b.shop = scenario::NewShop(dir);
    b.restored = dir / "restored";
    if (b.shop.empty() || !Engine(dir, "run " + b.shop + " --ops 40 --seed 1") ||
        !Engine(dir, "copy " + b.shop + " " + b.restored) ||
        !Engine(dir, "run " + b.shop + " --ops 220 --seed 2 --processes 3 --txn-percent 30 --cancel-percent 20"))
        return Backed{};
    b.journal = b.shop + "/shop.journal";
    // Two archive files: each holds half of the blocks the journal needs.
    const size_t blocks = (ReadBytes(b.journal).size() + 20479) / 20480;
    const size_t perFile = (blocks + 1) / 2;
    std::filesystem::create_directories(folder);
    if (blocks < 2 || !Engine(dir, "backup-journal " + b.shop + " " + folder + "/b.zyib --volume-size " +
                                       std::to_string(512 + 21504 * perFile)))
        return Backed{};
    b.files = {folder + "/b.zyib", folder + "/b.2.zyib"};
    return b;
}

std::string Choose(const Backed &b)
{
    return "click 1\nchoose " + b.files[0] + "\nchoose " + b.files[1] + "\nwait\n";
}

std::string Line(const Outcome &r, const std::string &start)
{
    for (const std::string &l : r.lines)
        if (l.rfind(start, 0) == 0) return l;
    return "";
}

// zyengine open DB --launch with the script and `extra` arguments, started in the
// folder `from`.
Outcome OpenFrom(const TempDir &dir, const std::string &from, const std::string &db, const std::string &script,
                 const std::string &extra = "")
{
    InFolder here(from);
    return scenario::Open(dir, db, script, "--launch " + extra);
}

TEST(BackupIntegrate, RestoredJournalIsIntegratedAndNamedInTheDatabaseFolderWhereverTheRunStarts)
{
    TempDir dir;
    const Backed b = MakeBacked(dir, dir / "media");
    ASSERT_FALSE(b.files.empty());
    std::filesystem::create_directories(dir / "elsewhere");
    const Outcome r = OpenFrom(dir, dir / "elsewhere", b.restored, Choose(b) + "click 2\nanswer 1\nwait\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, GetFileLine()), 2) << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
    EXPECT_EQ(Dump(dir, b.restored), Dump(dir, b.shop));

    // The folder the run was started in is left alone; the journal is in the database's.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
    const std::string named = b.restored + "/shop.journal";
    EXPECT_FALSE(std::filesystem::exists(b.restored + "/" + kWorkingFile));
    EXPECT_NE(r.err.find("current journal is now " + named), std::string::npos) << r.err;
    EXPECT_EQ(RecordedPath(b.restored + "/restored.structure.ZYR"), named + "\\");
    // The journal's records, as backed up, then what the engine wrote at its close.
    const JFile original = ReadJournal(b.journal), now = ReadJournal(named);
    ASSERT_TRUE(original.ok && now.ok);
    ASSERT_EQ(now.records.size(), original.records.size() + 1);
    for (size_t i = 0; i < original.records.size(); i++) {
        EXPECT_EQ(now.records[i].pos, original.records[i].pos) << i;
        EXPECT_EQ(now.records[i].data, original.records[i].data) << i;
    }
    EXPECT_EQ(now.records.back().kind, 8);

    // --work-dir puts it there instead.
    TempDir other;
    const Backed c = MakeBacked(other, other / "media");
    ASSERT_FALSE(c.files.empty());
    std::filesystem::create_directories(other / "work");
    const Outcome w = OpenFrom(other, other.path, c.restored, Choose(c) + "click 2\nanswer 1\nwait\nquit\n",
                               "--work-dir " + (other / "work"));
    ASSERT_EQ(w.status, 0) << w.err << w.transcript;
    EXPECT_NE(w.err.find("current journal is now " + (other / "work/shop.journal")), std::string::npos) << w.err;
    EXPECT_FALSE(std::filesystem::exists(c.restored + "/shop.journal"));
    ASSERT_TRUE(Engine(other, "run " + c.restored + " --ops 2 --seed 4"));
    EXPECT_EQ(ReadJournal(other / "work/shop.journal").lastop, ReadJournal(c.journal).lastop + 2);
}

// The name the restored journal must take is already taken where the module works:
// the backup kept in the original database's folder and worked on there (the name is
// the original's live journal), or an older file of that name in the copy's folder.
// The open is refused before anything is restored, the alert names that file and what
// to do, nothing is integrated, and the file and the original go on as they were.
TEST(BackupIntegrate, NameTakenWhereTheModuleWorksIsRefusedBeforeAnythingIsIntegrated)
{
    struct Case {
        const char *what;
        bool inOriginal;   // the backup in the original's folder, and the module working there
    } cases[] = {
        {"the backup kept in the original's folder and worked on there", true},
        {"an older file of that name in the copy's folder", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Backed b = MakeBacked(dir, c.inOriginal ? dir / "shop" : dir / "media");
        ASSERT_FALSE(b.files.empty());
        const std::string taken = c.inOriginal ? b.journal : b.restored + "/shop.journal";
        if (!c.inOriginal) enginetest::WriteText(taken, "an older file of that name");
        const std::vector<uint8_t> before = ReadBytes(taken), live = ReadBytes(b.journal);
        const std::string data = Dump(dir, b.restored);

        // The operator's steps of a whole restore; the alert and the finish answered
        // wherever they come.
        const Outcome r = OpenFrom(dir, dir.path, b.restored,
                                   "when \"alert\" answer 1\nwhen \"getfile\" choose " + b.files[1] + "\n" +
                                       "when \"question\" answer 1\n" + "click 1\nchoose " + b.files[0] +
                                       "\nwait\nclick 2\nwait\nquit\n",
                                   c.inOriginal ? "--work-dir " + b.shop : "");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        const std::string alert = Line(r, AlertLine(31) + " ");
        EXPECT_NE(alert.find("\"" + std::filesystem::canonical(taken).string() + "\""), std::string::npos)
            << r.transcript;
        EXPECT_NE(alert.find("Rename or move that file, or have Zy open the database with another working folder"),
                  std::string::npos)
            << alert;
        EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
        EXPECT_EQ(Count(r, GetFileLine()), 1) << "refused before the next volume is asked for\n" << r.transcript;
        EXPECT_EQ(Count(r, "listed "), 0) << r.transcript;
        EXPECT_EQ(Count(r, "question "), 0) << r.transcript;
        EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 106)) << "nothing integrated";
        EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 142)) << "nothing handed over";
        EXPECT_EQ(Dump(dir, b.restored), data);
        EXPECT_EQ(ReadBytes(taken), before);
        EXPECT_EQ(ReadBytes(b.journal), live);
        EXPECT_FALSE(std::filesystem::exists(b.restored + "/restored.structure.ZYR"));
        EXPECT_FALSE(std::filesystem::exists((c.inOriginal ? b.shop : b.restored) + "/" + kWorkingFile));

        // Each database goes on with a journal of its own.
        ASSERT_TRUE(Engine(dir, "run " + b.restored + " --ops 1 --seed 5"));
        EXPECT_EQ(ReadBytes(b.journal), live);
        ASSERT_TRUE(Engine(dir, "run " + b.shop + " --ops 1 --seed 6"));
        EXPECT_EQ(ReadJournal(b.journal).lastop, 261);
    }
}

// Something takes the journal's name while the journal is integrated (here a copy of
// the original's journal put beside the restored database at the integration's first
// action), with the backup kept in the original's folder, where a live journal of that
// name lies. The finish stops at the rename and names what has the name; the finish
// offered again tries the same rename and stops again: neither that file nor the
// original's journal beside the backup is handed over. Once the file is moved away,
// the backup opened again finishes with the restored journal.
TEST(BackupIntegrate, RenameThatFailsAtTheFinishLeavesOnlyTheRestoredJournalToHandOver)
{
    TempDir dir;
    const Backed b = MakeBacked(dir, dir / "shop");
    ASSERT_FALSE(b.files.empty());
    const std::string taken = b.restored + "/shop.journal";
    const std::vector<uint8_t> live = ReadBytes(b.journal);
    const std::string finish = "click 2\nanswer 1\nanswer 1\nwait\n";
    Outcome r;
    {
        zytest::Env env;
        env.Set("ZYENGINE_RUN_AT", "106#1");
        env.Set("ZYENGINE_RUN", ("cp '" + b.journal + "' '" + taken + "'").c_str());
        r = OpenFrom(dir, dir.path, b.restored, Choose(b) + finish + finish + "quit\n");
    }
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Dump(dir, b.restored), Dump(dir, b.shop)) << "the data is in";
    EXPECT_EQ(Count(r, QuestionLine(33)), 2) << r.transcript;
    EXPECT_EQ(Count(r, AlertLine(32) + " "), 2) << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 2) << r.transcript;
    EXPECT_NE(Line(r, AlertLine(32) + " ").find("\"" + std::filesystem::canonical(taken).string() + "\""),
              std::string::npos)
        << r.transcript;
    EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 142)) << "nothing handed over";
    EXPECT_EQ(r.err.find("current journal is now"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(b.restored + "/restored.structure.ZYR"));
    EXPECT_EQ(ReadBytes(taken), live);
    EXPECT_EQ(ReadBytes(b.journal), live);
    // Not finished: the database takes no work of its own yet, and the original goes on
    // alone with its journal.
    EXPECT_FALSE(Engine(dir, "run " + b.restored + " --ops 1"));
    EXPECT_EQ(ReadBytes(b.journal), live);

    std::filesystem::rename(taken, dir / "moved.journal");
    const Outcome again = OpenFrom(dir, dir.path, b.restored, Choose(b) + "click 2\nanswer 1\nwait\nquit\n");
    ASSERT_EQ(again.status, 0) << again.err << again.transcript;
    EXPECT_EQ(Count(again, "alert "), 0) << again.transcript;
    EXPECT_FALSE(scenario::Has(scenario::Selectors(again.err), 106)) << "every entry was held";
    EXPECT_NE(again.err.find("current journal is now " + taken), std::string::npos) << again.err;
    EXPECT_EQ(RecordedPath(b.restored + "/restored.structure.ZYR"), taken + "\\");
    ASSERT_TRUE(Engine(dir, "run " + b.restored + " --ops 2 --seed 7"));
    EXPECT_EQ(ReadJournal(taken).lastop, ReadJournal(b.journal).lastop + 2);
    EXPECT_EQ(ReadBytes(b.journal), live);
}

}  // namespace
