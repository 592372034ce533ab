// The engine window and the end of a script, with a fake module on the headless
// screen: the area the module draws in (event 26, answered 102), the start request
// a click in it sends (event 16, when -1) and the run that follows only after the
// module's call returned; the engine window kept drawn while a run goes on; and a
// run that outlives its script, asked to close again and finally given up on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "area_window.h"
#include "database.h"
#include "engine_fixture.h"
#include "engine_host.h"
#include "fake_module.h"
#include "module_loader.h"
#include "script_watch.h"
#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_events.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_windows.h"

namespace {

using namespace zy;
using enginetest::TempDir;

// ---- a fake module ---------------------------------------------------------------

// A run that opens a window of its own and then behaves as runKind says; the area is
// drawn in at event 26, which is answered 102.
namespace fake {
using namespace fakemodule;

enum RunKind {
    kEndAtOnce,
    kDamageEngineWindow,   // uncovers the engine window, then gives the engine time
    kEndOnSecondClose,     // a module that lost the first close request
    kIgnoreCloses,         // never ends, but keeps giving the engine time
    kStopCalling,          // gives the engine time once, then never again
    kWorkThenEndOnClose,   // draws and gives the engine time for a while, dropping the
                           // events it gets, then ends on the first close request
};

RunKind runKind = kEndAtOnce;
int closesSeen = 0, closesWhileWorking = 0;
double workSeconds = 0;
WindowPtr engineWindow = nullptr;

void Work(ParamBlock *b) {
    Call(kSelYield, b);
    const Rect bounds = {60, 400, 200, 700};
    unsigned char title[] = "\x04" "fake";
    WindowPtr w = NewWindow(nullptr, &bounds, title, true, noGrowDocProc, kFrontMost, true, 0);
    EventRecord ev;
    switch (runKind) {
        case kEndAtOnce:
            break;
        case kDamageEngineWindow: {
            const Rect all = {-2000, -2000, 2000, 2000};
            InvalWindowRect(engineWindow, &all);
            Call(kSelYield, b);
            break;
        }
        case kEndOnSecondClose:
            while (closesSeen < 2) {
                Call(kSelYield, b);
                if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == kCloseRequestEvt) closesSeen++;
            }
            break;
        case kIgnoreCloses:
            for (;;) {
                Call(kSelYield, b);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        case kStopCalling:
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        case kWorkThenEndOnClose: {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(workSeconds);
            const Rect box = {10, 10, 40, 100};
            while (std::chrono::steady_clock::now() < until) {
                Call(kSelYield, b);
                SetPortWindowPort(w);
                FrameRect(&box);
                if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == kCloseRequestEvt) closesWhileWorking++;
            }
            while (closesSeen < 1) {
                Call(kSelYield, b);
                if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == kCloseRequestEvt) closesSeen++;
            }
            break;
        }
    }
    DisposeWindow(w);
}

void DrawArea(AreaEvent *ev, const Rect *r) {
    if (ev->what == 26) {
        FrameRect(r);
        ev->message = 102;
    }
}

void Reset(RunKind kind) {
    ResetModule();
    work = Work;
    otherAreaEvent = DrawArea;
    runKind = kind;
    closesSeen = closesWhileWorking = 0;
    engineWindow = nullptr;
}

}  // namespace fake

// ---- a session on the headless screen ------------------------------------------------

struct WindowFixture {
    TempDir own;
    struct {
        std::string path;
        std::string operator/(const std::string &name) const { return path + "/" + name; }
    } dir;
    Database *db = nullptr;
    HostSession *s = nullptr;
    int16_t engineRes = -1;

