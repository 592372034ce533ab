// zyengine restore, the unattended restore through the real module: a plain journal
// and a backup over three archive files integrated whole; a stop at a moment and at an
// entry in the middle, each giving the database the source had at that point; the dry
// run listing the entries after the greyed ones; and what the module refuses or the
// volumes lack ending the restore with the reason, the database unchanged.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/module_lines.h"

using zytest::GetFileLine;
using zytest::QuestionLine;

namespace {

using scenario::Dump;
using scenario::Engine;
using scenario::TempDir;

struct Ran {
    int status = -1;
    std::string out, err;
};

// zyengine restore ARGS started in dir (or in the folder `from`), never longer than two
// minutes; what it writes on its outputs is kept in dir.
Ran Restore(const TempDir &dir, const std::string &args, const std::string &from = "")
{
    const std::string cmd = "cd '" + (from.empty() ? dir.path : from) + "' && timeout 120 '" + enginetest::Engine() +
                            "' restore " + args + " >'" + (dir / ".out") + "' 2>'" + (dir / ".err") + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = enginetest::ReadText(dir / ".out");
    r.err = enginetest::ReadText(dir / ".err");
    return r;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// What `zyengine journal` lists of a journal, walked as the analysis lists it: each
// record operation outside a transaction and each closed transaction is one entry.
struct Walk {
    // After the record operation n (from 1): the entries closed so far, the moment, and
    // whether a transaction was open.
    std::vector<int64_t> entriesAfter;
    std::vector<std::string> momentOf;
    std::vector<bool> openAfter;
    std::vector<int64_t> entryOps;   // the record operations of each entry, in list order
    std::vector<std::string> entryMoments;   // and its moment: its record's, or its transaction's close

    // The entries a database at this counter holds: the longest run of entries, from the
    // first, whose operations it holds (entries without operations at its end included).
    int64_t HeldAt(int64_t counter) const {
        int64_t n = 0, ops = 0;
        while (n < (int64_t)entryOps.size() && ops + entryOps[(size_t)n] <= counter) ops += entryOps[(size_t)n++];
        return n;
    }
};

Walk WalkJournal(const TempDir &dir, const std::string &journal)
{
    Walk w;
    std::vector<int> open(64, 0);
    int64_t entries = 0;
    for (const std::string &l : Lines(enginetest::RunEngine("journal " + journal, dir.path).out)) {
        int kind = 0, process = 0;
        if (l.empty() || l[0] != '@' || std::sscanf(l.c_str(), "@%*d kind %d %*s process %d", &kind, &process) != 2)
            continue;
        int &mine = open[(size_t)process % open.size()];
        if (kind >= 1 && kind <= 3) {
            if (mine == 0) {
                entries++;
                w.entryOps.push_back(1);
                w.entryMoments.push_back(l.substr(l.size() - 19));
            } else {
                mine++;
            }
            w.entriesAfter.push_back(entries);
            w.momentOf.push_back(l.substr(l.size() - 19));
            bool any = false;
            for (int o : open) any = any || o > 0;
            w.openAfter.push_back(any);
        } else if (kind == 4) {
            mine = 1;
        } else if ((kind == 5 || kind == 6) && mine > 0) {
            w.entryOps.push_back(mine - 1);
            w.entryMoments.push_back(l.substr(l.size() - 19));
            mine = 0;
            entries++;
        }
    }
    return w;
}

const char kLoad[] = " --seed 5 --processes 3 --txn-percent 30 --cancel-percent 20";

TEST(RestoreCommand, AllOfAPlainJournalAndOfAThreeVolumeBackupGivesTheSource)
{
    struct Case {
        const char *what;
        bool backup;
        std::string finish;
    } cases[] = {{"a plain journal", false, ""},
                 {"a backup over three archive files", true, ""},
                 {"a plain journal left open", false, " --no-finish"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string shop = scenario::NewShop(dir);
        ASSERT_FALSE(shop.empty());
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 60" + kLoad));
        const std::string restored = dir / "restored";
        ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 400 --seed 6 --processes 3 --txn-percent 30"));
        std::string source;
        if (c.backup) {
            const size_t blocks = (enginetest::ReadBytes(shop + "/shop.journal").size() + 20479) / 20480;
            ASSERT_GE(blocks, 3u);
            std::filesystem::create_directories(dir / "media");
            ASSERT_TRUE(Engine(dir, "backup-journal " + shop + " " + (dir / "media/b.zyib") + " --volume-size " +
                                        std::to_string(512 + 21504 * ((blocks + 2) / 3))));
            ASSERT_TRUE(std::filesystem::exists(dir / "media/b.3.zyib"));
            ASSERT_FALSE(std::filesystem::exists(dir / "media/b.4.zyib"));
            // A file of another backup lies beside them: it is not taken for a volume.
            std::filesystem::copy_file(shop + "/shop.journal", dir / "elsewhere.journal");
            ASSERT_TRUE(Engine(dir, "backup-journal " + shop + " " + (dir / "media/other.zyib") + " --journal " +
                                        (dir / "elsewhere.journal") + " --volume-size " + std::to_string(512 + 21504)));
            source = "--backup media/b.zyib";
        } else {
            // In the database's folder, so that it is handed over without --finish.
            std::filesystem::copy_file(shop + "/shop.journal", restored + "/copy.journal");
            source = "--journal restored/copy.journal";
        }
        const Ran r = Restore(dir, "restored " + source + " --transcript kept.txt" + c.finish);
        const bool handed = c.finish.empty();
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), 1u) << r.out;
        EXPECT_EQ(out[0].rfind("restore: ", 0), 0u) << out[0];
        EXPECT_TRUE(Contains(out[0], " entries integrated (400 operations), last entry ")) << out[0];
        EXPECT_TRUE(Contains(out[0], handed ? ", counter 460; journal handed over to the engine, the database's "
                                              "current journal is now " +
                                                  restored + (c.backup ? "/shop.journal" : "/copy.journal")
                                            : ", counter 460; journal not handed over"))
            << out[0];
        // The module was driven as an operator: the file dialogs, no alert, the finish.
        const std::string kept = enginetest::ReadText(dir / "kept.txt");
        EXPECT_EQ(scenario::Count(scenario::Outcome{0, "", kept, Lines(kept)}, GetFileLine()), c.backup ? 3 : 1)
            << kept;
        EXPECT_FALSE(Contains(kept, "\nalert ")) << kept;
        EXPECT_TRUE(Contains(kept, QuestionLine(33) + " ")) << kept;
        // The database goes on with the journal it was handed; left open, the journal
        // still has to be finished before the database takes work of its own.
        EXPECT_EQ(Engine(dir, "run " + restored + " --ops 2 --seed 9"), handed);
    }
}

// A night job started in some folder: the journal restored from a backup is written in
// the database's folder, or in the one --work-dir names, and nothing in the folder it
// was started in. The summary says where the database's current journal now is, and
// the database goes on writing there.
TEST(RestoreCommand, ABackupIsRestoredIntoTheDatabaseFolderOrTheWorkDirNeverTheCurrentFolder)
{
    struct Case {
        const char *what;
        bool workDir;
    } cases[] = {{"the database's folder", false}, {"--work-dir", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string shop = scenario::NewShop(dir);
        ASSERT_FALSE(shop.empty());
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 30" + kLoad));
        const std::string restored = dir / "restored";
        ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 200 --seed 6 --processes 3 --txn-percent 30"));
        std::filesystem::create_directories(dir / "media");
        ASSERT_TRUE(Engine(dir, "backup-journal " + shop + " " + (dir / "media/b.zyib") + " --volume-size 4000000"));
        std::filesystem::create_directories(dir / "night");
        std::filesystem::create_directories(dir / "work");
        const std::string named = (c.workDir ? dir / "work" : restored) + "/shop.journal";

        const Ran r = Restore(dir, restored + " --backup " + (dir / "media/b.zyib") +
                                       (c.workDir ? " --work-dir " + (dir / "work") : std::string()),
                              dir / "night");
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "night"));
        EXPECT_TRUE(Contains(r.out, "; journal handed over to the engine, the database's current journal is now " +
                                        named + "\n"))
            << r.out;
        EXPECT_EQ(std::filesystem::exists(restored + "/shop.journal"), !c.workDir);
        ASSERT_TRUE(Engine(dir, "run " + restored + " --ops 3 --seed 9"));
        EXPECT_EQ(enginetest::ReadJournal(named).lastop, 233);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "night"));
    }
}

