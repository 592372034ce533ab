// The go-to-date command on the real module window: the dialog answered through the
// operator script (the date typed into item 5, the time into item 6, then OK or
// Cancel), the search for the last entry at or before the moment, the alerts for a
// moment outside the journal, what is drawn afterwards, and the moments that cannot
// be read.
#include "list_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/module_lines.h"
#include "ui/goto_date.h"

using zytest::DialogLine;

using namespace lv;

namespace {

uint32_t At(int year, int month, int day, int hour, int minute, int second)
{
    DateTimeRec r{(int16_t)year, (int16_t)month, (int16_t)day, (int16_t)hour, (int16_t)minute, (int16_t)second, 0};
    uint32_t t = 0;
    DateToSeconds(&r, &t);
    return t;
}

// A journal of single creations whose stamps are the given ones, in that order.
Built WithStamps(const std::vector<uint32_t> &stamps)
{
    Built b = MakeJournal(Creations((int)stamps.size()));
    for (size_t i = 0; i < stamps.size(); i++)
        jt::PutBE32(b.bytes, b.at[i] + 4, stamps[i]);
    return b;
}

// Script answers for one run of the dialog: both texts typed, then OK (or Cancel).
std::string Typed(const std::string &date, const std::string &time, bool ok = true)
{
    return "type 5 " + date + "\ntype 6 " + time + "\nanswer " + (ok ? "1" : "7") + "\n";
}

struct Case {
    const char *date;
    const char *time;
    bool ok;
    int32_t want;              // the selection afterwards
    std::vector<int> alerts;   // alert numbers shown, in order
};

class GoToDateTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        // Fixed formats, so the tests can type moments as an operator would.
        ASSERT_TRUE(SetDateTimeFormats("%d/%m/%Y", "%H:%M:%S"));
    }
    void TearDown() override
    {
        ListTest::TearDown();
        SetDateTimeFormats(nullptr, nullptr);
    }

    std::string Transcript()
    {
        std::ifstream f(dir.File("transcript.txt"));
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    int DialogsShown()
    {
        std::string t = Transcript();
        int n = 0;
        for (size_t at = t.find(DialogLine(kGoToDateDialog) + "\n"); at != std::string::npos;
             at = t.find(DialogLine(kGoToDateDialog) + "\n", at + 1))
            n++;
        return n;
    }

    void Go()
    {
        SetPortWindowPort(ctx.window);
        GoToDate(&ctx);
    }

    // Runs every case from the same selection on a journal of the given stamps (all
    // rows in view); an unchanged selection must draw nothing, a new one its rows.
    void RunCases(const std::vector<uint32_t> &stamps, int32_t from, const std::vector<Case> &cases)
    {
        std::string script;
        for (const Case &c : cases)
            script += Typed(c.date, c.time, c.ok);
        Start(WithStamps(stamps), 0, 1024, 768, script);
        ASSERT_TRUE(ctx.journalopen);
        ASSERT_EQ(ctx.entrycount, (int32_t)stamps.size());
        ShowList();
        ASSERT_GE(ctx.visiblerows, (int16_t)stamps.size());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.date) + " " + c.time + (c.ok ? " OK" : " Cancel"));
            ctx.selection = from;
            seen.shown.clear();
            Record();
            Go();
            EXPECT_EQ(ctx.selection, c.want);
            EXPECT_EQ(seen.Alerts(), c.alerts);
            EXPECT_EQ(ctx.toprow, 0);
            EXPECT_EQ(RowsDrawn().empty(), c.want == from);
        }
        EXPECT_EQ(DialogsShown(), (int)cases.size());
    }
};

TEST_F(GoToDateTest, SelectsTheLastEntryAtOrBeforeTheMomentAndRefusesOnesOutside)
{
    // Entries 1 to 3 share a stamp; the clock went back between entries 5 and 6, so
    // only a search from the end finds the latest entry recorded at or before a moment.
    std::vector<uint32_t> stamps = {
        At(2001, 3, 1, 10, 0, 0), At(2001, 3, 1, 10, 0, 30), At(2001, 3, 1, 10, 0, 30),
        At(2001, 3, 1, 10, 0, 30), At(2001, 3, 1, 10, 1, 0), At(2001, 3, 1, 10, 5, 0),
        At(2001, 3, 1, 10, 3, 0), At(2001, 3, 1, 10, 10, 0),
    };
    RunCases(stamps, 1,
             {
                 {"01/03/2001", "10:00:30", true, 3, {}},     // several entries: the last of them
                 {"01/03/2001", "10:00:45", true, 3, {}},     // between two stamps: the earlier
                 {"01/03/2001", "10:00:15", true, 0, {}},
                 {"01/03/2001", "10:00:00", true, 0, {}},     // the first entry's own stamp
                 {"01/03/2001", "09:59:59", true, 1, {212}},  // one second before it
                 {"28/02/2001", "23:00:00", true, 1, {212}},  // the date counts as well
                 {"01/03/2001", "10:04:00", true, 6, {}},     // 6 lies after 5 and is not later than t
                 {"01/03/2001", "10:02:00", true, 4, {}},
                 {"01/03/2001", "10:10:00", true, 7, {}},     // the last entry's own stamp
                 {"01/03/2001", "10:10:01", true, 1, {213}},
                 {"2/3/2001", "0:00", true, 1, {213}},        // loose separators, no seconds
                 {"01/03/2001", "10:00:00", false, 1, {}},    // Cancel
             });
}

