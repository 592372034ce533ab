// Crash and resume as a property: a journal of single operations, committed, cancelled
// and abandoned transactions and closes without a transaction, ending with a
// transaction the engine refuses to replay, is integrated by the real module in
// zyengine, which is killed (as kill -9 does) at seeded moments: just before or just
// after one of its actions, or just before or after the integration hands the engine's
// record back at its end. The engine commits the actions in batches, here every
// ZY_CRASH_BATCH record operations (37 unless set; 0 keeps the engine's own bounds), so a run is
// killed inside a batch, just after a commit, or with a transaction of the module half
// committed. After each kill the database, once opened again (which recovers it), must
// equal the source as it was at the same counter; the last run must stop before the
// refused transaction with exactly that transaction missing.
//
// The suite runs a small case. The long run (200,000 operations, 20 kills):
//   ZY_CRASH_OPS=200000 ZY_CRASH_KILLS=20 build/bin/test_scenario --gtest_filter='CrashResume.*'
// ZY_CRASH_SEED picks another journal and other moments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;

namespace {

using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::InFolder;
using scenario::TempDir;

long EnvNumber(const char *name, long fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// One unit of the source's script: what the journal replays as one entry (or as none).
// The source performs units one after the other, never interleaved, so the source
// after the units up to some counter is what a replay up to that counter holds.
struct Unit {
    std::string text;
    int ops = 0;   // record operations, as the counter counts them
};

// A seeded script of about `ops` record operations over Customers (1) and Products (2).
std::vector<Unit> MakeUnits(uint32_t seed, int ops)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (uint32_t)n); };
    std::set<int> live[2];
    int next[2] = {1000, 1000};
    std::vector<Unit> units;
    int made = 0;

    auto op = [&](Unit *u, std::set<int> *state) {
        const int t = pick(2);
        const char *table = t == 0 ? "Customers" : "Products";
        const char *field = t == 0 ? "Name" : "Title";
        const int choice = state[t].empty() ? 0 : pick(10);
        if (choice < 5) {
            const int rec = next[t]++;
            u->text += std::string("create ") + table + " " + std::to_string(rec) + " " + field + "=c" +
                       std::to_string(rec) + "\n";
            state[t].insert(rec);
        } else {
            auto it = state[t].begin();
            std::advance(it, pick((int)state[t].size()));
            const int rec = *it;
            if (choice < 8) {
                u->text += std::string("modify ") + table + " " + std::to_string(rec) + " " + field + "=m" +
                           std::to_string(rng() % 100000) + "\n";
            } else {
                u->text += std::string("delete ") + table + " " + std::to_string(rec) + "\n";
                state[t].erase(rec);
            }
        }
        u->ops++;
    };

    while (made < ops) {
        Unit u;
        const int process = 1 + pick(4);
        u.text = "process " + std::to_string(process) + "\n";
        const int kind = pick(20);
        if (kind < 11) {
            op(&u, live);
        } else if (kind < 19) {
            // A transaction: committed, cancelled, or abandoned by a close of process 0.
            const int end = pick(4);
            std::set<int> inside[2] = {live[0], live[1]};
            u.text += "begin\n";
            const int n = 1 + pick(5);
            for (int i = 0; i < n; i++) op(&u, inside);
            if (end <= 1) {
                u.text += "commit\n";
                live[0] = inside[0];
                live[1] = inside[1];
            } else if (end == 2) {
                u.text += "cancel\n";
            } else {
                u.text += std::string("process 0\n") + (pick(2) ? "commit\n" : "cancel\n");
            }
        } else {
            // A close that finds no transaction, or a flush: no operation.
            u.text += pick(2) ? "raw 6 process=" + std::to_string(process) + "\n" : "flush\n";
        }
        made += u.ops;
        units.push_back(u);
    }
    // Last, a transaction with a record image the engine refuses when it is replayed.
    Unit refused;
    refused.text = "process 7\nbegin\ncreate Customers 990 Name=t1\nraw 1 process=7 table=1 record=991 data=0x00\n"
                   "create Customers 992 Name=t2\ncommit\n";
    refused.ops = 3;
    units.push_back(refused);
    return units;
}

class Reference {
public:
    Reference(const TempDir &dir, const std::string &db, const std::vector<Unit> &units, int64_t start)
        : dir_(dir), db_(db), units_(units), counter_(start) {}

    // Brings the reference up to `counter`, which must fall between two units; false
    // when it falls inside one.
    bool AdvanceTo(int64_t counter)
    {
        std::string script;
        while (counter_ < counter && done_ < units_.size()) {
            script += units_[done_].text;
            counter_ += units_[done_].ops;
            done_++;
        }
        // Units without operations that follow belong to no counter of their own.
        if (counter_ != counter) return false;
        if (script.empty()) return true;
        enginetest::WriteText(dir_ / "delta.txt", script);
        return Engine(dir_, "apply " + db_ + " " + (dir_ / "delta.txt"));
    }
    std::string Text() const { return Dump(dir_, db_); }
    int64_t counter() const { return counter_; }

private:
    const TempDir &dir_;
    std::string db_;
    const std::vector<Unit> &units_;
    int64_t counter_;
    size_t done_ = 0;
};

