// Starting the SDL screen decides on the display first: without one, and without a
// video driver named by the user, the layer refuses before SDL picks a driver that
// draws nowhere; a driver named explicitly is trusted.
#include "support/ui_test_util.h"

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

TEST(SdlDisplay, NoDisplayAndNoNamedDriverIsRefusedBeforeSdlIsAsked) {
    SetHeadlessRealSleep(false);
    ASSERT_TRUE(StartHeadlessBackend(320, 200, nullptr, nullptr));
    struct Case {
        const char *display, *wayland, *driver;
    } cases[] = {{nullptr, nullptr, nullptr}, {"", "", ""}};
    for (const Case &c : cases) {
        Env env;
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", c.wayland);
        env.Set("SDL_VIDEODRIVER", c.driver);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(StartSdlBackend(640, 480));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("no display"), std::string::npos) << err;
        EXPECT_EQ(err.find("sdl:"), std::string::npos) << "SDL itself was asked: " << err;
        EXPECT_TRUE(BackendIsHeadless());
        int16_t w, h;
        ScreenPixels(&w, &h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 200);
    }
}

// The one test of the environment the desktop run, the help viewer and the layer's
// start share: asked without opening anything.
TEST(SdlDisplay, AvailableWhereADisplayOrADriverIsNamed) {
    SetHeadlessRealSleep(false);
    ASSERT_TRUE(StartHeadlessBackend(320, 200, nullptr, nullptr));
    struct Case {
        const char *display, *wayland, *driver;
        bool available;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},                 // empty counts as unset
        {":4987", nullptr, nullptr, true},   // named, whether or not anyone serves it
        {nullptr, "wayland-1", nullptr, true},
        {nullptr, nullptr, "offscreen", true},
        {"", nullptr, "x11", true},          // the driver is trusted as it is
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-") + " " +
                     (c.driver ? c.driver : "-"));
        Env env;
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", c.wayland);
        env.Set("SDL_VIDEODRIVER", c.driver);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SdlBackendAvailable(), c.available);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(BackendIsHeadless()) << "asking opens nothing";
    }
}

TEST(SdlDisplay, AnExplicitDriverIsTrustedWithoutADisplay) {
    SetHeadlessRealSleep(false);
    ASSERT_TRUE(StartHeadlessBackend(320, 200, nullptr, nullptr));
    {
        Env env;
        env.Set("DISPLAY", nullptr);
        env.Set("WAYLAND_DISPLAY", nullptr);
        env.Set("SDL_VIDEODRIVER", "offscreen");
        ASSERT_TRUE(StartSdlBackend(400, 300));
        EXPECT_FALSE(BackendIsHeadless());
        int16_t w, h;
        ScreenPixels(&w, &h);
        EXPECT_EQ(w, 400);
        EXPECT_EQ(h, 300);
        StopBackend();
    }
    ASSERT_TRUE(StartHeadlessBackend(800, 600, nullptr, nullptr));
    EXPECT_TRUE(BackendIsHeadless());
}

}  // namespace
