// Structure descriptions without lists: lengths in both name widths, the breadth-first
// subtable blocks, the table names and count, and garbage that must be refused.
#include <gtest/gtest.h>

#include <random>

#include "journal/structure.h"
#include "journal/walk.h"
#include "journal_fixture.h"

#include "support/recorder.h"

using namespace jt;

namespace {

const uint32_t kDescStart = 60;   // after the journal header and one record header

// A journal whose record at 36 is a structure record; the description follows.
Bytes StructureJournal(bool wide)
{
    Bytes b;
    AddHeaderlog(b, Header());
    Rec r;
    r.kind = OpenData;
    r.tag = wide ? kTagWide : kTagNarrow;
    AddRecordHeader(b, r);
    return b;
}

struct Parsed {
    OSErr status;
    uint32_t structpos, readpos;
    int16_t tablecount;
    int32_t namesSize;
    std::vector<Bytes> slots;
    bool saidBad;
};

// Parses the description at kDescStart of the given bytes; oldCount tables are
// already known to the context (with oldCount slots).
Parsed ParseAt(const Bytes &b, bool wide, int16_t oldCount = 0)
{
    TempDir dir;
    int16_t ref = OpenJournalBytes(dir, b);
    EXPECT_NE(ref, 0);
    ReaderContext rc(ref);
    if (oldCount > 0) {
        SetHandleSize(rc.ctx.tablenames, oldCount * 32);
        rc.ctx.tablecount = oldCount;
    }
    EXPECT_EQ(SetFPos(ref, fsFromStart, kDescStart), noErr);
    zytest::DebugCapture debug;
    Parsed p;
    p.status = ReadStructureStatus(&rc.ctx, false, wide);
    p.saidBad = debug.Saw("structure description bad");
    p.structpos = rc.ctx.structpos;
    p.readpos = rc.ctx.readpos;
    p.tablecount = rc.ctx.tablecount;
    p.namesSize = GetHandleSize(rc.ctx.tablenames);
    const uint8_t *names = static_cast<const uint8_t *>(HDeref(rc.ctx.tablenames));
    for (int32_t t = 0; names != nullptr && t < p.namesSize / 32; t++)
        p.slots.emplace_back(names + 32 * t, names + 32 * t + 32);
    return p;
}

Bytes Slot(const std::string &name, bool wide)
{
    Bytes s;
    AddName(s, name, wide);
    s.resize(32, 0);   // a narrow name fills half its slot; the rest is cleared
    return s;
}

TEST(Structure, DescriptionLengthsInBothWidths)
{
    const struct {
        bool wide;
        uint32_t length;
    } cases[] = {{false, 2 + 42 + 2 * 46}, {true, 2 + 64 + 2 * 66}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wide ? "wide" : "narrow");
        Bytes b = StructureJournal(c.wide);
        AddSimpleDescription(b, {"Invoices"}, 2, c.wide);
        ASSERT_EQ(b.size(), kDescStart + c.length);
        AddZeros(b, 50);   // whatever follows is not the description's

        Parsed p = ParseAt(b, c.wide);
        EXPECT_EQ(p.status, noErr);
        EXPECT_FALSE(p.saidBad);
        EXPECT_EQ(p.structpos, kDescStart);
        EXPECT_EQ(p.readpos - p.structpos, c.length);
        EXPECT_EQ(p.tablecount, 1);
        ASSERT_EQ(p.slots.size(), 1u);
        // Slot 0 holds the N name bytes as they stand, noise after the characters too.
        EXPECT_EQ(p.slots[0], Slot("Invoices", c.wide));
    }
}

TEST(Structure, NoTablesReadsTwoBytes)
{
    Bytes b = StructureJournal(false);
    AddBE16(b, 0);
    Parsed p = ParseAt(b, false, 3);
    EXPECT_EQ(p.status, noErr);
    EXPECT_EQ(p.readpos - p.structpos, 2u);
    EXPECT_EQ(p.tablecount, 0);
    EXPECT_EQ(p.namesSize, 0);
}

