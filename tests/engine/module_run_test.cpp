// zyengine open with the real restore module, when it has been built: the module is
// initialised, its run happens as a task of the engine and ends with EX_EndRun.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "engine_fixture.h"

namespace {

using enginetest::RunEngine;
using enginetest::TempDir;

bool ModuleBuilt() {
    struct stat st;
    return stat((std::string(ZY_BIN_DIR) + "/Restore.ZYX").c_str(), &st) == 0 &&
           stat((std::string(ZY_BIN_DIR) + "/Restore.rsrc").c_str(), &st) == 0;
}

// The selectors the engine received, in order, from its --verbose trace.
std::vector<int> Selectors(const std::string &err) {
    std::vector<int> out;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("zyengine: selector ", 0) == 0) out.push_back(std::stoi(line.substr(19)));
    return out;
}

TEST(ModuleRun, RefusedEngineVersionEndsTheRunWithoutAWindow) {
    if (!ModuleBuilt()) GTEST_SKIP() << "Restore.ZYX is not built";
    TempDir dir;
    const std::string db = dir / "shop";
    ASSERT_EQ(RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
    // Headless, so no display is needed: with --launch the module starts its run itself;
    // without it the run is started from the engine window's area (item 2). The alert
    // of the refused version is answered.
    for (const char *launch : {"", " --launch"}) {
        SCOPED_TRACE(launch);
        const std::string script = dir / (std::string(launch).empty() ? "area.txt" : "launch.txt");
        {
            std::ofstream out(script);
            if (std::string(launch).empty()) out << "click 2\n";
            out << "answer 1\n";
        }
        const enginetest::RunResult r =
            RunEngine("open " + db + " --engine-version 0x00000553 --verbose --headless --script " + script +
                          " --force --transcript " + (dir / "t.txt") + std::string(launch),
                      dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<int> sel = Selectors(r.err);
        const size_t start = r.err.find("run starts");
        ASSERT_NE(start, std::string::npos) << r.err;
        const std::vector<int> inRun = Selectors(r.err.substr(start));
        ASSERT_FALSE(inRun.empty()) << r.err;
        EXPECT_EQ(inRun.front(), 122) << r.err;          // the run gives the engine time first
        EXPECT_EQ(inRun.back(), 86) << r.err;            // and tells it last that it is over
        for (int s : inRun) EXPECT_NE(s, 134) << "a window was made: " << r.err;
        EXPECT_EQ(std::count(sel.begin(), sel.end(), 158), std::string(launch).empty() ? 1 : 2) << r.err;
        EXPECT_EQ(r.err.find("without EX_EndRun"), std::string::npos) << r.err;
    }
    // The run left the database as it was, and the journal says it was opened and closed.
    const enginetest::RunResult dump = RunEngine("dump " + db, dir.path);
    EXPECT_NE(dump.out.find("counter 0\n"), std::string::npos) << dump.out;
    const enginetest::JFile j = enginetest::ReadJournal(db + "/shop.journal");
    std::vector<int> kinds;
    for (const auto &rec : j.records) kinds.push_back(rec.kind);
    EXPECT_EQ(kinds, (std::vector<int>{7, 8, 7, 8}));
}

TEST(ModuleRun, MissingModuleIsAFailure) {
    TempDir dir;
    const std::string db = dir / "shop";
    ASSERT_EQ(RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
    const enginetest::RunResult r = RunEngine("open " + db + " --module " + (dir / "none.ZYX"), dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none.ZYX"), std::string::npos) << r.err;
    EXPECT_EQ(RunEngine("open " + db + " --engine-version banana", dir.path).status, 2);
}

}  // namespace
