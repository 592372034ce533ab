// The list toggle, clicks in the rows, and the commands that open and close a
// journal: window heights, the command menu and buttons, the integration history,
// the release of the index, and journal backups restored before they are opened.
#include "list_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "host/resource_ids.h"
#include "backup/last_integration.h"
#include "zp_debug.h"

using namespace lv;

namespace {

std::vector<Op> TwoTransactions()
{
    return {
        {4, 1, 0, 1, 2}, {1, 1, 1, 1, 2}, {1, 1, 2, 1, 2}, {2, 1, 3, 1, 2}, {3, 1, 4, 1, 2},
        {5, 2, 0, 1, 2}, {4, 1, 0, 1, 3}, {1, 1, 5, 2, 3}, {6, -11, 0, 1, 3},
    };
}

class ListCommands : public ListTest {
protected:
    MenuHandle Menu() { return ModuleCommandMenu(&ctx); }
    std::string ItemText(int16_t item)
    {
        Str255 s;
        GetMenuItemText(Menu(), item, s);
        return Str(s);
    }
    std::string ButtonTitle()
    {
        Str255 s;
        GetControlTitle(ctx.openbutton, s);
        return Str(s);
    }
    int16_t Compact() { return (int16_t)(Item(2).top - 2); }
    void PressToggle()
    {
        Rect r = Item(kItemToggle);
        Press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    bool Enabled(int16_t item) { return IsItemEnabled(Menu(), item); }
};

TEST_F(ListCommands, OpenShowsTheTopAreaThenTheToggleKeepsSixRowsForFewEntries)
{
    Start(MakeJournal(Creations(3)), 0);
    ASSERT_TRUE(ctx.journalopen);
    EXPECT_EQ(WindowHeight(), 119);
    EXPECT_FALSE(ctx.listshown);
    EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 2));
    EXPECT_EQ(ItemText(1), ListString(kButtonStrings, 2));
    for (int16_t item = 3; item <= 6; item++)
        EXPECT_TRUE(Enabled(item)) << item;
    EXPECT_TRUE(IsControlVisible(ctx.scrollbar));

    PressToggle();
    EXPECT_TRUE(ctx.listshown);
    EXPECT_EQ(ctx.visiblerows, 3);
    EXPECT_EQ(WindowHeight(), 6 * 16 + 145);
    EXPECT_EQ(Bar().bottom - Bar().top, 6 * 16 + 145 - 160);
    EXPECT_EQ(ItemText(3), ListString(kButtonStrings, 4));

    // The menu's item 3 hides it again.
    EXPECT_FALSE(DispatchCommand(&ctx, (kCommandMenu << 16) | 3));
    EXPECT_FALSE(ctx.listshown);
    EXPECT_EQ(WindowHeight(), 119);
    EXPECT_EQ(ItemText(3), ListString(kButtonStrings, 3));
}

TEST_F(ListCommands, AnEmptyJournalHasNoTogglePictureAndNothingToShow)
{
    Start(MakeJournal({}), 0);
    ASSERT_TRUE(ctx.journalopen);
    ASSERT_EQ(ctx.entrycount, 0);
    Pump();
    Rect r = Item(kItemToggle);
    std::vector<uint32_t> px = Pixels(r);
    for (uint32_t p : px)
        ASSERT_EQ(p, px[0]) << "no picture in item 20";
    PressToggle();
    EXPECT_FALSE(ctx.listshown);
    EXPECT_EQ(WindowHeight(), 119);
}

TEST_F(ListCommands, ClicksSelectRowsAndBelowTheLastRowKeepTheSelection)
{
    Start(MakeJournal(Creations(3)), 1);
    ASSERT_EQ(ctx.lastdone, 0);
    PressToggle();
    ASSERT_TRUE(ctx.listshown);
    Record();
    Press(200, kListRowsTop + 16 * 1 + 4);
    EXPECT_EQ(ctx.selection, 1);
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), 0);
    Rect sel = Item(kItemSelected);
    bool shown = false;
    for (const Drawn &d : drawn)
        shown = shown || (d.text == "2" && d.h == sel.left + 2);
    EXPECT_TRUE(shown);

    // The greyed row: selected, and nothing left to integrate up to it.
    Press(200, kListRowsTop + 4);
    EXPECT_EQ(ctx.selection, 0);
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);

    // Below the last row: the selection stays and the button still follows it.
    HiliteControl(ctx.integratebutton, 0);
    Press(200, kListRowsTop + 16 * 4 + 4);
    EXPECT_EQ(ctx.selection, 0);
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);
}

