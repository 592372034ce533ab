// Damaged journals opened through the module window: each gets the alert that fits
// and the window ends compact (or, where the walk can still vouch for its entries,
// open with them), and none may crash or hang. A walk that does not end is killed by
// the alarm, which fails the test program.
#include "host/resource_ids.h"
#include "ui/list_fixture.h"

#include <signal.h>

#include <random>

using namespace lv;

namespace {

enum { kWithin = 30 };   // seconds any one analysis may take

// Four creations carrying 5 bytes each, after the description.
Built Small()
{
    std::vector<Op> ops = Creations(4);
    for (Op &o : ops)
        o.datalen = 5;
    return MakeJournal(ops);
}

class ScenarioBadInput : public ListTest {
protected:
    int16_t Compact() { return (int16_t)(Item(2).top - 2); }

    void Open(const Built &j)
    {
        alarm(kWithin);
        Start(j, 0);
        alarm(0);
    }
    void ExpectCompact()
    {
        EXPECT_FALSE(ctx.journalopen);
        EXPECT_EQ(ctx.logref, 0);
        EXPECT_EQ(ctx.opindex, 0u);
        EXPECT_EQ(WindowHeight(), Compact());
        Str255 t;
        GetControlTitle(ctx.openbutton, t);
        EXPECT_EQ(Str(t), ListString(kButtonStrings, 1));
    }
};

TEST_F(ScenarioBadInput, TruncatedJournals)
{
    const Built full = Small();
    const size_t desc = kFirstRecordPos + kRecordHeaderSize;   // the description's bytes
    struct Case {
        const char *what;
        size_t keep;
        int alert;
    } cases[] = {
        {"inside the header", 20, 207},
        {"inside the description's record header", kFirstRecordPos + 10, 202},
        {"inside the description's table head", desc + 30, 202},
        {"inside the description's fields", desc + 300, 202},
        {"inside an operation's record header", full.at[1] + 10, 202},
        {"inside an operation's data", full.at[3] + kRecordHeaderSize + 2, 202},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        seen.shown.clear();
        Built j = full;
        j.bytes.resize(c.keep);
        Open(j);
        EXPECT_EQ(seen.Alerts(), std::vector<int>{c.alert});
        ExpectCompact();
    }
}

TEST_F(ScenarioBadInput, DamageInsideTheRecords)
{
    const Built full = Small();
    const size_t desc = kFirstRecordPos + kRecordHeaderSize;
    std::mt19937 rng(11);
    struct Case {
        const char *what;
        std::function<void(jt::Bytes &)> spoil;
    } cases[] = {
        {"random bytes after the header",
         [&](jt::Bytes &b) {
             for (size_t i = kJournalHeaderSize; i < b.size(); i++)
                 b[i] = (uint8_t)rng();
         }},
        {"a data length past the end", [&](jt::Bytes &b) { jt::PutBE32(b, full.at[1] + 20, 0x7FFFFFF0u); }},
        {"a data length that wraps the position", [&](jt::Bytes &b) { jt::PutBE32(b, full.at[1] + 20, 0xFFFFFFF0u); }},
        {"a data length that wraps back to the record", [&](jt::Bytes &b) {
             jt::PutBE32(b, full.at[1] + 20, (uint32_t)(0u - kRecordHeaderSize));
         }},
        {"a description with 65535 tables", [&](jt::Bytes &b) { jt::PutBE16(b, desc, 0xFFFF); }},
        {"a table of 65535 fields", [&](jt::Bytes &b) { jt::PutBE16(b, desc + 2 + 32, 0xFFFF); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        seen.shown.clear();
        Built j = full;
        c.spoil(j.bytes);
        Open(j);
        EXPECT_EQ(seen.Alerts(), std::vector<int>{202});
        ExpectCompact();
    }
}

TEST_F(ScenarioBadInput, LastposPastTheEndIsWalkedToTheEnd)
{
    Built j = Small();
    jt::SetLastpos(j.bytes, 0x7FFFFFF0u);
    Open(j);
    EXPECT_TRUE(seen.shown.empty());
    ASSERT_TRUE(ctx.journalopen);
    EXPECT_EQ(ctx.headerlog.lastpos, (uint32_t)j.bytes.size() - 10);
    EXPECT_EQ(ctx.entrycount, 4);
    EXPECT_EQ(WindowHeight(), 119);
}

}  // namespace
