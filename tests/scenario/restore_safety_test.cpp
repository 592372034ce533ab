// The paths off the common road of a restore, with the real module in zyengine,
// headless: a journal only looked at or refused changes nothing on disk; a refused
// transaction stops the integration before it, also after a run killed on the way; a
// close the engine wrote after a crash counts nothing; the finish declined, failed or
// killed at any of its steps is completed by the next run; nothing is written to the
// history when nothing was integrated.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;
using zytest::QuestionLine;

namespace {

using enginetest::JFile;
using enginetest::ReadJournal;
using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::InFolder;
using scenario::Outcome;
using scenario::RecordedPath;
using scenario::TempDir;

// zyengine open DB --launch in dir with the script, `env` set for the engine (such as
// ZYENGINE_KILL_AT=142); status -1 when it was killed.
Outcome OpenWith(const TempDir &dir, const std::string &db, const std::string &script, const std::string &env = "")
{
    InFolder here(dir.path);
    enginetest::WriteText(dir / "script.txt", script);
    const std::string err = dir / ".stderr";
    const std::string cmd = "env " + (env.empty() ? std::string() : env + " ") + "timeout 60 '" + enginetest::Engine() +
                            "' open '" + db + "' --launch --headless --script '" + (dir / "script.txt") +
                            "' --force --transcript '" + (dir / "transcript.txt") + "' --verbose >/dev/null 2>'" + err +
                            "' </dev/null";
    const int rc = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (r.status == 128 + SIGKILL) r.status = -1;   // timeout passes the kill on as its status
    r.err = enginetest::ReadText(err);
    r.transcript = enginetest::ReadText(dir / "transcript.txt");
    std::istringstream in(r.transcript);
    std::string line;
    while (std::getline(in, line)) r.lines.push_back(line);
    return r;
}

std::string Integrating(const std::string &journal, const std::string &answers)
{
    return "click 1\nchoose " + journal + "\nwait\nclick 2\n" + answers + "wait\nquit\n";
}

int64_t Counter(const std::string &dump)
{
    const size_t at = dump.find("counter ");
    return at == std::string::npos ? -1 : std::stoll(dump.substr(at + 8));
}

std::string Line(const Outcome &r, const std::string &start)
{
    for (const std::string &l : r.lines)
        if (l.rfind(start, 0) == 0) return l;
    return "";
}

// ---- A journal looked at or refused ------------------------------------------------

TEST(RestoreSafety, JournalOnlyLookedAtOrRefusedChangesNothingOnDisk)
{
    struct Case {
        const char *what;
        const char *prefix;     // the first operations of the journal
        int64_t firstop;        // patched into its header; -1 keeps it
        std::string answers;    // after the choice
        bool integrate;
        int alert;              // 0: none
    } cases[] = {
        {"looked at and quit", "", -1, "", false, 0},
        {"refused: it starts after the database", "", 5, "answer 1\n", false, 206},
        {"its first entry refused by the engine", "raw 1 table=1 record=7 data=0x00\n", -1, "answer 1\n", true, 224},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string e = dir / "E", o = dir / "O";
        ASSERT_TRUE(Engine(dir, "new " + e + " --structure " + enginetest::DemoStructure() + " --baseid 0x11111111"));
        ASSERT_TRUE(Engine(dir, "new " + o + " --structure " + enginetest::DemoStructure() + " --baseid 0x22222222"));
        if (*c.prefix) {
            enginetest::WriteText(dir / "prefix.txt", c.prefix);
            ASSERT_TRUE(Engine(dir, "apply " + o + " " + (dir / "prefix.txt")));
        }
        ASSERT_TRUE(Engine(dir, "run " + o + " --ops 20 --seed 3"));
        std::vector<uint8_t> bytes = enginetest::ReadBytes(o + "/O.journal");
        if (c.firstop >= 0)
            for (int i = 0; i < 8; i++) bytes[16 + i] = (uint8_t)((uint64_t)c.firstop >> (56 - 8 * i));
        const std::string journal = dir / "O.journal";
        enginetest::WriteText(journal, std::string(bytes.begin(), bytes.end()));
        enginetest::WriteText(e + "/Integration history.txt", "kept\r\n");
        const std::string before = Dump(dir, e);

        const std::string script = c.integrate ? Integrating(journal, c.answers)
                                               : "click 1\nchoose " + journal + "\n" + c.answers + "wait\nquit\n";
        const Outcome r = OpenWith(dir, e, script);
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_EQ(Count(r, "alert "), c.alert != 0 ? 1 : 0) << r.transcript;
        if (c.alert != 0) {
            EXPECT_EQ(Count(r, AlertLine(c.alert - 200) + " "), 1) << r.transcript;
        }
        EXPECT_EQ(Count(r, "question "), 0) << r.transcript;

        // The database is as it was, and goes on with its own journal.
        EXPECT_EQ(Dump(dir, e), before);
        EXPECT_EQ(enginetest::ReadText(e + "/Integration history.txt"), "kept\r\n");
        ASSERT_TRUE(Engine(dir, "run " + e + " --ops 1")) << enginetest::RunEngine("run " + e + " --ops 1", dir.path).err;
        EXPECT_EQ(Dump(dir, e).rfind("baseid 0x11111111\ncounter 1\n", 0), 0u) << Dump(dir, e);
    }
}

// ---- A refused transaction ---------------------------------------------------------

// shop with a workload, `restored` copied from it, more work on shop, `held` copied at
// that point, and last a transaction with a record the engine refuses to replay (a
// record image that is not one), which the source journalled but never performed.
struct Refused {
    std::string shop, restored, held, journal;
    int64_t heldCounter = 0;
};
Refused MakeRefused(const TempDir &dir, int before, int after)
{
    Refused p;
    p.shop = scenario::NewShop(dir);
    const std::string load = " --processes 3 --txn-percent 30 --cancel-percent 20";
    if (p.shop.empty() || !Engine(dir, "run " + p.shop + " --ops " + std::to_string(before) + " --seed 1" + load) ||
        !Engine(dir, "copy " + p.shop + " " + (dir / "restored")) ||
        !Engine(dir, "run " + p.shop + " --ops " + std::to_string(after) + " --seed 2" + load) ||
        !Engine(dir, "copy " + p.shop + " " + (dir / "held")))
        return Refused{};
    enginetest::WriteText(dir / "last.txt",
                          "process 9\nbegin\ncreate Customers 900 Name=t1\nraw 1 process=9 table=1 record=901 data=0x00\n"
                          "create Customers 902 Name=t2\ncommit\n");
    if (!Engine(dir, "apply " + p.shop + " " + (dir / "last.txt"))) return Refused{};
    p.restored = dir / "restored";
    p.held = dir / "held";
    p.journal = p.shop + "/shop.journal";
    p.heldCounter = Counter(Dump(dir, p.held));
    return p;
}

TEST(RestoreSafety, RefusedTransactionStopsTheIntegrationBeforeItAlsoAfterAKilledRun)
{
    TempDir dir;
    const Refused p = MakeRefused(dir, 50, 250);
    ASSERT_FALSE(p.restored.empty());
    const std::string expected = Dump(dir, p.held);

    // A first run killed in the middle of the integration, at its 120th action.
    Outcome r = OpenWith(dir, p.restored, Integrating(p.journal, "answer 1\n"), "ZYENGINE_KILL_AT=106#120");
    ASSERT_EQ(r.status, -1) << r.err << r.transcript;
    const int64_t killedAt = Counter(Dump(dir, p.restored));
    EXPECT_LT(killedAt, p.heldCounter);

    // Each later run goes on from where the database is and stops before the refused
    // transaction, with the same alert; the second finds nothing more to do.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        r = OpenWith(dir, p.restored, Integrating(p.journal, "answer 1\n"));
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        const std::string alert = Line(r, AlertLine(24) + " ");
        EXPECT_NE(alert.find(", record 901 - engine code -50\""), std::string::npos) << r.transcript;
        EXPECT_NE(alert.find(" - table 1, "), std::string::npos) << alert;
        EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
        EXPECT_EQ(Count(r, "question "), 0) << r.transcript;
        EXPECT_EQ(r.err.find("-48"), std::string::npos) << r.err;
        // The source less exactly that transaction: its data and its counter.
        EXPECT_EQ(Dump(dir, p.restored), expected);
    }
    EXPECT_FALSE(std::filesystem::exists(p.restored + "/restored.structure.ZYR"));
}

