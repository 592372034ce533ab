// An open menu on the screen (drawn over everything, the pixels below kept and put
// back), the item under the mouse, and the pop-up loop with the window-procedure
// messages of the active native window: an idle notice on every turn, a posted
// release that ends the menu, a posted press that comes back once it has closed.
#include "layer_state.h"
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_win32.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "menu_internal.h"

namespace zpui {

// Size and font are replaced together or not at all: a resource that is absent, too short or holds
// a size outside 1 to 127 leaves the system font at 12.
static void MenuFont(int16_t *font, int16_t *size) {
    *font = kSystemFont;
    *size = 12;
    // The menu definition resource may name the font and size of pop-ups.
    Handle h = GetResource(FOURCC('M', 'D', 'E', 'F'), 256);
    // 16 bytes is where the second of the two fields read below ends.
    if (h && GetHandleSize(h) >= 16) {
        const unsigned char *d = (const unsigned char *)HDeref(h);
        int16_t s, f;
        memcpy(&s, d + 12, 2);
        memcpy(&f, d + 14, 2);
        if (s > 0 && s < 128) { *size = s; *font = f; }
    }
}

// Draws into the current port, so the caller sets the screen port first and restores its text
// settings and colour. Items count from 1: with the frame's top at 20 and a height of 16, item 1
// covers rows 21 to 36 and item 2 starts at 37.
static void DrawItem(OpenMenu &om, int item) {
    Rect r{(int16_t)(om.frame.top + 1 + (item - 1) * om.itemHeight), (int16_t)(om.frame.left + 1),
           (int16_t)(om.frame.top + 1 + item * om.itemHeight), (int16_t)(om.frame.right - 2)};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0}, grey{0x9090, 0x9090, 0x9090},
        sel{0x3030, 0x5050, 0x9090};
    // A disabled item may be the hover item, but it is never drawn as selected.
    bool on = item == om.hover && IsItemEnabled(om.menu, (int16_t)item);
    RGBForeColor(on ? &sel : &white);
    PaintRect(&r);
    unsigned char text[256];
    GetMenuItemText(om.menu, (int16_t)item, text);
    // A counted string of length 1 holding a hyphen is a divider, drawn as a line across the
    // middle of its row.
    if (text[0] == 1 && text[1] == '-') {
        RGBForeColor(&grey);
        MoveTo(r.left, (int16_t)((r.top + r.bottom) / 2));
        LineTo((int16_t)(r.right - 1), (int16_t)((r.top + r.bottom) / 2));
        return;
    }
    RGBForeColor(on ? &white : IsItemEnabled(om.menu, (int16_t)item) ? &black : &grey);
    TextFont(om.font);
    TextSize(om.size);
    TextFace(normal);
    FontInfo fi;
    GetFontInfo(&fi);
    // Centres the text by its baseline: height 16, ascent 9 and descent 3 put it 11 below the
    // row's top, with 2 pixels free above and below.
    MoveTo((int16_t)(r.left + 14), (int16_t)(r.top + (om.itemHeight + fi.ascent - fi.descent) / 2));
    DrawString(text);
    int16_t key = GetItemCmd(om.menu, (int16_t)item);
    if (key > ' ') {
        unsigned char k[4] = {2, '^', (unsigned char)key, 0};
        MoveTo((int16_t)(r.right - 28), (int16_t)(r.top + (om.itemHeight + fi.ascent - fi.descent) / 2));
        DrawString(k);
    }
}

// Gives the row height without opening a menu. The formula must stay the same as the one in
// ShowMenu.
int PopupItemHeight() {
    int16_t font, size;
    MenuFont(&font, &size);
    GrafPtr save;
    GetPort(&save);
    GrafPortRecord *screen = ScreenPort();
    SetPort(screen);
    int16_t sf = screen->txFont, ss = screen->txSize;
    TextFont(font);
    TextSize(size);
    FontInfo fi;
    GetFontInfo(&fi);
    screen->txFont = sf;
    screen->txSize = ss;
    SetPort(save);
    return std::max(16, fi.ascent + fi.descent + 4);
}

