// An operator script drives the real SDL window as it drives the headless screen: on
// a virtual X display (xvfb-run) the same steps give the same transcript, and the
// screenshots read back from the window are the pictures the headless screen keeps,
// pixel for pixel. Skipped where xvfb-run is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scenario_fixture.h"
#include "support/module_lines.h"

using zytest::GetFileLine;

namespace {

using scenario::TempDir;

struct ScriptedRun {
    int status = -1;
    std::string transcript;
};

ScriptedRun OpenWith(const TempDir &dir, const std::string &db, const std::string &how, const std::string &tag) {
    const std::string cmd = how + " timeout 120 '" + enginetest::Engine() + "' open '" + db + "' --launch --script '" +
                            (dir / ("steps-" + tag + ".txt")) + "' --transcript '" + (dir / ("t-" + tag + ".txt")) +
                            "' " + (tag == "headless" ? "--headless" : "") + " >/dev/null 2>'" +
                            (dir / ("err-" + tag + ".txt")) + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    ScriptedRun r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.transcript = enginetest::ReadText(dir / ("t-" + tag + ".txt"));
    return r;
}

TEST(DesktopScript, DrivesTheRealWindowAndReadsItsPicturesBack) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_EQ(enginetest::RunEngine("run " + shop + " --ops 40 --seed 1", dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "restored"), dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("run " + shop + " --ops 30 --seed 2 --processes 2 --txn-percent 30", dir.path).status,
              0);
    ScriptedRun runs[2];
    const char *tags[2] = {"headless", "desktop"};
    for (int i = 0; i < 2; ++i) {
        const std::string t = tags[i];
        // Each run restores its own copy of the same name, so both windows show the same.
        ASSERT_EQ(mkdir((dir / t).c_str(), 0755), 0);
        const std::string db = dir / (t + "/restored");
        ASSERT_EQ(enginetest::RunEngine("copy " + (dir / "restored") + " " + db, dir.path).status, 0);
        enginetest::WriteText(dir / ("steps-" + t + ".txt"),
                              "wait\nscreenshot " + (dir / (t + "-1.png")) + "\nclick 1\nchoose " + shop +
                                  "/shop.journal\nwait\nmenu 3\nwait\nscreenshot " + (dir / (t + "-2.png")) + "\nquit\n");
        // Under LeakSanitizer the desktop run does not count leaks: SDL's session bus
        // and display libraries keep blocks past their end, in libraries unloaded by
        // then that no suppression can name. The headless run still counts them.
        runs[i] = OpenWith(dir, db,
                           i == 0 ? "env -u DISPLAY -u WAYLAND_DISPLAY"
                                  : "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" xvfb-run -a",
                           t);
        ASSERT_EQ(runs[i].status, 0) << enginetest::ReadText(dir / ("err-" + t + ".txt")) << runs[i].transcript;
    }
    EXPECT_NE(runs[1].transcript.find(GetFileLine()), std::string::npos) << runs[1].transcript;
    EXPECT_EQ(runs[0].transcript, runs[1].transcript);
    for (const char *shot : {"-1.png", "-2.png"}) {
        SCOPED_TRACE(shot);
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(scenario::PngSize(dir / (std::string("desktop") + shot), &w, &h));
        EXPECT_EQ(w, 1024u);
        EXPECT_EQ(h, 768u);
        EXPECT_TRUE(enginetest::ReadBytes(dir / (std::string("headless") + shot)) ==
                    enginetest::ReadBytes(dir / (std::string("desktop") + shot)));
    }
}

}  // namespace
