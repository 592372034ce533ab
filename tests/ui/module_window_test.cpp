// The module window as a run opens it, and the ways its event loop ends.
#include "host/resource_ids.h"
#include "module_run_fixture.h"

#include "zp_menus.h"
#include "ui/module_window.h"

namespace {

struct Seen {
    bool captured = false;
    Rect bounds{};
    int16_t kind = 0;
    std::vector<std::string> buttons;
    std::vector<int16_t> hilites;
    std::vector<int16_t> rights;   // of the buttons, in the window
    bool scrollBarVisible = true;
    int16_t templateId = 0;
    bool item7Enabled = true;
};

// What the window looks like once its loop runs.
Seen Look()
{
    Seen s;
    WindowPtr w = ModuleWindow();
    RestoreContext *ctx = RunContext();
    if (w == nullptr || ctx == nullptr)
        return s;
    s.captured = true;
    GetWindowBounds(w, &s.bounds);
    s.kind = GetWindowKind(w);
    for (ControlRef c = GetFirstControl(w); c != nullptr; c = GetNextControl(c)) {
        if (GetControlKind(c) == scrollBarProc) {
            s.scrollBarVisible = IsControlVisible(c);
            continue;
        }
        unsigned char title[256];
        GetControlTitle(c, title);
        s.buttons.push_back(std::string(reinterpret_cast<char *>(title + 1), title[0]));
        s.hilites.push_back(GetControlHilite(c));
        Rect b;
        GetControlBounds(c, &b);
        s.rights.push_back(b.right);
    }
    s.templateId = ModuleTemplateId();
    // The command menu is the strip's second menu.
    int16_t count;
    memcpy(&count, HDeref(ctx->striplist), 2);
    if (count == 2) {
        MenuHandle m;
        memcpy(&m, static_cast<unsigned char *>(HDeref(ctx->striplist)) + 2 + 12, 4);
        s.item7Enabled = IsItemEnabled(m, 7);
    }
    return s;
}

class ModuleWindowTest : public ModuleRun {};

TEST_F(ModuleWindowTest, OpensCentredAndCompactOnEveryScreen)
{
    // The window takes the screen's width less 40 on each side, and never less than
    // its template's: 640 on screens of 640 and more, 500 below.
    const struct {
        int16_t width, height;
        int16_t templateId, windowWidth, left;
        const char *shot;
    } cases[] = {
        {1024, 768, kWideModuleWindow, 944, 40, "module_window_wide.png"},
        {1600, 1000, kWideModuleWindow, 1520, 40, "module_window_1600.png"},
        {640, 480, kWideModuleWindow, 640, 0, "module_window_640.png"},
        {600, 480, kModuleWindow, 520, 40, "module_window_narrow.png"},
        {540, 400, kModuleWindow, 500, 20, "module_window_smallest.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shot);
        std::string shot = zytest::TestOutputDir() + "/" + c.shot;
        std::filesystem::remove(shot);
        Start(c.width, c.height, {"wait", "screenshot " + shot, "quit"});
        Seen seen;
        engine.onYield = [&](int) {
            if (!seen.captured)
                seen = Look();
        };
        RunModule();
        ASSERT_TRUE(seen.captured);
        EXPECT_EQ(seen.templateId, c.templateId);
        EXPECT_EQ(seen.bounds.left, c.left);
        EXPECT_EQ(seen.bounds.right - seen.bounds.left, c.windowWidth);
        // No journal: the window ends 2 pixels above the integrate button (62 + 15).
        EXPECT_EQ(seen.bounds.bottom - seen.bounds.top, 75);
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Open journal...", "Integrate"}));
        EXPECT_EQ(seen.hilites, (std::vector<int16_t>{0, kControlInactive}));
        // Both buttons follow the right edge, 10 pixels inside it as in the template.
        EXPECT_EQ(seen.rights, (std::vector<int16_t>{(int16_t)(c.windowWidth - 10), (int16_t)(c.windowWidth - 10)}));
        EXPECT_FALSE(seen.scrollBarVisible);
        EXPECT_TRUE(std::filesystem::exists(shot));
        // The engine is told of the window before it is made, and the run ends last.
        ASSERT_FALSE(engine.log.empty());
        EXPECT_EQ(engine.Count("134"), 1);
        EXPECT_EQ(engine.log.back(), "86");
        Transcript();
        StopBackend();
        CloseResFile(resRef);
        resRef = -1;
        engine = ModuleEngine{};
    }
}

TEST_F(ModuleWindowTest, LaunchedByTheEngineMarksTheWindow)
{
    engine.flags = InfoLaunchedByEngine;
    Start(1024, 768, {"wait", "quit"});
    Seen seen;
    engine.onYield = [&](int) {
        if (!seen.captured)
            seen = Look();
    };
    RunModule();
    ASSERT_TRUE(seen.captured);
    EXPECT_EQ(seen.kind, 14);
}

// Every way out of the loop ends the run; only a close request (event 33) says so on
// the debug output, and nothing of the script runs after the way out (the close
// request that ends an empty script comes after all its steps).
TEST_F(ModuleWindowTest, CloseBoxQuitAndCloseRequestEndTheLoop)
{
    const struct {
        const char *name;
        std::vector<std::string> steps;
        uint32_t flags;
        bool closeRequest;
    } cases[] = {
        {"close box", {"wait", "quit"}, 0, false},
        {"Quit from the strip", {"wait", "menu 8"}, 0, true},
        {"Quit from the strip, launched", {"wait", "menu 8"}, InfoLaunchedByEngine, true},
        {"command-key Quit", {"wait", "key q cmd"}, 0, true},
        {"close request", {"wait"}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine = ModuleEngine{};
        engine.flags = c.flags;
        std::vector<std::string> steps = c.steps;
        steps.push_back("screenshot " + folder + "/after.png");
        Start(1024, 768, steps);
        RunModule();
        std::vector<std::string> t = Transcript();
        EXPECT_EQ(HasLine(t, "diagnostic on quitte"), c.closeRequest);
        // Only the close request of the script's end comes after every step.
        EXPECT_EQ(HasLine(t, "script done"), std::string(c.name) == "close request");
        EXPECT_EQ(std::filesystem::exists(folder + "/after.png"), std::string(c.name) == "close request");
        ASSERT_FALSE(engine.log.empty());
        EXPECT_EQ(engine.log.back(), "86");
        CloseResFile(resRef);
        resRef = -1;
    }
}

// A close request ends the loop in the pass that takes it: no poll comes after it.
TEST_F(ModuleWindowTest, CloseRequestEndsTheLoopInTheSamePass)
{
    Start(1024, 768, {}, false);
    engine.onYield = [&](int n) {
        if (n == 5)
            InjectCloseRequest();
    };
    RunModule();
    std::vector<std::string> t = Transcript();
    auto quit = std::find(t.begin(), t.end(), "diagnostic on quitte");
    ASSERT_NE(quit, t.end());
    EXPECT_EQ(std::count(quit, t.end(), "engine " + std::to_string(kSelYield)), 0);
    EXPECT_EQ(engine.yields, 5);
}

// A close request for another window (or a stale one of a window already gone, as a
// second request of a finished run would be) does not end the loop.
TEST_F(ModuleWindowTest, CloseRequestOfAnotherWindowIsLeftAlone)
{
    Start(1024, 768, {}, false);
    Rect r{500, 20, 560, 120};
    const unsigned char title[] = "\005Other";
    WindowPtr gone = NewWindow(nullptr, &r, title, true, 4, kFrontMost, true, 0);
    PostCloseRequest(gone);
    DisposeWindow(gone);
    WindowPtr other = nullptr;
    engine.onYield = [&](int n) {
        if (n == 3) {
            other = NewWindow(nullptr, &r, title, true, 4, kFrontMost, true, 0);
            PostCloseRequest(other);
        } else if (n == 10) {
            DisposeWindow(other);
            InjectCloseRequest();
        }
    };
    RunModule();
    EXPECT_GE(engine.yields, 10);
}

TEST_F(ModuleWindowTest, PausesOnEveryPassWhileAnotherWindowIsInFront)
{
    Start(1024, 768, {}, false);
    WindowPtr front = nullptr;
    std::vector<std::string> marks;
    engine.onYield = [&](int n) {
        if (n == 4) {
            Rect r{600, 20, 700, 200};
            front = NewWindow(nullptr, &r, reinterpret_cast<const unsigned char *>("\004Zy 1"), true, 4, kFrontMost, false, 0);
            engine.log.push_back("front");
        } else if (n == 24) {
            DisposeWindow(front);
            engine.log.push_back("gone");
        } else if (n == 30) {
            InjectCloseRequest();
        }
    };
    RunModule();
    const std::string yield = std::to_string(kSelYield);
    const std::string pause = std::to_string(kSelPause);
    bool inFront = false;
    int pauses = 0;
    int passesInFront = 0;
    for (const std::string &e : engine.log) {
        if (e == "front")
            inFront = true;
        else if (e == "gone")
            inFront = false;
        else if (e == yield && inFront)
            passesInFront++;
        else if (e == pause) {
            pauses++;
            EXPECT_TRUE(inFront) << "a pause while the module window is in front";
        }
    }
    // Passes 4 to 23 end with the other window in front: the one that made it pauses,
    // the one that removed it does not.
    EXPECT_EQ(passesInFront, 20);
    EXPECT_EQ(pauses, 20);
}

}  // namespace
