// Journal backups that are damaged, mixed up or incomplete, made and spoilt by the real
// zyengine and restored by the real module, headless: what the operator is told, what
// reaches the database, and that no partial journal is left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/module_lines.h"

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
using scenario::TempDir;

const char kWorkingFile[] = "Kelvarin work file.journal";
const size_t kData = 20480, kBlock = 21504;

// shop, with 40 operations copied into restored, then `ops` more in shop only.
struct Shop {
    std::string shop, restored, journal;
    std::vector<uint8_t> bytes;   // shop's journal as it is backed up
};

Shop MakeShop(const TempDir &dir, int ops, const std::string &workload = "")
{
    Shop s;
    s.shop = scenario::NewShop(dir);
    EXPECT_FALSE(s.shop.empty());
    s.restored = dir / "restored";
    EXPECT_TRUE(Engine(dir, "run " + s.shop + " --ops 40 --seed 1"));
    EXPECT_TRUE(Engine(dir, "copy " + s.shop + " " + s.restored));
    EXPECT_TRUE(Engine(dir, "run " + s.shop + " --ops " + std::to_string(ops) + " --seed 2 " + workload));
    s.journal = s.shop + "/shop.journal";
    s.bytes = ReadBytes(s.journal);
    return s;
}

// backup-journal of shop into dir/media/name with `files` archive files at most; the
// names written, in order.
std::vector<std::string> BackUp(const TempDir &dir, const Shop &s, const std::string &name, size_t files)
{
    std::filesystem::create_directories(dir / "media");
    const size_t blocks = (s.bytes.size() + kData - 1) / kData;
    const size_t perFile = (blocks + files - 1) / files;
    enginetest::RunResult r = enginetest::RunEngine("backup-journal " + s.shop + " '" + (dir / "media/" + name) +
                                                        "' --volume-size " + std::to_string(512 + kBlock * perFile),
                                                    dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(r.out.substr(start, end - start));
    return out;
}

std::string Choose(const std::vector<std::string> &paths)
{
    std::string script;
    for (const std::string &p : paths) script += "choose " + p + "\n";
    return script;
}

// The database's counter from its dump.
long Counter(const std::string &dump)
{
    size_t at = dump.find("counter ");
    return at == std::string::npos ? -1 : std::stol(dump.substr(at + 8));
}

bool LineHas(const Outcome &r, const std::string &start, const std::string &part)
{
    for (const std::string &l : r.lines)
        if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
    return false;
}

// A data sector and the parity sector of one block spoilt (by `zyengine damage`, which
// spoils no two sectors alike) is not a repair: the rebuild from the spoilt parity fails
// the sector's checksum. The restoration says it failed (201) and that the partial
// journal was deleted; nothing is analysed or integrated. One sector alone is repaired
// (210), and so is one spoilt byte of a sector's word in the checksum sector (the sector
// agrees with the parity: it is sound); either way the journal integrates to the same
// data as the original. The transcript names each damaged sector once: its file, block
// and sector.
TEST(BackupFaults, SectorAndParitySpoiltIsDamagedAndAChecksumWordAloneIsNot)
{
    struct Case {
        const char *what;
        int sector, count;   // count 0: one byte of the checksum word of `sector`
        bool repaired;
    } cases[] = {
        {"sector 39 and the parity", 39, 2, false},
        {"sector 7 alone", 7, 1, true},
        {"the checksum word of sector 7 alone", 7, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Shop s = MakeShop(dir, 120);
        std::vector<std::string> files = BackUp(dir, s, "b.zyib", 1);
        ASSERT_EQ(files.size(), 1u);
        if (c.count > 0) {
            ASSERT_TRUE(Engine(dir, "damage " + files[0] + " --block 0 --sector " + std::to_string(c.sector) +
                                        " --count " + std::to_string(c.count)));
        } else {
            std::string bytes = enginetest::ReadText(files[0]);
            const size_t at = 512 + 20992 + 4 * (size_t)c.sector + 1;
            ASSERT_LT(at, bytes.size());
            bytes[at] = (char)(bytes[at] ^ 0x10);
            enginetest::WriteText(files[0], bytes);
        }
        Outcome r;
        {
            InFolder here(dir.path);
            // The alert (sectors repaired, or the restoration failed) and the finish
            // answered wherever they come.
            r = scenario::Open(dir, s.restored,
                               "when \"alert\" answer 1\nwhen \"question\" answer 1\nclick 1\n" + Choose({files[0]}) +
                                   "wait\nclick 2\nwait\nquit\n",
                               "--launch");
        }
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        // The damaged sector is named once, where it lies, repaired or not.
        const std::string named = std::string("sector ") + (c.repaired ? "repaired" : "damaged") +
                                  " \"b.zyib\" block 0 sector " + std::to_string(c.sector);
        EXPECT_EQ(Count(r, "sector "), 1) << r.transcript;
        EXPECT_EQ(Count(r, named), 1) << r.transcript;
        if (c.repaired) {
            EXPECT_EQ(Count(r, AlertLine(10) + " "), 1) << r.transcript;
            EXPECT_EQ(Count(r, AlertLine(1) + " "), 0) << r.transcript;
            EXPECT_EQ(Dump(dir, s.restored), Dump(dir, s.shop));
        } else {
            EXPECT_TRUE(LineHas(r, AlertLine(1) + " ", "The partly restored journal was deleted.")) << r.transcript;
            EXPECT_EQ(Count(r, AlertLine(10) + " "), 0) << r.transcript;
            EXPECT_EQ(Count(r, "question "), 0) << r.transcript;
            EXPECT_FALSE(std::filesystem::exists(s.restored + "/" + kWorkingFile));
            EXPECT_EQ(Counter(Dump(dir, s.restored)), 40);
            EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 106)) << "nothing integrated";
        }
    }
}