TEST_F(ListCommands, CloseWritesTheHistoryAndBringsTheWindowBack)
{
    Start(MakeJournal(Creations(5)), 0);
    ASSERT_TRUE(ctx.journalopen);
    {
        std::ofstream h(dir.File("Integration history.txt"));
        h << "earlier\r\n";
    }
    ctx.integfirst = 1;
    ctx.integlast = 3;
    ctx.structlists = NewHandle(8);
    EXPECT_FALSE(DispatchCommand(&ctx, (kCommandMenu << 16) | 1));
    EXPECT_FALSE(ctx.journalopen);
    EXPECT_EQ(ctx.logref, 0);
    EXPECT_EQ(ctx.opindex, 0u);
    EXPECT_EQ(ctx.structlists, 0u);
    EXPECT_EQ(ctx.shownfields, 0u);
    EXPECT_EQ(ctx.integfirst, 0);
    EXPECT_EQ(ctx.integlast, 0);
    EXPECT_EQ(WindowHeight(), Compact());
    EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 1));
    EXPECT_EQ(ItemText(1), ListString(kButtonStrings, 1));
    EXPECT_EQ(ItemText(3), ListString(kButtonStrings, 3));
    for (int16_t item = 3; item <= 6; item++)
        EXPECT_FALSE(Enabled(item)) << item;
    EXPECT_FALSE(IsControlVisible(ctx.scrollbar));

    auto moment = [](uint32_t s) {
        Str255 d, t;
        DateString(s, d);
        TimeString(s, true, t);
        return Str(d) + " - " + Str(t);
    };
    std::string want = "earlier\r\n\r\n" + ListString(kWindowStrings, 30) + "\r\n" + ListString(kWindowStrings, 29) +
                       "\r\n" + ListString(kWindowStrings, 10) + moment(StampOf(1)) + "\r\n" +
                       ListString(kWindowStrings, 11) + moment(StampOf(3)) + "\r\n";
    jt::Bytes got = jt::ReadFile(dir.File("Integration history.txt"));
    EXPECT_EQ(std::string(got.begin(), got.end()), want);
}

TEST_F(ListCommands, NoHistoryWithoutTheFileOrWithoutIntegration)
{
    // A second answer for the get-file dialog: the journal is opened twice.
    Start(MakeJournal(Creations(4)), 0, 1024, 768, "choose " + dir.File("test.journal") + "\n");
    ctx.integfirst = 0;
    ctx.integlast = 2;
    CloseJournal(&ctx);
    EXPECT_NE(access(dir.File("Integration history.txt").c_str(), F_OK), 0) << "the file is never created";

    std::ofstream(dir.File("Integration history.txt")) << "kept\r\n";
    OpenJournal(&ctx);
    ASSERT_TRUE(ctx.journalopen);
    EXPECT_EQ(ctx.integfirst, ctx.integlast) << "nothing integrated since the open";
    CloseJournal(&ctx);
    jt::Bytes got = jt::ReadFile(dir.File("Integration history.txt"));
    EXPECT_EQ(std::string(got.begin(), got.end()), "kept\r\n");
}