TEST_F(GoToDateTest, StampsAreComparedAsUnsignedSeconds)
{
    // 19 January 1972 03:14:08 is the first moment with the top bit set.
    uint32_t top = At(1972, 1, 19, 3, 14, 8);
    ASSERT_EQ(top, 0x80000000u);
    RunCases({top - 2, top - 1, top, top + 5}, 3,
             {
                 {"19/01/1972", "03:14:09", true, 2, {}},
                 {"19/01/1972", "03:14:07", true, 1, {}},
                 {"19/01/1972", "03:14:06", true, 0, {}},
                 {"19/01/1972", "03:14:05", true, 3, {212}},
                 {"19/01/1972", "03:14:14", true, 3, {213}},
             });
}

TEST_F(GoToDateTest, StampsOutOfOrderAtBothEndsGiveBothAlertsBeforeFirst)
{
    // Two entries are enough for the dialog to come; here the first is later than the
    // last, so no moment lies between them.
    RunCases({At(2001, 3, 1, 10, 10, 0), At(2001, 3, 1, 10, 0, 0)}, 1,
             {
                 {"01/03/2001", "10:05:00", true, 1, {212, 213}},
                 {"01/03/2001", "10:10:00", true, 1, {213}},
                 {"01/03/2001", "10:00:00", true, 1, {212}},
             });
}

TEST_F(GoToDateTest, AMomentThatCannotBeReadIsSaidAndChangesNothing)
{
    std::vector<uint32_t> stamps = {At(2001, 3, 1, 10, 0, 0), At(2001, 3, 1, 11, 0, 0), At(2001, 3, 1, 12, 0, 0)};
    RunCases(stamps, 1,
             {
                 {"31/02/2001", "11:30:00", true, 1, {218}},   // no such day
                 {"tomorrow", "11:30:00", true, 1, {218}},
                 {"01/03/2001", "25:00:00", true, 1, {218}},   // no such hour
                 {"01/03/2001", "half past", true, 1, {218}},
                 {"2001-03-01 25:00", "x", true, 1, {218}},    // a whole moment with no such hour
                 {"01/03/2001", "11:30:00", true, 1, {}},      // readable again: 11:00 is entry 1
                 {"01/03/2001", "12:00:00", true, 2, {}},
             });
    // Each refusal is also named in the diagnostic output.
    std::string t = Transcript();
    EXPECT_NE(t.find("StringToDate:-50"), std::string::npos) << t;
    EXPECT_NE(t.find("StringToTime:-50"), std::string::npos) << t;
}

TEST_F(GoToDateTest, AnIsoDateOrAWholeIsoMomentIsReadAsWellAsTheLocalesDate)
{
    std::vector<uint32_t> stamps = {At(2001, 3, 1, 10, 0, 0), At(2001, 3, 1, 11, 0, 0), At(2001, 3, 1, 12, 0, 0)};
    RunCases(stamps, 0,
             {
                 {"2001-03-01", "11:30:00", true, 1, {}},
                 {"2001-03-01 12:00:00", "9:00:00", true, 2, {}},   // the date item's time counts
                 {"2001-03-01T11:00", "x", true, 1, {}},
                 {"2001-3-1", "09:59:59", true, 0, {212}},
                 {"01/03/2001", "12:00:00", true, 2, {}},
             });
}

TEST_F(GoToDateTest, ConfirmingThePrefilledMomentKeepsTheEntryOrTakesTheLastOfItsStamp)
{
    std::vector<uint32_t> stamps = {At(2001, 3, 1, 10, 0, 0), At(2001, 3, 1, 10, 0, 30), At(2001, 3, 1, 10, 0, 30),
                                    At(2001, 3, 1, 10, 1, 0), At(2001, 3, 1, 10, 2, 0)};
    Start(WithStamps(stamps), 0, 1024, 768, "answer 1\nanswer 1\nanswer 1\n");
    ShowList();
    Press(200, kListRowsTop + kListRowPitch * 1 + 4);
    ASSERT_EQ(ctx.selection, 1);

    // Entry 1's moment is also entry 2's.
    Record();
    Go();
    EXPECT_EQ(ctx.selection, 2);
    EXPECT_EQ(RowsDrawn(), (std::vector<int>{1, 2}));

    // Entry 2's moment is its own: nothing moves and nothing is drawn.
    Record();
    Go();
    EXPECT_EQ(ctx.selection, 2);
    EXPECT_TRUE(drawn.empty());

    Press(200, kListRowsTop + kListRowPitch * 3 + 4);
    ASSERT_EQ(ctx.selection, 3);
    Record();
    Go();
    EXPECT_EQ(ctx.selection, 3);
    EXPECT_TRUE(drawn.empty());
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(DialogsShown(), 3);
}