// An archived journal (one outside the database's folder) is only read: integrated to
// its end it is not handed over, the restore says why and what to do, and the file
// stays byte for byte as it was, also once the database works again after following
// that advice. --finish hands that very file over, and the summary names it.
TEST(RestoreCommand, AJournalOutsideTheDatabaseFolderIsLeftAsItIsUnlessFinishIsGiven)
{
    struct Case {
        const char *what;
        std::string finish;
        bool handed;
    } cases[] = {{"by default", "", false}, {"with --finish", " --finish", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string shop = scenario::NewShop(dir);
        ASSERT_FALSE(shop.empty());
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 30" + kLoad));
        const std::string restored = dir / "restored";
        ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 200 --seed 6 --processes 3 --txn-percent 30"));
        std::filesystem::create_directories(dir / "vault");
        const std::string vault = dir / "vault/shop.journal";
        std::filesystem::copy_file(shop + "/shop.journal", vault);
        const std::vector<uint8_t> archived = enginetest::ReadBytes(vault);

        const Ran r = Restore(dir, "restored --journal vault/shop.journal" + c.finish);
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), 1u) << r.out;
        if (!c.handed) {
            EXPECT_TRUE(Contains(out[0], ", counter 230; journal not handed over")) << out[0];
            EXPECT_TRUE(Contains(r.err, "zyengine restore: warning: " + vault +
                                            " was integrated to its end but not handed over to the engine: it lies "
                                            "outside the working folder " + restored))
                << r.err;
            EXPECT_TRUE(Contains(r.err, "Give --finish to hand that file over, or copy the journal into " + restored +
                                            " first and restore from the copy"))
                << r.err;
            EXPECT_EQ(enginetest::ReadBytes(vault), archived);
            EXPECT_FALSE(Engine(dir, "run " + restored + " --ops 1")) << "not finished yet";

            // The advice followed: a copy in the database's folder is handed over.
            std::filesystem::copy_file(vault, restored + "/shop.journal");
            const Ran again = Restore(dir, "restored --journal restored/shop.journal");
            ASSERT_EQ(again.status, 0) << again.err << again.out;
            EXPECT_EQ(again.err, "");
            // Nothing left to integrate is said so, not as entries integrated.
            EXPECT_TRUE(Contains(again.out, "restore: nothing to integrate: the database already holds the journal up "
                                            "to entry "))
                << again.out;
            EXPECT_TRUE(Contains(again.out, ", counter 230; journal handed over to the engine, the database's current "
                                            "journal is now " +
                                                restored + "/shop.journal\n"))
                << again.out;
            ASSERT_TRUE(Engine(dir, "run " + restored + " --ops 2 --seed 9"));
            EXPECT_EQ(enginetest::ReadJournal(restored + "/shop.journal").lastop, 232);
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(Contains(out[0], ", counter 230; journal handed over to the engine, the database's current "
                                         "journal is now " +
                                             vault))
                << out[0];
            ASSERT_TRUE(Engine(dir, "run " + restored + " --ops 2 --seed 9"));
            EXPECT_EQ(enginetest::ReadJournal(vault).lastop, 232);
        }
        EXPECT_EQ(enginetest::ReadBytes(vault) == archived, !c.handed);
    }
}

