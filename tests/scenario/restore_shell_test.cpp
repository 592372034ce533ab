// The unattended restore and the shell around it, with the real zyengine and module:
// SIGINT and SIGTERM sent to `zyengine restore` during an integration, and the restore
// killed outright, each stop the integration at a safe point, leave no scratch folder
// behind, and the same command run again goes on to the source; a second run on the
// same database (another restore, a `run`) is refused at once while the first goes on
// unaffected; a transcript an earlier run left is never read as this run's; and `run`
// and `open` stop on a signal as well.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "integrate_fixture.h"
#include "journal/analyse.h"
#include "support/module_lines.h"

extern char **environ;

namespace {

using scenario::Dump;
using scenario::Engine;
using scenario::TempDir;
using Clock = std::chrono::steady_clock;

const char kLoad[] = " --seed 5 --processes 3 --txn-percent 30 --cancel-percent 20";

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// 1,234,567 as the engine writes counts.
std::string Thousands(long long n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

long long Counter(const std::string &dump)
{
    const size_t at = dump.find("\ncounter ");
    return at == std::string::npos ? -1 : std::stoll(dump.substr(at + 9));
}

// A zyengine started in the test's folder and not waited for: its output goes to
// files, TMPDIR is the folder given, and the stop signals have their default actions
// whatever this test program was started with (a background job ignores SIGINT).
const int kRunning = 1000;

struct Started {
    pid_t pid = -1;
    std::string out, err;
    int status = kRunning;   // once ended: the exit status, or minus the signal that killed it
    std::string Out() const { return enginetest::ReadText(out); }
    std::string Err() const { return enginetest::ReadText(err); }
};

Started Start(const TempDir &dir, const std::vector<std::string> &args, const std::string &name,
              const std::string &tmp)
{
    Started s;
    s.out = dir / (name + ".out");
    s.err = dir / (name + ".err");
    std::vector<std::string> words = {enginetest::Engine()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envText = {"TMPDIR=" + tmp};
    for (char **e = environ; *e; e++)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) envText.push_back(*e);
    std::vector<char *> env;
    for (std::string &e : envText) env.push_back(&e[0]);
    env.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addchdir_np(&io, dir.path.c_str());
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&io, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t stops, none;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &stops);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&s.pid, argv[0], &io, &attr, argv.data(), env.data()) != 0) s.pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&io);
    return s;
}

// Whether it has ended (its status taken), without waiting.
bool Ended(Started *s)
{
    if (s->status != kRunning) return true;
    int rc = 0;
    if (waitpid(s->pid, &rc, WNOHANG) != s->pid) return false;
    s->status = WIFEXITED(rc) ? WEXITSTATUS(rc) : WIFSIGNALED(rc) ? -WTERMSIG(rc) : -1000;
    return true;
}

