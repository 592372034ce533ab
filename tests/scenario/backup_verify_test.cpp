// zyengine verify, with the real module: a backup whole, repaired, damaged beyond
// repair or short of a volume, alone and against a database it belongs to or not; the
// verdict, its exit status and the summary's range; the database given left as it was,
// file for file, and no scratch folder left behind, also when a signal or a kill
// stops the verify half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integrate_fixture.h"
#include "moments.h"

extern char **environ;

namespace {

using scenario::Engine;
using scenario::TempDir;

struct Ran {
    int status = -1;
    std::string out, err;
};

// zyengine verify ARGS with its scratch folders made in dir/tmp.
Ran Verify(const TempDir &dir, const std::string &args)
{
    std::filesystem::create_directories(dir / "tmp");
    const std::string cmd = "cd '" + dir.path + "' && TMPDIR='" + (dir / "tmp") + "' timeout 120 '" +
                            enginetest::Engine() + "' verify " + args + " >.out 2>.err </dev/null";
    const int rc = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = enginetest::ReadText(dir / ".out");
    r.err = enginetest::ReadText(dir / ".err");
    return r;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Every file of a folder with its bytes.
std::map<std::string, std::string> Files(const std::string &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        out[e.path().filename().string()] = enginetest::ReadText(e.path().string());
    return out;
}

size_t Entries(const std::string &folder)
{
    return (size_t)std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
}

// The moments of the first and last record operations of a journal.
std::pair<std::string, std::string> FirstAndLastOperation(const std::string &journal)
{
    const enginetest::JFile j = enginetest::ReadJournal(journal);
    std::string first, last;
    for (const enginetest::JRecord &r : j.records)
        if (r.kind >= 1 && r.kind <= 3) {
            if (first.empty()) first = zy::FormatStamp(r.stamp);
            last = zy::FormatStamp(r.stamp);
        }
    return {first, last};
}

// shop: 40 operations, copied into restored, then 300 more (transactions of three
// processes); its journal backed up in media/b.zyib, b.2.zyib, ... one block a file.
// other: a database of its own.
struct Shelf {
    std::string shop, restored, other;
    std::vector<std::string> files;
};

Shelf MakeShelf(const TempDir &dir)
{
    Shelf s;
    s.shop = scenario::NewShop(dir);
    s.restored = dir / "restored";
    s.other = dir / "other";
    EXPECT_TRUE(Engine(dir, "run " + s.shop + " --ops 40 --seed 1"));
    EXPECT_TRUE(Engine(dir, "copy " + s.shop + " " + s.restored));
    EXPECT_TRUE(Engine(dir, "run " + s.shop + " --ops 300 --seed 2 --processes 3 --txn-percent 30"));
    EXPECT_TRUE(Engine(dir, "new " + s.other + " --structure " + enginetest::DemoStructure()));
    EXPECT_TRUE(Engine(dir, "run " + s.other + " --ops 10 --seed 3"));
    std::filesystem::create_directories(dir / "media");
    const enginetest::RunResult r = scenario::BackUpJournal(dir, s.shop, dir / "media/b.zyib", 512 + 21504, &s.files);
    EXPECT_EQ(r.status, 0) << r.err;
    return s;
}

// Each kind of backup, alone and against a database, gets its verdict and exit
// status: 0 whole, 6 whole after repairs, 4 beyond repair or short of a volume, 3 not
// the database's. The database given is read and nothing else: its files are as they
// were, none added; nothing stays in the scratch folders' place.
TEST(Verify, EachBackupGetsItsVerdictAndStatusAndNothingIsTouched)
{
    TempDir dir;
    const Shelf s = MakeShelf(dir);
    ASSERT_GE(s.files.size(), 2u);
    const std::string volumes = std::to_string(s.files.size()) + " volumes";
    // What a restore of restored would integrate, as the restore's own dry run says.
    const enginetest::RunResult dry =
        enginetest::RunEngine("restore " + s.restored + " --journal " + s.shop + "/shop.journal --dry-run", dir.path);
    ASSERT_EQ(dry.status, 0) << dry.err;
    long long replays = 0, from = 0, to = 0, entries = 0;
    const std::string summary = dry.out.substr(dry.out.rfind("restore: dry run: "));
    ASSERT_EQ(std::sscanf(summary.c_str(), "restore: dry run: %lld entries would be integrated (entries %lld to %lld of %lld)",
                          &replays, &from, &to, &entries),
              4)
        << summary;
    const std::string listed = "journal shop.journal: " + std::to_string(entries) + " entries, 340 operations (counter 0 to 340)";
    const std::string belongs = "; belongs to " + s.restored + " (counter 40): a restore replays " +
                                std::to_string(replays) + " entries (300 operations), replayed into a scratch copy: "
                                "counter 340, SQLite's integrity check ok\n";
    struct Case {
        const char *what;
        std::string damage;   // zyengine damage arguments for file 1, or "remove" for file 2
        std::string db;
        int status;
        std::string starts;   // the summary's start
        std::string ends;     // and its end
        std::string says;     // on standard error
    } cases[] = {
        {"whole", "", "", 0, "verify: whole: " + volumes + ", no damaged sector; " + listed, "", ""},
        {"whole, against the database it continues", "", s.restored, 0, "verify: whole: " + volumes, belongs, ""},
        {"a sector repaired", "--block 0 --sector 7", s.restored, 6,
         "verify: whole after repairs: " + volumes + ", 1 damaged sector (1 repaired); " + listed, belongs,
         "zyengine verify: warning: sector 7 of block 0 in b.2.zyib (volume 2 of " + std::to_string(s.files.size()) +
             "): damaged, repaired from the block's parity\n"},
        {"two sectors of a block", "--block 0 --sector 3 --count 2", "", 4,
         "verify: not restorable whole: " + volumes + ", 2 damaged sectors (0 repaired)\n", "",
         "zyengine verify: error: sector 4 of block 0 in b.2.zyib (volume 2 of " + std::to_string(s.files.size()) +
             "): damaged beyond what the block's parity repairs\n"},
        {"a volume missing", "remove", s.restored, 4,
         "verify: not restorable whole: volume 3 (b.3.zyib as its writer names it) missing, no damaged sector", "",
         "volume 3 of the journal backup " + (dir / "shelf/b.zyib") + " (b.3.zyib as its writer names it) is missing"},
        {"against another database", "", s.other, 3, "verify: not this database's journal: " + volumes,
         "; it does not belong to " + s.other + "\n", "This journal belongs to another database. (alert 203)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "shelf");
        std::filesystem::copy(dir / "media", dir / "shelf");
        if (c.damage == "remove") {
            std::filesystem::remove(dir / "shelf/b.3.zyib");
        } else if (!c.damage.empty()) {
            ASSERT_TRUE(Engine(dir, "damage " + (dir / "shelf/b.2.zyib") + " " + c.damage));
        }
        const std::map<std::string, std::string> before = c.db.empty() ? std::map<std::string, std::string>() : Files(c.db);
        const Ran r = Verify(dir, "--backup shelf/b.zyib" + (c.db.empty() ? std::string() : " --database " + c.db));
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
        if (!c.ends.empty()) {
            ASSERT_GE(r.out.size(), c.ends.size()) << r.out;
            EXPECT_EQ(r.out.substr(r.out.size() - c.ends.size()), c.ends) << r.out;
        }
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        if (!c.says.empty()) {
            EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
        }
        if (!c.db.empty()) {
            EXPECT_EQ(Files(c.db), before);
        }
        EXPECT_EQ(Entries(dir / "tmp"), 0u);
    }
}

// A journal that continues a database from after its first operation is verified
// without that database too: its range is the journal's own, counter 40 to 340, and
// the moments of its first and last entries those of its first and last operations
// (a workload without transactions makes each operation an entry).
TEST(Verify, ALaterJournalIsRangedWithoutItsDatabase)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir), later = dir / "later";
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 40 --seed 1"));
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + later));
    ASSERT_TRUE(Engine(dir, "run " + later + " --ops 300 --seed 4"));
    std::filesystem::create_directories(dir / "media");
    ASSERT_TRUE(Engine(dir, "backup-journal " + later + " " + (dir / "media/l.zyib") + " --volume-size 100000"));
    const auto moments = FirstAndLastOperation(later + "/later.journal");
    const Ran r = Verify(dir, "--backup media/l.zyib --transcript kept.txt");
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "verify: whole: 1 volume, no damaged sector; journal later.journal: 300 entries, 300 operations "
                     "(counter 40 to 340), " +
                         moments.first + " to " + moments.second + "\n")
        << r.err;
    EXPECT_EQ(r.err, "");
    // The transcript kept is the run that listed it.
    EXPECT_TRUE(Contains(enginetest::ReadText(dir / "kept.txt"), "journal counter 40 to 340, records to 340\n"));
    EXPECT_EQ(Entries(dir / "tmp"), 0u);
}