// A new database takes the identity of the first journal integrated into it. When that
// journal lies elsewhere and is not handed over, the engine's own journal (still empty,
// of the identity the database was made with) must not lock the database out: the
// engine's own work waits, saying how to go on, and the hand-over asked for afterwards
// goes through.
TEST(RestoreCommand, ANewDatabaseThatTookAJournalNotHandedOverIsFinishedLater)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 40" + kLoad));
    const std::string fresh = dir / "fresh";
    ASSERT_TRUE(Engine(dir, "new " + fresh + " --structure " + enginetest::DemoStructure() + " --baseid 0x1234"));
    std::filesystem::create_directories(dir / "vault");
    const std::string vault = dir / "vault/shop.journal";
    std::filesystem::copy_file(shop + "/shop.journal", vault);

    const Ran r = Restore(dir, "fresh --journal vault/shop.journal");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, ", counter 40; journal not handed over")) << r.out;
    EXPECT_EQ(Dump(dir, fresh), Dump(dir, shop));

    const enginetest::RunResult early = enginetest::RunEngine("run " + fresh + " --ops 1", dir.path);
    EXPECT_NE(early.status, 0);
    EXPECT_TRUE(Contains(early.err, "was not handed over to the engine")) << early.err;
    EXPECT_TRUE(Contains(early.err, "--finish")) << early.err;
    EXPECT_EQ(Dump(dir, fresh), Dump(dir, shop)) << "the refused run changed nothing";

    const Ran finish = Restore(dir, "fresh --journal vault/shop.journal --finish");
    ASSERT_EQ(finish.status, 0) << finish.err << finish.out;
    EXPECT_TRUE(Contains(finish.out, "restore: nothing to integrate: the database already holds the journal"))
        << finish.out;
    EXPECT_TRUE(Contains(finish.out, "journal handed over to the engine, the database's current journal is now " +
                                         vault))
        << finish.out;
    ASSERT_TRUE(Engine(dir, "run " + fresh + " --ops 2 --seed 9"));
    EXPECT_EQ(enginetest::ReadJournal(vault).lastop, 42);
}

