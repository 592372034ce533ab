// Journals analysed through the module window as an operator meets them: refused
// journals, a stop by the open button while the walk runs, a database ahead of its
// journal, entries after lastop and transactions left open (journals written by the
// engine's own `apply`), and an index that outgrows a header that counted nothing.
#include "host/resource_ids.h"
#include "ui/list_fixture.h"

#include <sys/wait.h>

#include <cstdlib>

#include "engine/engine_fixture.h"
#include "zp_debug.h"

#include "support/recorder.h"
#include "support/test_output.h"

using namespace lv;

namespace {

class ScenarioAnalysis : public ListTest {
protected:
    int16_t Compact() { return (int16_t)(Item(2).top - 2); }
    std::string ButtonTitle()
    {
        Str255 s;
        GetControlTitle(ctx.openbutton, s);
        return Str(s);
    }
    bool MenuEnabled(int16_t item) { return IsItemEnabled(ModuleCommandMenu(&ctx), item); }

    // The window as a journal that was not opened leaves it.
    void ExpectNoJournal()
    {
        EXPECT_FALSE(ctx.journalopen);
        EXPECT_EQ(ctx.logref, 0);
        EXPECT_EQ(ctx.opindex, 0u);
        EXPECT_EQ(WindowHeight(), Compact());
        EXPECT_EQ(ButtonTitle(), ListString(kButtonStrings, 1));
        EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);
        for (int16_t item = 3; item <= 6; item++)
            EXPECT_FALSE(MenuEnabled(item)) << item;
        EXPECT_FALSE(IsControlVisible(ctx.scrollbar));
    }

    // The journal that `zyengine apply` writes for a new database (base id 0xBA5E,
    // journal 1, counter 0) running `script`.
    Built Applied(const std::string &script)
    {
        const std::string db = dir.File("shop");
        enginetest::WriteText(dir.File("ops.txt"), script);
        enginetest::RunResult r = enginetest::RunEngine(
            "new '" + db + "' --structure '" + enginetest::DemoStructure() + "' --baseid 0xBA5E", dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        r = enginetest::RunEngine("apply '" + db + "' '" + dir.File("ops.txt") + "'", dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        Built b;
        b.bytes = jt::ReadFile(db + "/shop.journal");
        std::filesystem::remove_all(db);
        return b;
    }

    // Header position of the first record of that kind and process.
    static uint32_t RecordAt(const Built &b, int kind, int process, int nth = 0)
    {
        const std::string path = "/tmp/zy-scenario-read-" + std::to_string(getpid());
        jt::WriteFile(path, b.bytes);
        enginetest::JFile j = enginetest::ReadJournal(path);
        unlink(path.c_str());
        for (const enginetest::JRecord &r : j.records)
            if (r.kind == kind && r.process == process && nth-- == 0)
                return r.pos;
        ADD_FAILURE() << "no record of kind " << kind << " and process " << process;
        return 0;
    }

    // The item-22 text: the selected entry's number.
    std::string SelectedNumberShown()
    {
        Rect sel = Item(kItemSelected);
        std::string shown;
        for (const Drawn &d : drawn)
            if (d.h == sel.left + 2)
                shown = d.text;
        return shown;
    }
};

TEST_F(ScenarioAnalysis, RefusedJournalsLeaveTheWindowCompactWithTheOpenTitle)
{
    struct Case {
        const char *what;
        uint32_t lognum;     // the journal's number (the database's is 1)
        uint32_t firstop;
        int64_t counter;
        size_t cutTo;        // bytes kept, 0 for all
        int alert;
    } cases[] = {
        {"another journal number, starting after the database", 9, 10, 5, 0, 204},
        {"another journal number, the database beyond it", 9, 0, 20, 0, 205},
        {"a header cut short", 1, 0, 0, 20, 207},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        seen.shown.clear();
        Built j = MakeJournal(Creations(3));
        jt::PutBE32(j.bytes, 24, c.lognum);
        jt::PutBE32(j.bytes, 20, c.firstop);
        jt::PutBE32(j.bytes, 12, c.firstop + 3);
        if (c.cutTo != 0)
            j.bytes.resize(c.cutTo);
        Start(j, c.counter);
        EXPECT_EQ(seen.Alerts(), std::vector<int>{c.alert});
        ExpectNoJournal();
    }
}

TEST_F(ScenarioAnalysis, OpenButtonStopsALongWalkWithoutAnAlert)
{
    // The script's click on item 1 is fed at the first event poll after the file
    // dialog, which is the walk's own poll: the press is taken while it runs.
    {
        zytest::DebugCapture debug;
        Start(MakeJournal(Creations(4000)), 0, 1024, 768, "click 1\nchoose " + dir.File("test.journal") + "\n");
        // The analysis ran (the only failure it shows no alert for is the stop).
        EXPECT_TRUE(debug.Saw("start:1")) << debug.DebugText();
    }
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(ctx.entrycount, 0);
    EXPECT_FALSE(ctx.txndropped);
    ExpectNoJournal();
    // The module goes on: the same journal opens whole afterwards.
    OpenJournal(&ctx);
    EXPECT_TRUE(ctx.journalopen);
    EXPECT_EQ(ctx.entrycount, 4000);
    EXPECT_EQ(WindowHeight(), 119);
}

TEST_F(ScenarioAnalysis, DatabaseAheadOfTheJournalHoldsEveryEntry)
{
    Built j = Applied("create 1 Name=a\ncreate 1 Name=b\nprocess 2\nbegin\ncreate 1 Name=t\nmodify 1 2 City=x\n"
                      "commit\nprocess 1\ncreate 1 Name=c\n");
    Start(j, 9);   // four operations beyond the journal's five
    ASSERT_TRUE(ctx.journalopen);
    ASSERT_EQ(ctx.entrycount, 4);
    EXPECT_EQ(ctx.lastdone, 3);
    EXPECT_EQ(ctx.selection, 3);
    EXPECT_EQ(ctx.integfirst, 4);
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);
    Record();
    ShowList();
    for (int r = 0; r < 4; r++) {
        std::vector<Drawn> t = RowTexts(r);
        ASSERT_FALSE(t.empty()) << r;
        // Greyed; the selected row in a dark grey, which reads light once inverted.
        for (const Drawn &d : t)
            EXPECT_EQ(d.fg.red, r == ctx.selection ? 16000 : 40000) << "row " << r << " " << d.text;
    }
    // Selecting any row keeps the button inactive: there is nothing to integrate.
    Press(200, kListRowsTop + kListRowPitch + 5);
    EXPECT_EQ(ctx.selection, 1);
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);
}

