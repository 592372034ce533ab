// After an integration the window and the transcript say what happened: how many
// operations were replayed, up to which moment, the counter reached, and whether the
// journal was handed to the engine or stays open. Screenshots of the window before
// and after go to build/test-output.
#include <gtest/gtest.h>

#include <filesystem>

#include "integrate_fixture.h"

namespace {

using scenario::Outcome;
using scenario::TempDir;

std::string Shot(const std::string &name)
{
    return zytest::TestOutputDir() + "/" + name;
}

std::string Line(const Outcome &r, const std::string &start)
{
    for (const std::string &l : r.lines)
        if (l.rfind(start, 0) == 0)
            return l;
    return "";
}

std::string IntegratedLine(const Outcome &r)
{
    return Line(r, "integrated ");
}

TEST(IntegrationSummary, TheWindowAndTheTranscriptSayWhatWasReplayedAndWhereItStopped)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_EQ(enginetest::RunEngine("run " + shop + " --ops 40 --seed 1", dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "partial"), dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "whole"), dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("run " + shop + " --ops 30 --seed 2", dir.path).status, 0);
    const std::string journal = shop + "/shop.journal";

    // Up to three entries before the last: the journal stays open.
    const Outcome partial = scenario::Open(dir, dir / "partial",
                                           "wait\nclick 1\nchoose " + journal +
                                               "\nwait\nmenu 3\nwait\nkey up\nkey up\nkey up\nclick 2\nwait\nquit\n",
                                           "--launch");
    ASSERT_EQ(partial.status, 0) << partial.err << partial.transcript;
    const std::string p = IntegratedLine(partial);
    EXPECT_EQ(p.rfind("integrated \"27 entries integrated (27 operations), up to ", 0), 0u) << partial.transcript;
    EXPECT_NE(p.find(", counter 67; the journal stays open.\""), std::string::npos) << p;
    // The same in figures, for programs that read the transcript: the list before and
    // after, the progress, and what the integration did.
    EXPECT_EQ(scenario::Count(partial, "list 70 entries, 40 greyed, entry 70 selected ("), 1) << partial.transcript;
    EXPECT_EQ(scenario::Count(partial, "list 70 entries, 40 greyed, entry 67 selected ("), 1) << partial.transcript;
    EXPECT_EQ(scenario::Count(partial, "list 70 entries, 67 greyed, entry 67 selected ("), 1) << partial.transcript;
    EXPECT_EQ(scenario::Count(partial, "integrating "), 28) << partial.transcript;
    EXPECT_EQ(scenario::Count(partial, "integrating 27 of 27 entries"), 1) << partial.transcript;
    const std::string figures = Line(partial, "integration ");
    EXPECT_EQ(figures.rfind("integration 27 entries, 27 operations, counter 67, last entry 67 (", 0), 0u) << figures;
    EXPECT_NE(figures.find("), journal still open"), std::string::npos) << figures;

    // To the end, finished: the journal is handed over and the window, back to its
    // start state, says so instead of looking as it did before.
    const std::string before = Shot("integration_before.png"), after = Shot("integration_summary.png");
    const Outcome whole = scenario::Open(dir, dir / "whole",
                                         "wait\nscreenshot " + before + "\nclick 1\nchoose " + journal +
                                             "\nwait\nclick 2\nwait\nanswer 1\nwait\nscreenshot " + after + "\nquit\n",
                                         "--launch");
    ASSERT_EQ(whole.status, 0) << whole.err << whole.transcript;
    const std::string w = IntegratedLine(whole);
    EXPECT_EQ(w.rfind("integrated \"30 entries integrated (30 operations), up to ", 0), 0u) << whole.transcript;
    EXPECT_NE(w.find(", counter 70; journal handed to Zy.\""), std::string::npos) << w;
    EXPECT_EQ(Line(whole, "integration ").rfind("integration 30 entries, 30 operations, counter 70, last entry 70 (", 0), 0u)
        << whole.transcript;
    EXPECT_NE(Line(whole, "integration ").find("), journal handed over"), std::string::npos) << whole.transcript;
    EXPECT_EQ(scenario::Dump(dir, dir / "whole"), scenario::Dump(dir, shop));
    EXPECT_NE(enginetest::ReadBytes(before), enginetest::ReadBytes(after));
}

}  // namespace
