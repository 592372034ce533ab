// The analysis in a window on the headless screen: its buttons, the stop press, the
// update during the walk, the event poll's cadence, and the progress bar's pixels.
#include "analyse_fixture.h"

#include "host/resource_ids.h"
#include "ui/progress_bar.h"
#include "ui/event_poll.h"
#include "ui/item_rect.h"
#include "zp_controls.h"
#include "zp_quickdraw.h"

#include "support/operation_window.h"

using namespace an;

namespace {

using zytest::ControlTitle;
using zytest::OperationWindow;

std::string ButtonTitle(int16_t index)
{
    Str255 s;
    GetIndString(s, kButtonStrings, index);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// The pixel at a local point of the current port.
uint32_t LocalPixelOf(int h, int v)
{
    Point p{(int16_t)v, (int16_t)h};
    LocalToGlobal(&p);
    int16_t w, ht;
    const uint32_t *px = ScreenPixels(&w, &ht);
    return px[(size_t)p.v * w + p.h];
}

int CountOf(const std::vector<int32_t> &v, int32_t x)
{
    int n = 0;
    for (int32_t e : v)
        n += e == x;
    return n;
}

class AnalyseWindow : public AnalyseTest {
protected:
    OperationWindow window;
    WindowPtr win = nullptr;

    void SetUp() override
    {
        AnalyseTest::SetUp();
        window.Open(&ctx, Rect{100, 100, 400, 600}, false);
        win = window.win;
        HiliteControl(ctx.integratebutton, kControlInactive);
        ctx.moduleresfile = resfile;
    }
    void TearDown() override
    {
        window.Close(&ctx);
        win = nullptr;
        AnalyseTest::TearDown();
    }
    // A press on the open button, released at `release` (local coordinates).
    void PressOpenButton(Point release) { window.Press(OperationWindow::kOpenButton, release); }
};

TEST_F(AnalyseWindow, ButtonsTellStopWhileRunningAndFollowLastdone)
{
    struct {
        int64_t counter;
        int16_t integrateHilite;
    } cases[] = {
        {0, 0},
        // Every entry held and the counter at the header's lastop: the finish is left,
        // and the button offers it.
        {3, 0},
        // The database is ahead of the journal: nothing to integrate or finish.
        {5, kControlInactive},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.counter);
        TearDown();
        SetUp();
        // Three operations, the header vouching for two: alert 219 comes while the
        // walk's title is still up.
        WriteJournal(File(), {{1, 1}, {1, 1}, {1, 1}});
        if (c.counter == 0)
            PatchLastop(File(), 2);
        struct Watch {
            ControlRef button;
            std::vector<std::string> titles;
        } watch{ctx.openbutton, {}};
        SetAlertObserver(
            [](int16_t, int16_t, ConstStringPtr, void *user) {
                Watch *w = static_cast<Watch *>(user);
                w->titles.push_back(ControlTitle(w->button));
            },
            &watch);
        ASSERT_TRUE(Analyse(File(), {0xBA5E, c.counter, 1}));
        if (c.counter == 0) {
            EXPECT_EQ(watch.titles, std::vector<std::string>{ButtonTitle(5)});
        }
        EXPECT_EQ(ControlTitle(ctx.openbutton), ButtonTitle(1));
        EXPECT_EQ(GetControlHilite(ctx.integratebutton), c.integrateHilite);
    }
}

TEST_F(AnalyseWindow, PressReleasedOnTheOpenButtonStopsTheWalk)
{
    struct {
        const char *name;
        Point release;   // local
        bool stopped;
    } cases[] = {
        {"released on the button", {30, 100}, true},
        {"released away from it", {200, 300}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WriteJournal(File(), std::vector<R>(100, R{2, 1}));
        PressOpenButton(c.release);
        bool ok = Analyse(File(), {0xBA5E, 0, 1});
        EXPECT_EQ(ok, !c.stopped);
        EXPECT_TRUE(seen.Alerts().empty());   // stopping shows nothing
        if (c.stopped) {
            EXPECT_EQ(ctx.opindex, 0u);
            EXPECT_EQ(ctx.entrycount, 0);
        } else {
            EXPECT_EQ(ctx.entrycount, 100);
        }
        EXPECT_EQ(ControlTitle(ctx.openbutton), ButtonTitle(1));
    }
}

TEST_F(AnalyseWindow, StopLeavesNoOpenTransactionBehind)
{
    // The press is taken at the first poll (15 entries, the last one the open
    // transaction).
    std::vector<R> records(14, R{2, 1});
    records.push_back({4, 2});
    records.push_back({1, 2});
    records.push_back({5, 2});
    WriteJournal(File(), records);
    PressOpenButton({30, 100});
    EXPECT_FALSE(Analyse(File(), {0xBA5E, 0, 1}));
    EXPECT_TRUE(seen.Alerts().empty());
    EXPECT_FALSE(ctx.txndropped);
    EXPECT_EQ(ctx.opindex, 0u);
}

TEST_F(AnalyseWindow, UpdateDuringTheWalkIsAnswered)
{
    WriteJournal(File(), std::vector<R>(40, R{2, 1}));
    Rect all{0, 0, 300, 500};
    InvalWindowRect(win, &all);
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
    RgnHandle rgn = NewRgn();
    GetWindowUpdateRgn(win, rgn);
    EXPECT_TRUE(EmptyRgn(rgn));
    DisposeRgn(rgn);
}

// The walk polls once each time the entry count comes to 15 modulo 16, and while the
// count stands still, by the clock: it looks at it every 64 records and polls when it
// moved (the headless clock moves at every look).
TEST_F(AnalyseWindow, PollsOncePerSixteenEntriesAndByTheClockWhileTheCountStands)
{
    struct Case {
        const char *what;
        std::vector<R> records;
        int polls;
    };
    std::vector<R> events(15, R{2, 1});   // 15 entries, three flush events, 20 entries
    events.insert(events.end(), 3, R{9, 1});
    events.insert(events.end(), 20, R{2, 1});
    std::vector<R> inside(14, R{2, 1});   // 14 entries, then a transaction of 300 records
    inside.push_back(R{4, 2});
    inside.insert(inside.end(), 300, R{1, 2});
    inside.push_back(R{5, 2});
    const Case cases[] = {
        // At 15 (once, whatever records follow with the count at 15) and at 31.
        {"records that make no entry", events, 2},
        // At 15 when the transaction starts, then every 64 records inside it.
        {"a long transaction", inside, 1 + 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        WriteJournal(File(), c.records);
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
        EXPECT_EQ(CountOf(Engine().selectors, kSelYield), c.polls);
    }
}

TEST_F(AnalyseWindow, PollEventGivesTimeAndRestoresTheResourceFile)
{
    std::string other = dir.File("other.rsrc");
    CreateResFilePath(other.c_str());
    int16_t otherRef = OpenResFilePath(other.c_str(), fsRdPerm);
    ASSERT_GT(otherRef, 0);
    ASSERT_EQ(CurResFile(), otherRef);
    EventRecord ev;
    PollEvent(resfile, &ev);
    EXPECT_EQ(CurResFile(), resfile);
    EXPECT_EQ(CountOf(Engine().selectors, kSelYield), 1);

    // A press in a window behind only brings it to the front.
    Rect r{450, 100, 550, 300};
    const unsigned char title[] = "\x06" "Behind";
    WindowPtr behind = NewWindow(nullptr, &r, title, true, noGrowDocProc, kBackMost, true, 0);
    DrainEvents();
    Point p{480, 150};
    InjectMouseMove(p);
    InjectMouseDown(p, 0);
    InjectMouseUp(p);
    bool pressReported = false;
    for (int i = 0; i < 10; i++)
        if (PollEvent(0, &ev) && ev.what == mouseDown)
            pressReported = true;
    EXPECT_EQ(FrontWindow(), behind);
    EXPECT_FALSE(pressReported);
    DisposeWindow(behind);
    CloseResFile(otherRef);
}

TEST(AnalyseProgress, FillWidth)
{
    struct {
        int16_t width;
        uint32_t done, total;
        int16_t filled;
    } cases[] = {
        {100, 50, 100, 50},
        {100, 1, 3, 33},
        {100, 200, 100, 100},                 // capped
        {100, 7, 0, 0},                       // no total
        {200, 0x01000000u, 0x02000000u, 100},
        {300, 0x01000000u, 0x02000000u, 22},  // 300 x 2^24 wraps: 738,197,504 / 2^25
        {100, 0x80000000u, 0x80000000u, 0},   // 100 x 2^31 wraps to 0
        {0, 5, 10, 0},
        {-20, 5, 10, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProgressFillWidth(c.width, c.done, c.total), c.filled)
            << c.width << " " << c.done << "/" << c.total;
}

TEST_F(AnalyseWindow, ProgressBarPixels)
{
    SetPortWindowPort(win);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    Rect bar{100, 50, 120, 150};   // 100 wide
    Rect band{90, 40, 130, 160};
    auto darkInColumn = [&](int h) {
        int dark = 0;
        for (int v = bar.top + 1; v < bar.bottom - 1; v++)
            dark += (LocalPixelOf(h, v) & 0xFFFFFF) != 0xFFFFFF;
        return dark;
    };
    EraseRect(&band);

    DrawProgress(&bar, 0, 100);   // empty bar: a frame, nothing inside
    EXPECT_NE(LocalPixelOf(bar.left, bar.top + 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(darkInColumn(bar.left + 10), 0);

    DrawProgress(&bar, 30, 100);  // 30 pixels, inset by one
    EXPECT_GT(darkInColumn(bar.left + 1), 0);
    EXPECT_GT(darkInColumn(bar.left + 28), 0);
    EXPECT_EQ(darkInColumn(bar.left + 29), 0);

    DrawProgress(&bar, 500, 100); // over-full: the bar, and not a pixel beyond it
    EXPECT_GT(darkInColumn(bar.right - 2), 0);
    EXPECT_EQ(darkInColumn(bar.right + 2), 0);

    EraseRect(&band);
    DrawProgress(&bar, 30, 0);    // no total: nothing at all
    EXPECT_EQ(darkInColumn(bar.left), 0);
    EXPECT_EQ(darkInColumn(bar.left + 10), 0);
}

}  // namespace

namespace {

// An item list in file order: per item 4 bytes, the rectangle, type 8 (static text),
// a one-character text padded to even.
std::vector<uint8_t> ItemList(const std::vector<Rect> &rects)
{
    std::vector<uint8_t> d;
    auto be16 = [&](int16_t v) {
        d.push_back((uint8_t)((uint16_t)v >> 8));
        d.push_back((uint8_t)v);
    };
    be16((int16_t)(rects.size() - 1));
    for (const Rect &r : rects) {
        d.insert(d.end(), 4, 0);
        be16(r.top);
        be16(r.left);
        be16(r.bottom);
        be16(r.right);
        d.push_back(8);
        d.push_back(1);
        d.push_back('x');
        d.push_back(0);
    }
    return d;
}

Handle OffsetTable(const std::vector<int32_t> &rectOffsets)
{
    Handle h = NewHandleClear((int32_t)rectOffsets.size() * 8);
    unsigned char *p = static_cast<unsigned char *>(HDeref(h));
    for (size_t i = 0; i < rectOffsets.size(); i++)
        memcpy(p + 8 * i, &rectOffsets[i], 4);
    return h;
}

TEST_F(AnalyseWindow, ItemRectanglesBelowTheStrip)
{
    // The screen is 800 wide: the wide list is read before the narrow one.
    std::vector<uint8_t> wide = ItemList({{10, 20, 30, 40}, {50, 60, 70, 80}});
    std::vector<uint8_t> narrow = ItemList({{1, 2, 3, 4}, {5, 6, 7, 8}});
    ResourceImageEntry entries[] = {
        {FOURCC('D', 'I', 'T', 'L'), kWideModuleWindow, 0, nullptr, wide.data(), (int32_t)wide.size()},
        {FOURCC('D', 'I', 'T', 'L'), kModuleWindow, 0, nullptr, narrow.data(), (int32_t)narrow.size()},
        {FOURCC('D', 'I', 'T', 'L'), 4000, 0, nullptr, narrow.data(), (int32_t)narrow.size()},
    };
    std::string path = dir.File("items.rsrc");
    ASSERT_EQ(WriteResourceImage(path.c_str(), entries, 3), noErr);
    int16_t ref = OpenResFilePath(path.c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    // Item 1's rectangle at 6, item 2's at 6 + 16; item 3 has none; item 4 points
    // past the list; the low 16 bits of an offset count.
    Handle table = OffsetTable({6, 0x10000 + 22, 0, (int32_t)wide.size() - 4});

    struct {
        const char *name;
        int16_t list, item;
        Rect want;
    } cases[] = {
        {"wide list first", kModuleWindow, 1, {25, 20, 45, 40}},
        {"low 16 bits of the offset", kModuleWindow, 2, {65, 60, 85, 80}},
        {"no rectangle: the caller's, moved", kModuleWindow, 3, {115, 100, 215, 200}},
        {"offset past the list", kModuleWindow, 4, {115, 100, 215, 200}},
        {"item beyond the table", kModuleWindow, 9, {115, 100, 215, 200}},
        {"only the list itself", 4000, 1, {16, 2, 18, 4}},
        {"no list at all", 4100, 1, {15, 0, 15, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rect r{100, 100, 200, 200};
        GetItemRect(c.list, &r, table, c.item);
        EXPECT_TRUE(EqualRect(&r, &c.want)) << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    }
    DisposeHandle(table);
    CloseResFile(ref);
}

}  // namespace