TEST_F(GoToDateTest, AVisibleTargetRedrawsTwoRowsTheNumberAndTheButtonWithoutScrolling)
{
    std::vector<uint32_t> stamps;
    for (int i = 0; i < 10; i++)
        stamps.push_back(At(2001, 3, 1, 10, i, 0));
    Start(WithStamps(stamps), 4, 1024, 768, Typed("01/03/2001", "10:02:10") + Typed("01/03/2001", "10:06:00"));
    ASSERT_EQ(ctx.lastdone, 3);
    ShowList();
    ASSERT_EQ(ctx.selection, 9);
    ASSERT_GE(ctx.visiblerows, 10);
    Rect number = Item(kItemSelected);
    auto showsNumber = [&](const std::string &n) {
        for (const Drawn &d : drawn)
            if (d.text == n && d.h == number.left + 2)
                return true;
        return false;
    };

    Record();
    Go();
    EXPECT_EQ(ctx.selection, 2);
    EXPECT_EQ(ctx.toprow, 0);
    EXPECT_EQ(GetControlValue(ctx.scrollbar), 0);
    EXPECT_EQ(RowsDrawn(), (std::vector<int>{9, 2}));
    EXPECT_EQ(RecordNumberIn(2), "2");
    EXPECT_TRUE(showsNumber("3"));
    // Entry 2 is in the database already: nothing to integrate up to it.
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);

    Record();
    Go();
    EXPECT_EQ(ctx.selection, 6);
    EXPECT_EQ(ctx.toprow, 0);
    EXPECT_EQ(RowsDrawn(), (std::vector<int>{2, 6}));
    EXPECT_TRUE(showsNumber("7"));
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), 0);
    EXPECT_TRUE(seen.shown.empty());
}

TEST_F(GoToDateTest, ATargetOutOfViewScrollsTheListToIt)
{
    Str255 date, time;
    DateString(StampOf(50), date);
    TimeString(StampOf(50) + 30, true, time);   // between entries 50 and 51
    Start(MakeJournal(Creations(100)), 0, 1024, 400, Typed(Str(date), Str(time)));
    ShowList();
    int v = ctx.visiblerows;
    ASSERT_LT(v, 50);
    ASSERT_EQ(ctx.toprow, 0);
    ASSERT_EQ(ctx.selection, 99);

    Record();
    Go();
    EXPECT_EQ(ctx.selection, 50);
    EXPECT_EQ(ctx.toprow, 50 - v / 2);
    EXPECT_EQ(GetControlValue(ctx.scrollbar), 50 - v / 2);
    std::vector<int> all;
    for (int r = 0; r < v; r++)
        all.push_back(r);
    EXPECT_EQ(RowsDrawn(), all);
    EXPECT_EQ(RecordNumberIn(v / 2), "50");
}

// A dialog wrongly shown would take the Cancel answer and show in the transcript.
TEST_F(GoToDateTest, DoesNothingWithOneEntry)
{
    Start(WithStamps({At(2001, 3, 1, 10, 0, 0)}), 0, 1024, 768, "answer 7\n");
    ASSERT_TRUE(ctx.journalopen);
    ASSERT_EQ(ctx.entrycount, 1);
    ShowList();
    Record();
    Go();
    EXPECT_EQ(ctx.selection, 0);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(DialogsShown(), 0);
}

TEST_F(GoToDateTest, DoesNothingWithoutAJournal)
{
    Start(MakeJournal(Creations(3)), 0, 1024, 768, "answer 7\n", "-");
    ASSERT_FALSE(ctx.journalopen);
    int32_t before = ctx.selection;
    Record();
    Go();
    EXPECT_EQ(ctx.selection, before);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(DialogsShown(), 0);
}

TEST_F(GoToDateTest, TheDialogOffersTheSelectedEntrysDateAndTimeWithSeconds)
{
    std::vector<uint32_t> stamps = {At(2001, 3, 1, 10, 0, 0), At(2001, 3, 1, 10, 0, 30), At(2002, 11, 23, 17, 4, 9)};
    Start(WithStamps(stamps), 0, 1024, 768, "answer 7\nanswer 7\n");
    // The dialog draws through the module's procedures: record its texts too.
    QDProcs saved = DrawingProcs;
    DrawingProcs.textProc = RecordingText;
    std::vector<std::string> texts[2];
    for (int32_t selected : {1, 2}) {
        ctx.selection = selected;
        Record();
        Go();
        for (const Drawn &d : drawn)
            texts[selected - 1].push_back(d.text);
    }
    DrawingProcs = saved;
    auto has = [](const std::vector<std::string> &v, const char *s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(texts[0], "01/03/2001") && has(texts[0], "10:00:30")) << ::testing::PrintToString(texts[0]);
    EXPECT_TRUE(has(texts[1], "23/11/2002") && has(texts[1], "17:04:09")) << ::testing::PrintToString(texts[1]);
    EXPECT_FALSE(has(texts[1], "10:00:30"));
    EXPECT_EQ(DialogsShown(), 2);
}

}  // namespace