int64_t Counter(const std::string &dump)
{
    const size_t at = dump.find("counter ");
    return at == std::string::npos ? -1 : std::stoll(dump.substr(at + 8));
}

// The module run in dir, with the engine killed as `kill` says (empty: not at all).
// Returns the exit status, -1 when it was killed.
int RunModule(const TempDir &dir, const std::string &db, const std::string &script, const std::string &kill,
              std::string *transcript)
{
    InFolder here(dir.path);
    enginetest::WriteText(dir / "script.txt", script);
    const long batch = EnvNumber("ZY_CRASH_BATCH", 37);
    const std::string cmd = std::string("env ") + (kill.empty() ? "" : "ZYENGINE_KILL_AT=" + kill + " ") +
                            (batch > 0 ? "ZYENGINE_BATCH_ACTIONS=" + std::to_string(batch) + " " : "") +
                            "timeout 600 '" + enginetest::Engine() + "' open '" + db + "' --launch --headless --script '" +
                            (dir / "script.txt") + "' --force --transcript '" + (dir / "transcript.txt") +
                            "' >/dev/null 2>'" + (dir / ".stderr") + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    *transcript = enginetest::ReadText(dir / "transcript.txt");
    const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return status == 128 + SIGKILL ? -1 : status;
}

TEST(CrashResume, KilledIntegrationsResumeToTheSourceAtTheSameCounter)
{
    const uint32_t seed = (uint32_t)EnvNumber("ZY_CRASH_SEED", 7);
    const int ops = (int)EnvNumber("ZY_CRASH_OPS", 4000);
    const int kills = (int)EnvNumber("ZY_CRASH_KILLS", 5);
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    const std::string restored = dir / "restored", ref = dir / "ref";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + ref));
    const std::vector<Unit> units = MakeUnits(seed, ops);
    std::string all;
    int64_t total = 0;
    for (const Unit &u : units) {
        all += u.text;
        total += u.ops;
    }
    enginetest::WriteText(dir / "source.txt", all);
    ASSERT_TRUE(Engine(dir, "apply " + shop + " " + (dir / "source.txt")));
    ASSERT_EQ(Counter(Dump(dir, shop)), total);
    const std::string journal = shop + "/shop.journal";
    const std::string integrate = "click 1\nchoose " + journal + "\nwait\nclick 2\nanswer 1\nwait\nquit\n";
    const std::string quit = "wait\nquit\n";
    Reference reference(dir, ref, units, 0);

    std::mt19937 rng(seed * 7919u + 1);
    std::string transcript;
    for (int k = 0; k < kills; k++) {
        const int64_t at = Counter(Dump(dir, restored));
        const int64_t left = total - 3 - at;
        if (left <= 1) break;
        // Just before or just after the Nth action of this run (a run has at least as
        // many actions as operations left), or the record handed back at its end.
        const uint32_t where = (uint32_t)(rng() % 10);
        const std::string kill = where == 0   ? std::string("114")
                                 : where == 1 ? std::string("114+")
                                              : "106" + std::string(rng() % 2 ? "+" : "") + "#" +
                                                    std::to_string(1 + rng() % (uint32_t)left);
        SCOPED_TRACE("kill " + std::to_string(k) + " at " + kill + " from counter " + std::to_string(at));
        const int status = RunModule(dir, restored, integrate, kill, &transcript);
        ASSERT_EQ(status, -1) << transcript;
        // Opened again, the database recovers; it then holds what the source held at
        // the same counter.
        ASSERT_EQ(RunModule(dir, restored, quit, "", &transcript), 0) << transcript;
        const std::string now = Dump(dir, restored);
        const int64_t counter = Counter(now);
        ASSERT_GE(counter, at);
        ASSERT_TRUE(reference.AdvanceTo(counter)) << "counter " << counter << " falls inside an entry";
        ASSERT_EQ(now, reference.Text());
    }

    // The last run goes on to the refused transaction and stops before it.
    ASSERT_EQ(RunModule(dir, restored, integrate, "", &transcript), 0) << transcript;
    EXPECT_NE(transcript.find(AlertLine(24) + " "), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(", record 991 - engine code -50\""), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("question "), std::string::npos) << transcript;
    ASSERT_TRUE(reference.AdvanceTo(total - 3));
    EXPECT_EQ(Dump(dir, restored), reference.Text());
}

}  // namespace
