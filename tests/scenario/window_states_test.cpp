// The window as an operator sees it on a small screen and a large one, through the real
// engine and module, each state kept as a screenshot in build/test-output
// (window_STATE_WxH.png) and checked by reading its pixels back and the transcript:
// the open and save dialogs and the replace question centred, the list with long field
// values, what a partial integration, an export and a finished one did, and a greyed
// selected row that still reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "integrate_fixture.h"
#include "support/png_pixels.h"

namespace {

using scenario::Outcome;
using scenario::TempDir;
using zytest::Picture;

struct Screen {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

std::string Shot(const std::string &state, const Screen &s)
{
    return zytest::TestOutputDir() + "/window_" + state + "_" + s.Name() + ".png";
}

Picture Read(const std::string &path)
{
    Picture p;
    EXPECT_TRUE(zytest::ReadPicture(path, &p)) << path;
    return p;
}

int Brightness(uint32_t px) { return std::max({(int)(px & 0xFF), (int)(px >> 8 & 0xFF), (int)(px >> 16 & 0xFF)}); }
bool Dark(uint32_t px) { return Brightness(px) < 0x60; }

// Where two pictures of one screen differ, below y `from` (the module window's title
// and strip change as a dialog takes the front); empty when nowhere.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};
Box Differs(const Picture &a, const Picture &b, int from)
{
    Box box;
    for (int y = from; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (a.At(x, y) != b.At(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// A dialog of that content size appeared centred across the screen and a third of the
// way down (its frame and shadow are a few pixels more).
void ExpectCentred(const Box &b, const Screen &s, int width, int height)
{
    ASSERT_FALSE(b.Empty());
    EXPECT_NEAR((b.left + b.right) / 2.0, s.width / 2.0, 3.0) << b.left << " to " << b.right;
    EXPECT_NEAR(b.right - b.left, width, 8);
    EXPECT_NEAR(b.bottom - b.top, height, 8);
    EXPECT_NEAR(b.top, std::max((s.height - height - 40) / 3 + 40, 40), 5);
}

// The longest run of dark pixels along row y from x0 to x1.
int LongestDarkRun(const Picture &p, int y, int x0, int x1)
{
    int best = 0, run = 0;
    for (int x = x0; x < x1; x++) {
        run = Dark(p.At(x, y)) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

int DarkIn(const Picture &p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) n += Dark(p.At(x, y));
    return n;
}

std::string Line(const Outcome &r, const std::string &start)
{
    for (const std::string &l : r.lines)
        if (l.rfind(start, 0) == 0) return l;
    return "";
}

// The window on this screen: its template's 640 pixels, or the screen's width less 40
// on each side; its content 50 from the top. The status row (row 5) lies 97 to 111 in
// it; the list's rows from 145, 16 apart.
struct Layout {
    int left, width, top = 50;
    explicit Layout(const Screen &s) : left(s.width >= 720 ? 40 : 0), width(s.width >= 720 ? s.width - 80 : 640) {}
    int StatusTop() const { return top + 97; }
    int StatusBottom() const { return top + 111; }
    int RowTop(int r) const { return top + 145 + 16 * r; }
};

void ExpectStatusLine(const Picture &p, const Layout &l, const char *state)
{
    SCOPED_TRACE(state);
    // Text along the row from the label's left; no progress bar's frame left there (a
    // dark line across 100 pixels and more).
    EXPECT_GT(DarkIn(p, l.left + 52, l.StatusTop(), l.left + 300, l.StatusBottom()), 40);
    for (int y = l.StatusTop(); y < l.StatusBottom(); y++)
        EXPECT_LT(LongestDarkRun(p, y, l.left + 52, l.left + l.width - 10), 40) << "y " << y;
}

TEST(WindowStates, EachStateOnASmallScreenAndALargeOne)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(scenario::Engine(dir, "run " + shop + " --ops 200 --seed 1 --processes 3 --txn-percent 30"));
    ASSERT_TRUE(scenario::Engine(dir, "copy " + shop + " " + (dir / "base")));
    ASSERT_TRUE(scenario::Engine(dir, "run " + shop + " --ops 100 --seed 2 --processes 3 --txn-percent 30"));
    const std::string journal = shop + "/shop.journal";
    for (const Screen &s : {Screen{640, 480}, Screen{1600, 1000}}) {
        SCOPED_TRACE(s.Name());
        const Layout l(s);
        const std::string db = dir / ("db" + s.Name()), exported = dir / ("list" + s.Name() + ".txt");
        ASSERT_TRUE(scenario::Engine(dir, "copy " + (dir / "base") + " " + db));
        // Every screenshot that stands before an answer shows the dialog the answer is for.
        const std::string script =
            "wait\nscreenshot \"" + Shot("start", s) + "\"\nclick 1\nscreenshot \"" + Shot("open_dialog", s) +
            "\"\nchoose \"" + journal + "\"\nwait\nmenu \"Show list\"\nwait\n"
            "menu \"Choose fields...\"\npick 1 \"Customers\"\npick 2 \"Name\"\npick 2 \"City\"\npick 2 \"Balance\"\n"
            "answer 1\nwait\nscreenshot \"" + Shot("long_values", s) + "\"\n"
            "key up\nkey up\nkey up\nclick 2\nwait\nscreenshot \"" + Shot("partial", s) + "\"\n"
            "menu \"Export list...\"\nscreenshot \"" + Shot("save_dialog", s) + "\"\nsave \"" + exported + "\"\nwait\n"
            "screenshot \"" + Shot("exported", s) + "\"\nmenu \"Export list...\"\nscreenshot \"" + Shot("save_again", s) +
            "\"\nsave \"" + exported + "\"\nscreenshot \"" + Shot("replace", s) + "\"\nanswer 1\nwait\nquit\n";
        const Outcome r = scenario::Open(dir, db, script, "--launch --screen " + s.Name());
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;

        // The transcript: the fields shown, what the integration and the exports did,
        // the replace question naming its file.
        EXPECT_EQ(scenario::Count(r, "shown fields \"Customers\": \"Name\", \"City\", \"Balance\""), 1) << r.transcript;
        const std::string partial = Line(r, "integrated ");
        EXPECT_EQ(partial.rfind("integrated \"32 entries integrated (89 operations), up to ", 0), 0u) << r.transcript;
        EXPECT_NE(partial.find(", counter 289; the journal stays open.\""), std::string::npos) << partial;
        const std::string name = "list" + s.Name() + ".txt";
        EXPECT_EQ(scenario::Count(r, "exported \"136 lines exported to " + name + ".\""), 2) << r.transcript;
        EXPECT_EQ(scenario::Count(r, "replace \"" + exported + "\""), 1) << r.transcript;
        // Every dialog is told by what it is, none as a bare number.
        EXPECT_EQ(scenario::Count(r, "dialog 0"), 0) << r.transcript;

        const Picture start = Read(Shot("start", s)), open = Read(Shot("open_dialog", s)),
                      values = Read(Shot("long_values", s)), done = Read(Shot("partial", s)),
                      save = Read(Shot("save_dialog", s)), out = Read(Shot("exported", s)),
                      again = Read(Shot("save_again", s)), replace = Read(Shot("replace", s));
        ASSERT_EQ(start.width, s.width);
        ASSERT_EQ(start.height, s.height);

        // The window takes the screen's width where there is room: its button face
        // reaches its right edge, the desktop lies beyond.
        EXPECT_NE(start.At(l.left + l.width - 5, l.top + 5), start.At(s.width - 1, s.height - 1));
        if (l.left > 0) {
            EXPECT_EQ(start.At(l.left - 5, l.top + 5), start.At(s.width - 1, s.height - 1));
        }

        // The dialogs stand centred: the open dialog (420 by 290), the save dialog (420
        // by 140), and the replace question over it (400 by 106).
        {
            SCOPED_TRACE("open dialog");
            ExpectCentred(Differs(start, open, l.top + 20), s, 420, 290);
        }
        {
            SCOPED_TRACE("save dialog");
            ExpectCentred(Differs(done, save, l.top + 20), s, 420, 140);
        }
        {
            SCOPED_TRACE("replace question");
            ExpectCentred(Differs(again, replace, l.top + 20), s, 400, 106);
        }

        // The list with long values (from x 262 of the window): on the large screen
        // they run whole past where the 640-pixel window's users' column starts (427);
        // on the small one they end, cut with an ellipsis, before it.
        int rightmost = 0, cut = 0;
        const int end = s.width >= 720 ? 1200 : 421;   // on the small screen, the column's clip
        for (int r0 = 0; l.RowTop(r0) + 15 < s.height; r0++) {
            const int top = l.RowTop(r0);
            int right = 0;
            for (int y = top + 1; y < top + 14; y++)
                for (int x = l.left + 262; x < l.left + end; x++)
                    if (values.At(x, y) != 0xFFFFFF) right = std::max(right, x - l.left);
            rightmost = std::max(rightmost, right);
            if (right < end - 30) continue;
            // A text cut at the column's end: its last 6 pixels are the ellipsis, dots on
            // the baseline (top + 12) with nothing above them, not a letter cut in two.
            cut++;
            int above = 0;
            for (int y = top + 1; y < top + 9; y++)
                for (int x = right - 5; x <= right; x++) above += values.At(l.left + x, y) != 0xFFFFFF;
            EXPECT_EQ(above, 0) << "row " << r0 << " ends in an ellipsis";
        }
        if (s.width >= 720) {
            EXPECT_GT(rightmost, 440) << "values use the width, whole";
            EXPECT_EQ(cut, 0);
        } else {
            EXPECT_GT(cut, 0) << "long values cut at the column";
        }

        // After the partial integration and after the export: a line in the status row.
        ExpectStatusLine(done, l, "partial integration");
        ExpectStatusLine(out, l, "export");

        // The selected row (inverted) is greyed, as the database holds it: its date and
        // time (the right-hand columns, left of the scroll bar) read light grey on the
        // black, neither dark grey nor white.
        const int x0 = l.left + l.width - 16 - 120, x1 = l.left + l.width - 16 - 4;
        int selected = -1;
        for (int r0 = 0; l.RowTop(r0) + 15 < s.height && selected < 0; r0++)
            if (DarkIn(done, x0, l.RowTop(r0) + 1, x1, l.RowTop(r0) + 14) > (x1 - x0) * 13 * 6 / 10)
                selected = r0;
        ASSERT_GE(selected, 0) << "an inverted row";
        int brightest = 0;
        for (int y = l.RowTop(selected) + 1; y < l.RowTop(selected) + 14; y++)
            for (int x = x0; x < x1; x++) brightest = std::max(brightest, Brightness(done.At(x, y)));
        EXPECT_GE(brightest, 0xA0) << "the greyed text reads on black";
        EXPECT_LE(brightest, 0xE0) << "and stays grey";
    }
}

// Finished, the journal is handed over and the compact window says so; on a small
// screen the line does not fit one row and takes a second one, whole.
TEST(WindowStates, TheFinishedIntegrationIsSaidWholeOnEveryScreen)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir);
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(scenario::Engine(dir, "run " + shop + " --ops 200 --seed 1"));
    ASSERT_TRUE(scenario::Engine(dir, "copy " + shop + " " + (dir / "base")));
    ASSERT_TRUE(scenario::Engine(dir, "run " + shop + " --ops 2000 --seed 2"));
    const std::string journal = shop + "/shop.journal";
    for (const Screen &s : {Screen{640, 480}, Screen{1600, 1000}}) {
        SCOPED_TRACE(s.Name());
        const Layout l(s);
        const std::string db = dir / ("db" + s.Name());
        ASSERT_TRUE(scenario::Engine(dir, "copy " + (dir / "base") + " " + db));
        std::filesystem::copy_file(journal, db + "/shop.journal");
        const Outcome r = scenario::Open(dir, db,
                                         "click 1\nchoose \"" + db + "/shop.journal\"\nwait\nclick 2\nanswer 1\nwait\n"
                                         "screenshot \"" + Shot("handed_over", s) + "\"\nquit\n",
                                         "--launch --screen " + s.Name());
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        const std::string said = Line(r, "integrated ");
        const std::string tail = ", counter 2200; journal handed to Zy.\"";
        EXPECT_EQ(said.rfind("integrated \"2000 entries integrated (2000 operations), up to ", 0), 0u) << r.transcript;
        EXPECT_TRUE(said.size() > tail.size() && said.compare(said.size() - tail.size(), tail.size(), tail) == 0)
            << said;
        const Picture p = Read(Shot("handed_over", s));
        // The journal's row (53 to 67 in the window) holds the line, and on the small
        // screen the row below it (69 to 83) its end, inside the window.
        EXPECT_GT(DarkIn(p, l.left + 132, l.top + 53, l.left + 400, l.top + 67), 40);
        const uint32_t face = p.At(l.left + 300, l.top + 30), desktop = p.At(s.width - 1, s.height - 1);
        if (s.width < 720) {
            EXPECT_GT(DarkIn(p, l.left + 132, l.top + 69, l.left + 400, l.top + 83), 20) << "the second line";
            EXPECT_EQ(p.At(l.left + 600, l.top + 85), face) << "the window grew to hold it";
            // Nothing else of the rows below shows there: no label, no button.
            EXPECT_EQ(DarkIn(p, l.left + 0, l.top + 84, l.left + l.width, l.top + 90), 0);
        } else {
            EXPECT_EQ(p.At(l.left + 600, l.top + 85), desktop) << "one line: the window stays compact";
        }
    }
}

}  // namespace
