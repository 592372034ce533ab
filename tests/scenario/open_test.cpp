// zyengine open with the real module, headless: a launched run that takes a screenshot
// and quits; a refused engine version, with and without the engine window; a module
// that refuses to start; the run started by a click in the engine window's area; and
// scripts that end without quitting, which must still end the process.
#include <gtest/gtest.h>

#include "scenario_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;

namespace {

using scenario::Has;
using scenario::HasLineStarting;
using scenario::Outcome;
using scenario::Selectors;
using scenario::TempDir;

// Selector numbers as they are read from the engine's error output; the tests use them to follow
// which calls the module made, and in what order.
const int kNewWindow = 134, kEndRun = 86, kYield = 122;

TEST(OpenScenario, LaunchedRunTakesAScreenshotOfTheChosenScreenAndQuits) {
    TempDir dir;
    const std::string db = scenario::NewShop(dir);
    ASSERT_FALSE(db.empty());
    const std::string png = dir / "window.png";
    const Outcome r = scenario::Open(dir, db, "wait\nscreenshot " + png + "\nquit\n", "--launch --screen 800x600");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "end");
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(scenario::PngSize(png, &w, &h)) << png;
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    // Given a mark, Selectors leaves out the calls made before it, so what is checked here belongs
    // to the run itself.
    const std::vector<int> run = Selectors(r.err, "run starts");
    EXPECT_TRUE(Has(run, kNewWindow)) << r.err;
    ASSERT_FALSE(run.empty());
    // The end of the run has to be the very last call; a call made after it would fail here.
    EXPECT_EQ(run.back(), kEndRun);
    // Launched: no engine window, and the module's window came down by the script.
    EXPECT_FALSE(HasLineStarting(r, "engine window")) << r.transcript;
    EXPECT_EQ(r.err.find("without EX_EndRun"), std::string::npos) << r.err;
}

// Both ways of starting must end alike. The launched run needs just the answer to the alert, while
// the other has to click the area in the engine window first, or no run would begin.
TEST(OpenScenario, RefusedEngineVersionShowsAlert211AndNoWindow) {
    struct Case {
        const char *how;
        const char *args;
        const char *script;
    } cases[] = {
        {"launched", "--launch", "answer 1\n"},
        {"started from the engine window", "", "click 2\nanswer 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        const std::string db = scenario::NewShop(dir);
        ASSERT_FALSE(db.empty());
        const Outcome r = scenario::Open(dir, db, c.script, std::string("--engine-version 0x00000553 ") + c.args);
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        // The added space and quote require the alert's text to follow its number in the
        // transcript line.
        EXPECT_TRUE(HasLineStarting(r, AlertLine(11) + " \"")) << r.transcript;
        const std::vector<int> run = Selectors(r.err, "run starts");
        ASSERT_FALSE(run.empty()) << r.err;
        // The run must open with the yield call and close with the end of the run, with no new
        // window anywhere between them.
        EXPECT_EQ(run.front(), kYield);
        EXPECT_EQ(run.back(), kEndRun);
        EXPECT_FALSE(Has(run, kNewWindow)) << "a window was made: " << r.err;
        EXPECT_EQ(r.lines.back(), "end");
    }
}

// Here the engine refuses before the module runs, unlike a refused version, where a run starts and
// then ends. So neither the start of a run nor selector 158 may appear in the error output.
TEST(OpenScenario, RunRefusedByTheEngineShowsMessage10833WhenTheAreaIsClicked) {
    TempDir dir;
    const std::string db = scenario::NewShop(dir);
    ASSERT_FALSE(db.empty());
    const Outcome r = scenario::Open(dir, db, "click 2\nanswer 1\n", "--engine-flags 0x04000000");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    bool message = false;
    // The dialog's number is looked for anywhere in a line, so the check does not depend on how
    // the line begins.
    for (const std::string &l : r.lines)
        message = message || l.find(std::to_string(kCannotStartDialog)) != std::string::npos;
    EXPECT_TRUE(message) << r.transcript;
    EXPECT_EQ(r.err.find("run starts"), std::string::npos) << r.err;
    EXPECT_FALSE(Has(Selectors(r.err), 158)) << "a run was asked for: " << r.err;
    EXPECT_EQ(r.lines.back(), "end");
}

TEST(OpenScenario, ClickInTheEngineWindowsAreaStartsTheRun) {
    TempDir dir;
    const std::string db = scenario::NewShop(dir);
    ASSERT_FALSE(db.empty());
    const std::string before = dir / "before.png", during = dir / "during.png";
    const Outcome r = scenario::Open(dir, db,
                                 "screenshot " + before + "\nclick 2\nwait\nscreenshot " + during + "\nquit\n", "");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.front(), "engine window \"shop\"");
    EXPECT_EQ(r.lines.back(), "end");
    // No run until the click; then the module's window, and the run's end.
    const size_t start = r.err.find("run starts");
    // Must stop the test when the mark is missing: substr(0, npos) would take the whole text, and
    // the next check would no longer be about the time before the click.
    ASSERT_NE(start, std::string::npos) << r.err;
    EXPECT_FALSE(Has(Selectors(r.err.substr(0, start)), kNewWindow)) << r.err;
    const std::vector<int> run = Selectors(r.err, "run starts");
    EXPECT_TRUE(Has(run, kNewWindow)) << r.err;
    EXPECT_EQ(run.back(), kEndRun);
    uint32_t w, h;
    EXPECT_TRUE(scenario::PngSize(before, &w, &h));
    EXPECT_TRUE(scenario::PngSize(during, &w, &h));
    // Compares the whole contents of the two files. The second picture is taken after the click
    // and a wait, so equal files mean that nothing changed on the screen.
    EXPECT_NE(scenario::ReadText(before), scenario::ReadText(during)) << "the module's window did not show";
}

TEST(OpenScenario, ScriptThatEndsWithoutQuittingStillEndsTheProcess) {
    struct Case {
        const char *how;
        const char *args;
        const char *script;
        // Whether a run is expected to have taken place. With --launch it starts without a click,
        // even for an empty script; in the engine window case nothing clicks the area, so there is
        // none.
        bool run;
    } cases[] = {
        {"module window left open", "--launch", "wait\n", true},
        {"engine window left open", "", "wait\n", false},
        {"empty script", "--launch", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        // Each case gets its own folder and database, so the journal read at the end holds no
        // records from the case before.
        const std::string db = scenario::NewShop(dir);
        ASSERT_FALSE(db.empty());
        const Outcome r = scenario::Open(dir, db, c.script, c.args);
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_TRUE(HasLineStarting(r, "script done")) << r.transcript;
        EXPECT_EQ(r.lines.back(), "end");
        // Comparing the two booleans checks both directions: the message must be there when a run
        // took place and must be absent when none did.
        EXPECT_EQ(r.err.find("the run is over") != std::string::npos, c.run) << r.err;
        // Closed in order: the journal ends with the close of the database.
        const enginetest::JFile j = enginetest::ReadJournal(db + "/shop.journal");
        ASSERT_TRUE(j.ok);
        ASSERT_FALSE(j.records.empty());
        EXPECT_EQ(j.records.back().kind, 8);
    }
}

}  // namespace
