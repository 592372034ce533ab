// The menu list: the menus of the bar at the top of the screen (titles left to right)
// and the pop-up menus inserted for PopUpMenuSelect; drawing the bar, tracking a press
// in it, and command keys.
#include "layer_state.h"
#include "ui_internal.h"
#include "zp_menus.h"

#include <string.h>

#include <vector>

#include "menu_internal.h"

namespace {


// Titles run from x = 10, each as wide as its text plus 20: a first title 30 wide gets 10 to 60,
// and the next starts at 60. StringWidth measures in the current port's font, so the screen port
// is set to the font DrawMenuBar draws with, and its old text settings are put back afterwards.
void Layout() {
    GrafPtr save;
    GetPort(&save);
    GrafPortRecord *screen = zpui::ScreenPort();
    SetPort(screen);
    int16_t sf = screen->txFont, ss = screen->txSize, sface = screen->txFace;
    TextFont(kSystemFont);
    TextSize(12);
    TextFace(normal);
    int x = 10;
    for (MenuBarEntry &e : Layer().menus.menus) {
        if (e.popup) continue;
        unsigned char t[256];
        GetMenuTitle(e.menu, t);
        int w = StringWidth(t) + 20;
        e.title = Rect{0, (int16_t)x, (int16_t)(kMenuBarHeight - 1), (int16_t)(x + w)};
        x += w;
    }
    screen->txFont = sf; screen->txSize = ss; screen->txFace = sface;
    SetPort(save);
}

// Pop-up menus are found as well as bar menus. The pointer goes into the menu vector, so it holds
// only until an entry is inserted or erased.
MenuBarEntry *Find(int16_t id) {
    for (MenuBarEntry &e : Layer().menus.menus)
        if (zpui::MenuValid(e.menu) && GetMenuID(e.menu) == id) return &e;
    return nullptr;
}

// A second call undoes the first, so calls must stay paired with the hilited field. Unknown ids
// and pop-ups, which have no title, are ignored.
void InvertTitle(int16_t id) {
    MenuBarEntry *e = Find(id);
    if (!e || e->popup) return;
    GrafPtr save;
    GetPort(&save);
    SetPort(zpui::ScreenPort());
    InvertRect(&e->title);
    SetPort(save);
}

}  // namespace

// A menu already in the list keeps its place. Nothing is drawn here; the new title shows at the
// next DrawMenuBar.
void InsertMenu(MenuHandle m, int16_t beforeID) {
    if (!zpui::MenuValid(m)) return;
    for (const MenuBarEntry &e : Layer().menus.menus)
        if (e.menu == m) return;
    // An entry inserted with hierMenu can be found by its id, but layout, drawing, tracking and
    // command keys all pass over it.
    MenuBarEntry n{m, beforeID == hierMenu, Rect{0, 0, 0, 0}};
    if (beforeID > 0) {
        for (size_t i = 0; i < Layer().menus.menus.size(); i++)
            if (GetMenuID(Layer().menus.menus[i].menu) == beforeID) {
                Layer().menus.menus.insert(Layer().menus.menus.begin() + (long)i, n);
                Layout();
                return;
            }
    }
    // Reached when beforeID is not positive or names no menu in the list: the entry goes last.
    Layer().menus.menus.push_back(n);
    Layout();
}

void DeleteMenu(int16_t menuID) {
    for (size_t i = 0; i < Layer().menus.menus.size(); i++)
        if (!zpui::MenuValid(Layer().menus.menus[i].menu) || GetMenuID(Layer().menus.menus[i].menu) == menuID) {
            Layer().menus.menus.erase(Layer().menus.menus.begin() + (long)i);
            Layout();
            return;
        }
}

MenuHandle GetMenuHandle(int16_t menuID) {
    MenuBarEntry *e = Find(menuID);
    return e ? e->menu : 0;
}

// Pop-ups stay in the list. The highlight is reset directly, not through HiliteMenu, because its
// title may no longer be there to invert.
void ClearMenuBar(void) {
    std::vector<MenuBarEntry> keep;
    for (const MenuBarEntry &e : Layer().menus.menus)
        if (e.popup) keep.push_back(e);
    Layer().menus.menus = keep;
    Layer().menus.hilited = 0;
}