// A continuation of another backup of the same journal (same length, same name; only
// the set's stamp differs) is refused with 217 and asked for again; the right one is
// then taken and the journal integrates to the original's data.
TEST(BackupFaults, ContinuationOfAnotherSetIsRefusedThenTheRightOneTaken)
{
    TempDir dir;
    Shop s = MakeShop(dir, 220);
    std::vector<std::string> a = BackUp(dir, s, "a.zyib", 2);
    std::vector<std::string> b = BackUp(dir, s, "b.zyib", 2);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    Outcome r;
    {
        InFolder here(dir.path);
        r = scenario::Open(dir, s.restored,
                           "click 1\n" + Choose({a[0], b[1]}) + "answer 1\n" + Choose({a[1]}) +
                               "wait\nclick 2\nanswer 1\nwait\nquit\n",
                           "--launch");
    }
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, AlertLine(17) + " "), 1) << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 1) << r.transcript;
    EXPECT_EQ(Count(r, GetFileLine() + " \"Choose the next file of the journal backup, continuation no. 0"), 2)
        << r.transcript;
    EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
    EXPECT_EQ(Dump(dir, s.restored), Dump(dir, s.shop));
}

// The engine's own three-volume backup under its usual names: the continuations'
// names have 32 characters, more than a journal name may have, and are taken all the
// same. The journal comes out byte for byte: its records are those backed up, then
// what the engine wrote when it took the journal over.
TEST(BackupFaults, DefaultNamedThreeVolumeBackupRestoresByteForByte)
{
    TempDir dir;
    Shop s = MakeShop(dir, 300, "--processes 3 --txn-percent 30 --cancel-percent 20");
    std::vector<std::string> files = BackUp(dir, s, "journal-backup-2026-01-05.zyib", 3);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1], dir / "media/journal-backup-2026-01-05.2.zyib");
    EXPECT_EQ(std::filesystem::path(files[2]).filename().string().size(), 32u);
    Outcome r;
    {
        InFolder here(dir.path);
        r = scenario::Open(dir, s.restored, "click 1\n" + Choose(files) + "wait\nclick 2\nanswer 1\nwait\nquit\n",
                           "--launch");
    }
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
    EXPECT_EQ(Count(r, GetFileLine()), 3) << r.transcript;
    EXPECT_EQ(Dump(dir, s.restored), Dump(dir, s.shop));
    // Named in the database's folder, where the module works.
    const std::string named = s.restored + "/shop.journal";
    const JFile original = ReadJournal(s.journal), now = ReadJournal(named);
    ASSERT_TRUE(original.ok && now.ok);
    ASSERT_EQ(now.records.size(), original.records.size() + 1);
    const std::vector<uint8_t> restored = ReadBytes(named);
    ASSERT_GE(restored.size(), s.bytes.size());
    // Past the header (which the engine keeps true) every byte backed up is there.
    EXPECT_TRUE(std::equal(s.bytes.begin() + 36, s.bytes.end(), restored.begin() + 36));
}

