// Opening a journal with the real module in zyengine, headless: a database copied
// at some counter and the journal that leads beyond it, the list shown and scrolled,
// journals the module refuses, and damaged journals. Screenshots go to
// the tests' picture folder (build/test-output).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "scenario_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;
using zytest::GetFileLine;

namespace {

using scenario::HasLineStarting;
using scenario::Outcome;
using scenario::TempDir;

// shop with a workload, restored copied from it, then more work on shop.
struct Pair {
    // All three stay empty when a setup step fails. journal is the file shop itself writes, not a
    // copy of it.
    std::string shop, restored, journal;
};
// Runs the steps in order and gives up at the first that fails. The copy has to fall between the
// two workloads: it then stands at the counter the first one reached, and shop's journal goes on
// past it with the operations of the second. A caller checks restored before using anything else.
Pair MakePair(const TempDir &dir, int before, int after)
{
    Pair p;
    p.shop = scenario::NewShop(dir);
    if (p.shop.empty()) return p;
    auto run = [&](const std::string &args) {
        return enginetest::RunEngine(args, dir.path).status == 0;
    };
    const std::string load = " --processes 3 --txn-percent 30 --cancel-percent 20";
    if (!run("run " + p.shop + " --ops " + std::to_string(before) + " --seed 1" + load) ||
        !run("copy " + p.shop + " " + (dir / "restored")) ||
        !run("run " + p.shop + " --ops " + std::to_string(after) + " --seed 2" + load))
        return Pair{};
    // Set only once every step has succeeded, so a restored that isn't empty means the whole pair
    // is usable.
    p.restored = dir / "restored";
    p.journal = p.shop + "/shop.journal";
    return p;
}

int AlertCount(const Outcome &r)
{
    int n = 0;
    // rfind with position 0 can match only at the start of the line, so the word further along in
    // a line isn't counted.
    for (const std::string &l : r.lines) n += l.rfind("alert ", 0) == 0;
    return n;
}

TEST(JournalOpenScenario, TheCopyOpensTheJournalAndShowsItsOperations)
{
    TempDir dir;
    const Pair p = MakePair(dir, 300, 80);
    ASSERT_FALSE(p.restored.empty());
    const std::string out = zytest::TestOutputDir();
    // The first click 1 leads to the file choice and the second comes after the list has been
    // shown, just before the "closed" picture. Each wait stands before a screenshot so that the
    // picture is taken after the step it belongs to.
    const std::string script = "wait\nscreenshot " + out + "/journal_open_compact.png\n"
                               "click 1\nchoose " + p.journal + "\nwait\n"
                               "screenshot " + out + "/journal_open_top.png\n"
                               "click 20\nwait\nscreenshot " + out + "/journal_open_list.png\n"
                               "key down\nkey up\nwait\nscreenshot " + out + "/journal_open_list_up.png\n"
                               "click 1\nwait\nscreenshot " + out + "/journal_open_closed.png\nquit\n";
    const Outcome r = scenario::Open(dir, p.restored, script, "--launch --screen 1024x768");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(AlertCount(r), 0) << r.transcript;
    EXPECT_TRUE(HasLineStarting(r, GetFileLine())) << r.transcript;
    EXPECT_EQ(r.lines.back(), "end");
    for (const char *shot : {"compact", "top", "list", "list_up", "closed"}) {
        uint32_t w = 0, h = 0;
        // Only reading the size has to succeed; w and h are not compared, so a different window
        // size doesn't fail the test.
        EXPECT_TRUE(scenario::PngSize(out + "/journal_open_" + shot + ".png", &w, &h)) << shot;
    }
}

TEST(JournalOpenScenario, RefusedJournalsShowTheirAlert)
{
    struct Case {
        const char *what;
        // Byte offset from the start of the file; the four bytes from there are replaced, so it
        // can be at most 32 in the 36-byte header.
        size_t at;          // big-endian word of the header to change
        uint32_t value;
        std::string alert;   // transcript prefix
    } cases[] = {
        {"another database's journal", 28, 0x0BADBA5E, AlertLine(3)},
        {"a journal that starts after the database", 20, 1000000, AlertLine(6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and pair for each case, so neither starts from what the other left.
        TempDir dir;
        const Pair p = MakePair(dir, 40, 20);
        ASSERT_FALSE(p.restored.empty());
        std::vector<uint8_t> b = enginetest::ReadBytes(p.journal);
        ASSERT_GT(b.size(), 36u);
        // Highest byte first: 1000000 is 0x000F4240, so bytes 20 to 23 become 00 0F 42 40.
        for (int i = 0; i < 4; i++) b[c.at + i] = (uint8_t)(c.value >> (24 - 8 * i));
        const std::string bad = dir / "bad.journal";
        enginetest::WriteText(bad, std::string(b.begin(), b.end()));
        const Outcome r = scenario::Open(dir, p.restored, "click 1\nchoose " + bad + "\nanswer 1\nwait\nquit\n",
                                         "--launch");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_TRUE(HasLineStarting(r, c.alert)) << r.transcript;
        EXPECT_EQ(AlertCount(r), 1) << r.transcript;
    }
}

TEST(JournalOpenScenario, DamagedJournalsGiveAlert202)
{
    TempDir dir;
    const Pair p = MakePair(dir, 40, 20);
    ASSERT_FALSE(p.restored.empty());
    const std::vector<uint8_t> good = enginetest::ReadBytes(p.journal);
    // With more than 400 bytes, the cut to two thirds below keeps at least 267, well past the
    // 36-byte header.
    ASSERT_GT(good.size(), 400u);
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"random bytes after the header", {}},
        {"cut inside a record", {}},
    };
    // The header is kept as it was, so what differs is in the records only.
    cases[0].bytes.assign(good.begin(), good.begin() + 36);
    for (size_t i = 36; i < good.size(); i++) cases[0].bytes.push_back((uint8_t)rng());
    cases[1].bytes.assign(good.begin(), good.begin() + (long)(good.size() * 2 / 3));
    // Both cases open the same copy, one after the other, and bad.journal is written anew for
    // each.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = dir / "bad.journal";
        enginetest::WriteText(bad, std::string(c.bytes.begin(), c.bytes.end()));
        const Outcome r =
            scenario::Open(dir, p.restored, "click 1\nchoose " + bad + "\nanswer 1\nwait\nquit\n", "--launch");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_TRUE(HasLineStarting(r, AlertLine(2))) << r.transcript;
    }
}

}  // namespace
