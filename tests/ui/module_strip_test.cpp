// The menu strip on a window of its own: layout, drawing, and pop-ups tracked from
// presses, moves and releases, sliding from title to title with the button held.
#include "module_run_fixture.h"

#include <algorithm>

#include "zp_menus.h"
#include "zp_quickdraw.h"
#include "ui/strip.h"

namespace {

class StripTest : public ModuleRun {
protected:
    WindowPtr win = nullptr;
    Handle strip = 0;
    MenuHandle menus[3] = {0, 0, 0};

    void SetUp() override
    {
        ModuleRun::SetUp();
        Start(1024, 768, {}, false);
        Rect r{100, 100, 300, 600};
        win = NewWindow(nullptr, &r, reinterpret_cast<const unsigned char *>("\005Strip"), true, 4, kFrontMost, true, 0);
        SetPortWindowPort(win);
        strip = NewHandleClear(2);
        const char *titles[3] = {"\005First", "\004File", "\004View"};
        for (int i = 0; i < 3; i++) {
            menus[i] = NewMenu((int16_t)(500 + i), reinterpret_cast<const unsigned char *>(titles[i]));
            AppendMenu(menus[i], reinterpret_cast<const unsigned char *>("\030One/1;Two/2;(Off;Three/T"));
            AddStripMenu(strip, menus[i]);
        }
        EventRecord ev;
        while (GetNextEvent(everyEvent, &ev)) {
            if (ev.what == updateEvt) {
                BeginUpdate(EventWindow(&ev));
                EndUpdate(EventWindow(&ev));
            }
        }
        StripClickEmulation = false;
    }
    void TearDown() override
    {
        StripClickEmulation = false;
        DisposeStripMenus(strip);
        DisposeHandle(strip);
        DisposeWindow(win);
        ModuleRun::TearDown();
    }