// backup-journal over an existing archive file refuses and changes nothing, as new
// and copy do over an existing path; with --force it writes the new set.
TEST(BackupFaults, BackupJournalRefusesExistingFilesUnlessForced)
{
    TempDir dir;
    Shop s = MakeShop(dir, 60);
    enginetest::WriteText(dir / "b.zyib", "an older backup");
    const std::string cmd = "backup-journal " + s.shop + " " + (dir / "b.zyib") + " --volume-size 10000000";
    enginetest::RunResult refused = enginetest::RunEngine(cmd, dir.path);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(enginetest::ReadText(dir / "b.zyib"), "an older backup");
    enginetest::RunResult forced = enginetest::RunEngine(cmd + " --force", dir.path);
    EXPECT_EQ(forced.status, 0) << forced.err;
    const std::vector<uint8_t> b = ReadBytes(dir / "b.zyib");
    ASSERT_GT(b.size(), 512u);
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), b.begin() + 512));
}

// The operator declines the last volume: before anything is integrated the module says
// the journal is incomplete, which continuation is missing and the moment of the last
// whole operation restored. Yes integrates what is whole, exactly as the original
// database was at that point, and the journal is not offered back to the engine as a
// whole one; its end says so (227, naming the missing continuation), and not that
// operations went missing (216), nor is the finish offered afterwards. No deletes the
// restored part and integrates nothing.
TEST(BackupFaults, MissingVolumeIsToldBeforeAnythingIsIntegrated)
{
    struct Case {
        const char *what;
        bool integrate;
    } cases[] = {{"integrate what is whole", true}, {"give it up", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Shop s = MakeShop(dir, 3000);
        std::vector<std::string> files = BackUp(dir, s, "b.zyib", 3);
        ASSERT_EQ(files.size(), 3u);
        Outcome r;
        {
            InFolder here(dir.path);
            r = scenario::Open(dir, s.restored,
                               "click 1\n" + Choose({files[0], files[1], "-"}) + "wait\n" +
                                   (c.integrate ? "answer 1\nwait\nclick 2\nanswer 1\nwait\nclick 2\nwait\n" : "answer 2\nwait\n") +
                                   "quit\n",
                               "--launch");
        }
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        ASSERT_EQ(Count(r, QuestionLine(66) + " "), 1) << r.transcript;
        EXPECT_TRUE(LineHas(r, QuestionLine(66) + " ",
                            "\"Missing: continuation no. 1. The restored part ends with "
                            "the operation of "))
            << r.transcript;
        EXPECT_EQ(Count(r, QuestionLine(33)), 0) << "never finished as a whole journal\n" << r.transcript;
        EXPECT_FALSE(std::filesystem::exists(s.restored + "/" + kWorkingFile));
        const std::string dump = Dump(dir, s.restored);
        if (!c.integrate) {
            EXPECT_EQ(Counter(dump), 40);
            EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 106));
            continue;
        }
        EXPECT_EQ(Count(r, AlertLine(16) + " "), 0) << r.transcript;
        // Once, though integrate was pressed again afterwards: nothing is left to do.
        EXPECT_EQ(Count(r, AlertLine(27) + " \"Every whole transaction"), 1) << r.transcript;
        EXPECT_TRUE(LineHas(r, AlertLine(27) + " ", "\"Missing: continuation no. 1\"")) << r.transcript;
        // Every operation of the two volumes given, up to the last whole one.
        const long counter = Counter(dump);
        EXPECT_GT(counter, 40 + 1000);
        EXPECT_LT(counter, 40 + 3000);
        std::string baseid = dump.substr(dump.find("baseid ") + 7, 10);
        ASSERT_TRUE(Engine(dir, "new " + (dir / "ref") + " --structure " + enginetest::DemoStructure() +
                                    " --baseid " + baseid));
        ASSERT_TRUE(Engine(dir, "run " + (dir / "ref") + " --ops 40 --seed 1"));
        ASSERT_TRUE(Engine(dir, "run " + (dir / "ref") + " --ops " + std::to_string(counter - 40) + " --seed 2"));
        EXPECT_EQ(dump, Dump(dir, dir / "ref"));
    }
}

// One statement of an interleaved script and the records it journals.
struct Statement {
    int process = 0;
    std::string text;   // begin, commit, cancel, create, modify, delete or flush
    bool op = false;    // a record operation, which the counter counts
    size_t records = 1;
};