    // script: the operator script's text, or nullptr for input injected by the test.
    // folder: where the database and the transcript go (default: a folder of its own).
    WindowFixture(uint32_t flags, fake::RunKind kind, const char *script, const std::string &folder = "") {
        dir.path = folder.empty() ? own.path : folder;
        fake::Reset(kind);
        std::string error;
        const std::string path = dir / "shop";
        EXPECT_TRUE(CreateDatabase(path, enginetest::DemoStructure(), nullptr, &error)) << error;
        db = OpenDatabase(path, kSessionHost, 0, &error);
        EXPECT_NE(db, nullptr) << error;
        engineRes = OpenEngineResources(&error);
        EXPECT_NE(engineRes, -1) << error;
        if (script) enginetest::WriteText(dir / "script", script);
        ClearInjectedInput();
        SetHeadlessRealSleep(false);
        EXPECT_TRUE(StartHeadlessBackend(1024, 768, script ? (dir / "script").c_str() : nullptr,
                                         (dir / "transcript").c_str()));
        HostOptions o;
        o.flags = flags;
        s = HostBegin(db, o, &error);
        EXPECT_NE(s, nullptr) << error;
    }
    ~WindowFixture() {
        std::string error;
        DisposeScriptWatch(s->watch);
        s->watch = nullptr;
        CloseEngineWindow(s);
        EXPECT_TRUE(HostEnd(s, &error)) << error;
        StopBackend();
        EXPECT_TRUE(CloseDatabase(db, 0, &error)) << error;
        CloseResFile(engineRes);
    }
    bool Open() {
        std::string error;
        EXPECT_TRUE(HostInitialise(s, fake::FakeZyPack, &error)) << error;
        EXPECT_TRUE(OpenEngineWindow(s, &error)) << error;
        fake::engineWindow = EngineWindowPtr(s);
        return fake::engineWindow != nullptr;
    }
    // The engine window's area in screen coordinates.
    Rect GlobalArea() {
        int16_t type;
        void *h;
        Rect r, content;
        GetDialogItem(EngineWindowPtr(s), kEngineAreaItem, &type, &h, &r);
        GetWindowBounds(EngineWindowPtr(s), &content);
        OffsetRect(&r, content.left, content.top);
        return r;
    }
    std::string Transcript() { return enginetest::ReadText(dir / "transcript"); }
};

Point Mid(const Rect &r) { return Point{(int16_t)((r.top + r.bottom) / 2), (int16_t)((r.left + r.right) / 2)}; }

TEST(OpenEngineWindow, ModuleDrawsItsAreaAndAScriptedClickThereStartsTheRun) {
    WindowFixture f(0, fake::kEndAtOnce, "click 2\n");
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(RunEngineWindow(f.s), kLoopRunEnded);
    ASSERT_GE(fake::areaCalls.size(), 2u);
    // The area was drawn before the click, in the rectangle of item 2.
    const fake::AreaCall &first = fake::areaCalls.front();
    EXPECT_EQ(first.what, 26);
    int16_t type;
    void *h;
    Rect item;
    GetDialogItem(EngineWindowPtr(f.s), kEngineAreaItem, &type, &h, &item);
    EXPECT_TRUE(EqualRect(&first.rect, &item));
    EXPECT_EQ(fake::Count(16), 1);
    for (const fake::AreaCall &c : fake::areaCalls) {
        if (c.what == 16) {
            EXPECT_EQ(c.when, -1);
        }
    }
    EXPECT_EQ(fake::runs, 1);
    EXPECT_FALSE(fake::runNested);
    EXPECT_TRUE(f.s->endRunSeen);
    EXPECT_NE(f.Transcript().find("engine window \"shop\""), std::string::npos) << f.Transcript();
}

