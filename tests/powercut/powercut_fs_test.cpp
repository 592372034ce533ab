// The power-cut file system itself: what a cut keeps is exactly what fsync and
// fdatasync of files and folders made durable, for data and for names; a random part
// of the rest when asked, never anything else; the freeze stops the tree at the
// operation asked for; and the tree mounts again with what survived.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "powercut_fixture.h"

namespace {

using powercuttest::Exists;
using powercuttest::Slurp;
using powercuttest::Tree;

// Each test mounts a Tree, changes it with ordinary POSIX calls or a child process, cuts the power
// with CutAndRemount, and reads the survivors back through the new mount. Content put into the
// backing folder before Mount is the durable starting point, so that order matters. The first test
// runs a table of cases, the second keeps a random part of unsynced work, the third freezes a
// child in mid-call, and the last runs a real database. In the table, kGone means the name must be
// absent, while an empty text means empty content.
const std::string kGone = "<gone>";

// Small POSIX steps on the mounted tree; each asserts that the call itself worked.
int OpenFile(const std::string &path, int flags) {
    // The mode 0644 takes effect only when the flags include O_CREAT. O_CLOEXEC closes the
    // descriptor on exec, not on fork, so the forked child of the freeze test can still use it.
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_GE(fd, 0) << path << ": " << strerror(errno);
    return fd;
}

// The offset is explicit, so writes on one descriptor do not depend on its file position.
void WriteAt(int fd, const std::string &text, off_t at) {
    EXPECT_EQ(pwrite(fd, text.data(), text.size(), at), (ssize_t)text.size()) << strerror(errno);
}

// Makes the names in one folder durable, not the data of the files they lead to. The ASSERT inside
// leaves only this helper; the calling steps go on.
void SyncFolder(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
    EXPECT_EQ(fsync(fd), 0) << strerror(errno);
    close(fd);
}

// Writes `text` over the start of an existing file, synced with `sync` when it is set.
void Rewrite(const std::string &path, const std::string &text, int (*sync)(int)) {
    // Neither O_CREAT nor O_TRUNC: the file must exist, and bytes past the end of `text` stay as
    // they were.
    const int fd = OpenFile(path, O_WRONLY);
    WriteAt(fd, text, 0);
    if (sync) {
        EXPECT_EQ(sync(fd), 0);
    }
    close(fd);
}

// One row of the table: pairs of name and text to start from, the calls to make on the mounted
// tree, and the pairs expected after the cut. A name ending in "/." in `before` asks for a folder
// alone.
struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> before;   // durable at the mount
    std::function<void(Tree &)> steps;
    std::vector<std::pair<std::string, std::string>> after;    // kGone: no such name
};

