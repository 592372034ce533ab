// Structure descriptions read with lists: the tables list and one fields list per
// table built in a window, the cells' texts with their marks from shownfields and the
// field types, the width taken from the record's tag, and the lists left by a parse
// that stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/structure.h"
#include "journal_fixture.h"
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_lists.h"
#include "zp_windows.h"

#include "support/recorder.h"

using namespace jt;

namespace {

const uint32_t kDescStart = 60;   // after the journal header and the record header

struct FieldDef {
    std::string name;
    uint8_t type;
    uint8_t type2;
};

// Customers: a field of type 3, a subtable field (second type byte 5) whose block
// holds another subtable field, and the other types that cannot be shown. Orders and
// Notes are plain.
Bytes ShopDescription(bool wide)
{
    Bytes b;
    AddBE16(b, 3);
    const std::vector<FieldDef> customers = {{"Name", 0, 0},  {"Comment", 3, 0}, {"Items", 7, 5},
                                             {"Photo", 2, 0}, {"Sound", 30, 0},  {"Age", 1, 0}};
    AddTableHead(b, "Customers", (uint16_t)customers.size(), wide);
    for (const FieldDef &f : customers)
        AddField(b, f.name, f.type, wide, f.type2);
    AddBlockHead(b, 2, wide);   // the block of Items
    AddField(b, "Sku", 0, wide);
    AddField(b, "Parts", 7, wide);
    AddBlockHead(b, 1, wide);   // the block of Parts, queued by the first block
    AddField(b, "Qty", 0, wide);

    AddTableHead(b, "Orders", 2, wide);
    AddField(b, "Ref", 0, wide);
    AddField(b, "Total", 1, wide);

    AddTableHead(b, "Notes", 1, wide);
    AddField(b, "Text", 0, wide);
    return b;
}

// The journal header, a structure record header with the tag of the width, then desc.
Bytes JournalWith(const Bytes &desc, bool wideTag)
{
    Bytes b;
    AddHeaderlog(b, Header());
    Rec r;
    r.kind = OpenData;
    r.tag = wideTag ? kTagWide : kTagNarrow;
    r.datalen = (uint32_t)desc.size();
    AddRecordHeader(b, r);
    b.insert(b.end(), desc.begin(), desc.end());
    return b;
}

std::string CellText(ListRef l, int16_t row)
{
    char buf[256];
    int16_t length = (int16_t)sizeof buf;
    LGetCell(buf, &length, Cell{row, 0}, l);
    return std::string(buf, (size_t)length);
}

std::vector<std::string> CellTexts(ListRef l)
{
    std::vector<std::string> out;
    for (int16_t r = 0; r < LRowCount(l); r++)
        out.push_back(CellText(l, r));
    return out;
}

bool RectIs(ListRef l, Rect want)
{
    Rect v;
    LGetView(l, &v);
    return EqualRect(&v, &want);
}

class StructureLists : public ::testing::Test {
protected:
    TempDir dir;
    ReaderContext *rc = nullptr;
    WindowPtr win = nullptr;

    void SetUp() override
    {
        StartHeadlessBackend(800, 600, nullptr, nullptr);
        Rect r{60, 106, 300, 399};
        win = NewWindow(nullptr, &r, nullptr, true, dBoxProc, kFrontMost, false, 0);
        ASSERT_NE(win, nullptr);
    }
    void TearDown() override
    {
        if (rc != nullptr) {
            DisposeStructLists(&rc->ctx);
            DisposeHandle(rc->ctx.shownfields);
            delete rc;
        }
        if (win != nullptr)
            DisposeWindow(win);
        StopBackend();
    }

    // Opens the journal and sets the context as an analysis leaves it: structpos at
    // the description, the mark anywhere, the choice window open.
    RestoreContext &Open(const Bytes &journal)
    {
        int16_t ref = OpenJournalBytes(dir, journal);
        EXPECT_NE(ref, 0);
        rc = new ReaderContext(ref);
        rc->ctx.structpos = kDescStart;
        rc->ctx.choicewindow = win;
        rc->ctx.nochoicemark = '-';
        EXPECT_EQ(SetFPos(ref, fsFromLEOF, 0), noErr);
        return rc->ctx;
    }

