// Starting the SDL screen where it cannot show a window: the start says no, and the
// screen that was there goes on working. A driver asked for by name is used as it is.
#include "support/ui_test_util.h"

#include <stdlib.h>

#include <string>

namespace {

TEST(SdlStart, FailsCleanlyWithoutADisplay) {
    struct Case {
        const char *name;
        const char *driver;    // SDL_VIDEODRIVER
        const char *display;   // DISPLAY, nullptr for none
    } cases[] = {
        {"no display at all", nullptr, nullptr},
        // SDL itself would fall back to its offscreen driver here: a window nobody sees.
        {"a display nobody serves", nullptr, ":4987"},
        {"x11 asked for, no display", "x11", nullptr},
        {"a video driver that does not exist", "no-such-driver", ":0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetHeadlessRealSleep(false);
        ASSERT_TRUE(StartHeadlessBackend(320, 200, nullptr, nullptr));
        {
            Env env;
            env.Set("SDL_VIDEODRIVER", c.driver);
            env.Set("DISPLAY", c.display);
            env.Set("WAYLAND_DISPLAY", nullptr);
            EXPECT_FALSE(StartSdlBackend(640, 480));
        }
        // The headless screen is still the one in use, at its size, and draws.
        EXPECT_TRUE(BackendIsHeadless());
        Rect r{10, 10, 60, 90};
        const unsigned char title[] = "\x01W";
        WindowPtr w = NewWindow(nullptr, &r, title, true, plainDBox, kFrontMost, false, 0);
        ASSERT_NE(w, nullptr);
        SetPortWindowPort(w);
        RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        Rect all{0, 0, 50, 80};
        PaintRect(&all);
        FlushScreen();
        int16_t sw, sh;
        ScreenPixels(&sw, &sh);
        EXPECT_EQ(sw, 320);
        EXPECT_EQ(sh, 200);
        EXPECT_EQ(ScreenPixel(30, 30), 0x0000FFu);
        EventRecord ev;
        GetNextEvent(everyEvent, &ev);   // polls the backend in use: must not touch SDL
        DisposeWindow(w);
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

TEST(SdlStart, OffscreenDriverAskedForByNameRuns) {
    {
        Env env;
        env.Set("SDL_VIDEODRIVER", "offscreen");
        env.Set("DISPLAY", nullptr);
        env.Set("WAYLAND_DISPLAY", nullptr);
        ASSERT_TRUE(StartSdlBackend(320, 240));
    }
    EXPECT_FALSE(BackendIsHeadless());
    int16_t sw, sh;
    ScreenPixels(&sw, &sh);
    EXPECT_EQ(sw, 320);
    EXPECT_EQ(sh, 240);
    // Drawing, presenting, polling and idle waits all go through SDL now, with no
    // desktop behind it.
    Rect r{40, 40, 120, 200};
    const unsigned char title[] = "\x01W";
    WindowPtr w = NewWindow(nullptr, &r, title, true, documentProc, kFrontMost, true, 0);
    SetPortWindowPort(w);
    Rect all{0, 0, 80, 160};
    PaintRect(&all);
    FlushScreen();
    EventRecord ev;
    int updates = 0;
    for (int i = 0; i < 5; i++) {
        if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == updateEvt) {
            updates++;
            BeginUpdate(EventWindow(&ev));
            EndUpdate(EventWindow(&ev));
        }
    }
    // The window's own update, and nothing SDL made up on the way.
    EXPECT_EQ(updates, 1);
    DisposeWindow(w);
    StopBackend();
    StartHeadlessBackend(800, 600, nullptr, nullptr);
    EXPECT_TRUE(BackendIsHeadless());
}

}  // namespace