// The source's journal, a copy of the source before it, and the source as it was after
// n operations (the same workload, stopped there): a stop that selects that point must
// give exactly that database.
struct Midway {
    std::string journal, restored, reference;
    Walk walk;
    size_t op = 0;   // the record operation the stop is at, from 1
};

Midway MakeMidway(const TempDir &dir, int ops)
{
    Midway m;
    const std::string src = dir / "src", ref = dir / "ref";
    if (!Engine(dir, "new " + src + " --structure " + enginetest::DemoStructure() + " --baseid 0x5eed") ||
        !Engine(dir, "copy " + src + " " + (dir / "empty")) ||
        !Engine(dir, "run " + src + " --ops " + std::to_string(ops) + kLoad))
        return Midway{};
    m.journal = src + "/src.journal";
    m.walk = WalkJournal(dir, m.journal);
    // The point nearest the middle where no transaction is open.
    for (size_t n = (size_t)ops / 2; n < (size_t)ops; n++)
        if (!m.walk.openAfter[n - 1]) {
            m.op = n;
            break;
        }
    if (m.op == 0 || !Engine(dir, "new " + ref + " --structure " + enginetest::DemoStructure() + " --baseid 0x5eed") ||
        !Engine(dir, "run " + ref + " --ops " + std::to_string(m.op) + kLoad))
        return Midway{};
    m.reference = ref;
    return m;
}

TEST(RestoreCommand, AStopAtAMomentOrAnEntryInTheMiddleGivesTheSourceAsItWasThen)
{
    TempDir dir;
    const Midway m = MakeMidway(dir, 300);
    ASSERT_FALSE(m.reference.empty());
    const std::string expected = Dump(dir, m.reference);
    const int64_t entry = m.walk.entriesAfter[m.op - 1];
    const std::string moment = m.walk.momentOf[m.op - 1];
    const std::string entries = std::to_string(m.walk.entryOps.size());
    struct Case {
        const char *what;
        std::string stop;
        int status;
        std::string says;   // on standard error
        bool integrated;
    } cases[] = {
        {"--until", "--until '" + moment + "'", 0, "", true},
        {"--until with a T", "--until " + moment.substr(0, 10) + "T" + moment.substr(11), 0, "", true},
        {"--until-entry", "--until-entry " + std::to_string(entry), 0, "", true},
        // A finish asked for a stop short of the journal's end cannot be: that is told
        // once the list shows the stop, before anything is integrated.
        // Refused (exit status 3): the stop and the finish cannot both be had.
        {"--until with --finish", "--until '" + moment + "' --finish", 3,
         "zyengine restore: error: the stop selects entry " + std::to_string(entry) + " of " + entries +
             ": only a journal integrated to its last entry can be finished, so with --finish nothing was integrated",
         false},
        {"--until-entry with --finish", "--until-entry " + std::to_string(entry) + " --finish", 3,
         "zyengine restore: error: the stop selects entry " + std::to_string(entry) + " of " + entries, false},
    };
    const std::string empty = Dump(dir, dir / "empty");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir / ("t" + std::to_string(&c - cases));
        ASSERT_TRUE(Engine(dir, "copy " + (dir / "empty") + " " + target));
        const Ran r = Restore(dir, target + " --journal " + m.journal + " " + c.stop);
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        EXPECT_EQ(Dump(dir, target), c.integrated ? expected : empty);
        if (c.says.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
        }
        EXPECT_EQ(r.out, c.integrated ? "restore: " + std::to_string(entry) + " entries integrated (" +
                                            std::to_string(m.op) + " operations), last entry " + std::to_string(entry) +
                                            " of " + entries + " at " + moment + ", counter " + std::to_string(m.op) +
                                            "; journal not handed over\n"
                                      : std::string("restore: nothing integrated, counter 0; journal not handed over\n"));
    }
}

