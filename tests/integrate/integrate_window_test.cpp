// Integration with the module's window on the headless screen: the buttons while it
// runs and afterwards, the stop press on the integrate button, the entry counter, the
// update of the window during the run, and how seldom it polls for events.
#include "host/resource_ids.h"
#include "integrate_fixture.h"

#include "zp_controls.h"
#include "zp_events.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"

#include "support/operation_window.h"
#include "support/ui_test_util.h"

using namespace ig;

namespace {

using zytest::ControlTitle;
using zytest::OperationWindow;

class IntegrateWindow : public IntegrateTest {
protected:
    OperationWindow window;
    WindowPtr win = nullptr;

    void SetUp() override
    {
        IntegrateTest::SetUp();
        window.Open(&ctx, Rect{60, 100, 360, 700}, true);
        win = window.win;
    }
    void TearDown() override
    {
        window.Close(&ctx);
        win = nullptr;
        IntegrateTest::TearDown();
    }
    // A press on the integrate button, released at `release` (local coordinates).
    void PressIntegrate(Point release) { window.Press(OperationWindow::kIntegrateButton, release); }
    // Whether any pixel of a local rectangle differs from its top left one.
    bool SomethingDrawnIn(const Rect &local)
    {
        SetPortWindowPort(win);
        int16_t w, h;
        const uint32_t *px = ScreenPixels(&w, &h);
        Point o{local.top, local.left};
        LocalToGlobal(&o);
        const uint32_t first = px[(size_t)o.v * w + o.h];
        for (int v = 0; v < local.bottom - local.top; v++)
            for (int x = 0; x < local.right - local.left; x++)
                if (px[(size_t)(o.v + v) * w + o.h + x] != first)
                    return true;
        return false;
    }
    std::string Creates(int n)
    {
        std::string script;
        for (int i = 0; i < n; i++)
            script += "create Customers Name=c" + std::to_string(i) + "\n";
        return script;
    }
};

TEST_F(IntegrateWindow, ButtonsSayStopWhileRunningAndComeBackAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(Make("", Creates(3)));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    HiliteControl(ctx.integratebutton, 0);
    struct During {
        std::string title;
        int16_t open, scroll;
    } during{"", -1, -1};
    TheTap().onAction = [&] {
        if (during.title.empty())
            during = {ControlTitle(ctx.integratebutton), GetControlHilite(ctx.openbutton), GetControlHilite(ctx.scrollbar)};
    };
    EXPECT_EQ(Integrate(2), 2);
    EXPECT_EQ(during.title, ModuleString(kButtonStrings, 5));
    EXPECT_EQ(during.open, kControlInactive);
    EXPECT_EQ(during.scroll, kControlInactive);
    EXPECT_EQ(ControlTitle(ctx.integratebutton), ModuleString(kButtonStrings, 6));
    EXPECT_EQ(GetControlHilite(ctx.integratebutton), kControlInactive);
    EXPECT_EQ(GetControlHilite(ctx.openbutton), 0);
    EXPECT_EQ(GetControlHilite(ctx.scrollbar), 0);
    // The entry counter, right of the buttons.
    EXPECT_TRUE(SomethingDrawnIn(Rect{100, 370, 110, 470}));
}

TEST_F(IntegrateWindow, PressReleasedOnTheIntegrateButtonStopsAfterTheCurrentEntry)
{
    // How it ended tells the window's summary where it stopped and why: a press that
    // made the last entry an earlier one is the operator's stop.
    struct Case {
        const char *name;
        Point release;   // local
        int32_t last;
        int32_t result;
        int8_t stop;
    } cases[] = {
        {"released on the button", {30, 200}, 9, 0, kIntegrationStoppedByOperator},
        {"released away from it", {200, 400}, 9, 9, kIntegrationWhole},
        {"on the button during the last entry", {30, 200}, 0, 0, kIntegrationWhole},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", Creates(10)));
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        ASSERT_EQ(ctx.entrycount, 10);
        HiliteControl(ctx.integratebutton, 0);
        PressIntegrate(c.release);
        EXPECT_EQ(Integrate(c.last), c.result);
        EXPECT_EQ((int32_t)TheTap().actions.size(), c.result + 1);
        EXPECT_EQ(Record().counter, c.result + 1);
        EXPECT_TRUE(seen.Alerts().empty());
        EXPECT_EQ(ctx.integstop, c.stop);
    }
}

TEST_F(IntegrateWindow, UpdateDuringTheRunIsAnsweredAndPollsAreFewerThanEntries)
{
    ASSERT_NO_FATAL_FAILURE(Make("", Creates(400)));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    ASSERT_EQ(ctx.entrycount, 400);
    SetPortWindowPort(win);
    Rect all{0, 0, 300, 600};
    // InvalRect works on the current port, hence the call before it; the rectangle covers the
    // window's full 300 by 600 content.
    InvalRect(&all);
    // Drops the calls recorded up to here, so the yields counted below are those of the run.
    TheTap().selectors.clear();
    EXPECT_EQ(Integrate(399), 399);
    // The update was taken and answered during the run: none is left.
    EventRecord ev;
    bool updateLeft = false;
    // An update event keeps coming back until its window is validated, so the loop is bounded.
    for (int k = 0; k < 100 && GetNextEvent(everyEvent, &ev); k++)
        updateLeft = updateLeft || (ev.what == updateEvt && EventWindow(&ev) == win);
    EXPECT_FALSE(updateLeft);
    // The engine got its time through the poll, but not once per entry.
    int yields = 0;
    for (int32_t sel : TheTap().selectors)
        yields += sel == kSelYield;
    EXPECT_GE(yields, 1);
    // Under 100 yields for 400 entries, more than four entries to a yield on average.
    EXPECT_LT(yields, 400 / 4);
}

}  // namespace