// A seeded script of `count` statements over Customers and Products by three
// processes, about a third of whose operations lie in transactions that interleave
// with the others' and are committed or, now and then, cancelled; now and then a
// flush, as the engine's own runs write them. A record that a transaction touched is
// left to it until it closes, as the engine's locks require.
std::vector<Statement> InterleavedScript(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (uint32_t)n); };
    const char *tables[2] = {"Customers", "Products"}, *fields[2] = {"Name", "Title"};
    std::set<int> live[2];
    std::map<std::pair<int, int>, int> held;               // record -> process of its transaction
    std::map<int, std::vector<std::pair<std::pair<int, int>, bool>>> touched;   // first touches, existed
    int next = 1000;
    std::vector<Statement> out;
    while ((int)out.size() < count) {
        Statement s;
        s.process = 1 + pick(3);
        const bool open = touched.count(s.process) != 0;
        if (pick(100) == 0) {
            s.text = "flush";
            s.records = 2;
        } else if (!open && pick(100) < 30) {
            s.text = "begin";
            touched[s.process];
        } else if (open && pick(8) == 0) {
            const bool cancel = pick(5) == 0;
            s.text = cancel ? "cancel" : "commit";
            for (const auto &t : touched[s.process]) {
                held.erase(t.first);
                if (cancel) {
                    if (t.second) live[t.first.first].insert(t.first.second);
                    else live[t.first.first].erase(t.first.second);
                }
            }
            touched.erase(s.process);
        } else {
            const int t = pick(2);
            std::vector<int> free;
            for (int r : live[t]) {
                auto h = held.find({t, r});
                if (h == held.end() || h->second == s.process) free.push_back(r);
            }
            const int choice = free.empty() ? 0 : pick(10);
            int rec;
            if (choice < 5) {
                rec = next++;
                s.text = std::string("create ") + tables[t] + " " + std::to_string(rec) + " " + fields[t] + "=c" +
                         std::to_string(rec);
            } else {
                rec = free[(size_t)pick((int)free.size())];
                s.text = choice < 8 ? std::string("modify ") + tables[t] + " " + std::to_string(rec) + " " +
                                          fields[t] + "=m" + std::to_string(rng() % 100000)
                                    : std::string("delete ") + tables[t] + " " + std::to_string(rec);
            }
            if (open && !held.count({t, rec})) {
                held[{t, rec}] = s.process;
                touched[s.process].push_back({{t, rec}, live[t].count(rec) != 0});
            }
            if (choice < 5) live[t].insert(rec);
            else if (choice >= 8) live[t].erase(rec);
            s.op = true;
        }
        out.push_back(s);
    }
    return out;
}

std::string ScriptOf(const std::vector<Statement> &statements, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count && i < statements.size(); i++)
        text += "process " + std::to_string(statements[i].process) + "\n" + statements[i].text + "\n";
    return text;
}

// Data lines of a dump: without the journal state, which the comparison judges apart.
std::string DataOf(const std::string &dump)
{
    return dump.substr(std::min(dump.size(), dump.find("\ntable ")));
}