TEST(PowerCutFs, ACutKeepsWhatWasSyncedAndNothingElse)
{
    const std::vector<Case> cases = {
        {"a write synced by fsync stays", {{"f", "old!"}},
         [](Tree &t) { Rewrite(t / "f", "new!", fsync); }, {{"f", "new!"}}},
        {"fdatasync makes data durable as fsync does", {{"f", "old!"}},
         [](Tree &t) { Rewrite(t / "f", "new!", fdatasync); }, {{"f", "new!"}}},
        {"a write never synced is lost", {{"f", "old!"}},
         [](Tree &t) { Rewrite(t / "f", "new!", nullptr); }, {{"f", "old!"}}},
        {"what was written after the last sync is lost", {{"f", ""}},
         [](Tree &t) {
             const int fd = OpenFile(t / "f", O_WRONLY);
             WriteAt(fd, "kept", 0);
             EXPECT_EQ(fsync(fd), 0);
             // The file is 9 bytes long here, "kept-lost", but the last fsync saw 4, so the cut
             // brings back both the old length and the old bytes.
             WriteAt(fd, "-lost", 4);
             close(fd);
         },
         {{"f", "kept"}}},
        {"an unsynced truncation is undone, a synced one stays", {{"a", "hello"}, {"b", "hello"}},
         [](Tree &t) {
             EXPECT_EQ(truncate((t / "a").c_str(), 2), 0);
             const int fd = OpenFile(t / "b", O_WRONLY);
             EXPECT_EQ(ftruncate(fd, 2), 0);
             EXPECT_EQ(fsync(fd), 0);
             close(fd);
         },
         {{"a", "hello"}, {"b", "he"}}},
        {"a new file whose folder was not synced vanishes, synced data or not", {},
         [](Tree &t) {
             // O_EXCL makes the open fail if the name is already there, so the step surely creates
             // it.
             const int fd = OpenFile(t / "new", O_WRONLY | O_CREAT | O_EXCL);
             WriteAt(fd, "data", 0);
             EXPECT_EQ(fsync(fd), 0);
             close(fd);
         },
         {{"new", kGone}}},
        {"a new file whose folder was synced but not its data is there, empty", {},
         [](Tree &t) {
             const int fd = OpenFile(t / "new", O_WRONLY | O_CREAT | O_EXCL);
             WriteAt(fd, "data", 0);
             close(fd);
             SyncFolder(t.mount);
         },
         {{"new", ""}}},
        {"file, then folder: both durable", {},
         [](Tree &t) {
             const int fd = OpenFile(t / "new", O_WRONLY | O_CREAT | O_EXCL);
             WriteAt(fd, "data", 0);
             EXPECT_EQ(fsync(fd), 0);
             close(fd);
             SyncFolder(t.mount);
         },
         {{"new", "data"}}},
        {"a rename without the folder's fsync is undone", {{"a", "1"}},
         [](Tree &t) { EXPECT_EQ(rename((t / "a").c_str(), (t / "b").c_str()), 0); },
         {{"a", "1"}, {"b", kGone}}},
        {"a rename made durable by the folder's fsync", {{"a", "1"}},
         [](Tree &t) {
             EXPECT_EQ(rename((t / "a").c_str(), (t / "b").c_str()), 0);
             SyncFolder(t.mount);
         },
         {{"a", kGone}, {"b", "1"}}},
        {"a rename over a file, undone: the old file is back", {{"a", "new"}, {"b", "old"}},
         [](Tree &t) { EXPECT_EQ(rename((t / "a").c_str(), (t / "b").c_str()), 0); },
         {{"a", "new"}, {"b", "old"}}},
        {"the renamed file's own fsync does not make the rename durable", {{"a", "1"}},
         [](Tree &t) {
             EXPECT_EQ(rename((t / "a").c_str(), (t / "b").c_str()), 0);
             // Data belongs to the file, not to the name it was opened by: "2", synced through b,
             // shows up under a once the rename is undone.
             Rewrite(t / "b", "2", fsync);
         },
         {{"a", "2"}, {"b", kGone}}},
        {"an unlink without the folder's fsync is undone", {{"a", "1"}},
         [](Tree &t) { EXPECT_EQ(unlink((t / "a").c_str()), 0); }, {{"a", "1"}}},
        {"an unlink made durable", {{"a", "1"}},
         [](Tree &t) {
             EXPECT_EQ(unlink((t / "a").c_str()), 0);
             SyncFolder(t.mount);
         },
         {{"a", kGone}}},
        {"a rename between folders is durable on each side by that folder's fsync", {{"d1/x", "1"}, {"d2/.", ""}},
         [](Tree &t) {
             EXPECT_EQ(rename((t / "d1/x").c_str(), (t / "d2/x").c_str()), 0);
             // Only the receiving folder is synced, so the new name is durable and the removal
             // from d1 is not: the file is found under both names.
             SyncFolder(t / "d2");
         },
         {{"d1/x", "1"}, {"d2/x", "1"}}},
        {"a folder made and never synced in its parent vanishes with what it holds", {},
         [](Tree &t) {
             EXPECT_EQ(mkdir((t / "d").c_str(), 0755), 0);
             const int fd = OpenFile(t / "d/f", O_WRONLY | O_CREAT | O_EXCL);
             EXPECT_EQ(fsync(fd), 0);
             close(fd);
             // This makes f durable inside d, but d itself is still an unsynced name in the root,
             // and losing it loses all below it.
             SyncFolder(t / "d");
         },
         {{"d", kGone}}},
        {"a link is a name like any other", {{"a", "1"}},
         [](Tree &t) {
             EXPECT_EQ(link((t / "a").c_str(), (t / "b").c_str()), 0);
             EXPECT_EQ(unlink((t / "a").c_str()), 0);
             SyncFolder(t.mount);
         },
         {{"a", kGone}, {"b", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case; its destructor unmounts it at the end of the round, so no
        // case sees another's files.
        Tree t;
        for (const auto &[name, text] : c.before) {
            const std::string path = t.backing + "/" + name;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            // The size test comes first because size() - 2 would wrap around for a one-letter name
            // such as "f". For "d2/." the parent path is d2, already created above, and no file is
            // written. The temporary stream closes at the end of the statement, so the text is in
            // the backing folder before Mount scans it.
            if (name.size() < 2 || name.substr(name.size() - 2) != "/.") std::ofstream(path) << text;
        }
        if (!t.Mount()) GTEST_SKIP() << "no FUSE here: " << t.why;
        c.steps(t);
        ASSERT_TRUE(t.CutAndRemount()) << t.why;
        for (const auto &[name, text] : c.after) {
            if (text == kGone) {
                EXPECT_FALSE(Exists(t / name)) << name;
            } else {
                EXPECT_EQ(Slurp(t / name), text) << name;
            }
        }
    }
}

TEST(PowerCutFs, WhatIsKeptOfUnsyncedWritesIsSomePagesOfThemInTheirOwnBytes)
{
    // 16 pages of 'o' made durable, then overwritten with 'n' and never synced: every
    // page after a cut is wholly old or wholly new, and over a few cuts both are seen.
    const size_t kPage = 4096, kPages = 16;
    std::set<char> seen;
    for (uint32_t seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Tree t;
        std::ofstream(t.backing + "/f") << std::string(kPage * kPages, 'o');
        if (!t.Mount()) GTEST_SKIP() << "no FUSE here: " << t.why;
        // The new text is as long as the old, 65536 bytes, so the size check below holds whichever
        // pages survive.
        Rewrite(t / "f", std::string(kPage * kPages, 'n'), nullptr);
        // Names made in order and never synced: what stays is a prefix of them.
        for (const char *name : {"a", "b", "c", "d"}) close(OpenFile(t / name, O_WRONLY | O_CREAT | O_EXCL));
        powercut::CutOptions o;
        o.keepSome = true;
        o.seed = seed;
        ASSERT_TRUE(t.CutAndRemount(o)) << t.why;
        const std::string after = Slurp(t / "f");
        ASSERT_EQ(after.size(), kPage * kPages);
        for (size_t p = 0; p < kPages; p++) {
            const std::string page = after.substr(p * kPage, kPage);
            // Comparing whole pages rejects a page that mixes old and new bytes, or holds anything
            // else; after that its first byte stands for all of it.
            EXPECT_TRUE(page == std::string(kPage, 'o') || page == std::string(kPage, 'n')) << "page " << p;
            seen.insert(page[0]);
        }
        // Latches at the first missing name: a and b without c and d passes, a and c without b
        // fails.
        bool gone = false;
        for (const char *name : {"a", "b", "c", "d"}) {
            if (!Exists(t / name)) {
                gone = true;
            } else {
                EXPECT_FALSE(gone) << name << " stayed after a name made before it was lost";
            }
        }
    }
    // Equality needs both letters, so keeping every page or none in all four rounds would fail
    // here.
    EXPECT_EQ(seen, (std::set<char>{'n', 'o'}));
}

TEST(PowerCutFs, FreezeStopsAProcessAtTheOperationAskedFor)
{
    Tree t;
    std::ofstream(t.backing + "/f") << "";
    if (!t.Mount()) GTEST_SKIP() << "no FUSE here: " << t.why;
    const std::string path = t / "f";
    const int fd = OpenFile(path, O_WRONLY);
    // Three changes pass (write, fsync, write); the fourth (fsync) freezes the tree.
    powercut::FreezeAfter(t.fs, 3);
    const pid_t child = fork();
    if (child == 0) {
        // The calls run in order and stop at the first failure, so the exit status is 0 only if
        // all four worked. _exit skips the exit handlers the child inherited from the test
        // process.
        const bool ok = pwrite(fd, "a", 1, 0) == 1 && fsync(fd) == 0 && pwrite(fd, "b", 1, 1) == 1 && fsync(fd) == 0;
        _exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    close(fd);
    // The wait is bounded, so a tree that never freezes fails the assertion below instead of
    // hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!powercut::Frozen(t.fs) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(powercut::Frozen(t.fs));
    EXPECT_EQ(powercut::Operations(t.fs), 3u);
    // Kill before letting go: the other way round, the child could see its fsync fail and exit
    // with 1 by itself, and WIFSIGNALED would be false. Unfreeze must still come before waitpid,
    // since the child cannot end while its request is waiting.
    kill(child, SIGKILL);
    powercut::Unfreeze(t.fs);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the process went on past the frozen operation";
    ASSERT_TRUE(t.CutAndRemount()) << t.why;
    // "b" was written at offset 1 after the only completed fsync, so the cut leaves "a", not "ab".
    EXPECT_EQ(Slurp(path), "a");
}

TEST(PowerCutFs, SqliteInWalModeRunsOnTheTree)
{
    // The engine's data file needs shared memory maps and locks: a quick look that a
    // database is made, written, closed, and read back after a cut with nothing lost.
    Tree t;
    if (!t.Mount()) GTEST_SKIP() << "no FUSE here: " << t.why;
    const std::string db = t / "shop";
    const std::string engine = std::string(ZY_BIN_DIR) + "/zyengine";
    // Joined by &&, so the run starts only if the database was made, and one status covers both.
    // The engine is a process of its own, which keeps its memory maps out of the process that
    // serves the tree.
    const std::string cmd = "'" + engine + "' new '" + db + "' --structure '" + ZY_SOURCE_DIR +
                            "/examples/demo.structure' >/dev/null 2>&1 && '" + engine + "' run '" + db +
                            "' --ops 300 --seed 3 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The dump goes to the temporary folder beside the mount, out of reach of the cut.
    const std::string dump = "'" + engine + "' dump '" + db + "' > '" + t.dir.path + "/dump.txt'";
    ASSERT_EQ(std::system(dump.c_str()), 0);
    // Comes after the engine has exited, so all it wrote is durable and the two dumps must match.
    powercut::SyncAll(t.fs);
    ASSERT_TRUE(t.CutAndRemount()) << t.why;
    const std::string again = "'" + engine + "' dump '" + db + "' > '" + t.dir.path + "/again.txt'";
    ASSERT_EQ(std::system(again.c_str()), 0);
    EXPECT_EQ(Slurp(t.dir / "again.txt"), Slurp(t.dir / "dump.txt"));
    // Two equal but empty dumps would pass the comparison above; the counter shows that the 300
    // operations are in them.
    EXPECT_NE(Slurp(t.dir / "dump.txt").find("counter 300"), std::string::npos);
}

}  // namespace