// SIGTERM half-way through the replay stops the verify (exit 143) as an operator
// stops the module's run; killed outright, its module's run removes the scratch folder
// itself. Either way nothing is left, and the database given is as it was.
TEST(Verify, AStopOrAKillLeavesNothingBehind)
{
    TempDir dir;
    const std::string src = dir / "src", empty = dir / "empty";
    ASSERT_TRUE(Engine(dir, "new " + src + " --structure " + enginetest::DemoStructure()));
    ASSERT_TRUE(Engine(dir, "copy " + src + " " + empty));
    ASSERT_TRUE(Engine(dir, "run " + src + " --ops 60000 --seed 2 --processes 3 --txn-percent 30"));
    std::filesystem::create_directories(dir / "media");
    ASSERT_TRUE(Engine(dir, "backup-journal " + src + " " + (dir / "media/s.zyib") + " --volume-size 1000000"));
    std::filesystem::create_directories(dir / "tmp");
    const std::map<std::string, std::string> before = Files(empty);
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string kept = dir / "kept.txt";
        std::filesystem::remove(kept);
        const std::string tmp = "TMPDIR=" + (dir / "tmp");
        std::vector<std::string> words = {enginetest::Engine(), "verify", "--backup", dir / "media/s.zyib",
                                          "--database", empty, "--transcript", kept};
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::vector<std::string> envs = {tmp};
        for (char **e = environ; *e; e++) envs.push_back(*e);
        std::vector<char *> env;
        for (std::string &e : envs) env.push_back(&e[0]);
        env.push_back(nullptr);
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&io);
        // Once the replay is under way: its first hundredth done.
        const auto underWay = [&] {
            const std::string t = enginetest::ReadText(kept);
            const size_t first = t.find("\nintegrating ");
            return first != std::string::npos && t.find("\nintegrating ", first + 1) != std::string::npos;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!underWay() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(underWay()) << "the replay never began";
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (signal == SIGTERM) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 143);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status));
        }
        // The module's run of a killed verify stops and removes the folder a moment later.
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Entries(dir / "tmp") > 0 && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(Entries(dir / "tmp"), 0u);
        EXPECT_EQ(Files(empty), before);
    }
}

}  // namespace
