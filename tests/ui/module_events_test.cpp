// The module window's event loop with keys and resizing, driven by input injected
// between two polls, as the operator would give it.
#include "module_run_fixture.h"

#include "ui/module_window.h"

namespace {

class ModuleEventsTest : public ModuleRun {};

TEST_F(ModuleEventsTest, F1AsksForTheMainWindowTopic)
{
    Start(1024, 768, {"wait", "key f1", "wait"});
    RunModule();
    std::vector<std::string> t = Transcript();
    EXPECT_TRUE(HasLine(t, "help 1 1004"));
}

// A command key dispatches when pressed, not while it repeats.
TEST_F(ModuleEventsTest, CommandKeysDispatchOnPressButNotOnRepeat)
{
    const struct {
        const char *name;
        bool repeat;
        bool quitsAtOnce;
    } cases[] = {
        {"pressed", false, true},
        {"repeating", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine = ModuleEngine{};
        Start(1024, 768, {}, false);
        engine.onYield = [&](int n) {
            if (n == 3) {
                if (c.repeat)
                    InjectKeyRepeat('q', 0, cmdKey);
                else
                    InjectKey('q', 0, cmdKey);
            } else if (n == 20) {
                InjectCloseRequest();
            }
        };
        RunModule();
        EXPECT_EQ(engine.yields < 20, c.quitsAtOnce) << engine.yields;
        EXPECT_TRUE(HasLine(Transcript(), "diagnostic on quitte"));
        CloseResFile(resRef);
        resRef = -1;
    }
}

struct Layout {
    Rect bounds{};
    Rect scrollBar{};
    Rect integrate{};
    int16_t rows = 0;
    int16_t minwidth = 0;
    int16_t usercol = 0;
    int16_t datecol = 0;
    int16_t timecol = 0;
    int16_t listright = 0;
};

Layout ReadLayout()
{
    Layout l;
    WindowPtr w = ModuleWindow();
    RestoreContext *ctx = RunContext();
    GetWindowBounds(w, &l.bounds);
    GetControlBounds(ctx->scrollbar, &l.scrollBar);
    GetControlBounds(ctx->integratebutton, &l.integrate);
    l.rows = ctx->visiblerows;
    l.minwidth = ctx->minwidth;
    l.usercol = ctx->usercol;
    l.datecol = ctx->datecol;
    l.timecol = ctx->timecol;
    l.listright = ctx->listright;
    return l;
}

int Height(const Rect &r) { return r.bottom - r.top; }
int Width(const Rect &r) { return r.right - r.left; }

// Drags from a point of the window (local, from its bottom right corner) by (dh, dv).
void DragFromCorner(int fromRight, int fromBottom, int dh, int dv)
{
    WindowPtr w = ModuleWindow();
    Rect b;
    GetWindowBounds(w, &b);
    Point start{(int16_t)(b.bottom - fromBottom), (int16_t)(b.right - fromRight)};
    Point end{(int16_t)(start.v + dv), (int16_t)(start.h + dh)};
    InjectMouseMove(start);
    InjectMouseDown(start, 0);
    InjectMouseMove(Point{(int16_t)((start.v + end.v) / 2), (int16_t)((start.h + end.h) / 2)});
    InjectMouseMove(end);
    InjectMouseUp(end);
}

TEST_F(ModuleEventsTest, ResizingWithoutAJournalKeepsTheCompactWindow)
{
    Start(1024, 768, {}, false);
    Layout before, after;
    engine.onYield = [&](int n) {
        if (n == 3) {
            before = ReadLayout();
            DragFromCorner(5, 5, 120, 300);
        } else if (n == 15) {
            after = ReadLayout();
            InjectCloseRequest();
        }
    };
    RunModule();
    EXPECT_EQ(Height(after.bounds), 75);
    EXPECT_EQ(Width(after.bounds), Width(before.bounds));
}

// With the list shown, both resize paths (the size box, and the 16-pixel square of
// the content around it) keep whole rows, never go below 241 pixels or minwidth, and
// carry the right-hand parts along with the right edge.
TEST_F(ModuleEventsTest, ResizingTheShownListKeepsItsLimitsAndWholeRows)
{
    const struct {
        const char *name;
        int fromRight, fromBottom;   // where the drag starts, from the corner
        int dh, dv;
    } drags[] = {
        {"size box, far smaller", 5, 5, -600, -500},
        {"size box, larger", 5, 5, 37, 53},
        {"content square, far smaller", 16, 16, -600, -500},
        {"content square, larger", 16, 16, 21, 70},
    };
    Start(1024, 768, {}, false);
    std::vector<Layout> seen;
    Layout first;
    engine.onYield = [&](int n) {
        if (n == 3) {
            // What opening a journal and showing its list leave behind.
            RestoreContext *ctx = RunContext();
            ctx->journalopen = true;
            ctx->listshown = true;
            first = ReadLayout();
            // Into the list's size first, so every drag below starts there.
            DragFromCorner(5, 5, 0, 200);
        } else if (n % 10 == 0 && n / 10 <= 4) {
            seen.push_back(ReadLayout());
            const auto &d = drags[n / 10 - 1];
            DragFromCorner(d.fromRight, d.fromBottom, d.dh, d.dv);
        } else if (n == 50) {
            seen.push_back(ReadLayout());
            InjectCloseRequest();
        }
    };
    RunModule();
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i = 0; i < seen.size(); i++) {
        const Layout &l = seen[i];
        SCOPED_TRACE(i == 0 ? "first shown" : drags[i - 1].name);
        int h = Height(l.bounds);
        int w = Width(l.bounds);
        EXPECT_GE(h, 241);
        EXPECT_GE(w, l.minwidth);
        EXPECT_EQ(h, l.rows * 16 + 145);
        EXPECT_EQ(l.scrollBar.left, w - 15);
        EXPECT_EQ(l.scrollBar.top, 145);
        EXPECT_EQ(Width(l.scrollBar), 16);
        EXPECT_EQ(Height(l.scrollBar), l.rows * 16 - 15);
        // The integrate button, the date and the time keep their distance to the right
        // edge; with no field shown the users' column starts after the record numbers.
        int d = w - Width(first.bounds);
        EXPECT_EQ(l.integrate.left, first.integrate.left + d);
        EXPECT_EQ(l.datecol, first.datecol + d);
        EXPECT_EQ(l.timecol, first.timecol + d);
        EXPECT_EQ(l.listright, first.listright + d);
        EXPECT_EQ(l.usercol, first.usercol);
    }
    // The smaller drags end at the limits themselves.
    EXPECT_EQ(Height(seen[1].bounds), 241);
    EXPECT_EQ(Width(seen[1].bounds), seen[1].minwidth);
    EXPECT_EQ(Height(seen[3].bounds), 241);
    EXPECT_EQ(Width(seen[3].bounds), seen[3].minwidth);
    EXPECT_GT(Width(seen[2].bounds), seen[2].minwidth);
    EXPECT_GT(Width(seen[4].bounds), seen[4].minwidth);
}

}  // namespace
