// Rows of the operation list: the columns of record and transaction rows, the user
// names of both groups, chosen field values, kind-4 entries, and the grey of the
// entries the database holds on colour and monochrome screens.
#include "host/resource_ids.h"
#include "list_fixture.h"

#include "ui/colours.h"

using namespace lv;

namespace {

std::string DateText(uint32_t s)
{
    Str255 t;
    DateString(s, t);
    return Str(t);
}
std::string TimeText(uint32_t s)
{
    Str255 t;
    TimeString(s, true, t);
    return Str(t);
}

class ListRows : public ListTest {};

TEST_F(ListRows, RecordRowsShowKindTableRecordUserDateAndTime)
{
    struct Case {
        Op op;
        const char *kind;
        const char *table;   // "" for none
        const char *user;    // "" for none
    } cases[] = {
        {{1, 1, 10, 1}, "Created", "Customers", "Alice"},
        {{2, 3, 11, 2}, "Deleted", "Orders", "Chloe"},
        {{3, -11, 12, 1}, "Modified", "Customers", "Sales"},        // second group, slot usercount
        {{1, -12, 13, 1}, "Created", "Customers", "Accounting"},
        {{1, -13, 14, 1}, "Created", "Customers", ""},               // past the second group
        {{1, 4, 15, 1}, "Created", "Customers", ""},                 // past the first group
        {{1, -5, 16, 1}, "Created", "Customers", ""},                // between the groups
        {{1, 0, 17, 1}, "Created", "Customers", ""},
        {{1, 1, 18, 3}, "Created", "", "Alice"},                     // table outside the description
        {{1, 1, 19, 0}, "Created", "", "Alice"},
    };
    std::vector<Op> ops;
    for (const Case &c : cases)
        ops.push_back(c.op);
    Start(MakeJournal(ops), 0);
    ASSERT_TRUE(ctx.journalopen);
    ASSERT_EQ(ctx.entrycount, (int32_t)ops.size());
    Record();
    ShowList();
    ASSERT_GE(ctx.visiblerows, (int16_t)ops.size());
    for (size_t r = 0; r < ops.size(); r++) {
        SCOPED_TRACE("row " + std::to_string(r));
        const Case &c = cases[r];
        EXPECT_EQ(RowTextAt((int)r, ctx.kindcol), c.kind);
        EXPECT_EQ(RowTextAt((int)r, ctx.tablecol + 4), c.table);
        EXPECT_EQ(RecordNumberIn((int)r), std::to_string(c.op.recnum));
        EXPECT_EQ(RowTextAt((int)r, ctx.usercol + 2), c.user);
        EXPECT_EQ(RowTextAt((int)r, ctx.timecol), TimeText(StampOf(r)));
        std::string date = DateText(StampOf(r));
        bool dateSeen = false;
        for (const Drawn &d : RowTexts((int)r)) {
            Str255 s;
            CToCountedString(d.text.c_str(), s, 255);
            SetMappedTextSize(9);
            dateSeen = dateSeen || (d.text == date && d.h + StringWidth(s) == ctx.timecol - 8);
        }
        EXPECT_TRUE(dateSeen) << date;
    }
    // Nothing at all was drawn for the rows past the last entry.
    for (int r : RowsDrawn())
        EXPECT_LT(r, (int)ops.size());
}

TEST_F(ListRows, NoUserNamesWithoutFirstGroupUsers)
{
    engine.firstGroup.clear();
    Start(MakeJournal({{1, -11, 1, 1}, {1, 1, 2, 1}}), 0);
    Record();
    ShowList();
    EXPECT_EQ(RowTextAt(0, ctx.usercol + 2), "");
    EXPECT_EQ(RowTextAt(1, ctx.usercol + 2), "");
    EXPECT_EQ(RowTextAt(0, ctx.kindcol), "Created");
}

// A committed and a cancelled transaction, each with its own process.
std::vector<Op> TwoTransactions()
{
    return {
        {4, 1, 0, 1, 2}, {1, 1, 1, 1, 2}, {1, 1, 2, 1, 2}, {2, 1, 3, 1, 2}, {3, 1, 4, 1, 2},
        {5, 2, 0, 1, 2}, {4, 1, 0, 1, 3}, {1, 1, 5, 2, 3}, {6, -11, 0, 1, 3},
    };
}

TEST_F(ListRows, TransactionRowsShowKindCountsAndTheirPictures)
{
    Start(MakeJournal(TwoTransactions()), 0);
    ASSERT_EQ(ctx.entrycount, 2);
    Record();
    ShowList();
    struct Row {
        const char *kind, *user, *c1, *c2, *c3;
        size_t closing;
    } rows[] = {{"Committed", "Bruno", "2", "1", "1", 5}, {"Cancelled", "Sales", "1", "0", "0", 8}};
    for (int r = 0; r < 2; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(RowTextAt(r, ctx.kindcol), rows[r].kind);
        EXPECT_EQ(RowTextAt(r, ctx.usercol + 2), rows[r].user);
        EXPECT_EQ(RowTextAt(r, ctx.count1col), rows[r].c1);
        EXPECT_EQ(RowTextAt(r, ctx.count2col), rows[r].c2);
        EXPECT_EQ(RowTextAt(r, ctx.count3col), rows[r].c3);
        EXPECT_EQ(RowTextAt(r, ctx.timecol), TimeText(StampOf(rows[r].closing)));
        EXPECT_EQ(RecordNumberIn(r), "");
    }
    // Each count's picture stands just before it, the same in both rows, and is not
    // the blank row.
    Pump();
    const int columns[3] = {ctx.count1col, ctx.count2col, ctx.count3col};
    for (int i = 0; i < 3; i++) {
        int left = columns[i] - 16;
        std::vector<uint32_t> a = Pixels(RowRect(0, left, left + 16));
        EXPECT_EQ(a, Pixels(RowRect(1, left, left + 16))) << i;
        EXPECT_NE(a, Pixels(RowRect(0, ctx.listright - 60, ctx.listright - 44))) << i;
    }
}

// A close of process 0 abandons the transactions open at it: their rows say cancelled,
// as their icon and the integration do, with the user of their own start, not the
// commit or the user of the record that closed every process; the moment is the close's.
TEST_F(ListRows, TransactionsAbandonedByACloseOfProcessZeroReadAsCancelled)
{
    Start(MakeJournal({
              {4, 2, 0, 1, 3},    // 0 process 3 begins, user Bruno
              {1, 2, 1, 1, 3},    // 1
              {4, 1, 0, 1, 2},    // 2 process 2 begins, user Alice
              {5, -11, 0, 1, 0},  // 3 process 0 commits: every transaction is closed, user Sales
          }),
          0);
    ASSERT_EQ(ctx.entrycount, 2);
    Record();
    ShowList();
    for (int r = 0; r < 2; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(GetOperationEntry(ctx.opindex, r).kind, CancelTrans);
        EXPECT_EQ(RowTextAt(r, ctx.kindcol), ListString(kWindowStrings, 22));
        EXPECT_EQ(RowTextAt(r, ctx.timecol), TimeText(StampOf(3)));
    }
    // The one opened last is abandoned first.
    EXPECT_EQ(RowTextAt(0, ctx.usercol + 2), "Alice");
    EXPECT_EQ(RowTextAt(1, ctx.usercol + 2), "Bruno");
    EXPECT_EQ(RowTextAt(1, ctx.count1col), "1");
}

TEST_F(ListRows, OpenTransactionEntryDrawsAsCancelled)
{
    Start(MakeJournal(TwoTransactions()), 0);
    ShowList();
    Pump();
    std::vector<uint32_t> committedIcon = Pixels(RowRect(0, 0, 16));
    std::vector<uint32_t> cancelledIcon = Pixels(RowRect(1, 0, 16));
    ASSERT_NE(committedIcon, cancelledIcon);

    // The cancelled entry as an open transaction whose record is still its start.
    unsigned char *base = static_cast<unsigned char *>(HDeref(ctx.opindex));
    int16_t four = 4;
    memcpy(base + kEntrySize, &four, 2);
    const uint32_t where = GetOperationEntry(ctx.opindex, 1).where;
    TransRecord tr;
    ASSERT_TRUE(GetTransRecord(ctx.transactions, where, &tr));
    tr.pos = TransPositionAt(ctx.transactions, where, 0);
    ASSERT_TRUE(PutTransRecord(ctx.transactions, where, &tr));
    Record();
    SetPortWindowPort(ctx.window);
    DrawEntryRow(&ctx, 1);
    EXPECT_EQ(Pixels(RowRect(1, 0, 16)), cancelledIcon);
    EXPECT_EQ(RowTextAt(1, ctx.kindcol), ListString(kWindowStrings, 22));
    EXPECT_EQ(RowTextAt(1, ctx.timecol), TimeText(StampOf(6)));
    EXPECT_EQ(RowTextAt(1, ctx.count1col), "1");
}

TEST_F(ListRows, ChosenFieldsShowTheEngineTextsOfTheRecordImage)
{
    std::vector<Op> ops = {
        {1, 1, 1, 1, 1, 5},   // created with an image of 5 bytes: both fields
        {3, 1, 2, 1, 1, 3},   // modified: both fields
        {2, 1, 3, 1, 1, 0},   // deleted: no values
        {1, 1, 4, 2, 1, 4},   // a table with no field chosen
    };
    Start(MakeJournal(ops), 0);
    ASSERT_NE(ctx.shownfields, 0u);
    int16_t chosen[5] = {2, 3, 1, -1, -1};
    memcpy(HDeref(ctx.shownfields), chosen, sizeof chosen);
    // As the field choice does when it closes: the values take their column.
    LayOutListColumns(&ctx);
    Record();
    ShowList();
    EXPECT_EQ(RowTextAt(0, ctx.valuescol + 4), "f3=160/5/t1 ; f1=160/5/t1");
    EXPECT_EQ(RowTextAt(1, ctx.valuescol + 4), "f3=160/3/t1 ; f1=160/3/t1");
    EXPECT_EQ(RowTextAt(2, ctx.valuescol + 4), "");
    EXPECT_EQ(RowTextAt(3, ctx.valuescol + 4), "");
    for (int32_t f : engine.fieldCalls)
        EXPECT_TRUE(f == 3 || f == 1) << f;

    // A count past four is taken as four: no field number is read past the entry.
    int16_t many[5] = {9, 1, 1, 1, 1};
    memcpy(HDeref(ctx.shownfields), many, sizeof many);
    engine.fieldCalls.clear();
    Record();
    SetPortWindowPort(ctx.window);
    DrawEntryRow(&ctx, 0);
    EXPECT_EQ(engine.fieldCalls.size(), 4u);
}

TEST_F(ListRows, EntriesTheDatabaseHoldsAreGreyOnAColourScreen)
{
    Start(MakeJournal(Creations(6)), 3);
    ASSERT_EQ(ctx.lastdone, 2);
    ASSERT_EQ(ctx.selection, 5);
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), 0);
    Record();
    ShowList();
    for (int r = 0; r < 6; r++) {
        std::vector<Drawn> t = RowTexts(r);
        ASSERT_FALSE(t.empty()) << r;
        for (const Drawn &d : t) {
            uint16_t want = r <= 2 ? 40000 : 0;
            EXPECT_EQ(d.fg.red, want) << "row " << r << " " << d.text;
            EXPECT_EQ(d.fg.blue, want) << "row " << r << " " << d.text;
        }
    }
}