TEST(OpenEngineWindow, ClicksElsewhereOrARefusedStartRunNothingAndTheScriptsEndClosesTheWindow) {
    struct Case {
        const char *why;
        uint32_t flags;
        const char *script;
        int presses;   // start requests the module gets
    } cases[] = {
        {"the database's name and the hint", 0, "click 1\nclick 3\n", 0},
        {"a module that refuses to start", kInfoRunRefused, "click 2\n", 1},
        {"an empty script", 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        WindowFixture f(c.flags, fake::kEndAtOnce, c.script);
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(RunEngineWindow(f.s), kLoopClosed);
        EXPECT_EQ(fake::Count(16), c.presses);
        EXPECT_EQ(fake::runs, 0);
    }
}

TEST(OpenEngineWindow, AStartNeedsPressAndReleaseInsideTheArea) {
    struct Case {
        const char *why;
        bool pressInside, releaseInside;
        int runs;
    } cases[] = {
        {"inside, released inside", true, true, 1},
        {"inside, dragged out", true, false, 0},
        {"outside, dragged in", false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        WindowFixture f(0, fake::kEndAtOnce, nullptr);
        ASSERT_TRUE(f.Open());
        const Rect area = f.GlobalArea();
        const Point inside = Mid(area);
        const Point outside = {(int16_t)(area.bottom + 20), inside.h};   // on the hint below
        const Point down = c.pressInside ? inside : outside, up = c.releaseInside ? inside : outside;
        InjectMouseMove(down);
        InjectMouseDown(down, 0);
        InjectMouseMove(up);
        InjectMouseUp(up);
        InjectCloseRequest();
        EXPECT_EQ(RunEngineWindow(f.s), c.runs ? kLoopRunEnded : kLoopClosed);
        EXPECT_EQ(fake::runs, c.runs);
        ClearInjectedInput();
    }
}

TEST(OpenEngineWindow, EngineWindowIsRedrawnWhileTheModuleRuns) {
    // The module's loop leaves other windows' updates alone; were the engine window
    // not redrawn when the engine gets time, its update would come back on every poll.
    WindowFixture f(0, fake::kDamageEngineWindow, "click 2\n");
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(RunEngineWindow(f.s), kLoopRunEnded);
    int duringRun = 0;
    for (const fake::AreaCall &c : fake::areaCalls) duringRun += c.what == 26 && c.inRun;
    EXPECT_GE(duringRun, 1);
    RgnHandle rgn = NewRgn();
    GetWindowUpdateRgn(EngineWindowPtr(f.s), rgn);
    EXPECT_TRUE(EmptyRgn(rgn));
    DisposeRgn(rgn);
}

TEST(OpenScriptWatch, LostCloseRequestIsAskedForAgain) {
    WindowFixture f(kInfoLaunchedByEngine, fake::kEndOnSecondClose, "");
    ScriptWatchOptions o;
    o.firstClose = 50;
    o.closeEvery = 50;
    f.s->watch = NewScriptWatch(o);
    std::string error;
    ASSERT_TRUE(HostRunModule(f.s, fake::FakeZyPack, true, &error)) << error;
    EXPECT_EQ(fake::runs, 1);
    EXPECT_EQ(fake::closesSeen, 2);
    EXPECT_GE(ScriptWatchCloseRequests(f.s->watch), 1u);
}

// The give-up ends the process: run in a child, whose files stay in `folder`.
void RunUntilGivenUp(fake::RunKind kind, const std::string &folder) {
    WindowFixture f(kInfoLaunchedByEngine, kind, "", folder);
    ScriptWatchOptions o;
    o.giveUpSeconds = 0.2;
    o.watchdogGrace = 0.2;
    f.s->watch = NewScriptWatch(o);
    std::string error;
    HostRunModule(f.s, fake::FakeZyPack, true, &error);
    std::exit(0);   // not reached when the watch works
}

// Work after the script's end that lasts well past the give-up time (it draws between
// the engine calls) is neither asked to close nor given up on; once idle, the window
// is asked to close and the run ends. Run in a child: giving up would end the process.
TEST(OpenScriptWatch, WorkAfterTheScriptsEndIsNotGivenUpOn) {
    TempDir dir;
    EXPECT_EXIT(
        {
            WindowFixture f(kInfoLaunchedByEngine, fake::kWorkThenEndOnClose, "", dir.path);
            fake::workSeconds = 1.0;
            ScriptWatchOptions o;
            o.giveUpSeconds = 0.2;
            o.watchdogGrace = 0.2;
            o.firstClose = 5;
            f.s->watch = NewScriptWatch(o);
            std::string error;
            bool ran = HostRunModule(f.s, fake::FakeZyPack, true, &error);
            fprintf(stderr, "ran=%d runs=%d closes while working=%d after=%d\n", ran, fake::runs,
                    fake::closesWhileWorking, fake::closesSeen);
            std::exit(ran && fake::runs == 1 && fake::closesWhileWorking == 0 && fake::closesSeen == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "ran=1 runs=1 closes while working=0 after=1");
}

TEST(OpenScriptWatch, RunThatOutlivesItsScriptIsGivenUpOn) {
    struct Case {
        const char *why;
        fake::RunKind kind;
        const char *says;
    } cases[] = {
        {"a module that ignores close requests", fake::kIgnoreCloses, "gives up"},
        {"a module that stops calling the engine", fake::kStopCalling, "stopped calling the engine"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        EXPECT_EXIT(RunUntilGivenUp(c.kind, dir.path), testing::ExitedWithCode(1), c.says);
        const std::string t = enginetest::ReadText(dir / "transcript");
        EXPECT_NE(t.find("error: the script is done and the run did not end"), std::string::npos) << t;
        EXPECT_EQ(t.substr(t.size() >= 4 ? t.size() - 4 : 0), "end\n") << t;
        // Left as a crash leaves it, the database opens again.
        std::string error;
        Database *d = OpenDatabase(dir / "shop", kSessionHost, 0, &error);
        EXPECT_NE(d, nullptr) << error;
        if (d) {
            EXPECT_TRUE(CloseDatabase(d, 0, &error)) << error;
        }
    }
}

}  // namespace
