// The field choice window over the real module window: a journal with its structure
// description opened and analysed, the window built from it, presses in its lists and
// keys injected; the places and marks of chosen fields, clicks that must change
// nothing, closing by Enter and by its button, and the list's rows showing the
// chosen fields' values afterwards.
#include "list_fixture.h"
#include "support/ui_test_util.h"

#include "base/placement.h"
#include "journal/structure.h"
#include "ui/field_choice.h"
#include "zp_lists.h"

using namespace lv;

namespace {

// Customers has twelve fields, more than its list shows at once: Field3 has type 3,
// Field9 is a subtable (with a block of one field), Field12 has type 30. Orders has
// three plain fields, Empty none.
jt::Bytes ShopDescription(bool wide)
{
    jt::Bytes d;
    jt::AddBE16(d, 3);
    jt::AddTableHead(d, "Customers", 12, wide);
    for (int j = 1; j <= 12; j++)
        jt::AddField(d, "Field" + std::to_string(j), j == 3 ? 3 : j == 9 ? 7 : j == 12 ? 30 : 0, wide);
    jt::AddBlockHead(d, 1, wide);
    jt::AddField(d, "Inner", 0, wide);
    jt::AddTableHead(d, "Orders", 3, wide);
    for (int j = 1; j <= 3; j++)
        jt::AddField(d, "Line" + std::to_string(j), 0, wide);
    jt::AddTableHead(d, "Empty", 0, wide);
    return d;
}

class FieldChoice : public ListTest {
protected:
    FieldChoiceState st;
    bool choosing = false;

    void TearDown() override
    {
        if (choosing && ctx.choicewindow != nullptr)
            CloseFieldChoice(&ctx, &st);
        ListTest::TearDown();
    }

    void StartShop(bool wide = false)
    {
        Start(JournalWith(ShopDescription(wide), wide, {{1, 1, 7, 1, 1, 5}, {1, 1, 8, 2, 1, 3}}), 0);
        ASSERT_TRUE(ctx.journalopen);
        ASSERT_EQ(ctx.tablecount, 3);
    }

    void OpenChoice()
    {
        OpenFieldChoice(&ctx, &st);
        choosing = true;
        ASSERT_NE(ctx.choicewindow, nullptr);
        ASSERT_TRUE(Settle());
    }
    // Passes until the queue is taken; false when the window was done on the way.
    bool Settle(int passes = 60)
    {
        for (int i = 0; i < passes; i++)
            if (!FieldChoicePass(&ctx, &st))
                return false;
        return true;
    }
    bool ClickAt(int h, int v)
    {
        Rect b;
        GetWindowBounds(ctx.choicewindow, &b);
        Point g{(int16_t)(b.top + v), (int16_t)(b.left + h)};
        InjectMouseMove(g);
        InjectMouseDown(g, 0);
        InjectMouseUp(g);
        return Settle();
    }
    // Where the choice window opens: its 240 x 293 centred on the screen.
    Rect ChoiceBounds()
    {
        Rect r{0, 0, 240, 293};
        CentreRectOnScreen(&r);
        return r;
    }
    // Rows count from 0 in what the list shows.
    bool ClickField(int row) { return ClickAt(200, 50 + 15 * row + 7); }
    bool ClickTable(int row) { return ClickAt(60, 50 + 15 * row + 7); }