TEST(RestoreCommand, DryRunListsTheEntriesAfterTheGreyedOnesAndIntegratesNothing)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 50" + kLoad));
    const std::string restored = dir / "restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 80 --seed 7 --processes 3 --txn-percent 30"));
    const std::string journal = shop + "/shop.journal";
    const Walk w = WalkJournal(dir, journal);
    const int64_t greyed = w.HeldAt(50), entries = (int64_t)w.entryOps.size();
    ASSERT_GT(greyed, 0);
    ASSERT_GT(entries - greyed, 10);
    // The whole list as the module exports it, through a plain operator script.
    const scenario::Outcome listed = scenario::Open(
        dir, restored, "click 1\nchoose " + journal + "\nwait\nmenu 6\nsave " + (dir / "all.txt") + "\nwait\nquit\n",
        "--launch");
    ASSERT_EQ(listed.status, 0) << listed.err << listed.transcript;
    std::vector<std::string> all;
    for (std::string l : Lines(enginetest::ReadText(dir / "all.txt"))) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        all.push_back(l);
    }
    ASSERT_EQ((int64_t)all.size(), entries);
    const std::string before = Dump(dir, restored);

    for (int64_t stop : {entries, greyed + 3}) {
        SCOPED_TRACE(stop);
        const Ran r = Restore(dir, restored + " --journal " + journal + " --dry-run" +
                                       (stop == entries ? std::string() : " --until-entry " + std::to_string(stop)));
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        std::vector<std::string> out = Lines(r.out);
        ASSERT_FALSE(out.empty());
        const std::string summary = out.back();
        out.pop_back();
        EXPECT_EQ(out, std::vector<std::string>(all.begin() + greyed, all.begin() + stop));
        EXPECT_EQ(summary.rfind("restore: dry run: " + std::to_string(stop - greyed) + " entries would be integrated (entries " +
                                    std::to_string(greyed + 1) + " to " + std::to_string(stop) + " of " +
                                    std::to_string(entries) + "), the last at ",
                                0),
                  0u)
            << summary;
        EXPECT_EQ(Dump(dir, restored), before);
    }
}

