// The exported entry point: its selectors, initialisation and the engine's area events.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "host/resource_ids.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "host/engine.h"
#include "host/fake_engine.h"
#include "host/module.h"
#include "ui/module_window.h"
#include "ui/colours.h"
#include "zp_backend.h"
#include "zp_quickdraw.h"

#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

// Whether any pixel of the screen inside r (screen coordinates) is not white.
bool InkInside(const Rect &r)
{
    int16_t w = 0;
    int16_t h = 0;
    // Pixels lie row after row, w to a row, so (x, y) is at y * w + x. The mask drops the top byte
    // before the comparison with white. No clipping is done: r must lie on the screen, and an
    // empty r gives false.
    const uint32_t *px = ScreenPixels(&w, &h);
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            if ((px[(size_t)y * w + x] & 0x00FFFFFFu) != 0x00FFFFFFu)
                return true;
    return false;
}

// The top byte is masked off, so black compares equal to 0 whatever that byte holds.
uint32_t ScreenPixelAt(int x, int y)
{
    int16_t w = 0;
    int16_t h = 0;
    const uint32_t *px = ScreenPixels(&w, &h);
    return px[(size_t)y * w + x] & 0x00FFFFFFu;
}

// Routes the module's engine calls into a fresh FakeEngine for each test. gFakeEngine is set
// before the test body, so even the calls made during initialisation are recorded.
class EntryPoint : public ::testing::Test {
protected:
    FakeEngine engine;
    InitRecord init = MakeInitRecord(FakeEngineEntry);

    void SetUp() override { gFakeEngine = &engine; }
    void TearDown() override
    {
        // Both globals outlive the fixture; left set, they would lead a later call to an engine
        // that has been destroyed.
        EngineEntry = nullptr;
        gFakeEngine = nullptr;
    }

    void Initialise()
    {
        ZyPack(-1, init.bytes, nullptr, nullptr);
        // Initialising already asks for the engine's information (56). Dropping that call lets a
        // test compare the list with only what it caused itself.
        engine.calls.clear();
    }

    // Sends an area event; returns the event record as the module left it.
    struct Event {
        // Raw bytes, since the fields are packed: the kind at 0, the message at 2 and the time at
        // 6, the last two not on four-byte boundaries.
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
        // A marker: an event the module leaves alone still reads 555 afterwards, while an answered
        // update reads 102.
        int32_t message = 555;
        memcpy(e.bytes + 2, &message, 4);
        memcpy(e.bytes + 6, &when, 4);
        // Selector 1 takes a pair of tokens, the event first and the area second. Both stand for
        // locals of this call, so they are released before it returns.
        uint32_t tokens[2] = {AddressToToken(e.bytes), AddressToToken(&area)};
        ZyPack(1, tokens, nullptr, nullptr);
        ReleaseToken(tokens[0]);
        ReleaseToken(tokens[1]);
        return e;
    }

    static std::string TaskName()
    {
        Str255 name;
        GetIndString(name, kWindowStrings, 29);
        return std::string(reinterpret_cast<const char *>(name + 1), name[0]);
    }
};