    ListRef Fields(int t) { return StructList(&ctx, t + 1); }
    std::string Cell0(ListRef l, int row)
    {
        char buf[256];
        int16_t length = (int16_t)sizeof buf;
        LGetCell(buf, &length, Cell{(int16_t)row, 0}, l);
        return std::string(buf, (size_t)length);
    }
    // The first character of each cell of table t's fields list.
    std::string Marks(int t)
    {
        std::string m;
        for (int r = 0; r < LRowCount(Fields(t)); r++)
            m += Cell0(Fields(t), r).substr(0, 1);
        return m;
    }
    std::vector<int16_t> Entry(int t)
    {
        const int16_t *p = static_cast<const int16_t *>(HDeref(ctx.shownfields)) + 5 * t;
        return std::vector<int16_t>(p, p + 5);
    }
};

TEST_F(FieldChoice, ChoosingAndUnchoosingFieldsMovesThePlaces)
{
    StartShop();
    OpenChoice();
    EXPECT_EQ(st.table, 0);
    EXPECT_EQ(Cell0(Fields(0), 0), "  Field1");
    EXPECT_EQ(Marks(0), "  -     -  -");

    const struct {
        int field;   // 1-based, all within the rows shown
        std::vector<int16_t> entry;
        const char *marks;
    } steps[] = {
        {5, {1, 5, -1, -1, -1}, "  - 1   -  -"},
        {2, {2, 5, 2, -1, -1}, " 2- 1   -  -"},
        {7, {3, 5, 2, 7, -1}, " 2- 1 3 -  -"},
        {2, {2, 5, 7, -1, -1}, "  - 1 2 -  -"},    // the later places move up
        {3, {2, 5, 7, -1, -1}, "  - 1 2 -  -"},    // type 3: not choosable
        {9, {2, 5, 7, -1, -1}, "  - 1 2 -  -"},    // a subtable
        {1, {3, 5, 7, 1, -1}, "3 - 1 2 -  -"},
        {10, {4, 5, 7, 1, 10}, "3 - 1 2 -4 -"},
        {4, {4, 5, 7, 1, 10}, "3 - 1 2 -4 -"},     // a fifth field
        {5, {3, 7, 1, 10, -1}, "2 -   1 -3 -"},    // place 1 let go
        {4, {4, 7, 1, 10, 4}, "2 -4  1 -3 -"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE("field " + std::to_string(s.field));
        ASSERT_TRUE(ClickField(s.field - 1));
        EXPECT_EQ(Entry(0), s.entry);
        EXPECT_EQ(Marks(0), s.marks);
    }
    // A mark changes only the first character of its cell.
    EXPECT_EQ(Cell0(Fields(0), 6), "1 Field7");
    EXPECT_EQ(Cell0(Fields(0), 4), "  Field5");
    EXPECT_EQ(Entry(1), (std::vector<int16_t>{0, -1, -1, -1, -1})) << "other tables untouched";
}

TEST_F(FieldChoice, TablesClicksSwitchTheFieldsListAndEmptyClicksChangeNothing)
{
    StartShop(true);
    OpenChoice();
    ListRef customers = Fields(0), orders = Fields(1);
    ControlRef customersBar = LGetVerticalScrollBar(customers);
    ControlRef ordersBar = LGetVerticalScrollBar(orders);
    EXPECT_TRUE(IsControlVisible(customersBar));
    EXPECT_FALSE(IsControlVisible(ordersBar));

    // The fields list's scroll bar scrolls without choosing anything.
    ASSERT_TRUE(ClickAt(267, 192));
    EXPECT_EQ(LTopRow(customers), 1);
    EXPECT_EQ(Entry(0)[0], 0);
    EXPECT_EQ(Marks(0), "  -     -  -");
    // The scrolled list takes a press on its rows as they are shown: row 9 is Field11.
    ASSERT_TRUE(ClickField(9));
    EXPECT_EQ(Entry(0), (std::vector<int16_t>{1, 11, -1, -1, -1}));

    ASSERT_TRUE(ClickTable(1));
    EXPECT_EQ(st.table, 1);
    EXPECT_FALSE(IsControlVisible(customersBar));
    EXPECT_EQ(GetControlHilite(customersBar), kControlInactive);
    EXPECT_TRUE(IsControlVisible(ordersBar));
    EXPECT_EQ(GetControlHilite(ordersBar), 0);

    ASSERT_TRUE(ClickField(1));
    EXPECT_EQ(Entry(1), (std::vector<int16_t>{1, 2, -1, -1, -1}));
    EXPECT_EQ(Marks(1), " 1 ");
    // Below the last field: the field clicked before is not let go.
    ASSERT_TRUE(ClickField(6));
    EXPECT_EQ(Entry(1), (std::vector<int16_t>{1, 2, -1, -1, -1}));
    EXPECT_EQ(Marks(1), " 1 ");
    // Below the last table: Orders stays the current table.
    ASSERT_TRUE(ClickTable(7));
    EXPECT_EQ(st.table, 1);
    Cell sel{0, 0};
    ASSERT_TRUE(LGetSelect(true, &sel, StructList(&ctx, 0)));
    EXPECT_EQ(sel.v, 1);

    // A table without fields: presses on its empty list do nothing.
    ASSERT_TRUE(ClickTable(2));
    EXPECT_EQ(st.table, 2);
    ASSERT_TRUE(ClickField(0));
    EXPECT_EQ(Entry(2)[0], 0);
    EXPECT_EQ(Entry(0), (std::vector<int16_t>{1, 11, -1, -1, -1}));
    EXPECT_EQ(Entry(1), (std::vector<int16_t>{1, 2, -1, -1, -1}));
}

TEST_F(FieldChoice, EnterClosesReturnDoesNotAndEverythingGoesWithTheWindow)
{
    StartShop();
    ShowList();
    GrafPtr before = GetCurrentPort();
    OpenChoice();
    ASSERT_TRUE(ClickField(3));
    InjectKey(kReturnChar, kKeyReturn, 0);
    EXPECT_TRUE(Settle());
    ASSERT_NE(ctx.choicewindow, nullptr);
    // The module window's update region is emptied first, so the invalidation is seen.
    Pump();
    InjectKey(kEnterChar, kKeyEnter, 0);
    EXPECT_FALSE(Settle());
    CloseFieldChoice(&ctx, &st);
    EXPECT_EQ(ctx.choicewindow, nullptr);
    EXPECT_EQ(ctx.choiceok, nullptr);
    EXPECT_EQ(ctx.structlists, 0u);
    EXPECT_EQ(GetCurrentPort(), before);
    EXPECT_EQ(Entry(0), (std::vector<int16_t>{1, 4, -1, -1, -1})) << "the choice stays";

    RgnHandle update = NewRgn();
    GetWindowUpdateRgn(ctx.window, update);
    Point inValues{(int16_t)(kListRowsTop + 40), (int16_t)(ctx.valuescol + 2)};
    Point pastValues{(int16_t)(kListRowsTop + 40), (int16_t)(ctx.usercol + 2)};
    EXPECT_TRUE(PtInRgn(inValues, update));
    // Where the choice window never lay, only the values column is drawn again.
    Rect b, cb = ChoiceBounds();
    GetWindowBounds(ctx.window, &b);
    Point g{(int16_t)(b.top + pastValues.v), (int16_t)(b.left + pastValues.h)};
    if (!PtInRect(g, &cb)) {
        EXPECT_FALSE(PtInRgn(pastValues, update));
    }
    DisposeRgn(update);
}

TEST_F(FieldChoice, TheButtonEndsTheChoiceAndTheRowsShowTheChosenValues)
{
    StartShop();
    ShowList();
    ASSERT_EQ(ctx.entrycount, 2);
    // Presses on the module window are dropped while the choice is open: the first
    // row must not become the selection.
    ASSERT_EQ(ctx.selection, 1);
    Point t = GlobalOf(ctx.listright - 20, kListRowsTop + 5);
    Rect choice = ChoiceBounds();
    ASSERT_FALSE(PtInRect(t, &choice)) << t.h << "," << t.v;
    InjectMouseMove(t);
    InjectMouseDown(t, 0);
    InjectMouseUp(t);

    Point field5{(int16_t)(choice.top + 50 + 15 * 4 + 7), (int16_t)(choice.left + 200)};
    Point field2{(int16_t)(choice.top + 50 + 15 * 1 + 7), (int16_t)(choice.left + 200)};
    Point ok{(int16_t)(choice.top + 220), (int16_t)(choice.left + 223)};
    for (Point p : {field5, field2, ok}) {
        InjectMouseMove(p);
        InjectMouseDown(p, 0);
        InjectMouseUp(p);
    }
    ChooseShownFields(&ctx);
    EXPECT_EQ(ctx.choicewindow, nullptr);
    EXPECT_EQ(ctx.structlists, 0u);
    EXPECT_EQ(ctx.selection, 1);
    EXPECT_EQ(Entry(0), (std::vector<int16_t>{2, 5, 2, -1, -1}));

    Record();
    Pump();
    EXPECT_EQ(RowTextAt(0, ctx.valuescol + 4), "f5=160/5/t1 ; f2=160/5/t1");
    EXPECT_EQ(RowTextAt(1, ctx.valuescol + 4), "") << "nothing chosen for Orders";
}

TEST_F(FieldChoice, OpensCentredOnTheScreenClearOfTheModuleWindowsStrip)
{
    StartShop();
    ShowList();
    OpenChoice();
    Rect b;
    GetWindowBounds(ctx.choicewindow, &b);
    EXPECT_LE(std::abs((b.left + b.right) - 1024), 1) << b.left << "-" << b.right;
    Rect module;
    GetWindowBounds(ctx.window, &module);
    // The strip's "Journal" title stays in sight.
    EXPECT_GT(b.top, module.top + 15);
    ASSERT_TRUE(SaveScreenshot((TestOutputDir() + "/field_choice_centred.png").c_str()));
}

TEST_F(FieldChoice, NoTablesGivesAnEmptyTablesListThatPressesCannotBreak)
{
    jt::Bytes desc;
    jt::AddBE16(desc, 0);
    Start(JournalWith(desc, true, {{1, 1, 1, 1, 1, 2}}), 0);
    ASSERT_TRUE(ctx.journalopen);
    OpenChoice();
    ASSERT_NE(StructList(&ctx, 0), nullptr);
    EXPECT_EQ(LRowCount(StructList(&ctx, 0)), 0);
    EXPECT_EQ(Fields(0), nullptr);
    ASSERT_TRUE(ClickTable(0));
    ASSERT_TRUE(ClickField(0));
    EXPECT_EQ(st.table, 0);
    InjectKey(kEnterChar, kKeyEnter, 0);
    EXPECT_FALSE(Settle());
}

TEST_F(FieldChoice, AShownFieldsBlockShorterThanTheTablesIsNeverWrittenPast)
{
    StartShop();
    // Only Customers has an entry now; Orders' fields can be shown but not chosen.
    SetHandleSize(ctx.shownfields, 10);
    ASSERT_EQ(MemError(), noErr);
    OpenChoice();
    ASSERT_TRUE(ClickTable(1));
    ASSERT_TRUE(ClickField(0));
    EXPECT_EQ(Marks(1), "   ");
    EXPECT_EQ(GetHandleSize(ctx.shownfields), 10);
    ASSERT_TRUE(ClickTable(0));
    ASSERT_TRUE(ClickField(0));
    EXPECT_EQ(Entry(0), (std::vector<int16_t>{1, 1, -1, -1, -1}));
}

TEST(FieldToggle, DamagedEntriesAndFieldsOutsideTheListAreKeptInBounds)
{
    // Without a list only the entry changes; a count outside 0 to 4 counts as its
    // nearest bound.
    const struct {
        std::vector<int16_t> in;
        int16_t f;
        std::vector<int16_t> out;
        bool changed;
    } cases[] = {
        {{-2, 7, 7, 7, 7}, 3, {1, 3, 7, 7, 7}, true},
        {{9, 1, 2, 3, 4}, 3, {3, 1, 2, 4, -1}, true},
        {{9, 1, 2, 3, 4}, 5, {9, 1, 2, 3, 4}, false},
        {{3, 6, 2, 6, -1}, 6, {2, 6, 2, -1, -1}, true},   // of two places, the last goes
    };
    for (const auto &c : cases) {
        int16_t entry[5];
        std::copy(c.in.begin(), c.in.end(), entry);
        EXPECT_EQ(ToggleShownField(entry, c.f, nullptr), c.changed);
        EXPECT_EQ(std::vector<int16_t>(entry, entry + 5), c.out);
    }
}

}  // namespace