// Waits for the end, at most two minutes (then it is killed, and the status is kRunning).
int Finish(Started *s)
{
    const Clock::time_point until = Clock::now() + std::chrono::minutes(2);
    while (!Ended(s)) {
        if (Clock::now() > until) {
            kill(s->pid, SIGKILL);
            waitpid(s->pid, nullptr, 0);
            return kRunning;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return s->status;
}

// Until the transcript tells an integration past a tenth of its entries (false when
// none came within a minute, or the run ended first).
bool IntegrationUnderWay(const std::string &transcript, Started *s)
{
    const Clock::time_point until = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < until && !Ended(s)) {
        const std::string text = enginetest::ReadText(transcript);
        const size_t at = text.rfind("\nintegrating ");
        long long done = 0, total = 0;
        if (at != std::string::npos &&
            std::sscanf(text.c_str() + at + 1, "integrating %lld of %lld", &done, &total) == 2 && total > 0 &&
            done * 10 >= total)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Until no process holds the database (its lock file free), at most a minute.
bool DatabaseFree(const std::string &db)
{
    const std::string lock = db + "/" + std::filesystem::path(db).filename().string() + ".lock";
    const Clock::time_point until = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < until) {
        const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        if (free) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool EmptyFolder(const std::string &path)
{
    return std::filesystem::is_directory(path) && std::filesystem::is_empty(path);
}

// A source database after `ops` operations of the load, and a copy of it before them.
struct Source {
    std::string db, empty, journal, dump;
};

Source MakeSource(const TempDir &dir, int ops)
{
    Source s;
    const std::string db = dir / "src";
    if (!Engine(dir, "new " + db + " --structure " + enginetest::DemoStructure() + " --baseid 0x5eed") ||
        !Engine(dir, "copy " + db + " " + (dir / "empty")) ||
        !Engine(dir, "run " + db + " --ops " + std::to_string(ops) + kLoad))
        return s;
    s.db = db;
    s.empty = dir / "empty";
    s.journal = db + "/src.journal";
    s.dump = Dump(dir, db);
    return s;
}

// A journal large enough that its integration takes a few seconds: a signal sent once
// a tenth of it is in lands in the middle.
const int kLongOps = 300000;
// One whose integration still takes a good part of a second.
const int kShortOps = 100000;

TEST(RestoreShell, ASignalOrTheRestoresDeathStopsTheIntegrationAndTheSameCommandGoesOn)
{
    TempDir dir;
    const Source src = MakeSource(dir, kLongOps);
    ASSERT_FALSE(src.db.empty());
    struct Case {
        const char *what;
        int signal;   // sent to the restore
        int status;   // the restore's
    } cases[] = {
        {"SIGINT", SIGINT, 130},
        {"SIGTERM", SIGTERM, 143},
        {"the restore killed", SIGKILL, -SIGKILL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(&c - cases);
        const std::string target = dir / ("t" + n), tmp = dir / ("tmp" + n), transcript = dir / ("kept" + n);
        ASSERT_TRUE(Engine(dir, "copy " + src.empty + " " + target));
        std::filesystem::create_directory(tmp);
        const std::vector<std::string> restore = {"restore", target, "--journal", src.journal, "--finish",
                                                  "--transcript", transcript, "--force"};
        Started first = Start(dir, restore, "first" + n, tmp);
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(IntegrationUnderWay(transcript, &first)) << first.Err() << first.Out();
        kill(first.pid, c.signal);
        EXPECT_EQ(Finish(&first), c.status) << first.Err() << first.Out();
        // The module's run stops too (when the restore was killed, on its own), at a
        // safe point short of the end: the database holds a part of the journal.
        ASSERT_TRUE(DatabaseFree(target));
        const long long counter = Counter(Dump(dir, target));
        EXPECT_GT(counter, 0);
        EXPECT_LT(counter, kLongOps);
        EXPECT_TRUE(EmptyFolder(tmp)) << "the restore's scratch folder is left in " << tmp;
        if (c.signal != SIGKILL) {
            const std::string err = first.Err(), out = first.Out();
            EXPECT_TRUE(Contains(err, std::string("zyengine restore: stopped by ") + c.what +
                                          ": the integration was stopped after entry "))
                << err;
            EXPECT_TRUE(Contains(err, "the database is at counter " + Thousands(counter) +
                                          ": run the same command again to go on from there"))
                << err;
            EXPECT_TRUE(Contains(out, " entries integrated (" + Thousands(counter) + " operations), last entry ")) << out;
            EXPECT_TRUE(Contains(out, ", counter " + Thousands(counter) + "; journal not handed over\n")) << out;
        }
        const std::string stopped = enginetest::ReadText(transcript);
        EXPECT_TRUE(Contains(stopped, "\nstop requested\n")) << stopped.substr(stopped.size() - 400);
        // The window said where it stopped and why: the stop button, pressed for the
        // operator.
        EXPECT_TRUE(Contains(stopped, "\nintegrated \"Stopped by the operator after entry ")) << stopped.substr(stopped.size() - 400);
        // The same command goes on from the counter, to the source.
        Started again = Start(dir, restore, "again" + n, tmp);
        ASSERT_EQ(Finish(&again), 0) << again.Err() << again.Out();
        EXPECT_TRUE(Contains(again.Out(), ", counter " + Thousands(kLongOps) + "; journal handed over to the engine"))
            << again.Out();
        EXPECT_EQ(Dump(dir, target), src.dump);
        EXPECT_TRUE(EmptyFolder(tmp));
    }
}

// Another restore, or a run, started while a restore has the database: refused at
// once, naming the database and the restore's process, before it changed anything;
// the restore goes on to the source.
TEST(RestoreShell, ASecondRunOnTheDatabaseIsRefusedAtOnceAndTheFirstGoesOn)
{
    TempDir dir;
    const Source src = MakeSource(dir, kShortOps);
    ASSERT_FALSE(src.db.empty());
    const std::string tmp = dir / "tmp";
    std::filesystem::create_directory(tmp);

    // Two restores started together: one of them holds the database.
    const std::string both = dir / "both";
    ASSERT_TRUE(Engine(dir, "copy " + src.empty + " " + both));
    const std::vector<std::string> restore = {"restore", both, "--journal", src.journal, "--finish"};
    Started runs[2] = {Start(dir, restore, "one", tmp), Start(dir, restore, "two", tmp)};
    ASSERT_GT(runs[0].pid, 0);
    ASSERT_GT(runs[1].pid, 0);
    int refused = -1;
    while (refused < 0) {
        for (int i = 0; i < 2 && refused < 0; i++)
            if (Ended(&runs[i])) refused = i;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Started &loser = runs[refused], &winner = runs[1 - refused];
    EXPECT_FALSE(Ended(&winner)) << "the restore that holds the database ended before the other was refused";
    EXPECT_EQ(Finish(&loser), 1);
    EXPECT_TRUE(Contains(loser.Err(), "zyengine restore: error: the database " + both + " is in use: process " +
                                          std::to_string(winner.pid) + " (zyengine restore) holds it"))
        << loser.Err();
    EXPECT_EQ(loser.Out(), "restore: nothing integrated; journal not handed over\n");
    EXPECT_EQ(Finish(&winner), 0) << winner.Err() << winner.Out();
    EXPECT_EQ(winner.Err(), "");
    EXPECT_EQ(Dump(dir, both), src.dump);

    // A run of the workload during a restore's integration.
    const std::string during = dir / "during", transcript = dir / "during.txt";
    ASSERT_TRUE(Engine(dir, "copy " + src.empty + " " + during));
    Started restoring =
        Start(dir, {"restore", during, "--journal", src.journal, "--finish", "--transcript", transcript}, "restoring", tmp);
    ASSERT_TRUE(IntegrationUnderWay(transcript, &restoring)) << restoring.Err();
    const enginetest::RunResult run = enginetest::RunEngine("run " + during + " --ops 5 --seed 9", dir.path);
    EXPECT_FALSE(Ended(&restoring)) << "the restore ended before the run was refused";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zyengine run: error: the database " + during + " is in use: process " +
                           std::to_string(restoring.pid) +
                           " (zyengine restore) holds it. A database is held by one run at a time; try again once "
                           "that run has ended\n");
    EXPECT_EQ(Finish(&restoring), 0) << restoring.Err() << restoring.Out();
    EXPECT_EQ(Dump(dir, during), src.dump);
    // Free again once the restore is over.
    EXPECT_TRUE(Engine(dir, "run " + during + " --ops 5 --seed 9"));
    EXPECT_TRUE(EmptyFolder(tmp));
}

// A transcript kept from an earlier run is replaced before the module's run begins:
// the restore of another database's journal is the refusal this run's module showed,
// not the hand-over the earlier one wrote.
TEST(RestoreShell, ATranscriptLeftByAnEarlierRunIsNotTakenForThisRunsOwn)
{
    TempDir dir;
    const Source src = MakeSource(dir, 200);
    ASSERT_FALSE(src.db.empty());
    const std::string other = dir / "other", target = dir / "target", kept = dir / "kept.txt";
    ASSERT_TRUE(Engine(dir, "new " + other + " --structure " + enginetest::DemoStructure() + " --baseid 0x0bad"));
    ASSERT_TRUE(Engine(dir, "run " + other + " --ops 20 --seed 3"));
    ASSERT_TRUE(Engine(dir, "copy " + src.empty + " " + target));
    const enginetest::RunResult good =
        enginetest::RunEngine("restore " + target + " --journal " + src.journal + " --finish --transcript " + kept, dir.path);
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_TRUE(Contains(enginetest::ReadText(kept), "journal handed over\n"));
    const enginetest::RunResult refused = enginetest::RunEngine(
        "restore " + target + " --journal " + other + "/other.journal --transcript " + kept + " --force", dir.path);
    // Refused by the module: exit status 3.
    EXPECT_EQ(refused.status, 3) << refused.out;
    EXPECT_TRUE(Contains(refused.err, "(alert " + std::to_string(200 + kAlertOtherDatabase) + ")")) << refused.err;
    EXPECT_EQ(refused.out, "restore: nothing integrated, counter 200; journal not handed over\n");
    const std::string now = enginetest::ReadText(kept);
    EXPECT_TRUE(Contains(now, zytest::AlertLine(kAlertOtherDatabase))) << now;
    EXPECT_FALSE(Contains(now, "journal handed over")) << now;
    EXPECT_EQ(Dump(dir, target), src.dump);
}

// `run` stopped by a signal ends after its current operation, flushed and closed: the
// database then holds exactly what a run of that many operations gives, and its
// journal is in step, so the database takes work again.
TEST(RestoreShell, ARunStoppedBySignalHoldsWhatARunOfThatManyOperationsGives)
{
    TempDir dir;
    const std::string db = dir / "db", ref = dir / "ref", tmp = dir / "tmp";
    std::filesystem::create_directory(tmp);
    ASSERT_TRUE(Engine(dir, "new " + db + " --structure " + enginetest::DemoStructure() + " --baseid 0x5eed"));
    ASSERT_TRUE(Engine(dir, "copy " + db + " " + ref));
    Started run = Start(dir, {"run", db, "--ops", "50000000", "--seed", "5", "--processes", "3", "--txn-percent",
                              "30", "--cancel-percent", "20"},
                        "run", tmp);
    ASSERT_GT(run.pid, 0);
    // Under way: its journal has grown past its first flush.
    const Clock::time_point until = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < until && !Ended(&run) && std::filesystem::file_size(db + "/db.journal") < 1000000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(run.pid, SIGHUP);
    ASSERT_EQ(Finish(&run), 129) << run.Err();
    const long long counter = Counter(Dump(dir, db));
    ASSERT_GT(counter, 0);
    EXPECT_EQ(run.Err(), "zyengine run: stopped by SIGHUP after " + Thousands(counter) + " of 50,000,000 operations, "
                         "flushed and closed at counter " + Thousands(counter) + "\n");
    ASSERT_TRUE(Engine(dir, "run " + ref + " --ops " + std::to_string(counter) + kLoad));
    EXPECT_EQ(Dump(dir, db), Dump(dir, ref));
    EXPECT_TRUE(Engine(dir, "run " + db + " --ops 5 --seed 9"));
}

// `open` with a script that integrates, stopped by SIGTERM: the module's work stops
// at its next safe point as when the operator presses its stop button, and the run
// ends with 143.
TEST(RestoreShell, AnOpenStoppedBySignalEndsAsTheOperatorEndsIt)
{
    TempDir dir;
    const Source src = MakeSource(dir, kShortOps);
    ASSERT_FALSE(src.db.empty());
    const std::string target = dir / "target", tmp = dir / "tmp", transcript = dir / "open.txt";
    std::filesystem::create_directory(tmp);
    ASSERT_TRUE(Engine(dir, "copy " + src.empty + " " + target));
    enginetest::WriteText(dir / "steps", "when \"alert\" answer 1\nwhen \"question\" answer 2\nclick 1\nchoose " +
                                             src.journal + "\nwait\nclick 2\nwait\nquit\n");
    Started open = Start(dir, {"open", target, "--launch", "--headless", "--script", dir / "steps", "--transcript",
                               transcript},
                         "open", tmp);
    ASSERT_TRUE(IntegrationUnderWay(transcript, &open)) << open.Err();
    kill(open.pid, SIGTERM);
    ASSERT_EQ(Finish(&open), 143) << open.Err();
    const long long counter = Counter(Dump(dir, target));
    EXPECT_GT(counter, 0);
    EXPECT_LT(counter, kShortOps);
    EXPECT_TRUE(Contains(open.Err(), "zyengine open: stopped by SIGTERM: the run was ended as the operator ends it"))
        << open.Err();
    const std::string t = enginetest::ReadText(transcript);
    EXPECT_TRUE(Contains(t, "\nstop requested\n")) << t;
    EXPECT_TRUE(Contains(t, "operations, counter " + std::to_string(counter) + ", last entry ")) << t;
    EXPECT_TRUE(Contains(t, "journal still open\n")) << t;
}

}  // namespace
