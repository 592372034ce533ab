// A restore in steps, with the real engine and module: up to a moment A, a look at the
// database, then the same journal carried further to B, from the command line (by
// moment and by entry) and in the window, gives exactly what one restore to B gives,
// replaying nothing twice; a stop before what the database already holds is refused,
// the database unchanged.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "integrate_fixture.h"

namespace {

using enginetest::RunEngine;
using enginetest::RunResult;
using scenario::Dump;
using scenario::Engine;
using scenario::TempDir;

// The moment of the Nth record operation (from 1) of a journal, as `zyengine journal`
// lists it: "YYYY-MM-DD HH:MM:SS".
std::string MomentOfOperation(const TempDir &dir, const std::string &journal, int n)
{
    const std::string listing = RunEngine("journal " + journal, dir.path).out;
    size_t at = 0;
    for (int seen = 0; (at = listing.find('\n', at)) != std::string::npos;) {
        const size_t next = listing.find('\n', at + 1);
        const std::string line = listing.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at++;
        if (line.find(" kind 1 ") == std::string::npos && line.find(" kind 2 ") == std::string::npos &&
            line.find(" kind 3 ") == std::string::npos)
            continue;
        if (++seen == n) return line.substr(line.size() - 19);
    }
    return "";
}

// The number in "restore: N entries integrated (O operations)".
long Integrated(const std::string &out, const char *what)
{
    const size_t at = out.find(what);
    if (at == std::string::npos) return -1;
    size_t start = at;
    while (start > 0 && (isdigit((unsigned char)out[start - 1]) || out[start - 1] == ',')) start--;
    std::string digits;
    for (size_t i = start; i < at; i++)
        if (out[i] != ',') digits += out[i];
    return digits.empty() ? -1 : std::stol(digits);
}

struct Fixture {
    TempDir dir;
    std::string source, journal;
    explicit Fixture()
    {
        source = scenario::NewShop(dir);
        EXPECT_FALSE(source.empty());
        EXPECT_TRUE(Engine(dir, "copy " + source + " " + (dir / "base")));
        EXPECT_TRUE(Engine(dir, "run " + source + " --ops 3000 --processes 3 --txn-percent 30 --cancel-percent 20"));
        journal = dir / "kept.journal";
        std::filesystem::copy_file(source + "/shop.journal", journal);
    }
    std::string Copy(const std::string &name)
    {
        const std::string db = dir / name;
        EXPECT_TRUE(Engine(dir, "copy " + (dir / "base") + " " + db));
        return db;
    }
    RunResult Restore(const std::string &db, const std::string &stop)
    {
        return RunEngine("restore " + db + " --journal " + journal + " " + stop, dir.path);
    }
};

TEST(RestoreSteps, StoppingAtAThenGoingOnToBGivesWhatOneRestoreToBGives)
{
    Fixture f;
    const std::string a = MomentOfOperation(f.dir, f.journal, 900), b = MomentOfOperation(f.dir, f.journal, 2400);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    struct Case {
        const char *what;
        std::string first, second;
    } cases[] = {
        {"by moment", "--until '" + a + "'", "--until '" + b + "'"},
        {"by entry", "--until-entry 300", "--until-entry 800"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string once = f.Copy(std::string("once-") + c.what[3]);
        const RunResult whole = f.Restore(once, c.second);
        ASSERT_EQ(whole.status, 0) << whole.out << whole.err;

        const std::string steps = f.Copy(std::string("steps-") + c.what[3]);
        const RunResult first = f.Restore(steps, c.first);
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const std::string atA = Dump(f.dir, steps);
        EXPECT_NE(atA, Dump(f.dir, once));
        const RunResult second = f.Restore(steps, c.second);
        ASSERT_EQ(second.status, 0) << second.out << second.err;
        EXPECT_EQ(Dump(f.dir, steps), Dump(f.dir, once));
        // The second step replayed only what the first had not.
        EXPECT_EQ(Integrated(first.out, " entries integrated") + Integrated(second.out, " entries integrated"),
                  Integrated(whole.out, " entries integrated"))
            << first.out << second.out << whole.out;
        EXPECT_EQ(Integrated(first.out, " operations)") + Integrated(second.out, " operations)"),
                  Integrated(whole.out, " operations)"));

        // Going back is refused, and changes nothing.
        const std::string atB = Dump(f.dir, steps);
        const RunResult back = f.Restore(steps, c.first);
        EXPECT_EQ(back.status, 3) << back.out << back.err;   // refused: outside what can be done
        EXPECT_NE(back.err.find("the database already holds the journal up to entry "), std::string::npos)
            << back.err;
        EXPECT_NE(back.out.find("nothing integrated"), std::string::npos) << back.out;
        EXPECT_EQ(Dump(f.dir, steps), atB);
    }
}

// The window: the journal opened again after a first restore shows what the database
// holds greyed; the entry selected further on is integrated from there.
TEST(RestoreSteps, TheWindowGoesOnFromWhatTheDatabaseHolds)
{
    Fixture f;
    const std::string once = f.Copy("once"), steps = f.Copy("steps");
    ASSERT_EQ(f.Restore(once, "--until-entry 800").status, 0);
    ASSERT_EQ(f.Restore(steps, "--until-entry 300").status, 0);
    scenario::Outcome r = scenario::Open(f.dir, steps,
                                         "wait\nclick 1\nchoose \"" + f.journal +
                                             "\"\nwait\nmenu 3\nwait\nselect 799\nwait\nclick 2\nwait\nquit\n",
                                         "--launch");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_TRUE(scenario::HasLineStarting(r, "list ")) << r.transcript;
    EXPECT_NE(r.transcript.find(" 300 greyed,"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("integration 500 entries, "), std::string::npos) << r.transcript;
    EXPECT_EQ(Dump(f.dir, steps), Dump(f.dir, once));
}

}  // namespace