TEST(Structure, SubtableBlocksAreReadBreadthFirst)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        uint32_t head = wide ? 64 : 42, field = wide ? 66 : 46, block = wide ? 32 : 26;
        Bytes b = StructureJournal(wide);
        AddBE16(b, 2);
        // Table 1: its second field is a subtable; that block holds a subtable field
        // whose second type byte is 5 (ignored), and also one plain field.
        AddTableHead(b, "Orders", 2, wide);
        AddField(b, "number", 8, wide);
        AddField(b, "lines", 7, wide);
        AddBlockHead(b, 2, wide);            // block of "lines"
        AddField(b, "article", 0, wide);
        AddField(b, "options", 7, wide, 5);
        AddBlockHead(b, 1, wide);            // block of "options"
        AddField(b, "code", 0, wide);
        // Table 2: two subtable fields, each with an empty block, and a third field.
        AddTableHead(b, "People", 3, wide);
        AddField(b, "kids", 7, wide);
        AddField(b, "pets", 7, wide);
        AddField(b, "name", 0, wide);
        AddBlockHead(b, 0, wide);
        AddBlockHead(b, 0, wide);
        uint32_t length = 2 + (head + 2 * field + block + 2 * field + block + field) +
                          (head + 3 * field + 2 * block);
        ASSERT_EQ(b.size(), kDescStart + length);

        Parsed p = ParseAt(b, wide);
        EXPECT_EQ(p.status, noErr);
        EXPECT_EQ(p.readpos - p.structpos, length);
        EXPECT_EQ(p.tablecount, 2);
        ASSERT_EQ(p.slots.size(), 2u);
        EXPECT_EQ(p.slots[0], Slot("Orders", wide));
        EXPECT_EQ(p.slots[1], Slot("People", wide));

        // Dropping the last block makes the second table's parse run out of bytes.
        Bytes shortened(b.begin(), b.end() - block);
        Parsed q = ParseAt(shortened, wide);
        EXPECT_NE(q.status, noErr);
        EXPECT_TRUE(q.saidBad);
    }
}

TEST(Structure, LastDescriptionOfAJournalStays)
{
    Bytes b;
    AddHeaderlog(b, Header());
    Rec s;
    s.kind = OpenData;
    s.tag = kTagNarrow;
    AddRecordHeader(b, s);
    AddSimpleDescription(b, {"A", "B", "C"}, 1, false);
    Rec op;
    op.datalen = 6;
    AddRecord(b, op);
    s.kind = Structure12;
    s.tag = kTagWide;
    AddRecordHeader(b, s);
    AddSimpleDescription(b, {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}, 3, true);
    uint32_t last = AddRecord(b, op);
    SetLastpos(b, last);

    TempDir dir;
    int16_t ref = OpenJournalBytes(dir, b);
    ASSERT_NE(ref, 0);
    ReaderContext rc(ref);
    RecordWalk walk;
    ASSERT_EQ(WalkRecordChain(&rc.ctx, last, nullptr, nullptr, &walk), kWalkEnded);
    EXPECT_EQ(walk.records, 4u);
    EXPECT_EQ(rc.ctx.tablecount, 5);
    ASSERT_EQ(GetHandleSize(rc.ctx.tablenames), 160);
    const uint8_t *names = static_cast<const uint8_t *>(HDeref(rc.ctx.tablenames));
    EXPECT_EQ(Bytes(names + 4 * 32, names + 5 * 32), Slot("Epsilon", true));
    // structpos stays at the description of the second structure record.
    EXPECT_EQ(rc.ctx.structpos, last - (2 + 5 * (64 + 3 * 66)));
}

// ---- garbage ----

struct BadCase {
    const char *what;
    bool wide;
    Bytes desc;
    OSErr status;
};

Bytes Desc(std::initializer_list<Bytes> parts)
{
    Bytes d;
    for (const Bytes &p : parts)
        d.insert(d.end(), p.begin(), p.end());
    return d;
}
Bytes Count(uint16_t n)
{
    Bytes b;
    AddBE16(b, n);
    return b;
}
Bytes Head(uint16_t fields, bool wide)
{
    Bytes b;
    AddTableHead(b, "T", fields, wide);
    return b;
}
Bytes Fields(int n, uint8_t type, bool wide)
{
    Bytes b;
    for (int i = 0; i < n; i++)
        AddField(b, "F", type, wide);
    return b;
}
Bytes Block(uint16_t fields, bool wide)
{
    Bytes b;
    AddBlockHead(b, fields, wide);
    return b;
}

