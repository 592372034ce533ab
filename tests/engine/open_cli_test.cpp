// zyengine open's command line: what it refuses as bad usage, and the clear failure
// on a machine without a display instead of a window nobody can see.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

using enginetest::RunEngine;
using enginetest::TempDir;

// zyengine with the desktop's variables taken out of its environment.
enginetest::RunResult RunWithoutDisplay(const std::string &args, const std::string &dir) {
    // Standard error goes to a file in the test's own folder, since std::system hands back only a
    // status.
    const std::string err = dir + "/.stderr";
    // The timeout ends an engine that hangs instead of failing, and the code 124 it then exits
    // with cannot pass for the expected 1. The quotes keep the paths whole, while args stays bare
    // so that the shell splits it into options.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 '" +
                            enginetest::Engine() + "' " + args + " >/dev/null 2>'" + err + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    enginetest::RunResult r;
    // An engine or shell killed by a signal has no exit code, so it becomes -1, which no expected
    // status equals.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = enginetest::ReadText(err);
    return r;
}

TEST(OpenCommandLine, BadUsageIsRefusedBeforeAnythingIsOpened) {
    TempDir dir;
    const std::string db = dir / "shop";
    ASSERT_EQ(RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
    const std::string script = dir / "s.txt";
    // A script that exists, so the rows about --screen or a second database cannot be refused for
    // want of one.
    enginetest::WriteText(script, "quit\n");
    struct Case {
        const char *why;
        std::string args;
    } cases[] = {
        {"headless needs a script", "--headless"},
        {"screen without height", "--headless --script " + script + " --screen 800"},
        {"screen too small", "--headless --script " + script + " --screen 319x240"},
        {"screen too large", "--headless --script " + script + " --screen 4097x768"},
        {"screen not a number", "--headless --script " + script + " --screen widexhigh"},
        {"option without its value", "--headless --script"},
        {"two databases", db + " --headless --script " + script},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The database comes first in each command, so the last row, which names it again, gives
        // two.
        const enginetest::RunResult r = RunEngine("open " + db + " " + c.args, dir.path);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("usage: zyengine open"), std::string::npos) << r.err;
    }
    // Nothing was opened: the journal holds no open and close of the database.
    const enginetest::JFile j = enginetest::ReadJournal(db + "/shop.journal");
    // Read once after all the rows: a single row that had opened the database would leave records
    // here.
    EXPECT_TRUE(j.records.empty());
}

TEST(OpenCommandLine, WithoutADisplayTheDesktopRunFailsAndSaysWhatToDo) {
    TempDir dir;
    const std::string db = dir / "shop";
    ASSERT_EQ(RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
    // Both ways of starting a run need a display, so both must fail with the same advice.
    for (const char *launch : {"", " --launch"}) {
        SCOPED_TRACE(launch);
        const enginetest::RunResult r = RunWithoutDisplay("open " + db + launch, dir.path);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Xvfb"), std::string::npos) << r.err;
    }
}

}  // namespace