// A backup of interleaved transactions whose missing volume cuts through some of them:
// what is integrated is the source as its statements left it up to the last whole
// record restored, less the transactions still open there (the engine cancels them at
// the close of such a source), and the counter holds exactly the operations integrated.
// Nothing is refused on the way, and the end says the journal is incomplete, not that
// operations went missing (216).
TEST(BackupFaults, MissingVolumeInsideTransactionsIntegratesTheWholeOnesExactly)
{
    const std::vector<Statement> script = InterleavedScript(11, 2400);
    for (size_t give = 1; give <= 3; give++) {
        SCOPED_TRACE("volumes given: " + std::to_string(give));
        TempDir dir;
        Shop s;
        s.shop = scenario::NewShop(dir);
        ASSERT_FALSE(s.shop.empty());
        s.restored = dir / "restored";
        ASSERT_TRUE(Engine(dir, "run " + s.shop + " --ops 40 --seed 1"));
        ASSERT_TRUE(Engine(dir, "copy " + s.shop + " " + s.restored));
        ASSERT_TRUE(Engine(dir, "copy " + s.shop + " " + (dir / "ref")));
        enginetest::WriteText(dir / "all.txt", ScriptOf(script, script.size()));
        ASSERT_TRUE(Engine(dir, "apply " + s.shop + " " + (dir / "all.txt")));
        s.journal = s.shop + "/shop.journal";
        s.bytes = ReadBytes(s.journal);
        std::vector<std::string> files = BackUp(dir, s, "b.zyib", 4);
        ASSERT_EQ(files.size(), 4u);

        // The statements whose records the given volumes hold whole: those after the
        // open (kind 7) of the script's run.
        const JFile j = ReadJournal(s.journal);
        ASSERT_TRUE(j.ok);
        const size_t perFile = (std::filesystem::file_size(files[0]) - 512) / kBlock;
        const size_t limit = give * perFile * kData;
        size_t first = 0;
        for (size_t i = 0; i < j.records.size(); i++)
            if (j.records[i].kind == 7) first = i + 1;
        size_t whole = 0;
        for (size_t at = first; whole < script.size(); whole++) {
            const size_t after = at + script[whole].records;
            if (after > j.records.size() || j.records[after - 1].pos + 24 + j.records[after - 1].data.size() > limit)
                break;
            at = after;
        }
        ASSERT_LT(whole, script.size());
        int open = 0;   // operations of the transactions open after them
        std::map<int, int> inside;
        for (size_t i = 0; i < whole; i++) {
            const Statement &st = script[i];
            if (st.text == "begin") inside[st.process] = 0;
            else if (st.text == "commit" || st.text == "cancel") inside.erase(st.process);
            else if (st.op && inside.count(st.process)) inside[st.process]++;
        }
        for (const auto &p : inside) open += p.second;
        ASSERT_GT(inside.size(), 0u) << "the cut falls inside a transaction";
        enginetest::WriteText(dir / "part.txt", ScriptOf(script, whole));
        ASSERT_TRUE(Engine(dir, "apply " + (dir / "ref") + " " + (dir / "part.txt")));

        std::vector<std::string> given(files.begin(), files.begin() + (long)give);
        given.push_back("-");
        Outcome r;
        {
            InFolder here(dir.path);
            r = scenario::Open(dir, s.restored,
                               "click 1\n" + Choose(given) + "wait\nanswer 1\nanswer 1\nwait\nclick 2\nanswer 1\nwait\nquit\n",
                               "--launch");
        }
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_EQ(Count(r, QuestionLine(66) + " "), 1) << r.transcript;
        EXPECT_EQ(Count(r, AlertLine(24) + " "), 0) << r.transcript;
        EXPECT_EQ(Count(r, AlertLine(16) + " "), 0) << r.transcript;
        EXPECT_TRUE(LineHas(r, AlertLine(27) + " ", "\"Missing: continuation no. " + std::to_string(give - 1) + "\""))
            << r.transcript;
        const std::string got = Dump(dir, s.restored), want = Dump(dir, dir / "ref");
        EXPECT_EQ(DataOf(got), DataOf(want));
        EXPECT_EQ(Counter(got), Counter(want) - open);
    }
}

}  // namespace

namespace {

// The history file of the default folder (the database's) replaced by a symbolic link
// to some other file: the lines are not appended to that file; the operator is told
// (230) and the integration itself is not affected. A link in the working journal's
// place is removed like any file of that name, never written through.
TEST(BackupFaults, LinksInTheDefaultFolderAreNotWrittenThrough)
{
    TempDir dir;
    Shop s = MakeShop(dir, 120);
    std::vector<std::string> files = BackUp(dir, s, "b.zyib", 1);
    ASSERT_EQ(files.size(), 1u);
    enginetest::WriteText(dir / "elsewhere.txt", "not the module's");
    ASSERT_EQ(symlink((dir / "elsewhere.txt").c_str(), (s.restored + "/Integration history.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir / "elsewhere.txt").c_str(), (s.restored + "/" + kWorkingFile).c_str()), 0);
    Outcome r;
    {
        InFolder here(dir.path);
        r = scenario::Open(dir, s.restored, "click 1\n" + Choose({files[0]}) +
                                                "wait\nclick 2\nanswer 1\nanswer 1\nwait\nquit\n",
                           "--launch");
    }
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(Count(r, AlertLine(30) + " "), 1) << r.transcript;
    EXPECT_TRUE(LineHas(r, AlertLine(30) + " ", "\"Integration history.txt\"")) << r.transcript;
    EXPECT_EQ(enginetest::ReadText(dir / "elsewhere.txt"), "not the module's");
    EXPECT_EQ(Dump(dir, s.restored), Dump(dir, s.shop));
}

}  // namespace
