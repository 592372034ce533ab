// The exported entry point: its selectors, initialisation and the engine's area events.
#include <gtest/gtest.h>

#include "zp_resources.h"
#include "host/debug_capture.h"
#include "host/engine.h"
#include "host/fake_engine.h"
#include "host/module.h"

namespace {

const char kFrameLine[] = "window layer not built: DrawAreaFrame";
const char kDrawingProcsLine[] = "window layer not built: PrepareDrawingProcs";

class EntryPoint : public ::testing::Test {
protected:
    FakeEngine engine;
    InitRecord init = MakeInitRecord(FakeEngineEntry);

    void SetUp() override { gFakeEngine = &engine; }
    void TearDown() override
    {
        EngineEntry = nullptr;
        gFakeEngine = nullptr;
    }

    void Initialise()
    {
        ZyPack(-1, init.bytes, nullptr, nullptr);
        engine.calls.clear();
    }

    // Sends an area event; returns the event record as the module left it.
    struct Event {
        unsigned char bytes[16];
        int32_t Message() const
        {
            int32_t m;
            memcpy(&m, bytes + 2, 4);
            return m;
        }
    };
    Event SendAreaEvent(int16_t what, int32_t when, Rect area)
    {
        Event e;
        memset(e.bytes, 0, sizeof e.bytes);
        memcpy(e.bytes, &what, 2);
        int32_t message = 555;
        memcpy(e.bytes + 2, &message, 4);
        memcpy(e.bytes + 6, &when, 4);
        uint32_t tokens[2] = {AddressToToken(e.bytes), AddressToToken(&area)};
        ZyPack(1, tokens, nullptr, nullptr);
        ReleaseToken(tokens[0]);
        ReleaseToken(tokens[1]);
        return e;
    }