// ---- A close the engine wrote after a crash ----------------------------------------

TEST(RestoreSafety, StrayCloseAtTheStartOfAJournalCountsNothingAndTheCutKeepsEveryOperation)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 30 --seed 1"));
    // A transaction open when the engine died: both copies hold it, and the first open
    // of each cancels it, journalling the cancel at the start of its new journal.
    enginetest::WriteText(dir / "crash.txt", "process 2\nbegin\ncreate Customers Name=x\ncrash\n");
    ASSERT_TRUE(Engine(dir, "apply " + shop + " " + (dir / "crash.txt")));
    const std::string x = dir / "X", y = dir / "Y";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + x));
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + y));
    ASSERT_TRUE(Engine(dir, "run " + x + " --ops 40 --seed 4 --processes 2 --txn-percent 30"));
    // And a close without a transaction after the last operation, so that the journal
    // has something to cut.
    enginetest::WriteText(dir / "stray.txt", "raw 5 process=7\n");
    ASSERT_TRUE(Engine(dir, "apply " + x + " " + (dir / "stray.txt")));
    const std::string journal = x + "/X.journal";
    const JFile original = ReadJournal(journal);
    ASSERT_TRUE(original.ok);
    size_t firstClose = 0;
    while (firstClose < original.records.size() && original.records[firstClose].kind == 7) firstClose++;
    ASSERT_LT(firstClose, original.records.size());
    ASSERT_EQ(original.records[firstClose].kind, 6);

    const Outcome r = OpenWith(dir, y, "click 1\nchoose " + journal + "\nanswer 1\nwait\nclick 2\nanswer 1\nanswer 1\nwait\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, AlertLine(19)), 1) << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(34)), 1) << r.transcript;
    EXPECT_EQ(Dump(dir, y), Dump(dir, x));

    // Every operation of the journal is still in it after the cut.
    const JFile cut = ReadJournal(journal);
    ASSERT_TRUE(cut.ok);
    std::vector<std::vector<uint8_t>> before, after;
    for (const auto &rec : original.records)
        if (rec.kind >= 1 && rec.kind <= 3) before.push_back(rec.data);
    for (const auto &rec : cut.records)
        if (rec.kind >= 1 && rec.kind <= 3) after.push_back(rec.data);
    EXPECT_EQ(after, before);
    ASSERT_TRUE(Engine(dir, "run " + y + " --ops 3 --seed 5"));
    EXPECT_EQ(Counter(Dump(dir, y)), Counter(Dump(dir, x)) + 3);
}

