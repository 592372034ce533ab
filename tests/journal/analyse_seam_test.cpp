// The analysis as its window sees it, recorded without a screen
// (support/operation_recorder.h): the window's states around the walk, a refusal that
// never shows the walk, and a stop that a poll answers.
#include "analyse_fixture.h"

#include "support/operation_recorder.h"

using namespace an;

namespace {

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(AnalyseTest, TheWindowShowsTheWalkAndOffersWhatItFound)
{
    struct Case {
        const char *what;
        LogInfo record;
        int stopAtPoll;
        bool accepted;
        std::vector<std::string> states;
    } cases[] = {
        {"walked whole", {0xBA5E, 0, 1}, 0, true,
         {"begin", "buttons working", "show", "end", "buttons idle", "offer yes"}},
        {"walked whole, the database ahead of it", {0xBA5E, 50, 1}, 0, true,
         {"begin", "buttons working", "show", "end", "buttons idle", "offer no"}},
        // Refused before the walk: its bar never shows, and nothing is offered.
        {"another database's journal", {0x1234, 12, 1}, 0, false, {"begin", "buttons working", "end", "buttons idle"}},
        // The first poll comes at 15 entries; the stop ends the walk without an alert.
        {"stopped at the first poll", {0xBA5E, 0, 1}, 1, false,
         {"begin", "buttons working", "show", "end", "buttons idle"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        seen = Seen();
        WriteJournal(File(), std::vector<R>(40, R{2, 1}));
        zytest::OperationRecorder window(&ctx);
        window.stopAtPoll = c.stopAtPoll;
        EXPECT_EQ(Analyse(File(), c.record), c.accepted);
        std::vector<std::string> states = window.States();
        if (c.stopAtPoll != 0) {
            // What an abandoned walk offers is the open command's to settle.
            ASSERT_FALSE(states.empty());
            EXPECT_TRUE(StartsWith(states.back(), "offer"));
            states.pop_back();
            EXPECT_TRUE(seen.Alerts().empty());
            EXPECT_EQ(window.polls, 1);
        }
        EXPECT_EQ(states, c.states);
        if (c.accepted) {
            // The walk polled and showed its progress on the way.
            EXPECT_GE(window.polls, 2);
            EXPECT_NE(std::find_if(window.calls.begin(), window.calls.end(),
                                   [](const std::string &s) { return StartsWith(s, "progress"); }),
                      window.calls.end());
        }
    }
}

}  // namespace