TEST_F(ScenarioAnalysis, EntriesAfterLastopAndTransactionsLeftOpen)
{
    struct Case {
        const char *what;
        std::string script;
        int64_t staleLastop;   // header patched to vouch for this many, -1 keeps it
        std::vector<int> alerts;
        int32_t entries;
        int cutKind, cutProcess, cutNth;   // the record cutpos must point at (kind 0: cutpos 0)
        bool dropped;
        int lastKind;   // of the last entry shown
    } cases[] = {
        {"a close with no transaction after the last operation",
         "create 1 Name=a\ncreate 1 Name=b\ncreate 1 Name=c\nraw 5 process=7\n", -1, {219}, 3, 5, 7, 0, false, 1},
        {"a header that vouches for two of four operations",
         "create 1 Name=a\ncreate 1 Name=b\ncreate 1 Name=c\ncreate 1 Name=d\n", 2, {219}, 2, 1, 1, 2, false, 1},
        {"two transactions open when the engine stopped",
         "create 1 Name=a\nprocess 2\nbegin\ncreate 1 Name=b\nprocess 3\nbegin\ncreate 1 Name=c\n"
         "process 1\ncreate 1 Name=d\ncrash\n",
         -1, {223}, 2, 0, 0, 0, true, 1},
        // The global close leaves the transaction open in the walk: it is kept,
        // cancelled, after the single operation.
        {"a transaction closed by process 0",
         "process 2\nbegin\ncreate 1 Name=b\nprocess 1\ncreate 1 Name=a\nprocess 0\ncommit\n", -1, {}, 2, 0, 0, 0,
         false, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        seen.shown.clear();
        Built j = Applied(c.script);
        if (c.staleLastop >= 0)
            jt::PutBE32(j.bytes, 12, (uint32_t)c.staleLastop);
        Start(j, 0);
        EXPECT_EQ(seen.Alerts(), c.alerts);
        ASSERT_TRUE(ctx.journalopen);
        EXPECT_EQ(WindowHeight(), 119);
        EXPECT_EQ(ctx.entrycount, c.entries);
        EXPECT_EQ(ctx.selection, c.entries - 1);
        EXPECT_EQ(ctx.txndropped, c.dropped);
        EXPECT_EQ(ctx.cutpos, c.cutKind == 0 ? 0u : RecordAt(j, c.cutKind, c.cutProcess, c.cutNth));
        EXPECT_EQ(int(GetOperationEntry(ctx.opindex, c.entries - 1).kind), c.lastKind);
        if (c.dropped) {
            // The context's lastop is what the kept entries count.
            EXPECT_EQ(ctx.headerlog.lastop.lo, 2u);
        }
        // Only the kept entries are shown; the last one is selected.
        Record();
        ShowList();
        EXPECT_EQ(RowsDrawn().size(), (size_t)c.entries);
        EXPECT_EQ(SelectedNumberShown(), std::to_string(c.entries));
    }
}

TEST_F(ScenarioAnalysis, IndexOutgrowsAHeaderThatCountedNothing)
{
    const int n = 10300;
    Built j = MakeJournal(Creations(n));
    jt::PutBE32(j.bytes, 0, 0);   // opcount
    Start(j, 0);
    ASSERT_TRUE(ctx.journalopen);
    ASSERT_EQ(ctx.entrycount, n);
    EXPECT_GE(GetHandleSize(ctx.opindex), (int32_t)(n * kEntrySize));
    Record();
    ShowList();
    EXPECT_EQ(SelectedNumberShown(), std::to_string(n));
    // The last entry brought into view by the keys: its row holds the last record.
    Key(kDownArrowChar, kKeyDown);
    int lastRow = -1;
    for (int r = 0; r < ctx.visiblerows; r++)
        if (ctx.toprow + r == n - 1)
            lastRow = r;
    ASSERT_GE(lastRow, 0) << "toprow " << ctx.toprow;
    Record();
    DrawModuleWindow(&ctx);
    EXPECT_EQ(RecordNumberIn(lastRow), std::to_string(n - 1));
    const std::string shot = zytest::TestOutputDir();
    EXPECT_TRUE(SaveScreenshot((shot + "/scenario_index_grown.png").c_str()));
}

}  // namespace