// ---- The finish ---------------------------------------------------------------------

// A tmpfs mounted at path for as long as this lives; mounted false where this machine
// does not let the tests mount one.
struct Medium {
    std::string path;
    bool mounted = false;
    explicit Medium(const std::string &p) : path(p)
    {
        std::filesystem::create_directories(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4m") == 0;
    }
    // The medium's room changed in place, what it holds kept ("300k", "64m").
    bool Resize(const std::string &size) const
    {
        return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }
    bool ReadOnly(bool ro) const
    {
        return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | (ro ? MS_RDONLY : 0), "size=4m") == 0;
    }
    ~Medium()
    {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

TEST(RestoreSafety, FinishDeclinedFailedOrKilledIsCompletedByTheNextRun)
{
    struct Case {
        const char *what;
        std::string answers;   // of the first run
        std::string env;       // of the first run
        bool readOnly;         // the journal lies on a medium mounted read-only then
        bool handedFirst;      // the engine took the journal in the first run
    } cases[] = {
        {"finish declined", "answer 2\n", "", false, false},
        {"journal on a read-only medium", "answer 1\nanswer 1\n", "", true, false},
        {"killed before the hand-over", "answer 1\n", "ZYENGINE_KILL_AT=142", false, false},
        {"killed once the engine took the journal", "answer 1\n", "ZYENGINE_KILL_AT=142+", false, true},
        {"killed after the hand-over flag", "answer 1\n", "ZYENGINE_KILL_AT=114+", false, true},
        {"killed at the end of the run", "answer 1\n", "ZYENGINE_KILL_AT=86", false, true},
    };
    std::string skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string shop = scenario::NewShop(dir);
        ASSERT_FALSE(shop.empty());
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 40 --seed 1"));
        const std::string restored = dir / "restored";
        ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 60 --seed 2 --processes 2 --txn-percent 30"));
        Medium medium(dir / "medium");
        if (c.readOnly && !medium.mounted) {
            // The other cases still run; the test is then reported skipped, not passed.
            skipped += std::string(skipped.empty() ? "" : ", ") + c.what;
            continue;
        }
        const std::string journal = (c.readOnly ? medium.path : dir.path) + "/handed.journal";
        std::filesystem::copy_file(shop + "/shop.journal", journal);
        if (c.readOnly) {
            ASSERT_TRUE(medium.ReadOnly(true));
        }

        Outcome r = OpenWith(dir, restored, Integrating(journal, c.answers), c.env);
        ASSERT_EQ(r.status, c.env.empty() ? 0 : -1) << r.err << r.transcript;
        EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));
        if (c.readOnly) {
            EXPECT_EQ(Count(r, AlertLine(7)), 1) << r.transcript;
            EXPECT_NE(r.err.find("EX_OpenLog " + journal), std::string::npos) << r.err;
        }
        if (!c.handedFirst) {
            EXPECT_FALSE(std::filesystem::exists(restored + "/restored.structure.ZYR"));
        }
        // Until the engine has the journal, it refuses work of its own.
        if (!c.handedFirst) {
            EXPECT_FALSE(Engine(dir, "run " + restored + " --ops 1"));
        }
        if (c.readOnly) {
            ASSERT_TRUE(medium.ReadOnly(false));
        }