TEST_F(ListCommands, QuitClosesTheJournalAndReleasesTrailingTransactions)
{
    // Two single operations the header vouches for, then a transaction completed
    // after its lastop: its entry stays past entrycount, its record in the arena.
    Built j = MakeJournal({{1, 1, 0}, {1, 1, 1}, {4, 1, 0, 1, 2}, {1, 1, 2, 1, 2}, {5, 1, 0, 1, 2}});
    jt::PutBE32(j.bytes, 0, 2);
    jt::PutBE32(j.bytes, 12, 2);
    Start(j, 0);
    ASSERT_TRUE(ctx.journalopen);
    ASSERT_EQ(ctx.entrycount, 2);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{219});
    TransRecord trailing;
    ASSERT_TRUE(GetTransRecord(ctx.transactions, GetOperationEntry(ctx.opindex, 2).where, &trailing));
    EXPECT_EQ(trailing.count1, 1u);
    const Handle arena = ctx.transactions;
    ASSERT_TRUE(IsValidHandle(arena));
    EXPECT_TRUE(DispatchCommand(&ctx, (kCommandMenu << 16) | 8));
    EXPECT_FALSE(ctx.journalopen);
    EXPECT_FALSE(IsValidHandle(arena));
    EXPECT_EQ(ctx.transactions, 0u);
    EXPECT_EQ(ctx.opindex, 0u);
}

TEST_F(ListCommands, ARefusedJournalLeavesTheWindowCompact)
{
    Built j = MakeJournal(Creations(3));
    jt::PutBE32(j.bytes, 28, 0x0BAD);   // another database's journal
    SetCounter(5);
    Start(j, 5);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{203});
    EXPECT_FALSE(ctx.journalopen);
    EXPECT_EQ(ctx.logref, 0);
    EXPECT_EQ(WindowHeight(), Compact());
    EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 1));
    EXPECT_FALSE(Enabled(3));
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);
}

// A journal backup is restored into the working journal, which is then analysed and
// opened under the name the journal was backed up with; one that cannot be restored
// leaves nothing open, not even the working file.
TEST_F(ListCommands, AJournalBackupIsRestoredThenOpened)
{
    Built j = MakeJournal(Creations(3));
    // Backed up from a folder of its own: the default folder has no file of its name.
    ASSERT_EQ(mkdir(dir.File("source").c_str(), 0755), 0);
    jt::WriteFile(dir.File("source/week.journal"), j.bytes);
    std::string cmd = std::string(ZY_BIN_DIR) + "/zyengine backup-journal none '" + dir.File("week.zyib") +
                      "' --volume-size 10000000 --journal '" + dir.File("source/week.journal") +
                      "' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    Start(j, 0, 1024, 768, "", dir.File("week.zyib"));
    EXPECT_TRUE(seen.shown.empty());
    ASSERT_TRUE(ctx.journalopen);
    EXPECT_TRUE(ctx.restored);
    EXPECT_EQ(ctx.entrycount, 3);
    EXPECT_EQ(ctx.archiveref, 0);
    EXPECT_NE(ctx.logref, 0);
    EXPECT_EQ(Str(ctx.logname), "week.journal");
    EXPECT_EQ(WindowHeight(), 119);
    EXPECT_TRUE(Enabled(3));
    EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 2));
}

// A backup of two archive files: the next-volume dialog comes and goes during the
// restoration, and what the window shows afterwards is drawn in the window, not on the
// desktop beside it where the dialog left the drawing.
TEST_F(ListCommands, ARestorationOverTwoVolumesDrawsOnlyInTheWindow)
{
    Built j = MakeJournal(Creations(1000));
    ASSERT_GT(j.bytes.size(), 20480u) << "two blocks, one per archive file";
    ASSERT_LE(j.bytes.size(), 2 * 20480u);
    ASSERT_EQ(mkdir(dir.File("source").c_str(), 0755), 0);
    jt::WriteFile(dir.File("source/week.journal"), j.bytes);
    std::string cmd = std::string(ZY_BIN_DIR) + "/zyengine backup-journal none '" + dir.File("week.zyib") +
                      "' --volume-size 22016 --journal '" + dir.File("source/week.journal") + "' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    Start(j, 0, 1024, 768, "choose " + dir.File("week.2.zyib") + "\n", dir.File("week.zyib"));
    ASSERT_TRUE(ctx.journalopen);
    EXPECT_EQ(ctx.entrycount, 1000);
    Rect frame;
    GetWindowBounds(ctx.window, &frame);
    ASSERT_GT(frame.left, 20);
    int16_t width = 0, height = 0;
    const uint32_t *screen = ScreenPixels(&width, &height);
    const uint32_t desk = screen[(size_t)(height - 1) * width];   // a corner no window covers
    int stray = 0;
    for (int y = 20; y < frame.bottom; y++)
        for (int x = 0; x < frame.left - 10; x++)
            stray += screen[(size_t)y * width + x] != desk;
    EXPECT_EQ(stray, 0) << "pixels drawn on the desktop left of the window";
}