TEST_F(ListRows, MonochromeGreyIsPaintedOverTheSelectionButNotOverTheCounts)
{
    SetReportedPixelDepth(1);
    // Entry 0 and the transaction of entry 1 are in the database; entry 3 is a second
    // transaction that is not.
    std::vector<Op> ops = {{1, 1, 0}, {4, 1, 0, 1, 2}, {1, 1, 1, 1, 2}, {5, 1, 0, 1, 2},
                           {1, 1, 2}, {4, 1, 0, 1, 3}, {1, 1, 3, 1, 3}, {5, 1, 0, 1, 3}};
    Start(MakeJournal(ops), 2);
    ASSERT_EQ(ctx.entrycount, 4);
    ASSERT_EQ(ctx.lastdone, 1);
    ShowList();
    Press(200, kListRowsTop + kListRowPitch * 1 + 5);
    ASSERT_EQ(ctx.selection, 1);
    Pump();
    // A stretch of row 1 without text: inverted, then half of it cleared by the grey.
    Rect blank = RowRect(1, 300, 400);
    blank.top += 2;
    blank.bottom -= 3;
    std::vector<uint32_t> px = Pixels(blank);
    uint32_t back = Pixels(RowRect(2, 300, 301))[2];
    size_t cleared = 0;
    for (uint32_t p : px)
        cleared += p == back;
    EXPECT_EQ(cleared * 2, px.size()) << "the grey clears every other pixel";
    EXPECT_NE(px[0], px[1]);
    // Selecting the row that is not greyed shows the plain inversion.
    Press(200, kListRowsTop + kListRowPitch * 3 + 5);
    Pump();
    for (uint32_t p : Pixels(Rect{(int16_t)(blank.top + 32), 300, (int16_t)(blank.bottom + 32), 400}))
        ASSERT_NE(p, back);
    // The counts' pictures of the greyed row are those of the other transaction.
    const int columns[3] = {ctx.count1col, ctx.count2col, ctx.count3col};
    for (int i = 0; i < 3; i++) {
        int left = columns[i] - 16;
        EXPECT_EQ(Pixels(RowRect(1, left, left + 16)), Pixels(RowRect(3, left, left + 16))) << i;
    }
    // Row icons are the one-bit pictures.
    Rect spare = RowRect(5, 0, 16);   // below the last entry, inside the window
    SetPortWindowPort(ctx.window);
    SetBackColour(kBackWindow);
    DrawPicture(GetPicture(kMonoIconBase + 1), &spare);
    EXPECT_EQ(Pixels(RowRect(0, 0, 16)), Pixels(spare));
    DrawPicture(GetPicture(kColourIconBase + 1), &spare);
    EXPECT_NE(Pixels(RowRect(0, 0, 16)), Pixels(spare));
}

}  // namespace