        // The next run opens the journal, whose every entry the database holds: the
        // integrate button offers the finish, which completes.
        r = OpenWith(dir, restored, "click 1\nchoose " + journal + "\nwait\nclick 2\nanswer 1\nwait\nquit\n");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
        EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
        EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 106)) << r.err;
        EXPECT_NE(r.err.find("current journal is now " + journal), std::string::npos) << r.err;
        EXPECT_EQ(RecordedPath(restored + "/restored.structure.ZYR"), journal + "\\");
        ASSERT_TRUE(Engine(dir, "run " + restored + " --ops 3 --seed 3"));
        EXPECT_EQ(ReadJournal(journal).lastop, Counter(Dump(dir, restored)));
        EXPECT_EQ(Counter(Dump(dir, restored)), Counter(Dump(dir, shop)) + 3);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "not run: " << skipped << " (this machine does not let the tests mount a file system)";
}

TEST(RestoreSafety, DeletedJournalIsFinishedFromItsBackup)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 30 --seed 1"));
    const std::string restored = dir / "restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 50 --seed 2"));
    std::filesystem::create_directories(dir / "media");
    ASSERT_TRUE(Engine(dir, "backup-journal " + shop + " " + (dir / "media/b.zyib") + " --volume-size 4000000"));
    std::filesystem::create_directories(dir / "lost");
    const std::string journal = dir / "lost/shop.journal";
    std::filesystem::copy_file(shop + "/shop.journal", journal);

    Outcome r = OpenWith(dir, restored, Integrating(journal, "answer 2\n"));
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    std::filesystem::remove(journal);
    ASSERT_FALSE(Engine(dir, "run " + restored + " --ops 1"));

    // The journal restored from its backup is wholly held: its finish names it, in the
    // database's folder, and hands it to the engine.
    r = OpenWith(dir, restored, "click 1\nchoose " + (dir / "media/b.zyib") + "\nwait\nclick 2\nanswer 1\nwait\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
    const std::string named = restored + "/shop.journal";
    EXPECT_NE(r.err.find("current journal is now " + named), std::string::npos) << r.err;
    EXPECT_EQ(RecordedPath(restored + "/restored.structure.ZYR"), named + "\\");
    ASSERT_TRUE(Engine(dir, "run " + restored + " --ops 2 --seed 4"));
}