    static std::string TaskName()
    {
        Str255 name;
        GetIndString(name, 10830, 29);
        return std::string(reinterpret_cast<const char *>(name + 1), name[0]);
    }
};

TEST_F(EntryPoint, QuerySelectorStoresZeroAndDoesNothingElse)
{
    Initialise();
    int32_t result = 12345;
    DebugCapture capture;
    ZyPack(-201, nullptr, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(capture.lines.empty());
}

TEST_F(EntryPoint, UnknownSelectorsAreIgnored)
{
    Initialise();
    for (int32_t selector : {0, 2, -2, 26, -202}) {
        int32_t result = 777;
        unsigned char param[16] = {};
        DebugCapture capture;
        ZyPack(selector, param, nullptr, &result);
        EXPECT_EQ(result, 777) << selector;
        EXPECT_TRUE(engine.calls.empty()) << selector;
        EXPECT_TRUE(capture.lines.empty()) << selector;
    }
}

TEST_F(EntryPoint, InitialisingTwiceKeepsTheLastEntryAndPreparesDrawing)
{
    DebugCapture capture;
    ZyPack(-1, init.bytes, nullptr, nullptr);
    InitRecord other = MakeInitRecord(OtherEngineEntry);
    ZyPack(-200, other.bytes, nullptr, nullptr);
    EXPECT_EQ(EngineEntry, &OtherEngineEntry);
    EXPECT_EQ(capture.Count(kDrawingProcsLine), 2);

    engine.calls.clear();
    EngineParamBlock pb;
    EX_Yield(&pb);
    EXPECT_EQ(engine.Selectors(), std::vector<int32_t>{10122});
}

TEST_F(EntryPoint, InitialisationKeepsTheCurrentResourceFile)
{
    ZyPack(-1, init.bytes, nullptr, nullptr);
    EXPECT_EQ(ModuleResFile, CurResFile());
}

TEST_F(EntryPoint, InitialisationStartsARunOnlyWhenLaunchedByEngine)
{
    ZyPack(-1, init.bytes, nullptr, nullptr);
    EXPECT_EQ(engine.Selectors(), std::vector<int32_t>{56});

    engine.calls.clear();
    engine.flags = InfoLaunchedByEngine;
    ZyPack(-200, init.bytes, nullptr, nullptr);
    EXPECT_EQ(engine.Selectors(), (std::vector<int32_t>{56, 158}));
    const EngineCall *run = engine.Last(158);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(TokenToAddress(static_cast<uint32_t>(run->I32(266))), reinterpret_cast<void *>(RunModule));
    EXPECT_EQ(run->I32(280), -16000);
    EXPECT_EQ(run->Counted(310), TaskName());
    // The block is the one EX_Get_infos filled: its answers are still there.
    EXPECT_EQ(static_cast<uint32_t>(run->I32(272)), InfoLaunchedByEngine);
}

TEST_F(EntryPoint, FailedInfoCallStartsNoRun)
{
    engine.flags = InfoLaunchedByEngine;
    engine.infosResult = -1;
    DebugCapture capture;
    ZyPack(-1, init.bytes, nullptr, nullptr);
    EXPECT_EQ(engine.Selectors(), std::vector<int32_t>{56});
    EXPECT_TRUE(capture.Has("Error in EX_Get_infos"));
}

TEST_F(EntryPoint, UpdateEventFramesTheAreaAndLabelsItWhenTallerThanTwelve)
{
    Initialise();
    Str255 label;
    GetIndString(label, 10782, 2);
    const std::string labelLine =
        "window layer not built: DrawAreaLabel 28,32 " + std::string(reinterpret_cast<const char *>(label + 1), label[0]);

    {
        DebugCapture capture;
        Event e = SendAreaEvent(26, 0, Rect{20, 20, 32, 200});   // exactly 12 high
        EXPECT_EQ(e.Message(), 102);
        EXPECT_EQ(capture.Count(kFrameLine), 1);
        EXPECT_EQ(capture.Count(labelLine), 0);
    }
    {
        DebugCapture capture;
        Event e = SendAreaEvent(26, 0, Rect{20, 20, 33, 200});
        EXPECT_EQ(e.Message(), 102);
        EXPECT_EQ(capture.Count(kFrameLine), 1);
        EXPECT_EQ(capture.Count(labelLine), 1);
    }
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(EntryPoint, PressWithWhenMinusOneStartsARun)
{
    Initialise();
    Event e = SendAreaEvent(16, -1, Rect{0, 0, 10, 10});
    EXPECT_EQ(engine.Selectors(), (std::vector<int32_t>{56, 158}));
    EXPECT_EQ(e.Message(), 555);
}

TEST_F(EntryPoint, PressIsIgnoredUnlessWhenIsMinusOne)
{
    Initialise();
    for (int32_t when : {0, 1, -2, 123456}) {
        DebugCapture capture;
        SendAreaEvent(16, when, Rect{0, 0, 10, 10});
        EXPECT_TRUE(engine.calls.empty()) << when;
        EXPECT_TRUE(capture.lines.empty()) << when;
    }
}

TEST_F(EntryPoint, RefusedRunShowsTheMessageInstead)
{
    Initialise();
    engine.flags = InfoRunRefused;
    DebugCapture capture;
    SendAreaEvent(16, -1, Rect{0, 0, 10, 10});
    EXPECT_EQ(engine.Selectors(), std::vector<int32_t>{56});
    EXPECT_TRUE(capture.Has("window layer not built: message 10833"));
}

TEST_F(EntryPoint, OtherEventsDoNothing)
{
    Initialise();
    for (int16_t what : {0, 1, 6, 25, 27}) {
        DebugCapture capture;
        Event e = SendAreaEvent(what, -1, Rect{0, 0, 40, 40});
        EXPECT_EQ(e.Message(), 555) << what;
        EXPECT_TRUE(engine.calls.empty()) << what;
        EXPECT_TRUE(capture.lines.empty()) << what;
    }
}

}  // namespace
