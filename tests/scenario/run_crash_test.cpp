// The engine's own crash as a property: `zyengine run` on a copy of a base database is
// killed from outside (SIGKILL) at seeded moments, some of them between a flush's
// journal write and its data commit (the hook there runs `kill -9` on the engine), the
// others at a random moment of the run. After each kill:
// - the database's own journal, integrated into it (`zyengine restore DB --journal
//   DB/B.journal --all`), gives exactly the records of a fresh copy of the base with the
//   journal as the kill left it integrated (transactions open at the kill are not in
//   either; the counters may differ by the operations of those cancelled), or the
//   restore says why not with an alert and integrates nothing: never exit 0 with other
//   data;
// - the engine then performs its own operations on it again (`zyengine run`);
// - and the journal the database now has, integrated into another fresh copy of the
//   base, gives the database's records again: what the recovery wrote into it tells the
//   same story as the data.
//
// The suite runs a small case. The long run (300,000 operations, 40 kills at random
// moments only, at least 5 of them with the journal ahead of the data):
//   ZY_RUNCRASH_OPS=300000 ZY_RUNCRASH_KILLS=40 ZY_RUNCRASH_WINDOW=0 ZY_RUNCRASH_MIN_AHEAD=5
//     build/bin/test_scenario --gtest_filter='RunCrash.*'
// ZY_RUNCRASH_SEED picks other workloads and other moments.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "integrate_fixture.h"

extern char **environ;

