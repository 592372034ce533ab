// The EX_ wrappers: selector, inputs at their offsets, outputs read back, and the
// failure lines on the debug output.
#include <gtest/gtest.h>

#include "host/engine.h"
#include "host/fake_engine.h"
#include "host/module.h"

#include "support/recorder.h"

namespace {

// Runs the EX_ wrappers against a fake engine and looks at the parameter block from both sides. A
// wrapper fills the block and calls through EngineEntry; the fake, found through gFakeEngine,
// records the call, and the tests read the recorded bytes by offset or the answers left in pb.
// Both globals must be set before a wrapper is called, which SetUp does. The channel test puts its
// own entry in place of the fake, one that can leave the result unwritten.
class EngineCalls : public ::testing::Test {
protected:
    FakeEngine engine;
    EngineParamBlock pb;

    void SetUp() override
    {
        gFakeEngine = &engine;
        EngineEntry = FakeEngineEntry;
        // The block starts out full of a nonzero pattern, so a field that a wrapper is expected to
        // clear does not pass by happening to be zero.
        memset(&pb, 0x5A, sizeof pb);
    }
    // The fake is a member of the fixture and goes away with it, so neither global may keep
    // pointing to it.
    void TearDown() override
    {
        EngineEntry = nullptr;
        gFakeEngine = nullptr;
    }
};

TEST_F(EngineCalls, EachWrapperSendsItsSelector)
{
    headerrec header = {};
    EX_Get_infos(&pb);
    // Names go in as counted strings: the octal escape in front is the length, 4 for Task.
    EX_StartRun(&pb, RunModule, reinterpret_cast<ConstStringPtr>("\004Task"));
    EX_Yield(&pb);
    EX_EndRun(&pb);
    EX_NewWindow(&pb);
    EX_Get_users(&pb);
    EX_Get_task(&pb);
    EX_Pause(&pb, 7);
    EX_Get_loginfo(&pb);
    EX_Save_loginfo(&pb);
    EX_OpenLog(&pb, reinterpret_cast<ConstStringPtr>("\001J"), 0);
    EX_PerformAction(&pb, 0, &header);
    EX_FieldText(&pb, 0, &header, 1);
    // Thirteen calls, thirteen selectors, in the same order; a wrapper that called the engine
    // twice or not at all would shift the list.
    const std::vector<int32_t> expected = {56, 158, 122, 86, 134, 112, 91, 89, 113, 114, 142, 106, 128};
    EXPECT_EQ(engine.Selectors(), expected);
}

TEST_F(EngineCalls, GetInfosReadsFlagsAndVersionAndReportsFailure)
{
    engine.flags = InfoLaunchedByEngine;
    // The top bit is set, so the value is negative in a signed field; the checks cast to unsigned
    // before they compare.
    engine.version = 0xF0010553u;
    {
        zytest::DebugCapture capture;
        EXPECT_EQ(EX_Get_infos(&pb), noErr);
        EXPECT_TRUE(capture.debug.empty());
    }
    EXPECT_EQ(static_cast<uint32_t>(pb.arg1), InfoLaunchedByEngine);
    EXPECT_EQ(static_cast<uint32_t>(pb.arg2), 0xF0010553u);

    engine.infosResult = -1;
    zytest::DebugCapture capture;
    EXPECT_EQ(EX_Get_infos(&pb), -1);
    EXPECT_EQ(capture.debug, std::vector<std::string>{"Error in EX_Get_infos"});
}

TEST_F(EngineCalls, StartRunSendsRoutineTaskParamAndName)
{
    EX_StartRun(&pb, RunModule, reinterpret_cast<ConstStringPtr>("\007Restore"));
    const EngineCall *call = engine.Last(158);
    ASSERT_NE(call, nullptr);
    // An address travels as a 32-bit token in the block, and TokenToAddress must give back the
    // very routine that was passed.
    EXPECT_EQ(TokenToAddress(static_cast<uint32_t>(call->I32(266))), reinterpret_cast<void *>(RunModule));
    EXPECT_EQ(call->I32(280), -16000);
    EXPECT_EQ(call->Counted(310), "Restore");
}

TEST_F(EngineCalls, PauseSendsTaskAndThirtyTicks)
{
    engine.task = 4242;
    int32_t task = EX_Get_task(&pb);
    EXPECT_EQ(task, 4242);
    EX_Pause(&pb, task);
    const EngineCall *call = engine.Last(89);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->I32(272), 4242);
    EXPECT_EQ(call->I32(276), 30);
}

TEST_F(EngineCalls, GetUsersAndLoginfoAnswersAreRead)
{
    engine.answer266 = 0x5A000123;
    engine.answer272 = 3;
    engine.answer276 = 2;
    EX_Get_users(&pb);
    // Packed fields are copied out before comparing: the block has no alignment.
    const int32_t names = pb.data, count = pb.arg1, more = pb.arg2;
    // The answers at offsets 266, 272 and 276 are the fields data, arg1 and arg2.
    EXPECT_EQ(names, 0x5A000123);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(more, 2);
    engine.answer266 = 0x5A000456;
    // This wrapper hands the answer at offset 266 back as its own return value.
    EXPECT_EQ(EX_Get_loginfo(&pb), 0x5A000456u);
}

TEST_F(EngineCalls, OpenLogClearsResultSendsNameAndVolumeAndReportsFailure)
{
    EX_OpenLog(&pb, reinterpret_cast<ConstStringPtr>("\007JOURNAL"), -3);
    const EngineCall *call = engine.Last(142);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Counted(10), "JOURNAL");
    EXPECT_EQ(call->I32(272), -3);
    // Without the clearing, these two bytes would still hold the 0x5A5A from SetUp.
    EXPECT_EQ(call->I16(270), 0);

    engine.actionResult = -43;
    zytest::DebugCapture capture;
    EXPECT_EQ(EX_OpenLog(&pb, reinterpret_cast<ConstStringPtr>("\001J"), 0), -43);
    EXPECT_EQ(capture.debug, std::vector<std::string>{"EX_OpenLog:-43"});
}

