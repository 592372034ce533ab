// What zyengine restore reports against what happened, with the real module: a disk
// that fills during the integration is told at the entry the database really stops
// before, and the summary gives the entries, operations, last entry and counter the
// database holds (which the next run resumes from); a journal whose records end
// before its header's last operation is not "everything"; --finish with the stop at
// the journal's last entry hands the journal over.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "integrate_fixture.h"

namespace {

using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::Outcome;
using scenario::TempDir;

struct Ran {
    int status = -1;
    std::string out, err, transcript;
};

// zyengine restore ARGS in dir with `env` before it, its transcript kept.
Ran Restore(const TempDir &dir, const std::string &args, const std::string &env = "")
{
    std::filesystem::remove(dir / "kept.txt");
    const std::string cmd = "cd '" + dir.path + "' && " + env + " timeout 120 '" + enginetest::Engine() +
                            "' restore " + args + " --transcript kept.txt >.out 2>.err </dev/null";
    const int rc = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = enginetest::ReadText(dir / ".out");
    r.err = enginetest::ReadText(dir / ".err");
    r.transcript = enginetest::ReadText(dir / "kept.txt");
    return r;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The summary's numbers without their thousands separators.
std::string Plain(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == ',' && i > 0 && i + 1 < s.size() && isdigit((unsigned char)s[i - 1]) &&
              isdigit((unsigned char)s[i + 1])))
            out += s[i];
    return out;
}

