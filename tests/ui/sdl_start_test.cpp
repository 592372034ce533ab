// Starting the SDL screen where it cannot show a window: the start says no, and the
// screen that was there goes on working.
#include "ui_test_util.h"

#include <stdlib.h>

#include <string>

namespace {

// Sets or clears environment variables for one test and puts them back after.
class EnvGuard {
public:
    void Set(const char *name, const char *value) {
        Remember(name);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        for (auto &s : saved_) {
            if (s.had) setenv(s.name.c_str(), s.value.c_str(), 1);
            else unsetenv(s.name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    void Remember(const char *name) {
        for (auto &s : saved_)
            if (s.name == name) return;
        const char *v = getenv(name);
        saved_.push_back(Saved{name, v ? v : "", v != nullptr});
    }
    std::vector<Saved> saved_;
};

TEST(SdlStart, FailsCleanlyWithoutADisplay) {
    struct Case {
        const char *name;
        const char *driver;    // SDL_VIDEODRIVER
        const char *display;   // DISPLAY, nullptr for none
    } cases[] = {
        {"no display at all", "x11", nullptr},
        {"a display nobody serves", "x11", ":4987"},
        {"a video driver that does not exist", "no-such-driver", ":0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetHeadlessRealSleep(false);
        ASSERT_TRUE(StartHeadlessBackend(320, 200, nullptr, nullptr));
        {
            EnvGuard env;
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

}  // namespace