// The journal a backup holds takes its name in the default folder at the finish. When
// something there has that name already (here the journal itself, kept beside its
// backup), the backup is refused before anything is restored, and the alert names it
// by its path: nothing is opened, no working file is made, and the file is left alone.
// (Folders and links that have a name are found as files are: the layer's tests.)
TEST_F(ListCommands, ABackupWhoseJournalNameIsTakenIsRefusedBeforeItIsRestored)
{
    Built j = MakeJournal(Creations(3));
    jt::WriteFile(dir.File("week.journal"), j.bytes);
    std::string cmd = std::string(ZY_BIN_DIR) + "/zyengine backup-journal none '" + dir.File("week.zyib") +
                      "' --volume-size 10000000 --journal '" + dir.File("week.journal") + "' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);

    Start(j, 0, 1024, 768, "", dir.File("week.zyib"));
    EXPECT_EQ(seen.Alerts(), std::vector<int>{231});
    EXPECT_EQ(seen.Texts(), std::vector<std::string>{std::filesystem::canonical(dir.path).string() + "/week.journal"});
    EXPECT_FALSE(ctx.journalopen);
    EXPECT_FALSE(ctx.restored);
    EXPECT_EQ(ctx.archiveref, 0);
    EXPECT_EQ(ctx.logref, 0);
    EXPECT_EQ(WindowHeight(), Compact());
    EXPECT_FALSE(Enabled(3));
    Str255 work;
    GetIndString(work, kWindowStrings, 5);
    EXPECT_EQ(FSDelete(work, 0), fnfErr) << "no working file was made";
    EXPECT_EQ(jt::ReadFile(dir.File("week.journal")), j.bytes);
}

TEST_F(ListCommands, ABackupThatCannotBeRestoredLeavesNothingOpen)
{
    Built j = MakeJournal(Creations(3));
    // A journal's bytes under a backup's type: no archive header to restore from.
    jt::WriteFile(dir.File("week.zyib"), j.bytes);
    Start(j, 0, 1024, 768, "", dir.File("week.zyib"));
    EXPECT_EQ(seen.Alerts(), std::vector<int>{201});
    EXPECT_FALSE(ctx.journalopen);
    EXPECT_FALSE(ctx.restored);
    EXPECT_EQ(ctx.archiveref, 0);
    EXPECT_EQ(ctx.logref, 0);
    EXPECT_EQ(WindowHeight(), Compact());
    EXPECT_FALSE(Enabled(3));
    // The backup is closed (it can be deleted; an open file cannot), and the working
    // file is gone: nothing partial is left to be taken for a journal.
    unsigned char name[32];
    CToCountedString("week.zyib", name, 31);
    EXPECT_EQ(FSDelete(name, VolumeForFolder(dir.path.c_str())), noErr);
    Str255 work;
    GetIndString(work, kWindowStrings, 5);
    EXPECT_EQ(FSDelete(work, 0), fnfErr);
}

TEST_F(ListCommands, OperationStampOfEntriesWithoutARecordIsZero)
{
    Start(MakeJournal(TwoTransactions()), 0);
    ASSERT_EQ(ctx.entrycount, 2);
    EXPECT_EQ(OperationStamp(&ctx, 0), StampOf(5)) << "a transaction's closing record";
    EXPECT_EQ(OperationStamp(&ctx, 1), StampOf(8));
    // A close that found no transaction: kind 5 with no TransRecord.
    OperationEntry none{5, 0, 0};
    memcpy(static_cast<unsigned char *>(HDeref(ctx.opindex)) + kEntrySize, &none, kEntrySize);
    {
        zytest::DebugCapture debug;
        EXPECT_EQ(OperationStamp(&ctx, 1), 0u);
        EXPECT_EQ(debug.DebugText(), "") << "nothing was read";
    }
    EXPECT_EQ(OperationStamp(&ctx, -1), 0u);
    EXPECT_EQ(OperationStamp(&ctx, 1 << 30), 0u);
}

}  // namespace
