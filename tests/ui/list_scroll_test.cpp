// Scrolling the list with the scroll bar and the keys: the scale of a long index, the
// thumb, the arrows (pixels moved, only the uncovered rows drawn), page down at the
// end, and the selection moved by the up and down keys.
#include "list_fixture.h"

using namespace lv;

namespace {

class ListScroll : public ListTest {
protected:
    int BarX() { return (Bar().left + Bar().right) / 2; }
};

TEST_F(ListScroll, FortyThousandEntriesScrollTwoAStepAndTheThumbShowsItsEntry)
{
    Start(MakeJournal(Creations(40000)), 0);
    ASSERT_EQ(ctx.entrycount, 40000);
    EXPECT_EQ(ctx.scrollscale, 2);
    EXPECT_EQ(GetControlMaximum(ctx.scrollbar), 19999);
    EXPECT_EQ(GetControlValue(ctx.scrollbar), 0);
    EXPECT_EQ(ctx.toprow, 0);
    ShowList();

    Record();
    Drag(BarX(), Bar().top + 24, BarX(), (Bar().top + Bar().bottom) / 2);
    int16_t value = GetControlValue(ctx.scrollbar);
    ASSERT_GT(value, 0);
    EXPECT_EQ(ctx.toprow, 2 * value);
    EXPECT_EQ(RecordNumberIn(0), std::to_string(2 * value));
    EXPECT_EQ(RecordNumberIn(ctx.visiblerows - 1), std::to_string(2 * value + ctx.visiblerows - 1));

    // One arrow step moves one entry, and the bar's value follows toprow / 2.
    Press(BarX(), Bar().bottom - 8);
    EXPECT_EQ(ctx.toprow, 2 * value + 1);
    EXPECT_EQ(GetControlValue(ctx.scrollbar), (2 * value + 1) / 2);
}

TEST_F(ListScroll, ArrowsMoveTheRowsPixelsAndDrawOnlyTheRowsUncovered)
{
    Start(MakeJournal(Creations(100)), 0);
    ShowList();
    Pump();
    int v = ctx.visiblerows;
    ASSERT_GT(v, 6);
    int right = ctx.listright;
    std::vector<uint32_t> row3 = Pixels(RowRect(3, 0, right));
    std::vector<uint32_t> row4 = Pixels(RowRect(4, 0, right));

    // Held for two more turns: three steps down.
    Record();
    Press(BarX(), Bar().bottom - 8, 2);
    EXPECT_EQ(ctx.toprow, 3);
    EXPECT_EQ(GetControlValue(ctx.scrollbar), 3);
    EXPECT_EQ(Pixels(RowRect(0, 0, right)), row3);
    EXPECT_EQ(Pixels(RowRect(1, 0, right)), row4);
    // Only the bottom row was drawn, once per step, with the entry that came into view.
    EXPECT_EQ(RowsDrawn(), std::vector<int>{v - 1});
    std::vector<std::string> times;
    for (const Drawn &d : RowTexts(v - 1))
        if (d.h == ctx.timecol)
            times.push_back(d.text);
    std::vector<std::string> want;
    for (int i = 0; i < 3; i++) {
        Str255 t;
        TimeString(StampOf((size_t)(v + i)), true, t);
        want.push_back(Str(t));
    }
    EXPECT_EQ(times, want);
    EXPECT_EQ(RecordNumberIn(v - 1), std::to_string(3 + v - 1));

    Record();
    Press(BarX(), Bar().top + 8);
    EXPECT_EQ(ctx.toprow, 2);
    EXPECT_EQ(RowsDrawn(), std::vector<int>{0});
    EXPECT_EQ(RecordNumberIn(0), "2");
    EXPECT_EQ(Pixels(RowRect(1, 0, right)), row3);
}

TEST_F(ListScroll, PageDownStopsWithTheLastEntryInTheFirstRow)
{
    Start(MakeJournal(Creations(100)), 0);
    ShowList();
    int v = ctx.visiblerows;
    std::vector<int32_t> tops;
    for (int i = 0; i < 10; i++) {
        Press(BarX(), Bar().bottom - 17);
        if (!tops.empty() && tops.back() == ctx.toprow)
            break;
        tops.push_back(ctx.toprow);
    }
    ASSERT_GE(tops.size(), 2u);
    for (size_t i = 0; i + 1 < tops.size(); i++)
        EXPECT_EQ(tops[i], (int32_t)(i + 1) * v);
    EXPECT_EQ(tops.back(), 99);
    EXPECT_EQ(GetControlValue(ctx.scrollbar), 99);
    Record();
    Pump();
    SetPortWindowPort(ctx.window);
    Rect all;
    GetPortBounds(GetWindowPort(ctx.window), &all);
    InvalRect(&all);
    Pump();
    EXPECT_EQ(RecordNumberIn(0), "99");
    EXPECT_EQ(RowsDrawn(), std::vector<int>{0});

    // Further down, by page or arrow, does nothing.
    Press(BarX(), Bar().bottom - 8);
    EXPECT_EQ(ctx.toprow, 99);
}

TEST_F(ListScroll, KeysMoveTheSelectionRevealItAndScrollAtTheTop)
{
    Start(MakeJournal(Creations(20)), 0, 1024, 400);
    ShowList();
    int v = ctx.visiblerows;
    ASSERT_LT(v, 20);
    ASSERT_EQ(ctx.selection, 19);
    ASSERT_EQ(ctx.toprow, 0);

    // Down on the last entry: the selection is brought into view and stays.
    Key(kDownArrowChar, kKeyDown);
    EXPECT_EQ(ctx.selection, 19);
    EXPECT_EQ(ctx.toprow, 19 - v / 2);
    EXPECT_EQ(GetControlValue(ctx.scrollbar), 19 - v / 2);

    int32_t top = ctx.toprow;
    while (ctx.selection > top)
        Key(kUpArrowChar, kKeyUp);
    EXPECT_EQ(ctx.toprow, top);
    Record();
    Key(kUpArrowChar, kKeyUp);
    EXPECT_EQ(ctx.selection, top - 1);
    EXPECT_EQ(ctx.toprow, top - 1);
    EXPECT_EQ(RecordNumberIn(0), std::to_string(top - 1));
    bool number = false;
    Rect r = Item(kItemSelected);
    for (const Drawn &d : drawn)
        number = number || (d.text == std::to_string(top) && d.h == r.left + 2);
    EXPECT_TRUE(number) << "item 22 shows the selection + 1";

    // The keys do nothing while the list is hidden.
    ASSERT_TRUE(ctx.listshown);
    Rect t = Item(kItemToggle);
    Press((t.left + t.right) / 2, (t.top + t.bottom) / 2);
    ASSERT_FALSE(ctx.listshown);
    int32_t before = ctx.selection;
    Key(kUpArrowChar, kKeyUp);
    EXPECT_EQ(ctx.selection, before);
}

}  // namespace
