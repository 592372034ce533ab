// The operator script's `select` step with the real module: an entry far from the rows
// shown is brought into view as an operator would (the scroll bar's thumb, then its
// page areas and arrows) and clicked, in a list of 40,000 entries whose scroll bar
// steps by two entries; a hidden list, or an entry past the list, fails the step and
// ends the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integrate_fixture.h"

namespace {

using scenario::Outcome;
using scenario::TempDir;

TEST(SelectEntry, FarEntriesAreScrolledToAndSelected)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(scenario::Engine(dir, "run " + shop + " --ops 40000 --seed 1"));
    const Outcome r = scenario::Open(dir, shop,
                                     "click 1\nchoose " + shop + "/shop.journal\nwait\nmenu 3\nwait\n"
                                     "select 39990\nwait\nselect 12345\nwait\nselect 7\nwait\nselect 39999\nwait\n"
                                     "select 0\nwait\nquit\n",
                                     "--launch");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    std::vector<std::string> selected;
    for (const std::string &l : r.lines)
        if (l.rfind("list ", 0) == 0) selected.push_back(l.substr(0, l.find(" (")));
    const std::string head = "list 40000 entries, 40000 greyed, entry ";
    EXPECT_EQ(selected, (std::vector<std::string>{head + "40000 selected", head + "39991 selected",
                                                   head + "12346 selected", head + "8 selected",
                                                   head + "40000 selected", head + "1 selected"}))
        << r.transcript;
    EXPECT_EQ(scenario::Count(r, "error:"), 0) << r.transcript;

    // In a hidden list, or past its end, the step fails: nothing after it is done, and
    // the run says so.
    for (const char *refused : {"select 5\nmenu 3\nwait\nselect 7\n", "menu 3\nwait\nselect 40000\nselect 7\n"}) {
        SCOPED_TRACE(refused);
        const Outcome bad = scenario::Open(dir, shop, "click 1\nchoose " + shop + "/shop.journal\nwait\n" +
                                                          std::string(refused) + "wait\nquit\n",
                                           "--launch");
        EXPECT_EQ(bad.status, 1) << bad.err << bad.transcript;
        EXPECT_EQ(scenario::Count(bad, "list "), 1) << bad.transcript;
        EXPECT_EQ(scenario::Count(bad, "error: the list is not shown (script line 4: select 5)") +
                      scenario::Count(bad, "error: that entry is not in the list (script line 6: select 40000)"),
                  1)
            << bad.transcript;
    }
}

}  // namespace