// A tmpfs of `size` at path while this lives; mounted false where the tests may not
// mount one.
struct Medium {
    std::string path;
    bool mounted = false;
    Medium(const std::string &p, const std::string &size) : path(p)
    {
        std::filesystem::create_directories(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    bool Resize(const std::string &size) const
    {
        return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }
    ~Medium()
    {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

// The disk fills after some of the engine's batches were committed (the last of them
// inside a transaction, which the next open gives up), or before the first: the alert
// names the entry the database stops before, the summary what it holds, and both are
// what the next open finds.
TEST(RestoreReports, AFullDiskIsToldWhereTheDatabaseReallyStops)
{
    struct Case {
        const char *what;
        std::string size;    // of the medium the database lies on
        std::string batch;   // ZYENGINE_BATCH_ACTIONS, "" for the engine's own bounds
        bool someHeld;
    } cases[] = {
        {"batches committed before the disk filled", "1m", "777", true},
        {"nothing committed", "64k", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Medium medium(dir / "small", c.size);
        if (!medium.mounted) GTEST_SKIP() << "this machine does not let the tests mount a file system";
        const std::string src = dir / "src";
        ASSERT_TRUE(Engine(dir, "new " + src + " --structure " + enginetest::DemoStructure()));
        const std::string restored = medium.path + "/restored";
        ASSERT_TRUE(Engine(dir, "copy " + src + " " + restored));
        ASSERT_TRUE(Engine(dir, "run " + src + " --ops 20000 --seed 2 --processes 3 --txn-percent 40 --cancel-percent 20"));
        const std::string journal = src + "/src.journal";
        const Ran r = Restore(dir, restored + " --journal " + journal,
                              c.batch.empty() ? std::string() : "ZYENGINE_BATCH_ACTIONS=" + c.batch);
        EXPECT_EQ(r.status, 1) << r.err << r.out;
        long long listed = 0, entries = -1, ops = -1, last = -1, total = -1, counter = -1;
        ASSERT_EQ(std::sscanf(r.transcript.substr(r.transcript.find("\nlist ") + 1).c_str(), "list %lld entries", &listed), 1)
            << r.transcript;
        char moment[20] = "";
        const std::string summary = Plain(r.out);
        if (std::sscanf(summary.c_str(),
                        "restore: %lld entries integrated (%lld operations), last entry %lld of %lld at %19[0-9: -], "
                        "counter %lld",
                        &entries, &ops, &last, &total, moment, &counter) != 6) {
            // No entry held: no last entry to name.
            ASSERT_EQ(std::sscanf(summary.c_str(), "restore: %lld entries integrated (%lld operations), counter %lld",
                                  &entries, &ops, &counter),
                      3)
                << r.out;
            last = 0;
            total = listed;
        }
        EXPECT_EQ(last, entries);   // the database held nothing of the journal before
        EXPECT_EQ(total, listed);
        EXPECT_EQ(ops, counter);
        EXPECT_EQ(entries > 0, c.someHeld) << r.out;
        EXPECT_TRUE(Contains(r.out, "; journal not handed over\n")) << r.out;
        // The alert names the entry (from 0) the database stops before.
        EXPECT_TRUE(Contains(r.err, "Entry index, record and code: " + std::to_string(entries) + " - ")) << r.err;
        EXPECT_TRUE(Contains(r.err, "engine code -34 (alert 220)")) << r.err;
        // Without an entry held there is no moment to tell.
        if (!c.someHeld) {
            EXPECT_TRUE(Contains(r.transcript, "\nintegrated \"0 operations replayed, counter 0; the journal stays open.\"\n"))
                << r.transcript;
        }

        // What the next open finds once there is room: that many entries greyed, the
        // last one's moment, that counter; and integrating again completes.
        ASSERT_TRUE(medium.Resize("64m"));
        const Outcome seen = scenario::Open(dir, restored,
                                            "click 1\nchoose " + journal + "\nwait\nmenu 3\nwait\nselect " +
                                                std::to_string(entries > 0 ? entries - 1 : 0) + "\nwait\nquit\n",
                                            "--launch");
        ASSERT_EQ(seen.status, 0) << seen.err << seen.transcript;
        const std::string list = "list " + std::to_string(listed) + " entries, " + std::to_string(entries) +
                                 " greyed, entry " + std::to_string(entries > 0 ? entries : 1) + " selected";
        EXPECT_EQ(Count(seen, list + (c.someHeld ? std::string(" (") + moment + ")" : std::string())), 1)
            << list << "\n" << seen.transcript;
        const std::string dump = Dump(dir, restored);
        EXPECT_EQ(dump.substr(dump.find("\ncounter ") + 1, dump.find('\n', dump.find("\ncounter ") + 1) - dump.find("\ncounter ") - 1),
                  "counter " + std::to_string(counter));
        const Ran rest = Restore(dir, restored + " --journal " + journal);
        EXPECT_EQ(rest.status, 0) << rest.err << rest.out;
        EXPECT_EQ(Dump(dir, restored), Dump(dir, src));
    }
}

// --all asks for everything: a journal cut at a record's start, so that its records end
// before the operation its header names last, is integrated as far as it goes and then
// said to be short, exit status 1; a journal whose records are all there but whose last
// transaction was never closed gives all it can (the transaction is dropped, a
// warning). The alerts are the module's either way.
TEST(RestoreReports, AJournalWhoseRecordsEndBeforeItsHeadersLastOperationIsNotEverything)
{
    TempDir dir;
    const std::string src = dir / "src";
    ASSERT_TRUE(Engine(dir, "new " + src + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(dir, "copy " + src + " " + (dir / "empty")));
    ASSERT_TRUE(Engine(dir, "run " + src + " --ops 400 --seed 2 --processes 3 --txn-percent 30"));
    const std::string journal = src + "/src.journal";
    const enginetest::JFile j = enginetest::ReadJournal(journal);
    ASSERT_TRUE(j.ok);
    ASSERT_EQ(j.lastop, 400);
    const std::vector<uint8_t> bytes = enginetest::ReadBytes(journal);
    const uint32_t middle = j.records[j.records.size() / 2].pos;
    enginetest::WriteText(dir / "cut.journal", std::string(bytes.begin(), bytes.begin() + middle));
    // The same database with a transaction left open by a crash after its records.
    const std::string open = dir / "open";
    ASSERT_TRUE(Engine(dir, "copy " + (dir / "empty") + " " + open));
    ASSERT_TRUE(Engine(dir, "run " + open + " --ops 30 --seed 1"));
    enginetest::WriteText(dir / "crash.txt", "process 2\nbegin\ncreate Customers Name=x\ncreate Customers Name=y\ncrash\n");
    ASSERT_TRUE(Engine(dir, "apply " + open + " " + (dir / "crash.txt")));
    struct Case {
        const char *what;
        std::string journal;
        int status;
        std::string says;      // on standard error
        std::string summary;   // ends the summary
    } cases[] = {
        {"records cut short", dir / "cut.journal", 1, "zyengine restore: error: the journal's records end at operation ",
         ", short of 400, the journal header's last operation; journal not handed over\n"},
        {"a transaction left open", open + "/open.journal", 0, "", ", counter 30; journal not handed over\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string restored = dir / ("r" + std::to_string(&c - cases));
        ASSERT_TRUE(Engine(dir, "copy " + (dir / "empty") + " " + restored));
        const Ran r = Restore(dir, restored + " --journal " + c.journal + " --all");
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        if (!c.says.empty()) {
            EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
            EXPECT_TRUE(Contains(r.err, ", before operation 400, the last its header names: everything was asked for"))
                << r.err;
        }
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.summary.size())), c.summary) << r.out;
        EXPECT_TRUE(Contains(r.err, "zyengine restore: warning: Transactions still open at the end of the journal were dropped. (alert 223)"))
            << r.err;
    }
    // The journal whole gives the rest.
    const Ran rest = Restore(dir, (dir / "r0") + " --journal " + journal + " --all");
    EXPECT_EQ(rest.status, 0) << rest.err << rest.out;
    EXPECT_EQ(Dump(dir, dir / "r0"), Dump(dir, src));
}

// With --finish, a stop that is the journal's last entry, by number or by its moment,
// integrates everything and hands the journal over.
TEST(RestoreReports, AStopAtTheLastEntryWithFinishHandsTheJournalOver)
{
    TempDir dir;
    const std::string src = dir / "src";
    ASSERT_TRUE(Engine(dir, "new " + src + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(dir, "copy " + src + " " + (dir / "empty")));
    ASSERT_TRUE(Engine(dir, "run " + src + " --ops 200 --seed 4 --processes 2 --txn-percent 30"));
    const std::string journal = src + "/src.journal";
    // The last entry and its moment, as the dry run lists them.
    const Ran listed = Restore(dir, (dir / "empty") + " --journal " + journal + " --dry-run");
    ASSERT_EQ(listed.status, 0) << listed.err << listed.out;
    long long from = 0, to = 0, of = 0;
    char moment[20] = "";
    const std::string summary = Plain(listed.out.substr(listed.out.rfind("restore: ")));
    ASSERT_EQ(std::sscanf(summary.c_str(), "restore: dry run: %*d entries would be integrated (entries %lld to %lld of %lld), the last at %19[0-9: -]",
                          &from, &to, &of, moment),
              4)
        << summary;
    ASSERT_EQ(to, of);
    for (const std::string &stop : {"--until-entry " + std::to_string(of), "--until '" + std::string(moment) + "'"}) {
        SCOPED_TRACE(stop);
        const std::string restored = dir / "restored";
        std::filesystem::remove_all(restored);
        ASSERT_TRUE(Engine(dir, "copy " + (dir / "empty") + " " + restored));
        // Each run hands its journal over to its database: the next one gets a fresh copy.
        const std::string copy = dir / "copy.journal";
        std::filesystem::copy_file(journal, copy, std::filesystem::copy_options::overwrite_existing);
        const Ran r = Restore(dir, restored + " --journal " + copy + " " + stop + " --finish");
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_TRUE(Contains(r.out, "; journal handed over to the engine")) << r.out;
        EXPECT_EQ(Dump(dir, restored), Dump(dir, src));
    }
}

}  // namespace
