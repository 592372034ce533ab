// zyengine restore with file names that hold what an operator script would read as
// steps, comments or a cancel: they reach the module as the names they are, never as
// steps. A name the module's file dialog cannot be given (a newline in it) is refused
// before the module runs, with the name shown on one line; any other name (quotes, a
// '#', a backslash, blanks, a leading '-') is opened as itself, and --no-finish holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "integrate_fixture.h"

namespace {

using scenario::Dump;
using scenario::Engine;
using scenario::TempDir;

// The word as the shell reads it back: in single quotes, newlines and all.
std::string ShellWord(const std::string &s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran Restore(const TempDir &dir, const std::string &args, const std::string &env = "")
{
    const std::string cmd = "cd " + ShellWord(dir.path) + " && " + env + " timeout 120 " + ShellWord(enginetest::Engine()) +
                            " restore " + args + " >.out 2>.err </dev/null";
    const int rc = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = enginetest::ReadText(dir / ".out");
    r.err = enginetest::ReadText(dir / ".err");
    return r;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Steps that, read as steps, would integrate everything and answer the finish yes.
const char kHidden[] = "\nwait\nclick 2\nanswer 1\nwait\nquit\n# ";

struct Source {
    std::string shop, restored, base;   // the source, the database to restore, a copy of it
    std::string empty;                  // the dump of both
};

Source MakeSource(const TempDir &dir)
{
    Source s;
    s.shop = scenario::NewShop(dir);
    if (s.shop.empty() || !Engine(dir, "run " + s.shop + " --ops 20 --seed 1") ||
        !Engine(dir, "copy " + s.shop + " " + (dir / "restored")) ||
        !Engine(dir, "copy " + s.shop + " " + (dir / "base")) ||
        !Engine(dir, "run " + s.shop + " --ops 300 --seed 2 --processes 2 --txn-percent 30"))
        return Source{};
    s.restored = dir / "restored";
    s.base = dir / "base";
    s.empty = Dump(dir, s.restored);
    return s;
}

TEST(RestorePaths, AJournalNameIsOpenedAsItselfOrRefusedNeverReadAsSteps)
{
    TempDir dir;
    const Source s = MakeSource(dir);
    ASSERT_FALSE(s.restored.empty());
    // The journal the hidden steps' first line names, beside the hostile one: read as
    // steps, its choice would open it and the steps after would integrate it.
    std::filesystem::copy_file(s.shop + "/shop.journal", dir / "x.journal");
    struct Case {
        const char *what;
        std::string name;
        bool opened;
    } cases[] = {
        {"newline-separated steps", std::string("x.journal") + kHidden + ".journal", false},
        {"quotes, a '#', a backslash, blanks and a leading '-'", "-say \"yes\" #1 \\ it .journal", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(s.restored);
        ASSERT_TRUE(Engine(dir, "copy " + s.base + " " + s.restored));
        std::filesystem::copy_file(s.shop + "/shop.journal", dir / c.name, std::filesystem::copy_options::overwrite_existing);
        const Ran r = Restore(dir, "restored --journal " + ShellWord(c.name) + " --no-finish");
        if (c.opened) {
            EXPECT_EQ(r.status, 0) << r.err << r.out;
            EXPECT_EQ(Dump(dir, s.restored), Dump(dir, s.shop));
            EXPECT_TRUE(Contains(r.out, "; journal not handed over\n")) << r.out;
            // Left open, the journal still has to be finished before the database
            // takes work of its own.
            EXPECT_FALSE(Engine(dir, "run " + s.restored + " --ops 1 --seed 9"));
        } else {
            EXPECT_EQ(r.status, 1) << r.err << r.out;
            EXPECT_TRUE(Contains(r.err, "zyengine restore: error: \"" + (dir / "x.journal") +
                                            "\\nwait\\nclick 2\\nanswer 1\\nwait\\nquit\\n# .journal\": the module's "
                                            "file dialog cannot be given this path (it holds a control character"))
                << r.err;
            EXPECT_EQ(r.out, "restore: nothing integrated, counter 20; journal not handed over\n");
            EXPECT_EQ(Dump(dir, s.restored), s.empty);
        }
    }
}

TEST(RestorePaths, AContinuationNameIsOpenedAsItselfOrRefusedNeverReadAsSteps)
{
    TempDir dir;
    const Source s = MakeSource(dir);
    ASSERT_FALSE(s.restored.empty());
    std::filesystem::create_directories(dir / "media");
    // Two volumes: the first file and one continuation.
    const size_t blocks = (enginetest::ReadBytes(s.shop + "/shop.journal").size() + 20479) / 20480;
    ASSERT_GE(blocks, 2u);
    ASSERT_TRUE(Engine(dir, "backup-journal " + s.shop + " " + (dir / "media/b.zyib") + " --volume-size " +
                                std::to_string(512 + 21504 * ((blocks + 1) / 2))));
    ASSERT_TRUE(std::filesystem::exists(dir / "media/b.2.zyib"));
    ASSERT_FALSE(std::filesystem::exists(dir / "media/b.3.zyib"));
    std::string current = dir / "media/b.2.zyib";
    struct Case {
        const char *what;
        std::string name;   // of the continuation, in media/
        bool opened;
    } cases[] = {
        {"newline-separated steps", std::string("b.2.zyib") + kHidden + ".zyib", false},
        {"quotes, a '#' and blanks", "b \"2\" # .zyib", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string renamed = dir / ("media/" + c.name);
        std::filesystem::rename(current, renamed);
        current = renamed;
        const Ran r = Restore(dir, "restored --backup media/b.zyib");
        if (c.opened) {
            EXPECT_EQ(r.status, 0) << r.err << r.out;
            EXPECT_EQ(Dump(dir, s.restored), Dump(dir, s.shop));
        } else {
            EXPECT_EQ(r.status, 1) << r.err << r.out;
            EXPECT_TRUE(Contains(r.err, "\\nwait\\nclick 2\\nanswer 1\\nwait\\nquit\\n# .zyib\": the module's file "
                                        "dialog cannot be given this path (it holds a control character"))
                << r.err;
            EXPECT_EQ(Dump(dir, s.restored), s.empty);
        }
    }
}

// The dry run's export goes to a folder under TMPDIR, whose path is given to the
// module's save dialog: quoted, a folder name with quotes and a '#' is taken as it is.
TEST(RestorePaths, ATemporaryFolderWithQuotesTakesTheDryRunsExport)
{
    TempDir dir;
    const Source s = MakeSource(dir);
    ASSERT_FALSE(s.restored.empty());
    const std::string tmp = dir / "t \"1\" #x";
    std::filesystem::create_directories(tmp);
    const Ran r = Restore(dir, "restored --journal " + ShellWord(s.shop + "/shop.journal") + " --dry-run",
                          "TMPDIR=" + ShellWord(tmp));
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, "restore: dry run: ")) << r.out;
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 10) << r.out;
    EXPECT_EQ(Dump(dir, s.restored), s.empty);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

}  // namespace
