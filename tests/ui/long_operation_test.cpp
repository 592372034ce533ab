// The seam of the long operations on the headless screen: which press stops one, what
// an update of the window draws again, and how seldom a poll with a tick gate comes.
#include <gtest/gtest.h>

#include <string.h>

#include "host/context.h"
#include "host/engine.h"
#include "journal/progress.h"
#include "ui/long_operation.h"
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_events.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"

#include "support/ui_test_util.h"

namespace {

int gYields = 0;

extern "C" void CountingEntry(int32_t selector, void *block)
{
    static_cast<EngineParamBlock *>(block)->result = 0;
    if (selector == kSelYield)
        gYields++;
}

class LongOperationTest : public ::testing::Test {
protected:
    RestoreContext ctx;
    WindowPtr win = nullptr;
    const Rect openRect{20, 20, 40, 140};
    const Rect integrateRect{20, 160, 40, 280};
    const Rect barRect{60, 20, 72, 220};

    void SetUp() override
    {
        memset(&ctx, 0, sizeof ctx);
        ASSERT_TRUE(StartHeadlessBackend(800, 600, nullptr, nullptr));
        SetHeadlessRealSleep(false);
        EngineEntry = CountingEntry;
        gYields = 0;
        Rect r{60, 100, 360, 700};
        const unsigned char title[] = "\x07Restore";
        win = NewWindow(nullptr, &r, title, true, noGrowDocProc, kFrontMost, true, 0);
        const unsigned char none[] = "\x01?";
        ctx.window = win;
        ctx.openbutton = NewControl(win, &openRect, none, true, 0, 0, 1, pushButProc, 0);
        ctx.integratebutton = NewControl(win, &integrateRect, none, true, 0, 0, 1, pushButProc, 0);
        DrainEvents();
    }
    void TearDown() override
    {
        DisposeWindow(win);
        ClearInjectedInput();
        EngineEntry = nullptr;
        StopBackend();
    }
    LongOperation Begin(ControlRef stop)
    {
        LongOperation op;
        BeginLongOperation(&op, &ctx, stop, 13);
        op.bar = barRect;
        return op;
    }
    Point Global(int h, int v)
    {
        Rect b;
        GetWindowBounds(win, &b);
        return Point{(int16_t)(b.top + v), (int16_t)(b.left + h)};
    }
    // A press at (h, v), released at (toH, toV), local coordinates.
    void Press(int h, int v, int toH, int toV)
    {
        InjectMouseMove(Global(h, v));
        InjectMouseDown(Global(h, v), 0);
        InjectMouseMove(Global(toH, toV));
        InjectMouseUp(Global(toH, toV));
    }
    // The pixels of the bar's inside that differ from its top left one.
    int FilledInsideBar()
    {
        SetPortWindowPort(win);
        int16_t w, h;
        const uint32_t *px = ScreenPixels(&w, &h);
        Rect inside = barRect;
        InsetRect(&inside, 1, 1);
        Point o{inside.top, inside.left};
        LocalToGlobal(&o);
        int n = 0;
        const uint32_t first = px[(size_t)o.v * w + o.h + (inside.right - inside.left) - 1];
        for (int v = 0; v < inside.bottom - inside.top; v++)
            for (int x = 0; x < inside.right - inside.left; x++)
                n += px[(size_t)(o.v + v) * w + o.h + x] != first;
        return n;
    }
};

TEST_F(LongOperationTest, OnlyAPressReleasedOverTheStopButtonStops)
{
    struct Case {
        const char *what;
        bool withStop;
        int h, v, toH, toV;
        bool stops;
    };
    const Case cases[] = {
        {"released over the stop button", true, 200, 30, 210, 32, true},
        {"released away from it", true, 200, 30, 400, 200, false},
        {"on the other button", true, 60, 30, 60, 30, false},
        {"in the window's content", true, 400, 200, 400, 200, false},
        {"over the button of an operation without one", false, 200, 30, 200, 30, false},
    };
    for (const Case &c : cases) {
        LongOperation op = Begin(c.withStop ? ctx.integratebutton : nullptr);
        Press(c.h, c.v, c.toH, c.toV);
        bool stopped = false;
        for (int i = 0; i < 5; i++)
            stopped = PollLongOperation(&op) || stopped;
        EXPECT_EQ(stopped, c.stops) << c.what;
        DrainEvents();
        ClearInjectedInput();
    }
}

// A stop asked from outside the run (a signal's) is the operator's press on the
// button the module titled to stop its work, made in a poll of that work. A button
// titled otherwise (the work over: the same button would start work again), never
// titled so, or that cannot be pressed gets no press at all.
TEST_F(LongOperationTest, AStopAskedFromOutsidePressesOnlyTheButtonTitledToStop)
{
    struct Case {
        const char *what;
        bool titledStop, titledBack, inactive;
        bool pressed;
    };
    const Case cases[] = {
        {"titled to stop", true, false, false, true},
        {"titled back once its work is over", true, true, false, false},
        {"never titled to stop", false, false, false, false},
        {"titled to stop but inactive", true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.titledStop)
            SetIntegrateTitle(&ctx, kStopTitle);
        if (c.titledBack)
            SetIntegrateTitle(&ctx, kIntegrateTitle);
        if (c.inactive)
            HiliteControl(ctx.integratebutton, kControlInactive);
        DrainEvents();
        RequestOperatorStop();
        if (c.pressed) {
            LongOperation op = Begin(ctx.integratebutton);
            EXPECT_TRUE(PollLongOperation(&op));
        } else {
            int presses = 0;
            for (int i = 0; i < 5; i++) {
                EventRecord ev;
                if (GetNextEvent(everyEvent, &ev) && ev.what == mouseDown)
                    presses++;
            }
            EXPECT_EQ(presses, 0);
        }
        ClearOperatorStop();
        HiliteControl(ctx.integratebutton, 0);
        SetIntegrateTitle(&ctx, kIntegrateTitle);
        DrainEvents();
        ClearInjectedInput();
    }
}

// An update draws the window again, then what the operation draws of its own in the
// window's port, and the bar's fill comes back at the next progress however little it
// moved.
TEST_F(LongOperationTest, AnUpdateRedrawsTheOperationsOwnAndTheBarComesBack)
{
    struct Seen {
        int redraws = 0;
        bool inWindowPort = false;
    } seen;
    LongOperation op = Begin(ctx.openbutton);
    op.user = &seen;
    op.redraw = [](LongOperation *o) {
        Seen *s = static_cast<Seen *>(o->user);
        GrafPtr port = nullptr;
        GetPort(&port);
        s->redraws++;
        s->inWindowPort = port == GetWindowPort(o->ctx->window);
    };
    ShowOperationProgress(&op, 0, 4);
    ShowOperationProgress(&op, 2, 4);
    const int half = FilledInsideBar();
    ASSERT_GT(half, 0);
    EXPECT_EQ(op.barShown, (barRect.right - barRect.left) / 2);

    // Nothing but the update: the poll draws the window afresh.
    SetPortWindowPort(win);
    Rect all{0, 0, 300, 600};
    InvalRect(&all);
    EXPECT_FALSE(PollLongOperation(&op));
    EXPECT_EQ(seen.redraws, 1);
    EXPECT_TRUE(seen.inWindowPort);
    EXPECT_EQ(op.barShown, kProgressNotShown);
    EXPECT_EQ(FilledInsideBar(), 0) << "the update leaves the bar framed and empty";
    ShowOperationProgress(&op, 2, 4);
    EXPECT_EQ(FilledInsideBar(), half) << "the same progress fills it again";

    // A poll that finds no update draws nothing of the operation's.
    EXPECT_FALSE(PollLongOperation(&op));
    EXPECT_EQ(seen.redraws, 1);
}

TEST_F(LongOperationTest, ATickGateKeepsPollsApart)
{
    const struct {
        uint32_t pollTicks;
        int leastYields, mostYields;
    } cases[] = {{0, 300, 300}, {60, 2, 6}};
    for (const auto &c : cases) {
        LongOperation op = Begin(ctx.integratebutton);
        op.pollTicks = c.pollTicks;
        gYields = 0;
        // The headless clock moves on by a tick at every reading.
        for (int i = 0; i < 300; i++)
            PollLongOperation(&op);
        EXPECT_GE(gYields, c.leastYields) << c.pollTicks;
        EXPECT_LE(gYields, c.mostYields) << c.pollTicks;
    }
}

}  // namespace
