// The command menu reaches the commands built in their own files: with a journal open,
// item 5 asks for a date and time (kGoToDateDialog) and a moment before the journal's
// first operation is refused with alert 212; without a journal the item does nothing.
// Item 6 exports one line per entry, and never through a symbolic link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scenario_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;
using zytest::DialogLine;

namespace {

using scenario::HasLineStarting;
using scenario::Outcome;
using scenario::TempDir;

TEST(CommandMenu, GoToDateAsksForAMomentOnlyWithAJournalOpen)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_EQ(enginetest::RunEngine("run " + shop + " --ops 60 --seed 4", dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "restored"), dir.path).status, 0);

    // No journal: the item is greyed, so no dialog comes, and the script's step that
    // asked for it is one the window could not take.
    Outcome none = scenario::Open(dir, dir / "restored", "menu 5\nwait\nquit\n", "--launch");
    EXPECT_EQ(none.status, 1) << none.err << none.transcript;
    EXPECT_TRUE(HasLineStarting(none, "error: that menu item is disabled (script line 1: menu 5)")) << none.transcript;
    EXPECT_FALSE(HasLineStarting(none, DialogLine(kGoToDateDialog))) << none.transcript;

    // With the journal: the prefilled moment is confirmed, then a moment long before
    // the first operation gives alert 212.
    const std::string script = "click 1\nchoose " + shop + "/shop.journal\nwait\n"
                               "menu 5\nanswer 1\nwait\n"
                               "menu 5\ntype 5 01/01/20\nanswer 1\nanswer 1\nwait\nquit\n";
    Outcome r = scenario::Open(dir, dir / "restored", script, "--launch");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    int dialogs = 0;
    for (const std::string &l : r.lines)
        dialogs += l == DialogLine(kGoToDateDialog);
    EXPECT_EQ(dialogs, 2) << r.transcript;
    EXPECT_TRUE(HasLineStarting(r, AlertLine(12) + " ")) << r.transcript;
}

}  // namespace

namespace {

TEST(CommandMenu, ExportWritesOneLinePerEntry)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_EQ(enginetest::RunEngine("run " + shop + " --ops 40 --seed 5", dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "restored"), dir.path).status, 0);
    const std::string out = dir / "list.txt";
    const std::string script = "click 1\nchoose " + shop + "/shop.journal\nwait\n"
                               "menu 6\nsave " + out + "\nwait\nquit\n";
    Outcome r = scenario::Open(dir, dir / "restored", script, "--launch");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    std::ifstream in(out, std::ios::binary);
    ASSERT_TRUE(in.good()) << r.transcript;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int lines = 0;
    for (size_t i = 0; i + 1 < text.size(); i++) lines += text[i] == '\r' && text[i + 1] == '\n';
    // 40 single operations, no transactions in this workload.
    EXPECT_EQ(lines, 40) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

}  // namespace

namespace {

// An export chosen over a symbolic link (the save dialog sees the file it points to and
// asks before replacing it) is refused with alert 230 naming it: the file behind the
// link is left as it was, and the link stays a link.
TEST(CommandMenu, ExportIsNotWrittenThroughASymbolicLink)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_EQ(enginetest::RunEngine("run " + shop + " --ops 40 --seed 5", dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "restored"), dir.path).status, 0);
    const std::string out = dir / "list.txt";
    enginetest::WriteText(dir / "elsewhere.txt", "not the export's");
    ASSERT_EQ(symlink((dir / "elsewhere.txt").c_str(), out.c_str()), 0);
    // The save dialog asks whether to replace what is there, then the module refuses it.
    const std::string script = "click 1\nchoose " + shop + "/shop.journal\nwait\n"
                               "menu 6\nsave " + out + "\nanswer 1\nanswer 1\nwait\nquit\n";
    Outcome r = scenario::Open(dir, dir / "restored", script, "--launch");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_TRUE(HasLineStarting(r, AlertLine(30) + " ")) << r.transcript;
    EXPECT_EQ(enginetest::ReadText(dir / "elsewhere.txt"), "not the export's");
    EXPECT_TRUE(std::filesystem::is_symlink(out));
}

}  // namespace
