// A hand-written operator script whose step cannot be taken, with the real module in
// zyengine, headless: the run ends there with exit status 1 and the step named in the
// transcript, and the integrate click written after it is never made, so the database
// is as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "integrate_fixture.h"

namespace {

using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::Outcome;
using scenario::TempDir;

TEST(ScriptFailure, AFailedStepEndsTheRunBeforeTheIntegrationAfterIt)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    const std::string restored = dir / "restored";
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 30 --seed 2"));
    const std::string before = Dump(dir, restored);
    struct Case {
        std::string step;    // line 4 of the script
        std::string error;
    } cases[] = {
        {"click 99", "no such item in the module window"},
        {"key nosuchkey", "unknown key"},
        {"screenshot " + (dir / "no/such/folder/shot.png"), "cannot write the screenshot"},
        {"menu 3\nwait\nselect 99999", "that entry is not in the list"},
        {"menu \"Choose Fields...\"", "the command menu has no item of that text"},
        // A release on a separator or past the last item chooses nothing.
        {"menu 2", "that menu item is disabled"},
        {"menu 12", "the command menu has no such item"},
        // In the field choice, which then ends for the run to end at once.
        {"menu \"Choose fields...\"\npick 1 \"Nowhere\"", "no cell of that list has that text"},
        {"menu \"Choose fields...\"\npick 1 \"Customers\"\nanswer 2", "the list window has no such button"},
        // An answer no dialog takes, before the click it would have answered the
        // finish question of.
        {"answer 1", "no dialog came for this answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        const Outcome r = scenario::Open(dir, restored,
                                         "click 1\nchoose " + shop + "/shop.journal\nwait\n" + c.step +
                                             "\nclick 2\nanswer 1\nwait\nquit\n",
                                         "--launch");
        EXPECT_EQ(r.status, 1) << r.err << r.transcript;
        const size_t last = c.step.rfind('\n');
        const std::string step = last == std::string::npos ? c.step : c.step.substr(last + 1);
        const int line = 4 + (int)std::count(c.step.begin(), c.step.end(), '\n');
        EXPECT_EQ(Count(r, "error: " + c.error + " (script line " + std::to_string(line) + ": " + step + ")"), 1)
            << r.transcript;
        EXPECT_EQ(Count(r, "integration "), 0) << r.transcript;
        EXPECT_EQ(Count(r, "error: "), 1) << "the step's, and no other: the run ended" << r.transcript;
        EXPECT_NE(r.err.find("step " + std::to_string(line) + " of the operator script failed"), std::string::npos)
            << r.err;
        EXPECT_EQ(Dump(dir, restored), before);
    }
}

}  // namespace
