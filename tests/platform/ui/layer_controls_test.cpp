// The default button of a plain window: outlined whenever it is drawn, moved from one
// button to another, refused for what is no push button of the window, and gone with
// the button.
#include "support/ui_test_util.h"

namespace {

class DefaultButton : public UiFixture {};

TEST_F(DefaultButton, OutlineFollowsTheMark) {
    SetPortWindowPort(win);
    Rect ra{100, 20, 120, 100}, rb{100, 140, 120, 220}, rs{10, 270, 90, 286};
    ControlRef a = NewControl(win, &ra, (const unsigned char *)"\x01" "A", true, 0, 0, 1, pushButProc, 0);
    ControlRef b = NewControl(win, &rb, (const unsigned char *)"\x01" "B", true, 0, 0, 1, pushButProc, 0);
    ControlRef s = NewControl(win, &rs, nullptr, true, 0, 0, 10, scrollBarProc, 0);
    ASSERT_TRUE(a && b && s);
    // A pixel of the outline, left of the button at half its height.
    auto outlined = [&](const Rect &r) { return LocalPixel(r.left - 3, (r.top + r.bottom) / 2) == 0x000000u; };
    EXPECT_FALSE(outlined(ra));
    EXPECT_EQ(GetWindowDefaultButton(win), nullptr);

    SetWindowDefaultButton(win, a);
    EXPECT_EQ(GetWindowDefaultButton(win), a);
    EXPECT_TRUE(outlined(ra));
    EXPECT_FALSE(outlined(rb));
    Rect all;
    GetPortBounds(GetWindowPort(win), &all);
    EraseRect(&all);
    DrawControls(win);   // drawn again, outline and all
    EXPECT_TRUE(outlined(ra));

    SetWindowDefaultButton(win, b);
    EXPECT_FALSE(outlined(ra));
    EXPECT_TRUE(outlined(rb));
    SetWindowDefaultButton(win, s);   // no push button: the mark stays
    EXPECT_EQ(GetWindowDefaultButton(win), b);

    HideControl(b);
    EXPECT_FALSE(outlined(rb));
    ShowControl(b);
    EXPECT_TRUE(outlined(rb));
    DisposeControl(b);
    EXPECT_EQ(GetWindowDefaultButton(win), nullptr);
    SetWindowDefaultButton(win, nullptr);
    EXPECT_EQ(GetWindowDefaultButton(win), nullptr);
}

}  // namespace