// ---- A close of process 0 -----------------------------------------------------------

TEST(RestoreSafety, ProcessZeroCloseAbandonsTheOpenTransactionsAndAPartialIntegrationGoesOnLater)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 20 --seed 1"));
    const std::string restored = dir / "restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    // Two transactions open at a commit of process 0; their processes go on after it.
    enginetest::WriteText(dir / "ops.txt",
                          "process 1\nbegin\ncreate Customers Name=a\nprocess 2\nbegin\ncreate Products Title=b\n"
                          "process 0\ncommit\nprocess 1\ncreate Customers Name=c\nprocess 2\ncreate Products Title=d\n"
                          "process 1\nbegin\ncreate Customers Name=e\ncommit\n");
    ASSERT_TRUE(Engine(dir, "apply " + shop + " " + (dir / "ops.txt")));
    const std::string source = Dump(dir, shop);
    EXPECT_EQ(source.find("Name=\"a\""), std::string::npos) << source;
    EXPECT_NE(source.find("Title=\"d\""), std::string::npos) << source;
    const std::string journal = shop + "/shop.journal";

    // Up to the third entry (the two abandoned transactions and c), then the rest in
    // a later run, where the list starts after what the database holds.
    Outcome r = OpenWith(dir, restored, "click 1\nchoose " + journal + "\nwait\nclick 20\nwait\nkey up\nkey up\nwait\nclick 2\nwait\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
    const int64_t partial = Counter(Dump(dir, restored));
    EXPECT_EQ(partial, Counter(Dump(dir, shop)) - 2);
    r = OpenWith(dir, restored, Integrating(journal, "answer 1\n"));
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
    EXPECT_EQ(Dump(dir, restored), source);
}

// ---- A journal changed under the module -------------------------------------------