    Rect Title(int16_t index)
    {
        Rect r;
        StripMenuAt(strip, index, &r);
        return r;
    }
    Point TitleCentre(int16_t index)
    {
        Rect r = Title(index);
        return WindowPoint(win, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The height of a pop-up row: the strip's titles' text (application font, 11
    // pixels) with the layer's room around it.
    int RowHeight()
    {
        GrafPtr save = GetCurrentPort();
        SetPortWindowPort(win);
        int16_t font = GetPortTextFont(GetCurrentPort()), size = GetPortTextSize(GetCurrentPort());
        TextFont(kApplFont);
        TextSize(11);
        FontInfo fi;
        GetFontInfo(&fi);
        TextFont(font);
        TextSize(size);
        SetPort(save);
        return std::max(16, fi.ascent + fi.descent + 4);
    }
    // The centre of item n of the pop-up of title index, where the strip places it.
    Point ItemCentre(int16_t index, int n)
    {
        Rect r = Title(index);
        int h = RowHeight();
        Point p = WindowPoint(win, r.left + 30, r.bottom + 2);
        p.v = (int16_t)(p.v + (n - 1) * h + h / 2);
        return p;
    }
    // Runs the gesture (press at the first point, moves, release at the last) and
    // hands the press to TrackStrip, as the event loop does.
    int32_t Track(std::initializer_list<Point> pts)
    {
        auto it = pts.begin();
        InjectMouseMove(*it);
        InjectMouseDown(*it, 0);
        Point last = *it;
        for (++it; it != pts.end(); ++it) {
            InjectMouseMove(*it);
            last = *it;
        }
        InjectMouseUp(last);
        EventRecord ev;
        for (int i = 0; i < 20; i++) {
            if (GetNextEvent(everyEvent, &ev) && ev.what == mouseDown)
                return TrackStrip(strip);
        }
        ADD_FAILURE() << "no press came";
        return -1;
    }
};

TEST_F(StripTest, FirstMenuHasAnEmptyTitleAndTheOthersFollowIt)
{
    ASSERT_EQ(StripMenuCount(strip), 3);
    Rect first = Title(0);
    EXPECT_EQ(first.left, 10);
    EXPECT_EQ(first.right, 10);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.bottom, 14);   // stripheight
    Rect second = Title(1);
    Rect third = Title(2);
    EXPECT_EQ(second.left, 10);
    EXPECT_EQ(third.left, second.right);
    EXPECT_GT(second.right - second.left, 12);   // text width + titlepad
    EXPECT_EQ(StripMenuAt(strip, 1, nullptr), menus[1]);
}

TEST_F(StripTest, DrawsOnlyTheTitlesAfterTheFirstAndTheLineBelow)
{
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    Rect all{0, 0, 200, 500};
    EraseRect(&all);
    DrawStrip(strip);
    auto inkIn = [&](int left, int right) {
        for (int y = 1; y < 13; y++)
            for (int x = left; x < right; x++) {
                Point p = WindowPoint(win, x, y);
                if (ScreenPixelAt(p) != 0x00FFFFFFu)
                    return true;
            }
        return false;
    };
    Rect second = Title(1);
    Rect third = Title(2);
    EXPECT_FALSE(inkIn(0, second.left)) << "the first menu's title is never drawn";
    EXPECT_TRUE(inkIn(second.left, second.right));
    EXPECT_TRUE(inkIn(third.left, third.right));
    EXPECT_FALSE(inkIn(third.right + 2, 500));
    for (int x : {0, 250, 499})
        EXPECT_EQ(ScreenPixelAt(WindowPoint(win, x, 14)), 0u) << x;
    // The strip leaves the button face as background.
    RGBColor back;
    GetBackColor(&back);
    EXPECT_NE(back.red, 0xFFFF);
}

TEST_F(StripTest, PressesOnNoTitleChooseNothing)
{
    Rect third = Title(2);
    const struct {
        const char *name;
        int h;
    } cases[] = {
        {"left of the first drawn title", 5},
        {"right of the last title", third.right + 10},
    };
    for (const auto &c : cases) {
        Point p = WindowPoint(win, c.h, 7);
        EXPECT_EQ(Track({p, p}), 0) << c.name;
    }
}

TEST_F(StripTest, ChoosesTheItemReleasedOn)
{
    EXPECT_EQ(Track({TitleCentre(1), ItemCentre(1, 2)}), (501 << 16) | 2);
    EXPECT_EQ(Track({TitleCentre(2), ItemCentre(2, 4)}), (502 << 16) | 4);
    // A disabled item, or a release outside the menu, chooses nothing.
    EXPECT_EQ(Track({TitleCentre(1), ItemCentre(1, 3)}), 0);
    EXPECT_EQ(Track({TitleCentre(1), WindowPoint(win, 450, 150)}), 0);
}

TEST_F(StripTest, SlidesToAnotherTitleWithTheButtonHeld)
{
    for (bool emulation : {false, true}) {
        SCOPED_TRACE(emulation ? "with click emulation" : "without");
        StripClickEmulation = emulation;
        // Pressed on File, slid along the strip onto View, down into View's menu.
        int32_t choice = Track({TitleCentre(1), TitleCentre(2), TitleCentre(2), ItemCentre(2, 1)});
        EXPECT_EQ(choice, (502 << 16) | 1);
    }
}

TEST_F(StripTest, MovesOutsideTheStripLeaveTheMenuOpen)
{
    // Over the window's body and over the desktop: File's menu stays, and its item is chosen.
    int32_t choice = Track({TitleCentre(1), WindowPoint(win, 400, 120), WindowPoint(win, 400, 250), ItemCentre(1, 1)});
    EXPECT_EQ(choice, (501 << 16) | 1);
}

TEST_F(StripTest, CommandKeysFindEnabledItemsOfEveryMenu)
{
    const struct {
        int16_t ch;
        int32_t choice;
    } cases[] = {
        {'1', (500 << 16) | 1},   // the first menu is reached by its keys though never drawn
        {'t', (500 << 16) | 4},
        {'T', (500 << 16) | 4},
        {'x', 0},
        {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripMenuKey(strip, c.ch), c.choice) << c.ch;
    DisableItem(menus[0], 4);
    DisableItem(menus[1], 4);
    EXPECT_EQ(StripMenuKey(strip, 't'), (502 << 16) | 4);
}

}  // namespace
