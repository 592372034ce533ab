// Power cuts under the engine's own work and under an integration, at random changing
// operations of the file system the database and its journals live on:
// - `zyengine run`: the cut never leaves the database ahead of its journal (the
//   journal is durable before the data it describes), and integrating the database's
//   own journal into it gives exactly the base plus that journal, as the cut left it;
// - an integration (the engine's batches of the module's actions, EX_Save_loginfo):
//   once opened again, the database holds exactly what the source held at the counter
//   it has, and integrating the same journal again reaches the source.
//
// The suite runs 3 cuts of each. The long run, 201 cuts of each property here and in
// powercut_restore_test.cpp (ZY_POWERCUT_SEED picks other moments):
//   ZY_POWERCUT_CUTS=201 build/bin/test_powercut --gtest_filter='PowerCut.*'
#include <gtest/gtest.h>

#include "database.h"
#include "powercut_scenario.h"

namespace {

using namespace powercuttest;

struct Folder {
    zytest::TempDir dir{"zy-powercut-work"};
    zytest::Env env;
    Folder() {
        // The restore's scratch folder goes here, not into /tmp, where a killed
        // restore would leave it.
        std::filesystem::create_directories(dir / "tmp");
        env.Set("TMPDIR", (dir / "tmp").c_str());
    }
    std::string operator/(const std::string &name) const { return dir / name; }
};

std::string RunArgs(const std::string &db, uint32_t seed) {
    return "run " + Quoted(db) + " --ops 2500 --seed " + std::to_string(seed) +
           " --processes 3 --txn-percent 30 --cancel-percent 20";
}

TEST(PowerCut, TheEngineRunNeverLeavesTheDatabaseAheadOfItsJournal)
{
    Folder f;
    const std::string base = f / "base/shop";
    std::filesystem::create_directories(f / "base");
    ASSERT_EQ(Zy("new " + base + " --structure " + enginetest::DemoStructure(), f.dir.path).status, 0);
    ASSERT_EQ(Zy(RunArgs(base, 5), f.dir.path).status, 0);
    int refused = 0, ahead = 0;
    Tally tally;
    std::string why;
    const bool mounted = RunRounds(
        "zyengine run", 1, f.dir.path,
        [&](const std::string &backing, const Round &) {
            ASSERT_EQ(Zy("copy " + base + " " + backing + "/shop", f.dir.path).status, 0);
        },
        [&](const std::string &mount, const Round &r) { return Quoted(enginetest::Engine()) + " " + RunArgs(mount + "/shop", 100u + (uint32_t)r.index);
        },
        [&](Tree &t, const CutRun &, const Round &r) {
            const std::string db = t / "shop", journal = db + "/shop.journal";
            const enginetest::RunResult dump = Zy("dump " + Quoted(db), f.dir.path);
            ASSERT_EQ(dump.status, 0) << dump.err;
            const int64_t counter = Counter(dump.out);
            // The journal the data file names, read in a child (see InChild).
            const std::string named = InChild([&] {
                zy::JournalInfo state;
                std::string path, error;
                return zy::ReadJournalState(db, &state, &path, &error) ? "=" + path : error;
            });
            ASSERT_TRUE(!named.empty() && named[0] == '=') << named;
            if (named.size() > 1) {
                ASSERT_TRUE(Exists(named.substr(1))) << "the data file names the journal " << named.substr(1)
                                                     << ", which the cut took";
            }
            if (!Exists(journal)) {
                EXPECT_EQ(dump.out, Zy("dump " + base, f.dir.path).out) << "operations with no journal of them";
                return;
            }
            const enginetest::JFile left = enginetest::ReadJournal(journal);
            ASSERT_TRUE(left.ok) << "the journal's header vouches for records it does not hold";
            ASSERT_GE(left.lastop, counter) << "the database is ahead of its journal";
            if (left.lastop > counter) ahead++;

            // The base with the journal as the cut left it.
            const std::string round = f / ("r" + std::to_string(r.index)), kept = round + "/cut.journal";
            std::filesystem::create_directories(round);
            std::filesystem::copy_file(journal, kept);
            ASSERT_EQ(Zy("copy " + base + " " + round + "/shop", f.dir.path).status, 0);
            const enginetest::RunResult ref =
                Zy("restore " + round + "/shop --journal " + kept + " --all --no-finish", f.dir.path);
            // (A cut before any operation leaves the reference nothing to integrate.)
            ASSERT_EQ(ref.status, 0) << ref.out << ref.err;

            const enginetest::RunResult own = Zy("restore " + Quoted(db) + " --journal " + Quoted(journal) + " --all",
                                                 f.dir.path);
            if (own.status != 0) {
                // Allowed only as a refusal that says why and integrates nothing.
                refused++;
                EXPECT_NE(own.err.find("(alert "), std::string::npos) << own.out << own.err;
                EXPECT_NE(own.out.find("nothing integrated"), std::string::npos) << own.out << own.err;
                return;
            }
            EXPECT_EQ(Records(Zy("dump " + Quoted(db), f.dir.path).out), Records(Zy("dump " + round + "/shop", f.dir.path).out))
                << own.out << own.err;
            // And the engine goes on.
            EXPECT_EQ(Zy(RunArgs(db, 7), f.dir.path).status, 0);
            std::filesystem::remove_all(round);
        },
        &tally, &why);
    if (!mounted) GTEST_SKIP() << "no FUSE here: " << why;
    std::printf("[ PowerCut ] zyengine run: %d cuts left the journal ahead of the data, %d own restores refused\n",
                ahead, refused);
}

TEST(PowerCut, AnIntegrationCutAnywhereResumesToTheSource)
{
    Folder f;
    const std::string source = f / "src/shop", empty = f / "empty/shop";
    std::filesystem::create_directories(f / "src");
    std::filesystem::create_directories(f / "empty");
    ASSERT_EQ(Zy("new " + source + " --structure " + enginetest::DemoStructure(), f.dir.path).status, 0);
    ASSERT_EQ(Zy("copy " + source + " " + empty, f.dir.path).status, 0);
    const std::vector<Unit> units = MakeUnits(9, 400);
    std::string all;
    for (const Unit &u : units) all += u.text;
    enginetest::WriteText(f / "source.txt", all);
    ASSERT_EQ(Zy("apply " + source + " " + (f / "source.txt"), f.dir.path).status, 0);
    const std::string sourceDump = Zy("dump " + source, f.dir.path).out;
    zytest::Env batches;
    batches.Set("ZYENGINE_BATCH_ACTIONS", "37");
    Tally tally;
    std::string why;
    const bool mounted = RunRounds(
        "integration", 1, f.dir.path,
        [&](const std::string &backing, const Round &) {
            ASSERT_EQ(Zy("copy " + empty + " " + backing + "/restored", f.dir.path).status, 0);
            std::filesystem::create_directories(backing + "/src");
            std::filesystem::copy_file(source + "/shop.journal", backing + "/src/shop.journal");
        },
        [&](const std::string &mount, const Round &) {
            return Quoted(enginetest::Engine()) + " restore " + Quoted(mount + "/restored") + " --journal " +
                   Quoted(mount + "/src/shop.journal") + " --all --no-finish";
        },
        [&](Tree &t, const CutRun &run, const Round &r) {
            const std::string db = t / "restored";
            const enginetest::RunResult open = OpenAndQuit(db, f.dir.path);
            ASSERT_EQ(open.status, 0) << "the database does not open after the cut: " << open.err;
            const std::string now = Zy("dump " + Quoted(db), f.dir.path).out;
            const int64_t counter = Counter(now);
            if (run.finished && run.status == 0) {
                EXPECT_EQ(now, sourceDump) << "a restore that reported done lost part of it";
            }
            std::string script;
            ASSERT_TRUE(ScriptUpTo(units, counter, &script)) << "counter " << counter << " falls inside an entry";
            const std::string ref = f / ("ref" + std::to_string(r.index));
            std::filesystem::create_directories(ref);
            ASSERT_EQ(Zy("copy " + empty + " " + ref + "/shop", f.dir.path).status, 0);
            enginetest::WriteText(ref + "/delta.txt", script);
            ASSERT_EQ(Zy("apply " + ref + "/shop " + ref + "/delta.txt", f.dir.path).status, 0);
            EXPECT_EQ(now, Zy("dump " + ref + "/shop", f.dir.path).out) << "counter " << counter;
            std::filesystem::remove_all(ref);

            const enginetest::RunResult again = Zy("restore " + Quoted(db) + " --journal " +
                                                       Quoted(t / "src/shop.journal") + " --all --no-finish",
                                                   f.dir.path);
            EXPECT_EQ(again.status, 0) << again.out << again.err;
            EXPECT_EQ(Zy("dump " + Quoted(db), f.dir.path).out, sourceDump);
        },
        &tally, &why);
    if (!mounted) GTEST_SKIP() << "no FUSE here: " << why;
}

}  // namespace