TEST(RestoreSafety, JournalChangedOrCutAfterTheAnalysisStopsTheIntegrationBeforeTheEntry)
{
    struct Case {
        const char *what;
        std::string command;   // %J the journal, %P the position of the record chosen
        std::string alert;     // its line starts with this
        std::string text;      // and holds this, %P the position
    } cases[] = {
        {"a record's stamp overwritten in place",
         "printf '\\377\\377\\377\\377' | dd of=%J bs=1 seek=$((%P + 4)) conv=notrunc status=none", AlertLine(26) + " ",
         " - position %P\""},
        {"the journal cut inside a record", "truncate -s $((%P + 10)) %J", AlertLine(25) + " ",
         " - journal status -39\""},
    };
    auto fill = [](std::string t, const std::string &journal, uint32_t pos) {
        for (size_t at; (at = t.find("%J")) != std::string::npos;) t.replace(at, 2, journal);
        for (size_t at; (at = t.find("%P")) != std::string::npos;) t.replace(at, 2, std::to_string(pos));
        return t;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string shop = scenario::NewShop(dir);
        ASSERT_FALSE(shop.empty());
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 20 --seed 1"));
        const std::string restored = dir / "restored";
        ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 2500 --seed 2 --processes 1 --txn-percent 0"));
        const std::string journal = dir / "copy.journal";
        std::filesystem::copy_file(shop + "/shop.journal", journal);
        // A record far past what the module has read when it sends its first action.
        const JFile j = ReadJournal(journal);
        ASSERT_TRUE(j.ok);
        uint32_t pos = 0;
        int64_t before = j.firstop;
        for (const auto &rec : j.records) {
            if (rec.kind >= 1 && rec.kind <= 3 && rec.pos > 4 * 65536) {
                pos = rec.pos;
                break;
            }
            before += rec.kind >= 1 && rec.kind <= 3;
        }
        ASSERT_NE(pos, 0u);

        const std::string env = "ZYENGINE_RUN_AT=106#1 ZYENGINE_RUN=\"" + fill(c.command, journal, pos) + "\"";
        const Outcome r = OpenWith(dir, restored, Integrating(journal, "answer 1\n"), env);
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        const std::string alert = Line(r, c.alert);
        EXPECT_NE(alert.find(fill(c.text, journal, pos)), std::string::npos) << r.transcript;
        EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
        EXPECT_EQ(Count(r, "question "), 0) << r.transcript;
        EXPECT_EQ(Counter(Dump(dir, restored)), before);
    }
}

// ---- A full disk --------------------------------------------------------------------

TEST(RestoreSafety, FullDiskIsToldWithItsStatusAndTheIntegrationResumesOnceThereIsRoom)
{
    TempDir dir;
    Medium medium(dir / "small");
    if (!medium.mounted) GTEST_SKIP() << "this machine does not let the tests mount a file system";
    ASSERT_TRUE(medium.Resize("300k"));
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 10 --seed 1"));
    const std::string restored = medium.path + "/restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    // More than the small medium holds, even written in large batches.
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 12000 --seed 2"));
    const std::string journal = shop + "/shop.journal";

    Outcome r = OpenWith(dir, restored, Integrating(journal, "answer 1\n"));
    const std::string alert = Line(r, AlertLine(20) + " ");
    EXPECT_NE(alert.find(" - engine code -34\""), std::string::npos) << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
    EXPECT_EQ(Count(r, "question "), 0) << r.transcript;
    const int64_t stopped = Counter(Dump(dir, restored));
    EXPECT_LT(stopped, Counter(Dump(dir, shop)));

    ASSERT_TRUE(medium.Resize("64m"));
    r = OpenWith(dir, restored, Integrating(journal, "answer 1\n"));
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
    EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));
}

// An export that fills its medium is told with alert 209, which says the partial text
// file was deleted; no part of the list is left under the chosen name, and the same
// export on a medium with room writes every line.
TEST(RestoreSafety, ExportThatFillsTheDiskIsToldAndLeavesNoPartialFile)
{
    TempDir dir;
    Medium medium(dir / "small");
    if (!medium.mounted) GTEST_SKIP() << "this machine does not let the tests mount a file system";
    ASSERT_TRUE(medium.Resize("16k"));
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + (dir / "restored")));
    // Far more lines than 16 KiB hold.
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 3000 --seed 6"));
    const std::string out = medium.path + "/list.txt";
    const std::string script = "click 1\nchoose " + shop + "/shop.journal\nwait\n"
                               "menu 6\nsave " + out + "\nanswer 1\nwait\nquit\n";

    Outcome r = OpenWith(dir, dir / "restored", script);
    EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
    const std::string alert = Line(r, AlertLine(9) + " ");
    EXPECT_NE(alert.find("list.txt"), std::string::npos) << r.transcript;
    EXPECT_NE(alert.find("deleted"), std::string::npos) << r.transcript;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(std::filesystem::is_empty(medium.path));

    ASSERT_TRUE(medium.Resize("64m"));
    r = OpenWith(dir, dir / "restored", script);
    EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_GT(std::filesystem::file_size(out), 16u * 1024);
}

}  // namespace