TEST(RestoreCommand, WhatTheModuleRefusesOrTheBackupLacksEndsTheRestoreWithTheDatabaseUnchanged)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 40 --seed 1"));
    const std::string restored = dir / "restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 300 --seed 2 --processes 2 --txn-percent 30"));
    const std::string other = dir / "other";
    ASSERT_TRUE(Engine(dir, "new " + other + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(dir, "run " + other + " --ops 10 --seed 3"));
    std::filesystem::create_directories(dir / "media");
    ASSERT_TRUE(Engine(dir, "backup-journal " + shop + " " + (dir / "media/b.zyib") + " --volume-size " +
                                std::to_string(512 + 21504)));
    ASSERT_TRUE(std::filesystem::exists(dir / "media/b.3.zyib"));
    std::filesystem::remove(dir / "media/b.2.zyib");
    const std::string journal = shop + "/shop.journal";
    std::filesystem::copy_file(journal, dir / (std::string(60, 'n') + ".journal"));
    const std::string before = Dump(dir, restored);
    // Exit statuses: 3 refused by the module, 4 an incomplete journal, 1 anything else.
    struct Case {
        const char *what;
        std::string args;
        int status;
        std::vector<std::string> says;   // on standard error
        int errors = 0;                  // when not 0: the error lines it gives
    } cases[] = {
        {"a journal of another database", "--journal " + other + "/other.journal", 3,
         {"zyengine restore: error: This journal belongs to another database. (alert 203)\n"
          "  Its records were written for a different database than the one open in Zy."}},
        {"a moment after the journal's last entry", "--journal " + journal + " --until '2040-01-01 00:00:00'", 3,
         {"are after the last operation of the journal. (alert 213)\n  Enter a date and time at or before"}},
        // Said once, not after the step that could not select it.
        {"an entry past the list's end", "--journal " + journal + " --until-entry 100000", 3,
         {"zyengine restore: error: --until-entry 100000 is past the journal's end: it lists "}, 1},
        // Volumes as the operator counts them and as the writer names them.
        {"a continuation missing", "--backup media/b.zyib", 4,
         {"zyengine restore: error: volume 2 of the journal backup " + (dir / "media/b.zyib") +
          " (b.2.zyib as its writer names it) is missing: no file beside it in " + (dir / "media") +
          " is that volume of this backup (--allow-incomplete integrates the whole transactions of the volumes "
          "before it)"}},
        {"a continuation given as the first file", "--backup media/b.3.zyib", 1,
         {"this is volume 3 of the journal backup " + (dir / "media/b.zyib") + ", not its first file"}},
        {"a journal given as a backup", "--backup " + journal, 1, {"this is a journal; give it with --journal"}},
        {"no such journal", "--journal " + (dir / "none.journal"), 1, {"none.journal: No such file or directory"}},
        {"a name the file dialog cannot hand back", "--journal " + (dir / (std::string(60, 'n') + ".journal")), 1,
         {"cannot hand back a name longer than 63 characters; rename the file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Ran r = Restore(dir, restored + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        for (const std::string &s : c.says) EXPECT_TRUE(Contains(r.err, s)) << r.err;
        if (c.errors != 0) {
            int n = 0;
            for (const std::string &l : Lines(r.err)) n += l.rfind("zyengine restore: error: ", 0) == 0;
            EXPECT_EQ(n, c.errors) << r.err;
        }
        EXPECT_TRUE(Contains(r.out, "restore: nothing integrated, counter 40; journal not handed over\n")) << r.out;
        EXPECT_EQ(Dump(dir, restored), before);
    }
    // A list too short for the module's go-to-date: nothing is integrated by moment.
    const std::string lone = dir / "lone", copy = dir / "lonecopy";
    ASSERT_TRUE(Engine(dir, "new " + lone + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(dir, "copy " + lone + " " + copy));
    enginetest::WriteText(dir / "one.txt", "create Customers Name=x\n");
    ASSERT_TRUE(Engine(dir, "apply " + lone + " " + (dir / "one.txt")));
    const std::string empty = Dump(dir, copy);
    const Ran one = Restore(dir, copy + " --journal " + lone + "/lone.journal --until '2030-01-01 00:00:00'");
    EXPECT_EQ(one.status, 3) << one.err << one.out;
    EXPECT_TRUE(Contains(one.err, "the journal lists 1 entry: the module goes to a date only in a list of two or more"))
        << one.err;
    EXPECT_EQ(Dump(dir, copy), empty);

    // No database there: said, with the summary all the same.
    const Ran none = Restore(dir, (dir / "nodb") + " --journal " + journal);
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "zyengine restore: error: ")) << none.err;
    EXPECT_EQ(none.out, "restore: nothing integrated; journal not handed over\n");

    // A transcript kept for the user is not written over one already there.
    enginetest::WriteText(dir / "notes.txt", "mine\n");
    const Ran kept = Restore(dir, restored + " --journal " + journal + " --transcript notes.txt");
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(Contains(kept.err, "notes.txt already exists; give --force to replace it")) << kept.err;
    EXPECT_EQ(enginetest::ReadText(dir / "notes.txt"), "mine\n");
}

// On a terminal the restore tells where it is while it works, on one line rewritten in
// place, and wipes it before the summary.
// --until takes a date alone for the end of that day: the journal's entries up to then,
// all of them when it ends before. A moment (with its time) outside the journal is
// refused with the moments the journal's entries run between, and so is a day before
// its first entry.
TEST(RestoreCommand, AMomentIsADayEndOrOneInsideTheJournal)
{
    TempDir dir;
    const Midway m = MakeMidway(dir, 300);
    ASSERT_FALSE(m.reference.empty());
    ASSERT_FALSE(m.walk.entryMoments.empty());
    const std::string first = m.walk.entryMoments.front(), last = m.walk.entryMoments.back();
    ASSERT_EQ(first.substr(0, 10), last.substr(0, 10)) << "the journal lies within one day";
    const std::string day = first.substr(0, 10);
    const std::string whole = Dump(dir, dir / "src");
    const std::string runs = "The journal's entries run from " + first + " to " + last + ".";
    struct Case {
        std::string until;
        int status;
        std::string says;   // on standard error
        bool everything;
    } cases[] = {
        {day, 0, "", true},   // its end: every entry of that day
        {"'" + last + "'", 0, "", true},
        // Outside the journal: refused (status 3), nothing integrated.
        {"'" + day + " 23:59:59'", 3,
         "(alert 213)\n  Enter a date and time at or before the last operation's. The selection has not changed.\n  " + runs,
         false},
        {"2026-01-04", 3,
         "(alert 212)\n  Enter a date and time at or after the first operation's. The selection has not changed.\n  " + runs,
         false},
        {"2040-01-01T00:00:00", 3, "(alert 213)\n", false},
    };
    const std::string empty = Dump(dir, dir / "empty");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.until);
        const std::string target = dir / ("t" + std::to_string(&c - cases));
        ASSERT_TRUE(Engine(dir, "copy " + (dir / "empty") + " " + target));
        const Ran r = Restore(dir, target + " --journal " + m.journal + " --until " + c.until);
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        // Integrated to its end, the journal elsewhere is not handed over: a warning.
        if (c.says.empty()) EXPECT_FALSE(Contains(r.err, "error")) << r.err;
        else EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
        EXPECT_EQ(Dump(dir, target), c.everything ? whole : empty);
    }
}