TEST(Structure, AbsurdCountsAreRefusedWithAStatus)
{
    const BadCase cases[] = {
        {"table count beyond int16", false, Desc({Count(0x8000), Head(0, false)}), paramErr},
        {"table count 65535", true, Desc({Count(0xFFFF)}), paramErr},
        {"more tables than bytes", false, Desc({Count(1000), Head(0, false)}), eofErr},
        {"field count 65535", false, Desc({Count(1), Head(0xFFFF, false), Fields(3, 0, false)}), eofErr},
        {"subtable fields without their blocks", true,
         Desc({Count(1), Head(200, true), Fields(200, 7, true)}), eofErr},
        // Each block holds a subtable field that asks for one more block: a chain that
        // only ends where the bytes do.
        {"endless subtable chain", false,
         Desc({Count(1), Head(1, false), Fields(1, 7, false), Block(1, false), Fields(1, 7, false),
               Block(1, false), Fields(1, 7, false)}),
         eofErr},
        {"exploding subtable queue", false,
         Desc({Count(1), Head(2, false), Fields(2, 7, false), Block(40, false), Fields(40, 7, false)}),
         eofErr},
        {"description cut in a table name", false, Bytes{0, 1, 5, 'N'}, eofErr},
        {"no description at all", false, Bytes{}, eofErr},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = StructureJournal(c.wide);
        b.insert(b.end(), c.desc.begin(), c.desc.end());
        Parsed p = ParseAt(b, c.wide, 1);
        EXPECT_EQ(p.status, c.status);
        EXPECT_TRUE(p.saidBad);
        EXPECT_LE(p.readpos, b.size());
        // A count that cannot be met allocates nothing for it.
        EXPECT_LE(p.namesSize, 32);
    }
}

TEST(Structure, EveryTruncationFailsAndRandomBytesEnd)
{
    Bytes whole = StructureJournal(false);
    AddBE16(whole, 2);
    AddTableHead(whole, "Orders", 2, false);
    AddField(whole, "n", 0, false);
    AddField(whole, "lines", 7, false);
    AddBlockHead(whole, 1, false);
    AddField(whole, "x", 0, false);
    AddTableHead(whole, "Other", 1, false);
    AddField(whole, "y", 0, false);
    ASSERT_EQ(ParseAt(whole, false).status, noErr);
    for (size_t len = kDescStart; len < whole.size(); len++) {
        Parsed p = ParseAt(Bytes(whole.begin(), whole.begin() + (long)len), false);
        EXPECT_NE(p.status, noErr) << "length " << len;
        EXPECT_TRUE(p.saidBad) << "length " << len;
    }

    // Noise after a valid header: every parse ends, within the file, one way or the
    // other, and a success only ever reports what it read.
    std::mt19937 gen(20240611);
    for (int round = 0; round < 200; round++) {
        bool wide = round % 2 == 1;
        Bytes b = StructureJournal(wide);
        size_t n = 2 + gen() % 3000;
        for (size_t i = 0; i < n; i++)
            b.push_back((uint8_t)gen());
        // Small table counts now and then, so the parse gets past the first checks.
        b[kDescStart] = 0;
        if (round % 3 == 0)
            b[kDescStart + 1] = (uint8_t)(gen() % 4);
        Parsed p = ParseAt(b, wide);
        EXPECT_LE(p.readpos, b.size()) << "round " << round;
        EXPECT_GE(p.readpos, kDescStart) << "round " << round;
        EXPECT_EQ(p.saidBad, p.status != noErr) << "round " << round;
        // However it ended, every table counted has its slot.
        EXPECT_GE(p.namesSize, (int32_t)p.tablecount * 32) << "round " << round;
    }
}

}  // namespace