    // shownfields with the given entries {count, f1, f2, f3, f4}.
    void SetShown(RestoreContext &ctx, const std::vector<std::vector<int16_t>> &entries)
    {
        ctx.shownfields = NewHandleClear((int32_t)(entries.size() * 10));
        int16_t *p = static_cast<int16_t *>(HDeref(ctx.shownfields));
        for (size_t t = 0; t < entries.size(); t++)
            for (size_t k = 0; k < 5; k++)
                p[t * 5 + k] = k < entries[t].size() ? entries[t][k] : (int16_t)-1;
    }
};

TEST_F(StructureLists, BuildsTheTablesAndFieldsListsInBothWidths)
{
    const struct {
        bool wide;
        uint32_t length;
    } cases[] = {
        {false, 2 + 3 * 42 + 9 * 46 + 2 * 26 + 3 * 46},
        {true, 2 + 3 * 64 + 9 * 66 + 2 * 32 + 3 * 66},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wide ? "wide" : "narrow");
        Bytes desc = ShopDescription(c.wide);
        ASSERT_EQ(desc.size(), c.length);
        RestoreContext &ctx = Open(JournalWith(desc, c.wide));
        // Customers: Age in place 1 and the type-3 Comment in place 2 keep their digits.
        // Orders: Ref stands in places 1 and 3, the last one wins; 99 and -7 are no
        // field. Notes has no entry at all: the block is one entry short.
        SetShown(ctx, {{2, 6, 2}, {4, 1, 99, 1, -7}});
        zytest::DebugCapture debug;
        // The caller always passes narrow: the tag decides.
        EXPECT_EQ(ReadStructureStatus(&ctx, true, false), noErr);
        EXPECT_FALSE(debug.Saw("structure description bad"));
        EXPECT_EQ(ctx.structpos, kDescStart);
        EXPECT_EQ(ctx.readpos, kDescStart + c.length);
        EXPECT_EQ(ctx.tablecount, 3);
        ASSERT_EQ(GetHandleSize(ctx.structlists), (int32_t)(4 * sizeof(ListRef)));

        ListRef tables = StructList(&ctx, 0);
        ASSERT_NE(tables, nullptr);
        EXPECT_EQ(CellTexts(tables), (std::vector<std::string>{"Customers", "Orders", "Notes"}));
        Cell first{0, 0};
        EXPECT_TRUE(LGetSelect(false, &first, tables));
        Cell next{1, 0};
        EXPECT_FALSE(LGetSelect(true, &next, tables)) << "only the first table is selected";
        EXPECT_TRUE(RectIs(tables, Rect{50, 20, 200, 120}));

        const std::vector<std::vector<std::string>> fields = {
            {"  Name", "2 Comment", "- Items", "- Photo", "- Sound", "1 Age"},
            {"3 Ref", "  Total"},
            {"  Text"},
        };
        for (int32_t t = 0; t < 3; t++) {
            SCOPED_TRACE(t);
            ListRef l = StructList(&ctx, t + 1);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(CellTexts(l), fields[(size_t)t]);
            EXPECT_TRUE(RectIs(l, Rect{50, 160, 200, 260}));
            // Filled without drawing: the scroll bar is not shown yet.
            ASSERT_NE(LGetVerticalScrollBar(l), nullptr);
            EXPECT_FALSE(IsControlVisible(LGetVerticalScrollBar(l)));
        }
        EXPECT_EQ(StructList(&ctx, 4), nullptr);
        // The table names are kept as the analysis keeps them.
        const unsigned char *slot = static_cast<const unsigned char *>(HDeref(ctx.tablenames)) + 32;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(slot + 1), slot[0]), "Orders");

        DisposeStructLists(&ctx);
        EXPECT_EQ(ctx.structlists, 0u);
        DisposeHandle(ctx.shownfields);
        ctx.shownfields = 0;
        delete rc;
        rc = nullptr;
    }
}

TEST_F(StructureLists, NoDigitsWithoutShownFieldsAndDamagedCountsAreKeptToFourPlaces)
{
    RestoreContext &ctx = Open(JournalWith(ShopDescription(false), false));
    EXPECT_TRUE(ReadStructure(&ctx, true, false));
    EXPECT_EQ(CellTexts(StructList(&ctx, 1)),
              (std::vector<std::string>{"  Name", "- Comment", "- Items", "- Photo", "- Sound", "  Age"}));

    // A count past four reads the four places only; a negative count reads none.
    SetShown(ctx, {{9, 1, 2, 3, 6}, {-3, 1, 2}});
    EXPECT_TRUE(ReadStructure(&ctx, true, false));
    EXPECT_EQ(CellTexts(StructList(&ctx, 1)),
              (std::vector<std::string>{"1 Name", "2 Comment", "3 Items", "- Photo", "- Sound", "4 Age"}));
    EXPECT_EQ(CellTexts(StructList(&ctx, 2)), (std::vector<std::string>{"  Ref", "  Total"}));
}