// A database's own file given for it names the folder to give instead; a night job's
// log asked for progress gets whole lines of it, none rewritten.
TEST(RestoreCommand, AFileForTheDatabaseIsRefusedAndALogGetsProgressLines)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    const std::string restored = dir / "restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 400 --seed 2"));
    const Ran file = Restore(dir, restored + "/restored.data --journal " + shop + "/shop.journal");
    EXPECT_EQ(file.status, 1);
    EXPECT_TRUE(Contains(file.err, "zyengine restore: error: " + restored + "/restored.data: a database is a folder, "
                                   "not a file; this is one of its files: give " + restored + " instead\n"))
        << file.err;
    const Ran logged = Restore(dir, restored + " --journal " + shop + "/shop.journal --no-finish --progress");
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_FALSE(Contains(logged.err, "\r")) << logged.err;
    const std::vector<std::string> lines = Lines(logged.err);
    ASSERT_FALSE(lines.empty()) << logged.err;
    EXPECT_EQ(lines.front(), "restore: starting the module");
    bool integrating = false;
    for (const std::string &l : lines) {
        EXPECT_EQ(l.rfind("restore: ", 0), 0u) << l;
        integrating = integrating || l.rfind("restore: integrating ", 0) == 0;
    }
    EXPECT_TRUE(integrating) << logged.err;
    EXPECT_TRUE(Contains(logged.out, "entries integrated (400 operations)")) << logged.out;
    EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));
}

TEST(RestoreCommand, ATerminalSeesTheProgressAndTheSummary)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    const std::string restored = dir / "restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 3000 --seed 2"));
    const std::string typescript = dir / "tty.txt";
    const std::string cmd = "cd '" + dir.path + "' && script -qec \"'" + enginetest::Engine() + "' restore " +
                            restored + " --journal " + shop + "/shop.journal --no-finish\" '" + typescript +
                            "' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string seen = enginetest::ReadText(typescript);
    EXPECT_TRUE(Contains(seen, "\r\033[Krestore: ")) << seen;
    EXPECT_TRUE(Contains(seen, "\r\033[Krestore: 3,000 entries integrated (3,000 operations)")) << seen;
    EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));
}

}  // namespace