TEST_F(EntryPoint, QuerySelectorStoresZeroAndDoesNothingElse)
{
    Initialise();
    // Starts non-zero, so the 0 expected below must have been stored by the call.
    int32_t result = 12345;
    zytest::DebugCapture capture;
    ZyPack(-201, nullptr, nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(capture.debug.empty());
}

TEST_F(EntryPoint, UnknownSelectorsAreIgnored)
{
    Initialise();
    // Mostly neighbours of handled selectors: 0 and 2 beside 1, -2 beside -1, -202 beside -201. 26
    // is the update event's kind, which means nothing as a selector.
    for (int32_t selector : {0, 2, -2, 26, -202}) {
        int32_t result = 777;
        unsigned char param[16] = {};
        zytest::DebugCapture capture;
        ZyPack(selector, param, nullptr, &result);
        EXPECT_EQ(result, 777) << selector;
        EXPECT_TRUE(engine.calls.empty()) << selector;
        EXPECT_TRUE(capture.debug.empty()) << selector;
    }
}

TEST_F(EntryPoint, InitialisingTwiceKeepsTheLastEntryAndPreparesDrawing)
{
    ZyPack(-1, init.bytes, nullptr, nullptr);
    // Cleared between the two initialisations, so the procedures checked below can only come from
    // the second.
    memset(&DrawingProcs, 0, sizeof DrawingProcs);
    InitRecord other = MakeInitRecord(OtherEngineEntry);
    ZyPack(-200, other.bytes, nullptr, nullptr);
    EXPECT_EQ(EngineEntry, &OtherEngineEntry);
    // Prepared again: the standard procedures with the module's own bit copy.
    EXPECT_EQ(DrawingProcs.textProc, &StdText);
    EXPECT_EQ(DrawingProcs.rectProc, &StdRect);
    EXPECT_EQ(DrawingProcs.bitsProc, &ModuleBitsProc);

    engine.calls.clear();
    EngineParamBlock pb;
    // The yield goes out as 122, and only OtherEngineEntry adds 10000, so 10122 proves that calls
    // really reach the second entry.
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
    // The flags are still 0 here, so the information is asked for but no run (158) follows.
    EXPECT_EQ(engine.Selectors(), std::vector<int32_t>{56});

    engine.calls.clear();
    engine.flags = InfoLaunchedByEngine;
    ZyPack(-200, init.bytes, nullptr, nullptr);
    EXPECT_EQ(engine.Selectors(), (std::vector<int32_t>{56, 158}));
    const EngineCall *run = engine.Last(158);
    ASSERT_NE(run, nullptr);
    // The block's field at 266 is 32 bits wide, so the routine travels as a token and must be
    // turned back into an address to compare.
    EXPECT_EQ(TokenToAddress(static_cast<uint32_t>(run->I32(266))), reinterpret_cast<void *>(RunModule));
    EXPECT_EQ(run->I32(280), -16000);
    EXPECT_EQ(run->Counted(310), TaskName());
    // The block is the one EX_Get_infos filled: its answers are still there.
    EXPECT_EQ(static_cast<uint32_t>(run->I32(272)), InfoLaunchedByEngine);
}

TEST_F(EntryPoint, FailedInfoCallStartsNoRun)
{
    engine.flags = InfoLaunchedByEngine;
    // The flag still says launched by the engine, so only the failed result can hold back the 158.
    engine.infosResult = -1;
    zytest::DebugCapture capture;
    ZyPack(-1, init.bytes, nullptr, nullptr);
    EXPECT_EQ(engine.Selectors(), std::vector<int32_t>{56});
    EXPECT_TRUE(capture.Has("Error in EX_Get_infos"));
}

TEST_F(EntryPoint, UpdateEventFramesTheAreaAndLabelsItWhenTallerThanTwelve)
{
    Initialise();
    // The label is string 2 of kFileStrings; a resource file of our own holds one.
    const zytest::TempDir folder("zy_host_area");
    const std::string path = folder / "labels.rsrc";
    CreateResFilePath(path.c_str());
    int16_t ref = OpenResFilePath(path.c_str(), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // A string list: a two-byte count, then each string behind its length byte, here "x" and
    // "Label". The count is filled in below.
    unsigned char list[] = {0, 0, 1, 'x', 5, 'L', 'a', 'b', 'e', 'l'};
    const int16_t strings = 2;   // native order in memory
    memcpy(list, &strings, 2);
    AddResource(NewHandleFrom(list, sizeof list), FOURCC('S', 'T', 'R', '#'), kFileStrings,
                reinterpret_cast<ConstStringPtr>(""));
    ASSERT_EQ(ResError(), noErr);

    GrafPtr screen = nullptr;
    GetWMgrPort(&screen);
    // Drawing in the window manager's port makes the areas screen coordinates, which the pixel
    // checks rely on.
    SetPort(screen);
    const struct {
        Rect area;
        bool labelled;
    } cases[] = {
        {Rect{100, 20, 112, 200}, false},   // exactly 12 high
        {Rect{200, 20, 213, 200}, true},
    };
    for (const auto &c : cases) {
        Rect inside = c.area;
        // Leaves out the one-pixel frame, so InkInside sees only the interior: 100 to 112 becomes
        // 101 to 111.
        InsetRect(&inside, 1, 1);
        PaintRect(&c.area);   // ink the frame's place and the inside first
        Event e = SendAreaEvent(26, 0, c.area);
        EXPECT_EQ(e.Message(), 102);
        EXPECT_EQ(ScreenPixelAt(c.area.left, c.area.top), 0u) << "framed";
        // Right and bottom are exclusive, so the last framed pixel lies one before each.
        EXPECT_EQ(ScreenPixelAt(c.area.right - 1, c.area.bottom - 1), 0u) << "framed";
        // The area was painted solid beforehand, so finding no ink in the 12-high case shows that
        // the interior was erased.
        EXPECT_EQ(InkInside(inside), c.labelled) << "erased, and labelled only when taller than 12";
    }
    CloseResFile(ref);
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(EntryPoint, PressWithWhenMinusOneStartsARun)
{
    Initialise();
    Event e = SendAreaEvent(16, -1, Rect{0, 0, 10, 10});
    // The flags are 0, so unlike initialisation a press needs no InfoLaunchedByEngine to ask for a
    // run.
    EXPECT_EQ(engine.Selectors(), (std::vector<int32_t>{56, 158}));
    EXPECT_EQ(e.Message(), 555);
}

TEST_F(EntryPoint, PressIsIgnoredUnlessWhenIsMinusOne)
{
    Initialise();
    for (int32_t when : {0, 1, -2, 123456}) {
        zytest::DebugCapture capture;
        SendAreaEvent(16, when, Rect{0, 0, 10, 10});
        // Not even the information call (56) may go out, so the time is tested before the engine
        // is asked anything.
        EXPECT_TRUE(engine.calls.empty()) << when;
        EXPECT_TRUE(capture.debug.empty()) << when;
    }
}

TEST_F(EntryPoint, RefusedRunShowsTheMessageInstead)
{
    Initialise();
    // Set after Initialise, so it is the press's own information call that brings the refusal: 56
    // is recorded and 158 never follows.
    engine.flags = InfoRunRefused;
    SendAreaEvent(16, -1, Rect{0, 0, 10, 10});
    // No run is asked for; the message dialog itself is shown by the window tests.
    EXPECT_EQ(engine.Selectors(), std::vector<int32_t>{56});
}

TEST_F(EntryPoint, OtherEventsDoNothing)
{
    Initialise();
    // 25 and 27 lie on either side of the update event, 26. All are sent with a time of -1, which
    // would start a run for a press, so only the kind can hold it back.
    const int16_t kinds[] = {0, 1, 6, 25, 27};
    for (int16_t what : kinds) {
        zytest::DebugCapture capture;
        Event e = SendAreaEvent(what, -1, Rect{0, 0, 40, 40});
        EXPECT_EQ(e.Message(), 555) << what;
        EXPECT_TRUE(engine.calls.empty()) << what;
        EXPECT_TRUE(capture.debug.empty()) << what;
    }
}

}  // namespace
