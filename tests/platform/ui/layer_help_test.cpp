// Help requests and system colours of the Windows shim: which page a request opens,
// the viewer's command line (one argument, never a shell), that a headless run only
// writes its transcript line, and the colour scheme against what the layer draws.
#include "support/ui_test_util.h"
#include "zp_win32.h"

#include "support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zpui {
bool HelpViewerArgs(const char *file, UINT command, uint32_t data, std::vector<std::string> *argv);
void ReapHelpViewers(bool wait);
}  // namespace zpui

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HelpTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-ui-help"};   // removed after TearDown
    const std::string root = temp.path;
    std::string help, url;   // url: of the help folder, as the viewer gets it
    Env env;
    void SetUp() override {
        help = root + "/my help;$(x)";   // characters a shell would act on
        ASSERT_EQ(mkdir(help.c_str(), 0700), 0);
        url = "file://" + root + "/my%20help%3B%24%28x%29";
        std::ofstream(help + "/topics.txt") << "# number  page#anchor\n"
                                               "0     KELVARIN.html#contents\n"
                                               "1004  KELVARIN.html#window\n"
                                               "1005  ../outside.html#x\n"
                                               "1006  OTHER.html#a\n";
        std::ofstream(help + "/KELVARIN.html") << "<p>help</p>\n";
        std::ofstream(help + "/OTHER.html") << "<p>other</p>\n";
        std::ofstream(root + "/outside.html") << "<p>not help</p>\n";
        env.Set("ZY_HELP_DIR", help.c_str());
    }
};

TEST_F(HelpTest, RequestsOpenTheirTopicOrTheContents) {
    struct Case {
        const char *file;
        UINT command;
        uint32_t data;
        const char *page;   // after the folder's URL; nullptr: nothing to open
    } cases[] = {
        {"KELVARIN", HELP_CONTEXT, 1004, "/KELVARIN.html#window"},
        {"KELVARIN", HELP_CONTENTS, 0, "/KELVARIN.html#contents"},
        {"KELVARIN", HELP_HELPONHELP, 0, "/KELVARIN.html#contents"},
        {"KELVARIN", HELP_CONTEXT, 77, "/KELVARIN.html#contents"},     // no such topic
        {"KELVARIN", HELP_CONTEXT, 1005, "/KELVARIN.html#contents"},   // a page outside the folder
        {"KELVARIN", HELP_CONTEXT, 1006, "/KELVARIN.html#contents"},   // another file's page
        {"OTHER", HELP_CONTEXT, 1006, "/OTHER.html#a"},
        {"OTHER", HELP_CONTENTS, 0, "/OTHER.html"},                    // no contents topic of its own
        {"KELVARIN", HELP_QUIT, 0, nullptr},
        {"NOPE", HELP_CONTENTS, 0, nullptr},                           // no page
        {"../KELVARIN", HELP_CONTENTS, 0, nullptr},
        {"", HELP_CONTENTS, 0, nullptr},
        {nullptr, HELP_CONTENTS, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(null)") + " " + std::to_string(c.command) + " " +
                     std::to_string(c.data));
        std::vector<std::string> argv;
        bool ok = zpui::HelpViewerArgs(c.file, c.command, c.data, &argv);
        EXPECT_EQ(ok, c.page != nullptr);
        if (c.page) {
            EXPECT_EQ(argv, (std::vector<std::string>{"xdg-open", url + c.page}));
        }
    }
    // Without the help folder there is nothing to open.
    env.Set("ZY_HELP_DIR", (root + "/none").c_str());
    std::vector<std::string> argv;
    EXPECT_FALSE(zpui::HelpViewerArgs("KELVARIN", HELP_CONTENTS, 0, &argv));
}

TEST_F(HelpTest, OnTheDesktopTheViewerGetsOneArgumentAndHeadlessOnlyTheTranscript) {
    // A viewer of our own under the fixed name, first on the path: it writes the
    // arguments it was given.
    std::string bin = root + "/bin", out = root + "/args";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$ZY_TEST_VIEWER_OUT\"\n";
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
    const char *path = getenv("PATH");
    env.Set("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    env.Set("ZY_TEST_VIEWER_OUT", out.c_str());

    // Headless, with a transcript: the line, and no viewer.
    std::string transcript = root + "/transcript";
    SetHeadlessRealSleep(false);
    ASSERT_TRUE(StartHeadlessBackend(640, 480, nullptr, transcript.c_str()));
    EXPECT_TRUE(WinHelpA(0, "KELVARIN", HELP_CONTEXT, 1004));
    zpui::ReapHelpViewers(true);
    StopBackend();
    EXPECT_EQ(ReadAll(transcript), "help 1 1004\nend\n");
    EXPECT_NE(access(out.c_str(), F_OK), 0);

    // On a screen shown by SDL with a display named.
    {
        Env display;
        display.Set("SDL_VIDEODRIVER", "offscreen");
        display.Set("DISPLAY", ":4987");
        ASSERT_TRUE(StartSdlBackend(400, 300));
        EXPECT_TRUE(WinHelpA(0, "KELVARIN", HELP_CONTEXT, 1004));
        zpui::ReapHelpViewers(true);
        EXPECT_EQ(ReadAll(out), "1\n" + url + "/KELVARIN.html#window\n");
        EXPECT_FALSE(WinHelpA(0, "NOPE", HELP_CONTENTS, 0));   // nothing to show
        EXPECT_TRUE(WinHelpA(0, "KELVARIN", HELP_QUIT, 0));
        StopBackend();
    }

    // On a screen shown by SDL through a driver named without a desktop: no desktop
    // for the viewer's window either, so none is started.
    ASSERT_EQ(unlink(out.c_str()), 0);
    {
        Env offscreen;
        offscreen.Set("SDL_VIDEODRIVER", "offscreen");
        offscreen.Set("DISPLAY", nullptr);
        offscreen.Set("WAYLAND_DISPLAY", nullptr);
        ASSERT_TRUE(StartSdlBackend(400, 300));
        EXPECT_TRUE(WinHelpA(0, "KELVARIN", HELP_CONTEXT, 1004));
        zpui::ReapHelpViewers(true);
        EXPECT_NE(access(out.c_str(), F_OK), 0);
        StopBackend();
    }
    ASSERT_TRUE(StartHeadlessBackend(800, 600, nullptr, nullptr));
}

TEST(SysColours, SchemeMatchesWhatTheLayerDrawsAndOthersAreBlack) {
    SetHeadlessRealSleep(false);
    ASSERT_TRUE(StartHeadlessBackend(320, 200, nullptr, nullptr));
    // An empty screen: the menu bar across the top, the desktop below it.
    EXPECT_EQ(ScreenPixel(300, 150), GetSysColor(1));
    EXPECT_EQ(ScreenPixel(300, 5), GetSysColor(30));
    // The colours the module asks for are real colours of their own.
    COLORREF face = GetSysColor(COLOR_BTNFACE), window = GetSysColor(COLOR_WINDOW), menu = GetSysColor(COLOR_MENU);
    EXPECT_NE(face, window);
    EXPECT_NE(face, 0u);
    EXPECT_NE(menu, 0u);
    for (int32_t i : {-1, 31, 1000}) EXPECT_EQ(GetSysColor(i), 0u) << i;
    for (int32_t i = 0; i <= 30; i++) EXPECT_EQ(GetSysColor(i) & 0xFF000000u, 0u) << i;
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

}  // namespace
