// The analysis as zyengine runs it with the real module, headless: journals written
// by `apply` that end with entries after lastop or with transactions left open, and
// a stop by the open button while a long journal is walked. Whether a journal stayed open is read from the
// next press on the open button: with no journal it brings the file dialog again.
#include <gtest/gtest.h>

#include <filesystem>

#include "scenario_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;

namespace {

using scenario::HasLineStarting;
using scenario::LinesStarting;
using scenario::Outcome;
using scenario::TempDir;

// shop with the script applied (counter 0 before it), and a copy taken before.
struct Made {
    std::string shop, copy, journal;
};
Made MakeApplied(const TempDir &dir, const std::string &script)
{
    Made m;
    m.shop = scenario::NewShop(dir);
    if (m.shop.empty()) return m;
    enginetest::WriteText(dir / "ops.txt", script);
    if (enginetest::RunEngine("copy " + m.shop + " " + (dir / "copy"), dir.path).status != 0 ||
        enginetest::RunEngine("apply " + m.shop + " " + (dir / "ops.txt"), dir.path).status != 0)
        return Made{};
    m.copy = dir / "copy";
    m.journal = m.shop + "/shop.journal";
    return m;
}

TEST(AnalysisOutcome, EntriesAfterLastopAndDroppedTransactionsAreReportedAndTheJournalOpens)
{
    struct Case {
        const char *what;
        const char *script;
        std::string alert;
        const char *shot;
    } cases[] = {
        {"a close with no transaction after the last operation", "create 1 Name=a\ncreate 1 Name=b\nraw 5 process=7\n",
         AlertLine(19), "analysis_trailing"},
        {"two transactions open when the engine stopped",
         "create 1 Name=a\nprocess 2\nbegin\ncreate 1 Name=b\nprocess 3\nbegin\ncreate 1 Name=c\n"
         "process 1\ncreate 1 Name=d\ncrash\n",
         AlertLine(23), "analysis_dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Made m = MakeApplied(dir, c.script);
        ASSERT_FALSE(m.copy.empty());
        const std::string shot = zytest::TestOutputDir() + "/" + c.shot + ".png";
        // Open, the alert answered, the list shown; then item 1 closes the journal.
        const Outcome r = scenario::Open(dir, m.copy,
                                         "click 1\nchoose " + m.journal + "\nanswer 1\nwait\nclick 20\nwait\n"
                                         "screenshot " + shot + "\nclick 1\nwait\nquit\n",
                                         "--launch");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_TRUE(HasLineStarting(r, c.alert)) << r.transcript;
        EXPECT_EQ(LinesStarting(r, "alert "), 1) << r.transcript;
        EXPECT_EQ(LinesStarting(r, "getfile "), 1) << "the second press closed the journal: " << r.transcript;
        EXPECT_EQ(r.lines.back(), "end");
    }
}

TEST(AnalysisOutcome, OpenButtonStopsALongWalkWithNoAlert)
{
    TempDir dir;
    Made m;
    m.shop = scenario::NewShop(dir);
    ASSERT_FALSE(m.shop.empty());
    ASSERT_EQ(enginetest::RunEngine("copy " + m.shop + " " + (dir / "copy"), dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("run " + m.shop + " --ops 20000 --seed 3", dir.path).status, 0);
    const std::string before = zytest::TestOutputDir() + "/analysis_stop_before.png";
    const std::string after = zytest::TestOutputDir() + "/analysis_stop_after.png";
    // The click after the file dialog is fed at the walk's first event poll.
    const Outcome r = scenario::Open(dir, dir / "copy",
                                     "wait\nscreenshot " + before + "\nclick 1\nchoose " + m.shop +
                                         "/shop.journal\nclick 1\nwait\nscreenshot " + after + "\nquit\n",
                                     "--launch");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(LinesStarting(r, "alert "), 0) << r.transcript;
    EXPECT_EQ(LinesStarting(r, "getfile "), 1) << r.transcript;
    // The walk polls, and gives the engine time, once every 16 entries: a walk of all
    // 20,000 would call EX_Yield over 1,200 times; a stop at its first polls, a few.
    int yields = 0;
    for (int s : scenario::Selectors(r.err)) yields += s == 122;
    EXPECT_LT(yields, 100);
    // Compact again, nothing of the journal left drawn: the screen is the one before.
    EXPECT_EQ(enginetest::ReadBytes(before), enginetest::ReadBytes(after));
    EXPECT_EQ(r.lines.back(), "end");
}

}  // namespace
