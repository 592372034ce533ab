// Integrating with the real module in zyengine, headless: a database copied at some
// counter brought up to date from the journal that leads beyond it, the finish that
// follows the last entry (record file, history, hand-over to the engine), an earlier
// entry that asks nothing, questions declined, and journals cut back to where the
// database's counter stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/module_lines.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

using zytest::AlertLine;
using zytest::QuestionLine;

namespace {

using enginetest::JFile;
using enginetest::ReadJournal;
using scenario::HasLineStarting;
using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::InFolder;
using scenario::Outcome;
using scenario::RecordedPath;
using scenario::TempDir;

Outcome OpenIn(const TempDir &dir, const std::string &db, const std::string &script)
{
    InFolder here(dir.path);
    return scenario::Open(dir, db, script, "--launch");
}

int64_t Counter(const std::string &dump)
{
    const size_t at = dump.find("counter ");
    return at == std::string::npos ? -1 : std::stoll(dump.substr(at + 8));
}

// shop with a workload, `restored` copied from it (and `again`, a second copy at the
// same counter), then more work on shop: by a workload, or by a script of operations.
struct Pair {
    std::string shop, restored, again, journal;
};
Pair MakePair(const TempDir &dir, int before, int after, const std::string &script = "")
{
    Pair p;
    p.shop = scenario::NewShop(dir);
    if (p.shop.empty()) return p;
    const std::string load = " --processes 3 --txn-percent 30 --cancel-percent 20";
    if (!Engine(dir, "run " + p.shop + " --ops " + std::to_string(before) + " --seed 1" + load) ||
        !Engine(dir, "copy " + p.shop + " " + (dir / "restored")) || !Engine(dir, "copy " + p.shop + " " + (dir / "again")))
        return Pair{};
    if (script.empty()) {
        if (!Engine(dir, "run " + p.shop + " --ops " + std::to_string(after) + " --seed 2" + load)) return Pair{};
    } else {
        enginetest::WriteText(dir / "ops.txt", script);
        if (!Engine(dir, "apply " + p.shop + " " + (dir / "ops.txt"))) return Pair{};
    }
    p.restored = dir / "restored";
    p.again = dir / "again";
    p.journal = p.shop + "/shop.journal";
    return p;
}

bool SameRecords(const JFile &a, const JFile &b, size_t n)
{
    if (a.records.size() < n || b.records.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (a.records[i].pos != b.records[i].pos || a.records[i].kind != b.records[i].kind ||
            a.records[i].data != b.records[i].data)
            return false;
    return true;
}

TEST(IntegrateFinish, WholeJournalIntegratedRecordedAndHandedToTheEngine)
{
    TempDir dir;
    const Pair p = MakePair(dir, 120, 90);
    ASSERT_FALSE(p.restored.empty());
    // In the database's folder, where the module works.
    enginetest::WriteText(p.restored + "/Integration history.txt", "earlier runs\r\n");
    const JFile before = ReadJournal(p.journal);
    ASSERT_TRUE(before.ok);

    const Outcome r = OpenIn(dir, p.restored, "click 1\nchoose " + p.journal + "\nwait\nclick 2\nanswer 1\nwait\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(34)), 0) << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;

    // The copy holds what the original holds: data, counter, journal number.
    EXPECT_EQ(Dump(dir, p.restored), Dump(dir, p.shop));
    // The record file beside the structure names the journal.
    EXPECT_EQ(RecordedPath(p.restored + "/restored.structure.ZYR"), p.journal + "\\");
    EXPECT_NE(r.err.find("current journal is now " + p.journal), std::string::npos) << r.err;
    // The history file the operator made gets the integration appended.
    const std::string history = enginetest::ReadText(p.restored + "/Integration history.txt");
    EXPECT_EQ(history.rfind("earlier runs\r\n\r\nJournal integration\r\nKelvarin Restore\r\n", 0), 0u) << history;
    EXPECT_NE(history.find("\r\nFirst operation integrated, dated "), std::string::npos) << history;
    EXPECT_NE(history.find("\r\nLast operation integrated, dated "), std::string::npos) << history;

    // The engine now writes the copy's work to that journal, after its old records.
    const JFile handed = ReadJournal(p.journal);
    ASSERT_TRUE(Engine(dir, "run " + p.restored + " --ops 5 --seed 3"));
    const JFile after = ReadJournal(p.journal);
    ASSERT_TRUE(after.ok);
    EXPECT_TRUE(SameRecords(before, after, before.records.size()));
    EXPECT_GT(after.records.size(), handed.records.size());
    EXPECT_EQ(after.lastop, before.lastop + 5);
    EXPECT_EQ(Counter(Dump(dir, p.restored)), after.lastop);
}

TEST(IntegrateFinish, EarlierEntryAsksNothingAndDeclinedFinishLeavesTheJournal)
{
    TempDir dir;
    const Pair p = MakePair(dir, 60, 40);
    ASSERT_FALSE(p.restored.empty());
    const std::vector<uint8_t> journal = enginetest::ReadBytes(p.journal);
    const int64_t start = Counter(Dump(dir, p.restored));

    // Up to the fourth entry from the end first (the last one is selected, the arrow
    // key moves up): nothing is asked; then the rest, and the finish declined.
    const std::string script = "click 1\nchoose " + p.journal + "\nwait\nclick 20\nwait\nkey up\nkey up\nkey up\n"
                               "wait\nclick 2\nwait\nquit\n";
    Outcome r = OpenIn(dir, p.restored, script);
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, "question "), 0) << r.transcript;
    const int64_t partial = Counter(Dump(dir, p.restored));
    EXPECT_GT(partial, start);
    EXPECT_LT(partial, Counter(Dump(dir, p.shop)));

    r = OpenIn(dir, p.restored, "click 1\nchoose " + p.journal + "\nwait\nclick 2\nanswer 2\nwait\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
    EXPECT_EQ(Dump(dir, p.restored), Dump(dir, p.shop));   // the integration itself is done
    EXPECT_FALSE(std::filesystem::exists(p.restored + "/restored.structure.ZYR"));
    EXPECT_EQ(r.err.find("current journal is now"), std::string::npos) << r.err;
    EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 142));
    EXPECT_EQ(enginetest::ReadBytes(p.journal), journal);
}