// On success om holds what HideMenu needs to restore the screen, so it must be hidden before it is
// shown again. On false nothing has been drawn.
bool ShowMenu(OpenMenu &om, MenuHandle m, int16_t top, int16_t left) {
    if (!MenuValid(m)) return false;
    om.menu = m;
    om.hover = 0;
    MenuFont(&om.font, &om.size);
    GrafPtr save;
    GetPort(&save);
    GrafPortRecord *screen = ScreenPort();
    SetPort(screen);
    int16_t sf = screen->txFont, ss = screen->txSize, sface = screen->txFace;
    TextFont(om.font);
    TextSize(om.size);
    FontInfo fi;
    GetFontInfo(&fi);
    om.itemHeight = std::max(16, fi.ascent + fi.descent + 4);
    int n = CountMenuItems(m), w = 60;
    for (int i = 1; i <= n; i++) {
        unsigned char t[256];
        GetMenuItemText(m, (int16_t)i, t);
        // The extra 50 covers the 14 pixel inset on the left and the command key drawn 28 from the
        // right of the row.
        w = std::max(w, StringWidth(t) + 50);
    }
    // The 3 extra rows are the frame line above, the frame line below and the shadow.
    int h = n * om.itemHeight + 3;
    int sw = Width(), sh = Height();
    // Moves the menu back onto the screen: 200 wide at left 500 on a screen of 640, it opens at
    // 440.
    left = (int16_t)std::max(0, std::min<int>(left, sw - w));
    top = (int16_t)std::max<int>(0, std::min<int>(top, sh - h));
    om.frame = Rect{top, left, (int16_t)(top + h), (int16_t)(left + w)};
    om.saved.resize((size_t)w * h);
    uint32_t *px = Pixels();
    // Must come before any drawing below, or the menu's own pixels would be saved. Rows lie w
    // apart in the copy and sw apart on the screen.
    for (int y = 0; y < h; y++) memcpy(&om.saved[(size_t)y * w], px + (size_t)(top + y) * sw + left, (size_t)w * 4);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PenNormal();
    Rect f = om.frame;
    f.right -= 1;
    f.bottom -= 1;
    FrameRect(&f);
    Rect shadowB{(int16_t)(f.bottom), (int16_t)(f.left + 2), (int16_t)(f.bottom + 1), (int16_t)(f.right + 1)};
    Rect shadowR{(int16_t)(f.top + 2), f.right, (int16_t)(f.bottom + 1), (int16_t)(f.right + 1)};
    PaintRect(&shadowB);
    PaintRect(&shadowR);
    for (int i = 1; i <= n; i++) DrawItem(om, i);
    screen->txFont = sf; screen->txSize = ss; screen->txFace = sface;
    RGBForeColor(&black);
    SetPort(save);
    PresentIfDue(true);
    return true;
}

// The rows are written straight into the screen's pixels, past the drawing calls, so the area is
// marked dirty by hand. Anything drawn there while the menu was open is overwritten.
void HideMenu(OpenMenu &om) {
    int w = om.frame.right - om.frame.left, h = om.frame.bottom - om.frame.top;
    uint32_t *px = Pixels();
    int sw = Width();
    for (int y = 0; y < h; y++) memcpy(px + (size_t)(om.frame.top + y) * sw + om.frame.left, &om.saved[(size_t)y * w], (size_t)w * 4);
    MarkDirty(om.frame);
    PresentIfDue(true);
}

// The inverse of the rows in DrawItem: with top 20 and height 16, v = 36 gives item 1 and v = 37
// item 2. The lines below the last item work out as one too many and give 0.
int ItemUnder(OpenMenu &om, Point g) {
    if (!PtInRect(g, &om.frame)) return 0;
    int i = (g.v - om.frame.top - 1) / om.itemHeight + 1;
    return i >= 1 && i <= CountMenuItems(om.menu) ? i : 0;
}

void SetHover(OpenMenu &om, int item) {
    if (item == om.hover) return;
    GrafPtr save;
    GetPort(&save);
    GrafPortRecord *screen = ScreenPort();
    SetPort(screen);
    int16_t sf = screen->txFont, ss = screen->txSize, sface = screen->txFace;
    RGBColor fg = screen->fg;
    int old = om.hover;
    // Set before the redraws, since DrawItem compares with om.hover to choose the colours; only
    // the two rows that change are drawn.
    om.hover = item;
    if (old) DrawItem(om, old);
    if (item) DrawItem(om, item);
    screen->txFont = sf; screen->txSize = ss; screen->txFace = sface;
    screen->fg = fg;
    SetPort(save);
}

}  // namespace zpui

int32_t PopUpMenuSelect(MenuHandle m, int16_t top, int16_t left, int16_t popUpItem) {
    zpui::OpenMenu om;
    if (!zpui::MenuValid(m)) return 0;
    // Place the menu so that item popUpItem's top is at top.
    if (!zpui::ShowMenu(om, m, top, left)) return 0;
    // The item height is known only after the first ShowMenu. With height 16 and top 200, item 3
    // reopens the menu at 168, unless the screen's edge moves it.
    if (popUpItem > 1) {
        zpui::HideMenu(om);
        zpui::ShowMenu(om, m, (int16_t)(top - (popUpItem - 1) * om.itemHeight), left);
    }
    // An end requested before this menu opened must not close it.
    zpui::ClearPopupEnd();
    Layer().win32.inPopup = true;
    int32_t choice = 0;
    bool ended = false;
    for (;;) {
        // The idle notice of the menu loop, to the active window's procedure.
        HWND active = GetActiveWindow();
        if (active) CallWindowProcA(GetWindowLongA(active, GWL_WNDPROC), active, WM_ENTERIDLE, MSGF_MENU, 0);
        zpui::DeliverNativeMessages();
        // Checked after the messages are delivered, so that an end they ask for takes effect in
        // the same turn. It skips the mouse handling below, and the result is 0.
        if (zpui::PopupEndRequested()) { ended = true; break; }
        Point g;
        GetGlobalMouse(&g);
        zpui::SetHover(om, zpui::ItemUnder(om, g));
        if (!StillDown()) break;
    }
    if (!ended) {
        WaitMouseUp();
        Point g;
        GetGlobalMouse(&g);
        int item = zpui::ItemUnder(om, g);
        if (item && IsItemEnabled(m, (int16_t)item)) choice = ((int32_t)GetMenuID(m) << 16) | item;
    }
    // The flag is cleared and the screen restored before the last delivery, so those messages are
    // handled with the menu closed.
    Layer().win32.inPopup = false;
    zpui::HideMenu(om);
    zpui::DeliverNativeMessages();
    return choice;
}