TEST_F(StructureLists, NoTablesGivesAnEmptyTablesList)
{
    Bytes desc;
    AddBE16(desc, 0);
    RestoreContext &ctx = Open(JournalWith(desc, true));
    EXPECT_TRUE(ReadStructure(&ctx, true, false));
    EXPECT_EQ(ctx.tablecount, 0);
    EXPECT_EQ(ctx.readpos, kDescStart + 2);
    ASSERT_EQ(GetHandleSize(ctx.structlists), (int32_t)sizeof(ListRef));
    ASSERT_NE(StructList(&ctx, 0), nullptr);
    EXPECT_EQ(LRowCount(StructList(&ctx, 0)), 0);
    EXPECT_EQ(StructList(&ctx, 1), nullptr);
}

TEST_F(StructureLists, NamesLongerThanTheirWidthAreCutToIt)
{
    // Length bytes of 255 in a narrow description: the cells hold the 15 characters
    // the name's 16 bytes have room for, never the bytes after them.
    Bytes desc;
    AddBE16(desc, 1);
    AddTableHead(desc, "TableNameOfFift", 1, false);
    desc[2] = 255;
    size_t field = desc.size();
    AddField(desc, "FieldNameOfFift", 0, false);
    desc[field] = 255;
    RestoreContext &ctx = Open(JournalWith(desc, false));
    EXPECT_TRUE(ReadStructure(&ctx, true, false));
    EXPECT_EQ(CellText(StructList(&ctx, 0), 0), "TableNameOfFift");
    EXPECT_EQ(CellText(StructList(&ctx, 1), 0), "  FieldNameOfFift");
}

TEST_F(StructureLists, ReadingAgainReplacesTheLists)
{
    RestoreContext &ctx = Open(JournalWith(ShopDescription(true), true));
    SetShown(ctx, {{0}, {0}, {0}});
    ASSERT_TRUE(ReadStructure(&ctx, true, false));
    int16_t *orders = static_cast<int16_t *>(HDeref(ctx.shownfields)) + 5;
    orders[0] = 1;
    orders[1] = 2;
    ASSERT_TRUE(ReadStructure(&ctx, true, false));
    // The first lists went with their scroll bars: one bar for each list of now.
    int bars = 0;
    for (ControlRef c = GetFirstControl(win); c != nullptr; c = GetNextControl(c))
        bars++;
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(CellTexts(StructList(&ctx, 2)), (std::vector<std::string>{"  Ref", "1 Total"}));
    EXPECT_EQ(GetHandleSize(ctx.structlists), (int32_t)(4 * sizeof(ListRef)));
}

TEST_F(StructureLists, AStoppedParseKeepsTheListsMadeSoFar)
{
    // Cut in the middle of the second table's fields.
    Bytes desc = ShopDescription(false);
    size_t secondTable = 2 + 42 + 6 * 46 + 2 * 26 + 3 * 46;
    desc.resize(secondTable + 42 + 46 + 10);
    RestoreContext &ctx = Open(JournalWith(desc, false));
    zytest::DebugCapture debug;
    EXPECT_EQ(ReadStructureStatus(&ctx, true, false), eofErr);
    EXPECT_TRUE(debug.Saw("structure description bad"));
    EXPECT_EQ(LRowCount(StructList(&ctx, 0)), 3);
    EXPECT_EQ(LRowCount(StructList(&ctx, 1)), 6);
    EXPECT_EQ(StructList(&ctx, 3), nullptr) << "no list for a table never reached";
    DisposeStructLists(&ctx);
    EXPECT_EQ(ctx.structlists, 0u);
    EXPECT_EQ(StructList(&ctx, 0), nullptr);
}

TEST_F(StructureLists, RefusedWithoutAWindowOrADescription)
{
    RestoreContext &ctx = Open(JournalWith(ShopDescription(false), false));
    ctx.choicewindow = nullptr;
    EXPECT_EQ(ReadStructureStatus(&ctx, true, false), paramErr);
    EXPECT_EQ(ctx.structlists, 0u);

    // An analysis that met no description left structpos at 0.
    ctx.choicewindow = win;
    ctx.structpos = 0;
    zytest::DebugCapture debug;
    EXPECT_FALSE(ReadStructure(&ctx, true, false));
    EXPECT_TRUE(debug.Saw("structure description bad"));
    EXPECT_EQ(ctx.structlists, 0u);

    // A structpos past the end fails the positioning, one whose record header runs
    // past it fails the read, and each says so.
    uint32_t eof = 0;
    ASSERT_EQ(GetEOF(ctx.logref, &eof), noErr);
    const struct {
        uint32_t structpos;
        const char *label;
    } cases[] = {{eof + 100, "SetFPos:"}, {eof + 14, "FileRead:"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ctx.structpos = c.structpos;
        zytest::DebugCapture again;
        EXPECT_FALSE(ReadStructure(&ctx, true, false));
        EXPECT_TRUE(again.Saw(c.label)) << again.DebugText();
        EXPECT_TRUE(again.Saw("structure description bad"));
        EXPECT_EQ(ctx.structlists, 0u);
    }
}

}  // namespace
