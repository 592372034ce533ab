// A test window driven through injected input: controls, the close box, resizing,
// events and the key map, pop-up menus with the window-procedure messages.
#include "support/ui_test_util.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_win32.h"

#include <string.h>

#include <vector>

namespace {

// Mouse and key input is injected first, then read back through the event calls and checked
// against what the controls, windows and menus report. For the mouse the order matters: a gesture
// is queued whole, NextPress fetches its mouse-down, and the point of that press goes to a
// tracking call such as TrackControl, GrowWindow or PopUpMenuSelect, which consumes the moves that
// follow. Global takes the horizontal coordinate first, while Point holds the vertical one first.
// The callbacks receive no user data, so they share state with the tests through g_log and g_hook,
// which must be reset before use.
class InteractionTest : public UiFixture {};

TEST_F(InteractionTest, PushButtonCountsOnlyAReleaseInside) {
    Rect br{20, 20, 40, 100};
    // The title is a Pascal string with its length in the first byte. The trailing 7 is the
    // reference value, read back at the end of the test.
    ControlRef b = NewControl(win, &br, (const unsigned char *)"\x02OK", true, 0, 0, 1, pushButProc, 7);
    struct Case {
        const char *name;
        Point release;
        int16_t expected;
    } cases[] = {
        {"inside", Global(win, 60, 30), kControlButtonPart},
        {"dragged out", Global(win, 150, 30), kControlNoPart},
        {"out and back", Global(win, 25, 35), kControlButtonPart},
    };
    for (const Case &c : cases) {
        // The path leaves the button in each case, so only the release point decides. The button
        // spans 20 to 100 across and 20 to 40 down: a release at 60,30 or 25,35 counts, one at
        // 150,30 does not.
        Gesture({Global(win, 60, 30), Global(win, 150, 80), c.release});
        EventRecord ev;
        ASSERT_TRUE(NextPress(&ev)) << c.name;
        Point local = ev.where;
        GlobalToLocal(&local);
        ControlRef hit;
        ASSERT_EQ(FindControl(local, win, &hit), kControlButtonPart) << c.name;
        EXPECT_EQ(hit, b);
        EXPECT_EQ(TrackControl(hit, local, nullptr), c.expected) << c.name;
        // Tracking must leave the button unhighlighted whether or not the press counted.
        EXPECT_EQ(GetControlHilite(b), 0) << c.name;
    }
    HiliteControl(b, kControlInactive);
    ControlRef hit;
    EXPECT_EQ(FindControl(Point{30, 60}, win, &hit), 0);   // inactive controls are never hit
    EXPECT_EQ(GetControlReference(b), 7);
}

// Records the parts passed to Action, in call order. It is global because a control action gets
// only the control and the part.
struct ActionLog {
    std::vector<int16_t> parts;
} g_log;

void Action(ControlRef c, int16_t part) {
    g_log.parts.push_back(part);
    // Any part other than the two arrows gives a step of 0, so the call is logged but the value
    // stays.
    const int16_t step = part == kControlDownArrow ? 1 : part == kControlUpArrow ? -1 : 0;
    SetControlValue(c, (int16_t)(GetControlValue(c) + step));   // the test's bar stays within 0..100
}

TEST_F(InteractionTest, ScrollBarArrowsRunTheActionWhileHeld) {
    Rect sr{10, 280, 190, 296};
    ControlRef s = NewControl(win, &sr, nullptr, true, 0, 0, 100, scrollBarProc, 0);
    // Down arrow held for three turns (the moves stand for time passing), released on it.
    Point arrow = Global(win, 288, 180);
    // The pointer is put on the arrow before the press. The press and the two moves at the same
    // place then give the three turns, taking the value from 0 to 3.
    InjectMouseMove(arrow);
    InjectMouseDown(arrow, 0);
    InjectMouseMove(arrow);
    InjectMouseMove(arrow);
    InjectMouseUp(arrow);
    EventRecord ev;
    ASSERT_TRUE(NextPress(&ev));
    Point local = ev.where;
    GlobalToLocal(&local);
    ControlRef hit;
    ASSERT_EQ(FindControl(local, win, &hit), kControlDownArrow);
    g_log = ActionLog{};
    EXPECT_EQ(TrackControl(hit, local, Action), kControlDownArrow);
    EXPECT_EQ(g_log.parts, (std::vector<int16_t>{kControlDownArrow, kControlDownArrow, kControlDownArrow}));
    EXPECT_EQ(GetControlValue(s), 3);

    // Held, then moved off the arrow: the action stops.
    Point up = Global(win, 288, 15);
    InjectMouseMove(up);
    InjectMouseDown(up, 0);
    // 200 lies left of the bar, which starts at 280. The action runs once for the press itself, so
    // the value goes from 3 to 2, and the release outside returns no part.
    InjectMouseMove(Global(win, 200, 15));
    InjectMouseMove(Global(win, 200, 15));
    InjectMouseUp(Global(win, 200, 15));
    ASSERT_TRUE(NextPress(&ev));
    local = ev.where;
    GlobalToLocal(&local);
    g_log = ActionLog{};
    EXPECT_EQ(TrackControl(s, local, Action), kControlNoPart);
    EXPECT_EQ(g_log.parts.size(), 1u);
    EXPECT_EQ(GetControlValue(s), 2);

    // Value stays in the range; the parts follow the value.
    SetControlValue(s, 500);
    // 500 is cut to the maximum of 100. The thumb is then at the bottom, so a point near the top
    // falls in the page-up area.
    EXPECT_EQ(GetControlValue(s), 100);
    EXPECT_EQ(TestControl(s, Point{30, 288}), kControlPageUp);
    SetControlMaximum(s, 0);
    EXPECT_EQ(TestControl(s, Point{30, 288}), kControlNoPart);   // no range: nothing to hit
}

TEST_F(InteractionTest, ThumbTracksToANewValue) {
    Rect sr{10, 280, 190, 296};
    ControlRef s = NewControl(win, &sr, nullptr, true, 0, 0, 100, scrollBarProc, 0);
    Point thumb = Global(win, 288, 33);
    // At value 0 the thumb sits just below the up arrow, where 33 hits it. The release at 200 is
    // 10 past the bar's bottom of 190, yet still counts and gives the maximum.
    Gesture({thumb, Global(win, 288, 100), Global(win, 288, 200)});
    EventRecord ev;
    ASSERT_TRUE(NextPress(&ev));
    Point local = ev.where;
    GlobalToLocal(&local);
    ControlRef hit;
    ASSERT_EQ(FindControl(local, win, &hit), kControlIndicatorPart);
    EXPECT_EQ(TrackControl(hit, local, nullptr), kControlIndicatorPart);
    EXPECT_EQ(GetControlValue(s), 100);
}

TEST_F(InteractionTest, WindowPartsCloseBoxAndResize) {
    Rect f;
    GetWindowFrame(win, &f);
    WindowPtr w;
    EXPECT_EQ(FindWindow(Point{(int16_t)(f.top + 9), (int16_t)(f.left + 13)}, &w), inGoAway);
    EXPECT_EQ(FindWindow(Point{(int16_t)(f.top + 9), (int16_t)(f.left + 100)}, &w), inDrag);
    EXPECT_EQ(FindWindow(Point{295, 395}, &w), inGrow);
    EXPECT_EQ(FindWindow(Point{150, 150}, &w), inContent);
    EXPECT_EQ(w, win);
    EXPECT_EQ(FindWindow(Point{5, 5}, &w), inMenuBar);
    EXPECT_EQ(FindWindow(Point{500, 700}, &w), inDesk);

    Point box{(int16_t)(f.top + 9), (int16_t)(f.left + 13)};
    // Pressed in the close box but released 47 pixels to its right, so the window must not be
    // reported as closed.
    Gesture({box, Point{(int16_t)(f.top + 9), (int16_t)(f.left + 60)}});
    EventRecord ev;
    ASSERT_TRUE(NextPress(&ev));
    EXPECT_FALSE(TrackGoAway(win, ev.where));
    Gesture({box});
    ASSERT_TRUE(NextPress(&ev));
    EXPECT_TRUE(TrackGoAway(win, ev.where));

    // Resize within limits: asked for 500 wide, allowed 350.
    Gesture({Point{295, 395}, Point{400, 600}});
    ASSERT_TRUE(NextPress(&ev));
    // Not a place on the screen: top and left are the smallest height and width, bottom and right
    // the largest.
    Rect limits{100, 120, 250, 350};
    int32_t size = GrowWindow(win, ev.where, &limits);
    // The height comes in the high word and the width in the low word, while SizeWindow takes the
    // width first.
    EXPECT_EQ(size >> 16, 250);
    EXPECT_EQ(size & 0xFFFF, 350);
    SizeWindow(win, 350, 250, true);
    Rect b;
    GetWindowBounds(win, &b);
    EXPECT_EQ(b.right - b.left, 350);
    RgnHandle upd = NewRgn();
    GetWindowUpdateRgn(win, upd);
    EXPECT_TRUE(PtInRgn(Point{220, 320}, upd));   // the new part waits for an update
    DisposeRgn(upd);
}

TEST_F(InteractionTest, EventsCloseRequestActivationAndKeyMap) {
    PostCloseRequest(win);
    EventRecord ev;
    ASSERT_TRUE(GetNextEvent(everyEvent, &ev));
    EXPECT_EQ(ev.what, kCloseRequestEvt);
    EXPECT_EQ(EventWindow(&ev), win);

    Rect r2{150, 450, 250, 650};
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \x01 escape.
    WindowPtr second = NewWindow(nullptr, &r2, (const unsigned char *)"\x01" "B", true, documentProc, kFrontMost, true, 0);
    EXPECT_EQ(FrontWindow(), second);
    bool deact = false, act = false;
    while (GetNextEvent(everyEvent, &ev)) {
        // Activation and deactivation share one event kind; only activeFlag tells them apart.
        if (ev.what == activateEvt && EventWindow(&ev) == win && !(ev.modifiers & activeFlag)) deact = true;
        if (ev.what == activateEvt && EventWindow(&ev) == second && (ev.modifiers & activeFlag)) act = true;
        // An update event returns for as long as the window's update region is not empty. Without
        // this pair the loop would not end.
        if (ev.what == updateEvt) { BeginUpdate(EventWindow(&ev)); EndUpdate(EventWindow(&ev)); }
    }
    EXPECT_TRUE(deact);
    EXPECT_TRUE(act);
    SelectWindow(win);
    EXPECT_EQ(FrontWindow(), win);
    DisposeWindow(second);

    // Key 58 is the option key in the key map; F1 arrives as 0x7A10.
    KeyMap keys;
    GetKeys(keys);
    // The map holds one bit per key, eight to a byte: key 58 is bit 2 of byte 7.
    EXPECT_FALSE(keys[58 >> 3] & (1 << (58 & 7)));
    InjectKeyState(kKeyOption, true);
    InjectKey(kFunctionKeyChar, kKeyF1, 0);
    bool f1 = false;
    // Runs until the queue is empty, which the null event check below relies on.
    while (GetNextEvent(everyEvent, &ev))
        if (ev.what == keyDown) f1 = ev.message == 0x7A10 && (ev.modifiers & optionKey);
    EXPECT_TRUE(f1);
    GetKeys(keys);
    EXPECT_TRUE(keys[58 >> 3] & (1 << (58 & 7)));
    // Nothing waiting: a null event.
    EXPECT_FALSE(WaitNextEvent(everyEvent, &ev, 0, nullptr));
    EXPECT_EQ(ev.what, nullEvent);
}

TEST_F(InteractionTest, UpdateRegionsAndBeginEndUpdate) {
    Rect r{10, 10, 20, 20};
    // InvalRect takes no window and works on the current port.
    InvalRect(&r);
    EventRecord ev;
    ASSERT_TRUE(GetNextEvent(everyEvent, &ev));
    ASSERT_EQ(ev.what, updateEvt);
    // Limits drawing to the 10 to 20 square and empties the update region. So the large PaintRect
    // blackens 15,15 but not 50,50, and no second update event follows.
    BeginUpdate(win);
    Rect all{0, 0, 200, 300};
    PaintRect(&all);   // only the update region is drawn
    EndUpdate(win);
    EXPECT_EQ(LocalPixel(15, 15), 0u);
    EXPECT_EQ(LocalPixel(50, 50), 0xFFFFFFu);
    EXPECT_FALSE(GetNextEvent(everyEvent, &ev));
}

// A menu built in file order as a MENU resource holds it.
Handle MenuBytes(int16_t id, const char *title, std::vector<std::pair<const char *, char>> items) {
    std::vector<unsigned char> v;
    v.push_back((unsigned char)(id >> 8)); v.push_back((unsigned char)id);
    // Eight zero bytes fill offsets 2 to 9, so the enable flags start at 10 and the title at 14.
    for (int i = 0; i < 8; i++) v.push_back(0);
    v.insert(v.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    v.push_back((unsigned char)strlen(title));
    v.insert(v.end(), title, title + strlen(title));
    for (auto &it : items) {
        v.push_back((unsigned char)strlen(it.first));
        v.insert(v.end(), it.first, it.first + strlen(it.first));
        // Four bytes follow each item's text; the second is the command key, with 0 for none.
        v.insert(v.end(), {0, (unsigned char)it.second, 0, 0});
    }
    // A zero length byte where the next item would begin ends the list.
    v.push_back(0);
    // native order: the id and the flags
    std::swap(v[0], v[1]);
    return NewHandleFrom(v.data(), (int32_t)v.size());
}

// What the window procedure shares with the test: idle counts the menu's idle messages, saved is
// the procedure that was replaced, and posted keeps the release from being posted twice.
struct HookState {
    int idle = 0;
    LONG saved = 0;
    bool posted = false;
} g_hook;

LRESULT Hook(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_ENTERIDLE && w == MSGF_MENU) {
        g_hook.idle++;
        POINT p;
        GetCursorPos(&p);
        if (!g_hook.posted && p.x > 600) {   // moved far right: end the menu
            // Posted, not sent, so the message waits in the queue until the menu's own loop
            // fetches it after this procedure returns.
            PostMessageA(hwnd, WM_LBUTTONUP, 0, 0);
            g_hook.posted = true;
        }
    }
    // Passes on the idle messages too, so the window behaves as it did before the hook.
    return CallWindowProcA(g_hook.saved, hwnd, msg, w, l);
}

TEST_F(InteractionTest, PopUpMenuChosenByPressMoveRelease) {
    MenuHandle m = MenuBytes(300, "Cmd", {{"Open", 'O'}, {"Close", 0}, {"Quit", 'Q'}});
    ASSERT_EQ(CountMenuItems(m), 3);
    // hierMenu puts the menu in the menu list without showing it in the menu bar.
    InsertMenu(m, hierMenu);
    HWND hwnd = GetActiveWindow();
    ASSERT_EQ(hwnd, GetNativeWindow(win));
    g_hook = HookState{};
    // Returns the previous procedure, which Hook calls for each message and which is put back
    // after the menu tests.
    g_hook.saved = SetWindowLongA(hwnd, GWL_WNDPROC, (LONG)AddressToToken((const void *)&Hook));
    Point title = Global(win, 20, 10);
    // Item rows are 16 or more high; item 1's top at title + 6.
    Point item3 = Global(win, 40, 16 + 2 * 18 + 8);
    Gesture({title, Global(win, 30, 30), item3});
    EventRecord ev;
    ASSERT_TRUE(NextPress(&ev));
    int32_t choice = PopUpMenuSelect(m, (int16_t)(title.v + 6), title.h, 1);
    EXPECT_GT(g_hook.idle, 0);
    EXPECT_EQ(choice >> 16, 300);
    EXPECT_GE(choice & 0xFFFF, 2);   // one of the lower items, by the font's row height

    // A release posted by the hook ends the menu with no choice while the button is held.
    g_hook.posted = false;
    InjectMouseMove(title);
    InjectMouseDown(title, 0);
    InjectMouseMove(Global(win, 30, 30));
    // The horizontal 700 is past the hook's limit of 600, so the next idle message posts the
    // release while the injected button is still down.
    InjectMouseMove(Point{300, 700});
    InjectMouseMove(Point{300, 710});
    InjectMouseUp(Point{300, 710});
    ASSERT_TRUE(NextPress(&ev));
    EXPECT_EQ(PopUpMenuSelect(m, (int16_t)(title.v + 6), title.h, 1), 0);
    EXPECT_TRUE(g_hook.posted);
    EXPECT_TRUE(StillDown() || Button());   // the gesture goes on
    // Uses up the rest of the gesture, so its release does not reach later steps.
    while (WaitMouseUp()) {
    }
    SetWindowLongA(hwnd, GWL_WNDPROC, g_hook.saved);
    // Takes the menu out of the list but leaves the handle valid; it is inserted again below and
    // disposed of only at the end.
    DeleteMenu(300);

    // Command keys and enabling.
    InsertMenu(m, 0);
    // The key matches in either case, and the result has the menu id in the high word and the item
    // in the low word.
    EXPECT_EQ(MenuKey('q'), (300 << 16) | 3);
    DisableItem(m, 3);
    EXPECT_EQ(MenuKey('Q'), 0);
    // The new text is 10 characters against 5, so the data of item 3 has to move; its text is read
    // back below to show it survived. The literal is split because C is a hex digit.
    SetMenuItemText(m, 2, (const unsigned char *)"\x0a" "Close now!");
    unsigned char t[256];
    GetMenuItemText(m, 2, t);
    EXPECT_EQ(std::string((char *)t + 1, t[0]), "Close now!");
    GetMenuItemText(m, 3, t);
    EXPECT_EQ(std::string((char *)t + 1, t[0]), "Quit");
    DeleteMenu(300);
    DisposeHandle(m);
}

TEST_F(InteractionTest, DamagedMenusGiveNoMenu) {
    // Each case breaks the layout at a later point: no data, a head under 14 bytes, a title length
    // of 50 with one byte left, an item length of 40 with one byte left, and a complete item with
    // no closing zero.
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"short head", {0, 1, 0, 0}},
        {"title past the end", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 50, 'A'}},
        {"item past the end", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 'A', 40, 'x'}},
        {"no terminator", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 'A', 1, 'x', 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Handle h = NewHandleFrom(c.bytes.data(), (int32_t)c.bytes.size());
        EXPECT_EQ(CountMenuItems(h), 0) << c.name;
        // Three of the cases hold a readable id of 1, and the last also a whole item. Zero here
        // means the damaged menu is refused as a whole, not read up to the damage.
        EXPECT_EQ(GetMenuID(h), 0) << c.name;
        InsertMenu(h, hierMenu);
        EXPECT_EQ(PopUpMenuSelect(h, 100, 100, 1), 0) << c.name;
        // Starts with a length of 9, so the zero checked below must have been written by the call.
        unsigned char t[256] = {9};
        GetMenuItemText(h, 1, t);
        EXPECT_EQ(t[0], 0) << c.name;
        DisposeHandle(h);
    }
    EXPECT_EQ(GetMenu(12345), 0u);
}

}  // namespace
