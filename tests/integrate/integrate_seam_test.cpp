// The integration as its window sees it, recorded without a screen
// (support/operation_recorder.h): the window's states around a run, the counter from
// the first entry to the last one taken, and a stop that a poll answers.
#include "integrate_fixture.h"

#include "support/operation_recorder.h"

using namespace ig;

namespace {

std::string Creates(int n)
{
    std::string script;
    for (int i = 0; i < n; i++)
        script += "create Customers Name=c" + std::to_string(i) + "\n";
    return script;
}

TEST_F(IntegrateTest, TheWindowWorksWhileEntriesAreReplayedAndIsGivenBackAfterwards)
{
    struct Case {
        const char *what;
        int stopAtPoll;
        int32_t result;
        std::vector<std::string> counters;   // the first and the last one shown
    } cases[] = {
        {"every entry", 0, 9, {"counter 1/10", "counter 10/10"}},
        // The first poll comes with the first entry: it is the last one replayed.
        {"stopped at the first poll", 1, 0, {"counter 1/10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", Creates(10)));
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        zytest::OperationRecorder window(&ctx);
        window.stopAtPoll = c.stopAtPoll;
        EXPECT_EQ(Integrate(9), c.result);
        EXPECT_EQ(ctx.integstop, c.stopAtPoll != 0 ? kIntegrationStoppedByOperator : kIntegrationWhole);
        EXPECT_EQ(window.States(), (std::vector<std::string>{"begin", "buttons working", "show", "offer no", "end",
                                                              "buttons idle"}));
        std::vector<std::string> counters = window.Counters();
        ASSERT_FALSE(counters.empty());
        EXPECT_EQ(counters.front(), c.counters.front());
        EXPECT_EQ(counters.back(), c.counters.back());
        EXPECT_GE(window.polls, 1);
    }
}

// Refused before the first entry: the window never showed the run, and only gives back
// what the run would have taken.
TEST_F(IntegrateTest, AJournalOfAnotherDatabaseNeverShowsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(Make("create Customers Name=a\n", "create Customers Name=b\n"));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    zy::JournalInfo rec = Record();
    rec.baseid ^= 1;
    SetRecord(rec);
    zytest::OperationRecorder window(&ctx);
    Integrate(ctx.entrycount - 1);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{214});
    EXPECT_EQ(window.calls, (std::vector<std::string>{"begin", "end", "buttons idle"}));
}

}  // namespace
