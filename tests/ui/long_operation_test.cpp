// The long operations in the module window (its record, kModuleOperationWindow) on the
// headless screen: which press stops one, what an update of the window draws again,
// and how seldom a poll with a tick gate comes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "ui/list_view.h"
#include "ui/long_operation.h"
#include "ui/module_window.h"
#include "ui/operation_window.h"
#include "ui/push_buttons.h"
#include "ui/window_items.h"
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"

#include "support/ui_test_util.h"

namespace {

int gYields = 0;
// What the window's port drew as text while gTexts is set.
std::vector<std::string> *gTexts = nullptr;

extern "C" void CountingEntry(int32_t selector, void *block)
{
    static_cast<EngineParamBlock *>(block)->result = 0;
    if (selector == kSelYield)
        gYields++;
}

void RecordingText(int16_t count, const void *text)
{
    if (gTexts != nullptr)
        gTexts->push_back(std::string(static_cast<const char *>(text), (size_t)count));
    StdText(count, text);
}

// The module window built from its template, as tall as with a journal open and its
// list hidden (both push buttons shown, the integrate button active).
class LongOperationTest : public ::testing::Test {
protected:
    RestoreContext ctx;
    int16_t resRef = -1;
    QDProcs recording;

    void SetUp() override
    {
        memset(&ctx, 0, sizeof ctx);
        ASSERT_TRUE(StartHeadlessBackend(800, 600, nullptr, nullptr));
        SetHeadlessRealSleep(false);
        resRef = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        ASSERT_GT(resRef, 0);
        ctx.moduleresfile = resRef;
        EngineEntry = CountingEntry;
        gYields = 0;
        ctx.itemtable = NewHandle(0);
        ctx.window = MakeWindowFromTemplate(kModuleWindow, ctx.itemtable, ItemCallback, &ctx);
        ASSERT_NE(ctx.window, nullptr);
        ASSERT_NE(ctx.openbutton, nullptr);
        ASSERT_NE(ctx.integratebutton, nullptr);
        ctx.opwindow = &kModuleOperationWindow;
        Rect port;
        GetPortBounds(GetWindowPort(ctx.window), &port);
        SizeWindow(ctx.window, (int16_t)(port.right - port.left), kHiddenListHeight, true);
        HiliteControl(ctx.integratebutton, 0);
        SetStdProcs(&recording);
        recording = DrawingProcs;
        recording.textProc = RecordingText;
        SetPortProcs(GetWindowPort(ctx.window), &recording);
        DrainEvents();
    }
    void TearDown() override
    {
        gTexts = nullptr;
        if (ctx.window != nullptr)
            DisposeWindow(ctx.window);
        DisposeHandle(ctx.itemtable);
        if (resRef > 0)
            CloseResFile(resRef);
        ClearInjectedInput();
        EngineEntry = nullptr;
        StopBackend();
    }
    LongOperation Begin(int8_t kind)
    {
        LongOperation op;
        BeginOperation(&op, &ctx, kind);
        return op;
    }
    static Point Middle(ControlRef c)
    {
        Rect b;
        GetControlBounds(c, &b);
        return Point{(int16_t)((b.top + b.bottom) / 2), (int16_t)((b.left + b.right) / 2)};
    }
    // A press at local (h, v), released at (toH, toV).
    void Press(int h, int v, int toH, int toV)
    {
        InjectMouseMove(Global(ctx.window, h, v));
        InjectMouseDown(Global(ctx.window, h, v), 0);
        InjectMouseMove(Global(ctx.window, toH, toV));
        InjectMouseUp(Global(ctx.window, toH, toV));
    }
    // The pixels of the bar's inside that differ from its rightmost one.
    int FilledInside(const Rect &bar)
    {
        SetPortWindowPort(ctx.window);
        int16_t w, h;
        const uint32_t *px = ScreenPixels(&w, &h);
        Rect inside = bar;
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
    std::string ItemText(int16_t item)
    {
        Str255 t;
        WindowItemText(&ctx, item, t);
        return std::string(reinterpret_cast<const char *>(t + 1), t[0]);
    }
};

TEST_F(LongOperationTest, OnlyAPressReleasedOverTheStopButtonStops)
{
    const Point stop = Middle(ctx.integratebutton);
    const Point other = Middle(ctx.openbutton);
    struct Case {
        const char *what;
        bool withStop;
        int h, v, toH, toV;
        bool stops;
    };
    const Case cases[] = {
        {"released over the stop button", true, stop.h, stop.v, stop.h + 10, stop.v + 2, true},
        {"released away from it", true, stop.h, stop.v, 300, 60, false},
        {"on the other button", true, other.h, other.v, other.h, other.v, false},
        {"in the window's content", true, 300, 60, 300, 60, false},
        {"over the button of an operation without one", false, stop.h, stop.v, stop.h, stop.v, false},
    };
    for (const Case &c : cases) {
        LongOperation op = Begin(kIntegrationOperation);
        EXPECT_EQ(op.stop, ctx.integratebutton) << c.what;
        if (!c.withStop)
            op.stop = nullptr;
        Press(c.h, c.v, c.toH, c.toV);
        bool stopped = false;
        for (int i = 0; i < 5; i++)
            stopped = PollLongOperation(&op) || stopped;
        EXPECT_EQ(stopped, c.stops) << c.what;
        DrainEvents();
        ClearInjectedInput();
    }
    // The analysis is stopped by the other button.
    LongOperation analysis = Begin(kAnalysisOperation);
    EXPECT_EQ(analysis.stop, ctx.openbutton);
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
        LongOperation op = Begin(kExportOperation);
        if (c.titledStop)
            SetOperationButtons(&op, true);
        if (c.titledBack)
            SetOperationButtons(&op, false);
        if (c.inactive)
            HiliteControl(ctx.integratebutton, kControlInactive);
        DrainEvents();
        RequestOperatorStop();
        if (c.pressed) {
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

// An update draws the window again, then what the operation shows beside its bar (the
// analysis's label) in the window's port, and the bar's fill comes back at the next
// progress however little it moved.
TEST_F(LongOperationTest, AnUpdateRedrawsTheOperationsOwnAndTheBarComesBack)
{
    const std::string label = ItemText(kItemAnalysisLabel);
    ASSERT_FALSE(label.empty());
    auto labelsDrawn = [&](const std::vector<std::string> &texts) {
        int n = 0;
        for (const std::string &t : texts)
            n += t == label;
        return n;
    };
    LongOperation op = Begin(kAnalysisOperation);
    ShowOperation(&op);
    ShowOperationProgress(&op, 0, 4);
    ShowOperationProgress(&op, 2, 4);
    const int half = FilledInside(op.bar);
    ASSERT_GT(half, 0);
    EXPECT_EQ(op.barShown, (op.bar.right - op.bar.left) / 2);

    // Nothing but the update: the poll draws the window afresh.
    std::vector<std::string> texts;
    gTexts = &texts;
    SetPortWindowPort(ctx.window);
    Rect all{0, 0, 300, 800};
    InvalRect(&all);
    EXPECT_FALSE(PollLongOperation(&op));
    EXPECT_EQ(labelsDrawn(texts), 1) << "drawn in the window's port";
    EXPECT_EQ(op.barShown, kProgressNotShown);
    EXPECT_EQ(FilledInside(op.bar), 0) << "the update leaves the bar framed and empty";
    ShowOperationProgress(&op, 2, 4);
    EXPECT_EQ(FilledInside(op.bar), half) << "the same progress fills it again";

    // A poll that finds no update draws nothing of the operation's.
    texts.clear();
    EXPECT_FALSE(PollLongOperation(&op));
    EXPECT_EQ(labelsDrawn(texts), 0);

    // The integration shows nothing of its own beside its bar.
    LongOperation integration = Begin(kIntegrationOperation);
    InvalRect(&all);
    EXPECT_FALSE(PollLongOperation(&integration));
    EXPECT_EQ(labelsDrawn(texts), 0);
}

TEST_F(LongOperationTest, ATickGateKeepsPollsApart)
{
    const struct {
        uint32_t pollTicks;
        int leastYields, mostYields;
    } cases[] = {{0, 300, 300}, {60, 2, 6}};
    for (const auto &c : cases) {
        LongOperation op = Begin(kIntegrationOperation);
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
