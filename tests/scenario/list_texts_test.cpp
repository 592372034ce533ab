// What the list's lines say of transactions, through the real engine and module: the
// engine's own journal, listed with `zyengine restore --dry-run` (the module's export,
// the same texts as the list's rows). A transaction abandoned by a close of process 0
// is cancelled, whatever that close says (commit or cancel), and its line names its own
// process and user; one closed by its own process says what its close says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "integrate_fixture.h"

namespace {

using enginetest::RunEngine;
using scenario::Engine;
using scenario::TempDir;

// The kind and the process column of each listed line.
std::vector<std::string> KindsAndProcesses(const std::string &out)
{
    std::vector<std::string> got;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("restore:", 0) == 0) continue;
        std::vector<std::string> columns;
        std::istringstream cols(line);
        for (std::string c; std::getline(cols, c, '\t');) columns.push_back(c);
        if (columns.size() >= 4) got.push_back(columns[0] + " " + columns[3]);
    }
    return got;
}

TEST(ListTexts, TransactionsAbandonedByACloseOfProcessZeroAreListedAsCancelledWithTheirOwnProcess)
{
    struct Case {
        const char *close;   // of process 0
        std::vector<std::string> lines;
    } cases[] = {
        {"commit", {"Committed 4", "Created 1", "Cancelled 3", "Created 3"}},
        {"cancel", {"Committed 4", "Created 1", "Cancelled 3", "Created 3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.close);
        TempDir dir;
        const std::string shop = scenario::NewShop(dir), restored = dir / "restored";
        ASSERT_FALSE(shop.empty());
        ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
        enginetest::WriteText(dir / "s.txt", std::string("process 4\nbegin\ncreate Customers 1 Name=a\ncommit\n") +
                                                 "process 3\nbegin\ncreate Customers 5 Name=x\n"
                                                 "process 1\ncreate Customers 6 Name=y\n"
                                                 "process 0\n" + c.close + "\n"
                                                 "process 3\ncreate Customers 7 Name=z\n");
        ASSERT_TRUE(Engine(dir, "apply " + shop + " " + (dir / "s.txt")));
        const enginetest::RunResult r =
            RunEngine("restore " + restored + " --journal " + shop + "/shop.journal --dry-run", dir.path);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(KindsAndProcesses(r.out), c.lines) << r.out;
    }
}

}  // namespace
