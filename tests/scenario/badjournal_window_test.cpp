// Damaged journals opened with the real module in zyengine, headless, each run under
// the fixture's time limit (a hang fails instead of blocking): the alert that fits,
// and the screen after it the same as before the journal was chosen, so the window
// is compact again with nothing of the journal drawn.
#include <gtest/gtest.h>

#include <filesystem>

#include "scenario_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;

namespace {

using scenario::HasLineStarting;
using scenario::LinesStarting;
using scenario::Outcome;
using scenario::TempDir;

TEST(BadJournalWindow, DamagedJournalsGiveTheirAlertAndLeaveTheWindowCompact)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    enginetest::WriteText(dir / "ops.txt", "create 1 Name=a\ncreate 1 Name=b\ncreate 1 Name=c\ncreate 1 Name=d\n");
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "copy"), dir.path).status, 0);
    ASSERT_EQ(enginetest::RunEngine("apply " + shop + " " + (dir / "ops.txt"), dir.path).status, 0);
    const std::string copy = dir / "copy";
    const std::vector<uint8_t> good = enginetest::ReadBytes(shop + "/shop.journal");
    const enginetest::JFile j = enginetest::ReadJournal(shop + "/shop.journal");
    ASSERT_TRUE(j.ok);
    ASSERT_GE(j.records.size(), 5u);
    const uint32_t second = j.records[2].pos;   // the second creation
    auto put32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (24 - 8 * i));
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string alert;
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside the header", {good.begin(), good.begin() + 30}, AlertLine(7)});
    cases.push_back({"cut inside the description", {good.begin(), good.begin() + 36 + 24 + 500}, AlertLine(2)});
    // Cut 10 bytes into a record's header: the end of file - 10 that the walk goes to
    // is that record's start, so it is read and fails.
    cases.push_back({"cut inside a record header", {good.begin(), good.begin() + second + 10}, AlertLine(2)});
    std::vector<uint8_t> wrap = good;
    put32(wrap, second + 20, 0xFFFFFFFFu - 30);
    cases.push_back({"a data length that wraps", wrap, AlertLine(2)});
    std::vector<uint8_t> absurd = good;
    absurd[36 + 24] = absurd[36 + 25] = 0xFF;   // tables in the description
    cases.push_back({"a description with 65535 tables", absurd, AlertLine(2)});
    const std::string before = zytest::TestOutputDir() + "/badjournal_before.png";
    const std::string after = zytest::TestOutputDir() + "/badjournal_after.png";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = dir / "bad.journal";
        enginetest::WriteText(bad, std::string(c.bytes.begin(), c.bytes.end()));
        const Outcome r = scenario::Open(dir, copy,
                                         "wait\nscreenshot " + before + "\nclick 1\nchoose " + bad +
                                             "\nanswer 1\nwait\nscreenshot " + after + "\nquit\n",
                                         "--launch");
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_TRUE(HasLineStarting(r, c.alert)) << r.transcript;
        EXPECT_EQ(LinesStarting(r, "alert "), 1) << r.transcript;
        EXPECT_EQ(enginetest::ReadBytes(before), enginetest::ReadBytes(after)) << "the window is compact again";
        EXPECT_EQ(r.lines.back(), "end");
    }
}

TEST(BadJournalWindow, ACutJournalIsToldWhereItEndsAndNotAsDroppedTransactions)
{
    // The journal is cut inside a transaction: the walk fails at the record it cut,
    // alert 202 says so with that record's byte, and the transaction left open is not
    // reported as dropped before it.
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_EQ(enginetest::RunEngine("copy " + shop + " " + (dir / "copy"), dir.path).status, 0);
    enginetest::WriteText(dir / "ops.txt", "begin\ncreate 1 Name=a\ncreate 1 Name=b\ncommit\n");
    ASSERT_EQ(enginetest::RunEngine("apply " + shop + " " + (dir / "ops.txt"), dir.path).status, 0);
    const std::vector<uint8_t> good = enginetest::ReadBytes(shop + "/shop.journal");
    const enginetest::JFile j = enginetest::ReadJournal(shop + "/shop.journal");
    ASSERT_TRUE(j.ok);
    uint32_t cut = 0;
    int creates = 0;
    for (const enginetest::JRecord &r : j.records)
        if (r.kind == 1 && ++creates == 2)
            cut = r.pos;
    ASSERT_NE(cut, 0u);
    const std::string bad = dir / "cut.journal";
    enginetest::WriteText(bad, std::string(good.begin(), good.begin() + cut + 10));
    const std::string shot = zytest::TestOutputDir() + "/alert202_cut_journal.png";
    const Outcome r = scenario::Open(dir, dir / "copy",
                                     "wait\nclick 1\nchoose " + bad + "\nscreenshot " + shot + "\nanswer 1\nwait\nquit\n",
                                     "--launch");
    ASSERT_EQ(r.status, 0) << r.err << r.transcript;
    EXPECT_EQ(LinesStarting(r, "alert "), 1) << r.transcript;
    const std::string says = "\"The journal ends inside the record at byte " + std::to_string(cut) + ": it was cut short.\"";
    EXPECT_TRUE(HasLineStarting(r, AlertLine(2) + " \"The analysis of the journal failed.\" " + says)) << r.transcript;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