void DrawMenuBar(void) {
    GrafPtr save;
    GetPort(&save);
    GrafPortRecord *screen = zpui::ScreenPort();
    SetPort(screen);
    RGBColor fg = screen->fg;
    int16_t sf = screen->txFont, ss = screen->txSize, sface = screen->txFace;
    // The clip is widened to the whole screen port, so that one left there by other drawing cannot
    // cut the bar.
    RgnHandle clip = NewRgn();
    GetClip(clip);
    Rect all = screen->portRect;
    ClipRect(&all);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    Rect bar{0, 0, (int16_t)(kMenuBarHeight - 1), (int16_t)zpui::Width()};
    RGBForeColor(&white);
    PaintRect(&bar);
    RGBForeColor(&black);
    PenNormal();
    MoveTo(0, kMenuBarHeight - 1);
    LineTo((int16_t)(zpui::Width() - 1), kMenuBarHeight - 1);
    TextFont(kSystemFont);
    TextSize(12);
    TextFace(normal);
    Layout();
    for (const MenuBarEntry &e : Layer().menus.menus) {
        if (e.popup || !zpui::MenuValid(e.menu)) continue;
        unsigned char t[256];
        GetMenuTitle(e.menu, t);
        // The 10 is half of the 20 that Layout adds to each width, which centres the text in its
        // rectangle.
        MoveTo((int16_t)(e.title.left + 10), 14);
        DrawString(t);
    }
    // Painting the bar white wiped out the inversion. It is applied again so that the next
    // HiliteMenu, which inverts the old title once more, returns it to normal.
    if (Layer().menus.hilited) InvertTitle(Layer().menus.hilited);
    SetClip(clip);
    DisposeRgn(clip);
    screen->fg = fg;
    screen->txFont = sf; screen->txSize = ss; screen->txFace = sface;
    SetPort(save);
}

void HiliteMenu(int16_t menuID) {
    if (menuID == Layer().menus.hilited) return;
    if (Layer().menus.hilited) InvertTitle(Layer().menus.hilited);
    Layer().menus.hilited = menuID;
    if (Layer().menus.hilited) InvertTitle(Layer().menus.hilited);
}

// The result holds the menu ID in the high 16 bits and the item in the low ones: item 3 of menu
// 128 gives 8388611. After a choice the title stays highlighted until the caller calls
// HiliteMenu(0).
int32_t MenuSelect(Point start) {
    zpui::EnsureScreen();
    Point g = start;
    zpui::OpenMenu om;
    MenuBarEntry *open = nullptr;
    int32_t choice = 0;
    for (;;) {
        MenuBarEntry *under = nullptr;
        for (MenuBarEntry &e : Layer().menus.menus)
            if (!e.popup && PtInRect(g, &e.title)) under = &e;
        // Leaving the titles keeps the open menu, so the mouse can move down into it; only a
        // different title switches menus.
        if (under && under != open) {
            // The old menu goes first, so that the new one saves the pixels of the screen and not
            // those of its predecessor.
            if (open) zpui::HideMenu(om);
            HiliteMenu(GetMenuID(under->menu));
            open = zpui::ShowMenu(om, under->menu, kMenuBarHeight, under->title.left) ? under : nullptr;
        }
        if (open) zpui::SetHover(om, zpui::ItemUnder(om, g));
        if (!StillDown()) break;
        GetGlobalMouse(&g);
    }
    WaitMouseUp();
    GetGlobalMouse(&g);
    if (open) {
        int item = zpui::ItemUnder(om, g);
        if (item && IsItemEnabled(open->menu, (int16_t)item)) choice = ((int32_t)GetMenuID(open->menu) << 16) | item;
        zpui::HideMenu(om);
    }
    if (!choice) HiliteMenu(0);
    return choice;
}

// The first bar menu in list order with a matching item wins. Its title is left highlighted, and
// the result is packed as in MenuSelect.
int32_t MenuKey(int16_t ch) {
    for (const MenuBarEntry &e : Layer().menus.menus) {
        if (e.popup) continue;
        int16_t item = zpui::MenuKeyItem(e.menu, ch);
        if (item) {
            HiliteMenu(GetMenuID(e.menu));
            return ((int32_t)GetMenuID(e.menu) << 16) | item;
        }
    }
    return 0;
}

int16_t OpenDeskAcc(ConstStringPtr) { return 0; }
bool SystemEdit(int16_t) { return false; }