// Journals with operations after the last one their header vouches for.
struct CutCase {
    const char *what;
    std::string script;   // applied to shop after the copies were made
    int64_t staleLastop;  // header patched to vouch for this many operations more than the copy holds; -1 keeps it
};

std::vector<CutCase> CutCases()
{
    return {
        {"a close with no transaction after the last operation",
         "create 1 Name=a\ncreate 1 Name=b\nbegin\ncreate 1 Name=c\ncommit\nraw 5 process=7\n", -1},
        {"a header that vouches for two of four operations",
         "create 1 Name=a\ncreate 1 Name=b\ncreate 1 Name=c\ncreate 1 Name=d\n", 2},
    };
}

// The journal of case c, made on shop, with its header patched when the case says
// so; *keptEnd is the end of the record at which the count of operations, as a replay
// counts them (single ones at once, a transaction's at its close), reaches lastop.
std::string CutJournal(const TempDir &dir, const Pair &p, const CutCase &c, uint32_t *keptEnd)
{
    std::vector<uint8_t> b = enginetest::ReadBytes(p.journal);
    if (c.staleLastop >= 0) {
        const int64_t lastop = Counter(Dump(dir, p.restored)) + c.staleLastop;
        for (int i = 0; i < 8; i++) b[8 + i] = (uint8_t)((uint64_t)lastop >> (56 - 8 * i));
    }
    const std::string path = dir / "cut.journal";
    enginetest::WriteText(path, std::string(b.begin(), b.end()));
    const JFile j = ReadJournal(path);
    int64_t counter = j.firstop;
    std::map<int16_t, int64_t> open;   // process -> operations of its open transaction
    *keptEnd = 0;
    for (const enginetest::JRecord &rec : j.records) {
        const bool inTxn = open.count(rec.process) != 0;
        if (rec.process == 0 || rec.kind > 6) continue;
        if (rec.kind == 4) {
            open[rec.process] = 0;
            continue;
        }
        if (inTxn && rec.kind <= 3) {
            open[rec.process]++;
            continue;
        }
        if (inTxn) {
            counter += open[rec.process];
            open.erase(rec.process);
        } else {
            counter += 1;
        }
        if (*keptEnd == 0 && counter >= j.lastop) *keptEnd = rec.pos + 24 + (uint32_t)rec.data.size();
    }
    return path;
}