TEST_F(EngineCalls, PerformActionSendsDataAndHeaderAndReportsFailure)
{
    headerrec header = {};
    header.recnum = 77;
    EX_PerformAction(&pb, 0x5A000999u, &header);
    const EngineCall *call = engine.Last(106);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->I32(266), 0x5A000999);
    // The engine gets the caller's own header, by address, and not a copy of it.
    EXPECT_EQ(TokenToAddress(static_cast<uint32_t>(call->I32(272))), &header);

    engine.actionResult = -108;
    zytest::DebugCapture capture;
    EXPECT_EQ(EX_PerformAction(&pb, 0, &header), -108);
    EXPECT_EQ(capture.debug, std::vector<std::string>{"EX_PerformAction : :-108"});
}

// An engine that keeps the header and data of each action and writes a result only when
// told to.
struct QuietEngine {
    bool answers = true;
    int16_t result = noErr;
    std::vector<headerrec> headers;
    std::vector<int32_t> data;
};
// The entry is a plain function that gets a selector and a block, so it reaches its state through
// this global.
QuietEngine *gQuiet = nullptr;

extern "C" void QuietEngineEntry(int32_t selector, void *block)
{
    EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
    if (selector != kSelPerformAction)
        return;
    const headerrec *h = static_cast<const headerrec *>(TokenToAddress(static_cast<uint32_t>(pb->arg1)));
    // The header is copied during the call, so what is kept does not depend on what the caller
    // does with it later. A null header is kept as an empty one, which keeps headers and data in
    // step.
    gQuiet->headers.push_back(h != nullptr ? *h : headerrec{});
    const int32_t data = pb->data;   // copied out: the block's fields are not aligned
    gQuiet->data.push_back(data);
    if (gQuiet->answers)
        pb->result = gQuiet->result;
}

// The channel keeps its block from one action to the next: each action must still reach
// the engine with its own header and data, and a result the engine did not write for it
// (the one of the action before, say) must never read as done.
TEST_F(EngineCalls, ChannelSendsEachActionAndNeverTakesAnEarlierResultForItsOwn)
{
    QuietEngine quiet;
    gQuiet = &quiet;
    // Replaces the entry that SetUp installed; TearDown clears it as usual.
    EngineEntry = QuietEngineEntry;
    ActionChannel channel;
    OpenActionChannel(&channel);
    headerrec first = {};
    first.kind = RecordOp1;
    first.recnum = 11;
    headerrec second = {};
    second.kind = RecordOp3;
    second.recnum = 22;
    second.tablenum = 2;
    EXPECT_EQ(ChannelPerformAction(&channel, 0x5A000999, &first), noErr);
    EXPECT_EQ(ChannelPerformAction(&channel, 0, &second), noErr);
    // The action before ended with noErr. With the engine silent, that value must not come back,
    // so the expected answer is paramErr, which is -50.
    quiet.answers = false;
    {
        zytest::DebugCapture capture;
        EXPECT_EQ(ChannelPerformAction(&channel, 0x5A000777, &first), paramErr);
        EXPECT_EQ(capture.debug, std::vector<std::string>{"EX_PerformAction : :-50"});
    }
    quiet.answers = true;
    quiet.result = -108;
    EXPECT_EQ(ChannelPerformAction(&channel, 0, &second), -108);
    quiet.result = noErr;
    // The failure just before must not stick either.
    EXPECT_EQ(ChannelPerformAction(&channel, 0, &first), noErr);

    ASSERT_EQ(quiet.headers.size(), 5u);
    // The silent action is in the list too: it reached the engine, although no result came back.
    const int32_t recnums[] = {11, 22, 11, 22, 11};
    const int32_t data[] = {0x5A000999, 0, 0x5A000777, 0, 0};
    for (size_t i = 0; i < 5; i++) {
        // Copied out: the header's fields are not aligned.
        const int32_t recnum = quiet.headers[i].recnum;
        const uint8_t kind = quiet.headers[i].kind;
        EXPECT_EQ(recnum, recnums[i]) << i;
        EXPECT_EQ(kind, recnums[i] == 11 ? RecordOp1 : RecordOp3) << i;
        EXPECT_EQ(quiet.data[i], data[i]) << i;
    }
    const int16_t table = quiet.headers[1].tablenum;
    EXPECT_EQ(table, 2);
    gQuiet = nullptr;
}

TEST_F(EngineCalls, FieldTextSendsImageHeaderFieldAndLeavesTheText)
{
    headerrec header = {};
    engine.fieldText = "Dupont";
    EX_FieldText(&pb, 0x5A000777u, &header, 4);
    const EngineCall *call = engine.Last(128);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->I32(266), 0x5A000777);
    EXPECT_EQ(TokenToAddress(static_cast<uint32_t>(call->I32(272))), &header);
    EXPECT_EQ(call->I32(276), 4);
    // The text is counted as well: text[0] holds 6, and the six letters follow it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pb.text + 1), pb.text[0]), "Dupont");
}

TEST_F(EngineCalls, NoEngineEntryCallsNothingAndFails)
{
    EngineEntry = nullptr;
    // Sets a success beforehand, so that a wrapper that merely returned what the block held would
    // be caught.
    pb.result = noErr;
    EXPECT_NE(EX_Get_infos(&pb), noErr);
    EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