namespace {

using enginetest::RunEngine;
using enginetest::RunResult;
using scenario::Engine;
using scenario::TempDir;

long EnvNumber(const char *name, long fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// The dump without its first three lines (base id, counter, journal number): the records.
std::string Records(const TempDir &dir, const std::string &db)
{
    const std::string dump = scenario::Dump(dir, db);
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; i++) {
        at = dump.find('\n', at);
        if (at != std::string::npos) at++;
    }
    return at == std::string::npos ? std::string() : dump.substr(at);
}

int64_t DumpCounter(const TempDir &dir, const std::string &db)
{
    const std::string dump = scenario::Dump(dir, db);
    const size_t at = dump.find("counter ");
    return at == std::string::npos ? -1 : std::stoll(dump.substr(at + 8));
}

std::string RunArgs(const std::string &db, long ops, uint32_t seed)
{
    return "run " + db + " --ops " + std::to_string(ops) + " --seed " + std::to_string(seed) +
           " --processes 3 --txn-percent 30 --cancel-percent 20";
}

// `zyengine run` killed with SIGKILL after `delay`; true when the kill found it running.
bool RunKilledAfter(const std::string &db, long ops, uint32_t seed, std::chrono::microseconds delay)
{
    const std::string engine = enginetest::Engine();
    std::vector<std::string> words = {engine, "run", db, "--ops", std::to_string(ops), "--seed", std::to_string(seed),
                                      "--processes", "3", "--txn-percent", "30", "--cancel-percent", "20"};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, engine.c_str(), &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (spawned != 0) return false;
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// `zyengine run` killed from outside at its Nth flush, between the journal's write and
// the data's commit; true when it died there.
bool RunKilledAtFlush(const TempDir &dir, const std::string &db, long ops, uint32_t seed, long flush)
{
    const std::string cmd = "env ZYENGINE_RUN_AT=flush#" + std::to_string(flush) +
                            " ZYENGINE_RUN='kill -9 $PPID' '" + enginetest::Engine() + "' " + RunArgs(db, ops, seed) +
                            " >/dev/null 2>'" + (dir / ".stderr") + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 128 + SIGKILL;
}

TEST(RunCrash, OwnJournalIntegratedAfterAKillGivesTheBasePlusThatJournal)
{
    const uint32_t seed = (uint32_t)EnvNumber("ZY_RUNCRASH_SEED", 11);
    const long ops = EnvNumber("ZY_RUNCRASH_OPS", 20000);
    const int kills = (int)EnvNumber("ZY_RUNCRASH_KILLS", 4);
    // Every second kill lands in the flush window, unless ZY_RUNCRASH_WINDOW=0.
    const bool window = EnvNumber("ZY_RUNCRASH_WINDOW", 1) != 0;
    const long minAhead = EnvNumber("ZY_RUNCRASH_MIN_AHEAD", window ? 1 : 0);
    TempDir dir;
    const std::string base = scenario::NewShop(dir);
    ASSERT_FALSE(base.empty());
    ASSERT_TRUE(Engine(dir, RunArgs(base, 2000, seed)));

    // How long an uninterrupted run takes: random kills fall within it.
    const std::string timing = (dir / "timing") + "/shop";
    std::filesystem::create_directories(dir / "timing");
    ASSERT_TRUE(Engine(dir, "copy " + base + " " + timing));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Engine(dir, RunArgs(timing, ops, seed)));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 rng(seed * 7919u + 3);
    int killed = 0, ahead = 0, refused = 0, missed = 0;
    for (int k = 0; k < kills; k++) {
        const std::string round = dir / ("r" + std::to_string(k));
        std::filesystem::create_directories(round + "/ref");
        std::filesystem::create_directories(round + "/again");
        const std::string db = round + "/shop", journal = db + "/shop.journal", kept = round + "/kill.journal";
        ASSERT_TRUE(Engine(dir, "copy " + base + " " + db));
        const uint32_t runSeed = seed + 100u * (uint32_t)k;
        const bool atFlush = window && k % 2 == 0;
        bool died;
        std::string where;
        if (atFlush) {
            const long flush = 1 + (long)(rng() % (uint32_t)std::max(1L, ops / 1000 - 1));
            where = "at flush " + std::to_string(flush);
            died = RunKilledAtFlush(dir, db, ops, runSeed, flush);
        } else {
            const auto delay = std::chrono::microseconds((long)(rng() % (uint32_t)std::max<long>(1, took.count())));
            where = "after " + std::to_string(delay.count()) + " us";
            died = RunKilledAfter(db, ops, runSeed, delay);
        }
        SCOPED_TRACE("kill " + std::to_string(k) + " " + where);
        if (!died || !std::filesystem::exists(journal) || std::filesystem::file_size(journal) < 36) {
            // The run was over when the kill came, or had not yet made the copy's first
            // journal (or written its header): nothing to recover. The engine's own
            // tests show that such a journal is taken, or made again, by the next open.
            missed++;
            continue;
        }
        killed++;
        const int64_t counter = DumpCounter(dir, db);
        const enginetest::JFile left = enginetest::ReadJournal(journal);
        ASSERT_TRUE(left.ok);
        if (left.lastop > counter) ahead++;
        if (atFlush) {
            EXPECT_GT(left.lastop, counter) << "the hook did not stop the run in the flush window";
        }
        std::filesystem::copy_file(journal, kept);

        // The reference: the base with the journal as the kill left it.
        const std::string ref = round + "/ref/shop";
        ASSERT_TRUE(Engine(dir, "copy " + base + " " + ref));
        const RunResult r = RunEngine("restore " + ref + " --journal " + kept + " --all --no-finish", dir.path);
        ASSERT_EQ(r.status, 0) << r.out << r.err;

        const RunResult own = RunEngine("restore " + db + " --journal " + journal + " --all", dir.path);
        if (own.status != 0) {
            // Allowed only as a refusal that says why and integrates nothing.
            refused++;
            EXPECT_NE(own.err.find("(alert "), std::string::npos) << own.out << own.err;
            EXPECT_NE(own.out.find("nothing integrated"), std::string::npos) << own.out << own.err;
            continue;
        }
        EXPECT_NE(own.out.find("handed over to the engine"), std::string::npos) << own.out << own.err;
        ASSERT_EQ(Records(dir, db), Records(dir, ref)) << own.out << own.err;

        // The engine goes on, and its journal, recovery included, replays to its data.
        const RunResult more = RunEngine(RunArgs(db, 500, runSeed + 1), dir.path);
        ASSERT_EQ(more.status, 0) << more.err;
        const std::string again = round + "/again/shop", copied = round + "/again.journal";
        std::filesystem::copy_file(journal, copied);
        ASSERT_TRUE(Engine(dir, "copy " + base + " " + again));
        const RunResult a = RunEngine("restore " + again + " --journal " + copied + " --all --no-finish", dir.path);
        EXPECT_EQ(a.status, 0) << a.out << a.err;
        EXPECT_EQ(Records(dir, again), Records(dir, db)) << a.out << a.err;
        EXPECT_EQ(DumpCounter(dir, again), DumpCounter(dir, db));
        std::filesystem::remove_all(round);
    }
    std::printf("[ RunCrash ] %d kills (%d missed the run), %d with the journal ahead of the data, %d refused\n", killed,
                missed, ahead, refused);
    RecordProperty("kills", killed);
    RecordProperty("ahead", ahead);
    RecordProperty("refused", refused);
    EXPECT_GT(killed, 0);
    EXPECT_GE(ahead, minAhead);
}

}  // namespace