TEST(IntegrateFinish, CutBackJournalIsTakenOverByTheEngineAndReadAgain)
{
    for (const CutCase &c : CutCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Pair p = MakePair(dir, 30, 0, c.script);
        ASSERT_FALSE(p.restored.empty());
        uint32_t keptEnd = 0;
        const std::string journal = CutJournal(dir, p, c, &keptEnd);
        ASSERT_NE(keptEnd, 0u);
        const std::vector<uint8_t> original = enginetest::ReadBytes(journal);
        ASSERT_GT(original.size(), keptEnd);

        // alert 219 (operations left out), the two questions, both answered yes.
        const Outcome r =
            OpenIn(dir, p.restored, "click 1\nchoose " + journal + "\nanswer 1\nwait\nclick 2\nanswer 1\nanswer 1\nwait\nquit\n");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_EQ(Count(r, AlertLine(19)), 1) << r.transcript;
        EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
        EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
        EXPECT_EQ(Count(r, QuestionLine(34)), 1) << r.transcript;
        EXPECT_NE(r.err.find("current journal is now " + journal), std::string::npos) << r.err;

        // The kept part is untouched, the header vouches for its last record, and what
        // the engine wrote at the end of the run (its close) follows it directly.
        const std::vector<uint8_t> now = enginetest::ReadBytes(journal);
        ASSERT_GE(now.size(), keptEnd + 24u);
        EXPECT_TRUE(std::equal(original.begin() + 36, original.begin() + keptEnd, now.begin() + 36));
        const JFile j = ReadJournal(journal);
        ASSERT_TRUE(j.ok);
        ASSERT_FALSE(j.records.empty());
        EXPECT_EQ(j.records.back().pos, keptEnd);
        EXPECT_EQ(j.records.back().kind, 8);
        EXPECT_EQ(j.lastop, Counter(Dump(dir, p.restored)));

        // The module reads the journal as it is now: the second copy takes all of it,
        // with nothing left out and nothing to cut.
        const std::string copy = dir / "again.journal";
        std::filesystem::copy_file(journal, copy);
        const Outcome again = OpenIn(dir, p.again, "click 1\nchoose " + copy + "\nwait\nclick 2\nanswer 1\nwait\nquit\n");
        ASSERT_EQ(again.status, 0) << again.err << again.transcript;
        EXPECT_EQ(Count(again, "alert "), 0) << again.transcript;
        EXPECT_EQ(Count(again, QuestionLine(33)), 1) << again.transcript;
        EXPECT_EQ(Count(again, QuestionLine(34)), 0) << again.transcript;
        EXPECT_NE(again.err.find("current journal is now " + copy), std::string::npos) << again.err;
        EXPECT_EQ(Dump(dir, p.again), Dump(dir, p.restored));
    }
}

TEST(IntegrateFinish, DeclinedCutLeavesEverything)
{
    struct Case {
        const char *what;
        const char *answers;
        int questions;
    } cases[] = {
        {"finish declined", "answer 2\n", 1},
        {"cut declined", "answer 1\nanswer 2\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const CutCase cut = CutCases()[0];
        const Pair p = MakePair(dir, 30, 0, cut.script);
        ASSERT_FALSE(p.restored.empty());
        uint32_t keptEnd = 0;
        const std::string journal = CutJournal(dir, p, cut, &keptEnd);
        const std::vector<uint8_t> original = enginetest::ReadBytes(journal);
        const Outcome r = OpenIn(dir, p.restored,
                                 "click 1\nchoose " + journal + "\nanswer 1\nwait\nclick 2\n" + c.answers + "wait\nquit\n");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_EQ(Count(r, "question "), c.questions) << r.transcript;
        EXPECT_EQ(enginetest::ReadBytes(journal), original);
        EXPECT_FALSE(std::filesystem::exists(p.restored + "/restored.structure.ZYR"));
        EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 142));
    }
}

}  // namespace
