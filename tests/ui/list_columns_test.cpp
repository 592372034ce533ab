// The list's columns are laid out from the window's width: in both templates (640 and
// 500 pixels wide) the users' names, the dates and the times show whole, none of them
// runs into the next column or the scroll bar, the values column takes room only while
// a field is shown, and a transaction's count icons stay clear of the column rules.
// Screenshots of both widths go to build/test-output.
#include "host/resource_ids.h"
#include "list_fixture.h"

#include "support/ui_test_util.h"

#include <algorithm>

using namespace lv;

namespace {

int16_t Width(RestoreContext *ctx, const std::string &text)
{
    SetPortWindowPort(ctx->window);
    SetMappedTextSize(9);
    Str255 s;
    CToCountedString(text.c_str(), s, 255);
    return StringWidth(s);
}

class ListColumns : public ListTest {
protected:
    // Users of the demo's lengths, a transaction, and one operation per user.
    void ShowRowsOn(int16_t screenWidth)
    {
        engine.firstGroup = {"Alice", "Administrator", "Chloe Martin"};
        engine.secondGroup = {"Sales", "Accounting"};
        std::vector<Op> ops = {
            {1, 1, 10, 1, 3, 5}, {2, 2, 11, 2, 3, 0}, {3, 3, 12, 1, 4, 2}, {4, 2, 0, 1, 5, 0},
            {1, 2, 13, 2, 5, 3}, {3, 2, 16, 1, 5, 2}, {5, 2, 0, 1, 5, 0},  {1, -12, 14, 2, 6, 4},
            {1, -11, 15, 1, 6, 4},
        };
        Start(MakeJournal(ops), 0, screenWidth, 768);
        ASSERT_TRUE(ctx.journalopen);
        ASSERT_EQ(ctx.entrycount, 6);
        Record();
        ShowList();
        Pump();
    }
    // Every text of every row lies inside its column, whole.
    void ExpectWholeColumns(const char *shot)
    {
        Rect port;
        GetPortBounds(GetWindowPort(ctx.window), &port);
        EXPECT_EQ(ctx.listright, port.right - 15) << "the scroll bar's left";
        const std::vector<std::string> users = {"Alice", "Administrator", "Chloe Martin", "Sales", "Accounting"};
        for (int r = 0; r < ctx.entrycount; r++) {
            SCOPED_TRACE("row " + std::to_string(r));
            bool user = false, time = false, date = false;
            for (const Drawn &d : RowTexts(r)) {
                const int right = d.h + Width(&ctx, d.text);
                if (d.h >= ctx.usercol && d.h < ctx.datecol - 6) {
                    user = true;
                    EXPECT_NE(std::find(users.begin(), users.end(), d.text), users.end()) << "cut: " << d.text;
                    EXPECT_LE(right, ctx.datecol - 6) << d.text;
                } else if (d.h == ctx.timecol) {
                    time = true;
                    EXPECT_LE(right, ctx.listright - 2) << "the time touches the scroll bar";
                } else if (d.h > ctx.datecol - 6 && d.h < ctx.timecol) {
                    date = true;
                    EXPECT_LE(right, ctx.timecol - 8) << d.text;
                    EXPECT_GT(d.h, ctx.datecol - 5) << "the date crosses its rule";
                }
            }
            EXPECT_TRUE(user);
            EXPECT_TRUE(date);
            EXPECT_TRUE(time);
        }
        EXPECT_TRUE(SaveScreenshot((TestOutputDir() + "/" + shot).c_str()));
    }
    void ShowAField()
    {
        int16_t entry[5] = {1, 2, -1, -1, -1};
        ASSERT_NE(ctx.shownfields, 0u);
        memcpy(HDeref(ctx.shownfields), entry, sizeof entry);
        LayOutListColumns(&ctx);
        Rect all;
        GetPortBounds(GetWindowPort(ctx.window), &all);
        InvalWindowRect(ctx.window, &all);
        Record();
        Pump();
    }
};

TEST_F(ListColumns, WideTemplateShowsNamesDatesAndTimesWhole)
{
    ShowRowsOn(1024);
    ASSERT_EQ(ModuleTemplateId(), kWideModuleWindow);
    // No field shown: the users start right after the record numbers.
    EXPECT_FALSE(AnyFieldShown(&ctx));
    EXPECT_EQ(ctx.usercol, ctx.valuescol + 5);
    ExpectWholeColumns("list_640.png");
    // A field shown: the values column opens between the record numbers and the users,
    // who keep the room their longest name needs.
    ShowAField();
    EXPECT_TRUE(AnyFieldShown(&ctx));
    EXPECT_GT(ctx.usercol - 6 - (ctx.valuescol + 4), 100);
    EXPECT_GE(ctx.datecol - 6 - ctx.usercol, Width(&ctx, "Administrator"));
    EXPECT_EQ(RowTextAt(0, ctx.valuescol + 4), "f2=160/5/t1");
    ExpectWholeColumns("list_640_values.png");
}

TEST_F(ListColumns, NarrowTemplateKeepsTheUserDateAndTimeColumns)
{
    ShowRowsOn(600);
    ASSERT_EQ(ModuleTemplateId(), kModuleWindow);
    Rect port;
    GetPortBounds(GetWindowPort(ctx.window), &port);
    EXPECT_EQ(port.right, 500);
    ExpectWholeColumns("list_500.png");
    ShowAField();
    ExpectWholeColumns("list_500_values.png");
}

TEST_F(ListColumns, TransactionCountIconsStayClearOfTheRules)
{
    ShowRowsOn(1024);
    const int16_t columns[3] = {ctx.count1col, ctx.count2col, ctx.count3col};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const int16_t icon = (int16_t)(columns[i] - 16);
        EXPECT_GT(icon, ctx.tablecol - 5);
        EXPECT_LT(columns[i] + Width(&ctx, "9999"), i < 2 ? columns[i + 1] - 16 : ctx.valuescol);
    }
    // The entry count says how many operations the entries hold: the transaction's two
    // count as one entry.
    Str255 text;
    ASSERT_TRUE(WindowItemText(&ctx, kItemEntryCount, text));
    CompleteEntryCountText(&ctx, text);
    EXPECT_EQ(Str(text), "6 entries (7 operations)");
}

}  // namespace
