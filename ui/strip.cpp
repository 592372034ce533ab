// The menu strip of the module window and the window-procedure hook that lets the
// operator slide from one title to another while a menu is open.
#include "ui/strip.h"

#include <ctype.h>
#include <string.h>

#include "zp_events.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "host/module.h"
#include "host/resource_ids.h"
#include "ui/colours.h"
#include "ui/draw_helpers.h"

// Keeps a strip of menus in one resizable handle, draws their titles, matches command keys and
// pops menus up under the mouse. AddStripMenu fixes each title rectangle once, from the layout
// resource and the previous title, and drawing and tracking both read it back. TrackStrip puts
// InstallStripHook and RemoveStripHook around each pop-up; the hook ends the open menu when the
// mouse reaches another title, and TrackStrip's loop then opens that one. The hook's state is
// static, so one pop-up can be tracked at a time.
enum { kFirstTitleLeft = 10, kTitleInset = 4, kEraseBottom = 13 };

struct StripLayout {
    int16_t stripheight;
    int16_t stripfont;
    int16_t stripsize;
    int16_t titlepad;
    int16_t baselineup;
    uint8_t stripface;
};

struct SavedText {
    int16_t font, face, size;
};

// The strip cannot be laid out without its layout resource: false when it is missing.
static bool LoadLayout(StripLayout *layout)
{
    Handle h = GetResource(FOURCC('M', 'S', 'T', 'L'), kStripLayout);
    if (h == 0 || GetHandleSize(h) < 13)
        return false;
    const unsigned char *d = static_cast<const unsigned char *>(HDeref(h));
    memcpy(&layout->stripheight, d + 0, 2);
    memcpy(&layout->stripfont, d + 2, 2);
    memcpy(&layout->stripsize, d + 4, 2);
    memcpy(&layout->titlepad, d + 6, 2);
    memcpy(&layout->baselineup, d + 8, 2);
    layout->stripface = d[12];
    return true;
}

static SavedText UseStripText(const StripLayout &layout)
{
    GrafPtr port = GetCurrentPort();
    SavedText saved{GetPortTextFont(port), GetPortTextFace(port), GetPortTextSize(port)};
    TextFont(layout.stripfont);
    TextFace(layout.stripface);
    SetMappedTextSize(layout.stripsize);
    return saved;
}

static void RestoreText(const SavedText &saved)
{
    TextFont(saved.font);
    TextFace(saved.face);
    SetMappedTextSize(saved.size);
}

int16_t StripMenuCount(Handle striplist)
{
    if (GetHandleSize(striplist) < kStripCountSize)
        return 0;
    int16_t count;
    memcpy(&count, HDeref(striplist), 2);
    // A count the block cannot hold is taken as far as the block goes.
    int32_t room = (GetHandleSize(striplist) - kStripCountSize) / kStripEntrySize;
    if (count < 0)
        count = 0;
    // A block of 26 bytes has room for (26 - 2) / 12 = 2 menus, so a stored count of 5 becomes 2.
    if (count > room)
        count = (int16_t)room;
    return count;
}

MenuHandle StripMenuAt(Handle striplist, int16_t index, Rect *title)
{
    // An index out of range gives an empty rectangle and no menu; TrackStrip depends on that when
    // it asks for entry -1 of an empty strip.
    if (index < 0 || index >= StripMenuCount(striplist)) {
        if (title != nullptr)
            SetRect(title, 0, 0, 0, 0);
        return 0;
    }
    const unsigned char *entry =
        static_cast<const unsigned char *>(HDeref(striplist)) + kStripCountSize + index * kStripEntrySize;
    MenuHandle menu;
    memcpy(&menu, entry, 4);
    if (title != nullptr)
        memcpy(title, entry + 4, sizeof(Rect));
    return menu;
}

void AddStripMenu(Handle striplist, MenuHandle menu)
{
    StripLayout layout;
    if (menu == 0 || !LoadLayout(&layout))
        return;
    SavedText saved = UseStripText(layout);
    Str255 title;
    GetMenuTitle(menu, title);
    int16_t w = (int16_t)(StringWidth(title) + layout.titlepad);
    RestoreText(saved);

    int16_t count = StripMenuCount(striplist);
    Rect r;
    if (count == 0) {
        // The first menu gets no width, so the next one starts at the same 10. With a text of 40
        // and a pad of 8 that one spans 10 to 58, and a third starts at 58.
        r = Rect{0, kFirstTitleLeft, layout.stripheight, kFirstTitleLeft};
    } else {
        Rect prev;
        StripMenuAt(striplist, (int16_t)(count - 1), &prev);
        r = Rect{prev.top, prev.right, prev.bottom, (int16_t)(prev.right + w)};
    }
    int32_t size = kStripCountSize + (count + 1) * kStripEntrySize;
    SetHandleSize(striplist, size);
    // Nothing has been written yet, so a failed resize leaves the strip as it was. After a
    // successful one the block may have moved, so it is dereferenced below and not earlier.
    if (MemError() != noErr)
        return;
    unsigned char *d = static_cast<unsigned char *>(HDeref(striplist));
    unsigned char *entry = d + kStripCountSize + count * kStripEntrySize;
    memcpy(entry, &menu, 4);
    memcpy(entry + 4, &r, sizeof r);
    count++;
    memcpy(d, &count, 2);
}

void DrawStrip(Handle striplist)
{
    StripLayout layout;
    if (!LoadLayout(&layout))
        return;
    GrafPtr port = GetCurrentPort();
    Rect bounds;
    GetPortBounds(port, &bounds);
    SavedText saved = UseStripText(layout);
    Rect band{0, 0, kEraseBottom, bounds.right};
    EraseRect(&band);
    int16_t count = StripMenuCount(striplist);
    for (int16_t i = 1; i < count; i++) {
        Rect r;
        MenuHandle menu = StripMenuAt(striplist, i, &r);
        Str255 title;
        GetMenuTitle(menu, title);
        MoveTo((int16_t)(r.left + kTitleInset), (int16_t)(layout.stripheight - layout.baselineup));
        DrawString(title);
    }
    RestoreText(saved);
    MoveTo(0, layout.stripheight);
    LineTo(bounds.right, layout.stripheight);
    SetBackColour(kBackButtonFace);
}

int32_t StripMenuKey(Handle striplist, int16_t ch)
{
    int16_t wanted = (int16_t)toupper(ch & 0xFF);
    // Items without a command key report 0, so a 0 here would match the first of them that is
    // enabled.
    if (wanted == 0)
        return 0;
    int16_t count = StripMenuCount(striplist);
    for (int16_t i = 0; i < count; i++) {
        MenuHandle menu = StripMenuAt(striplist, i, nullptr);
        int16_t items = CountMenuItems(menu);
        for (int16_t item = 1; item <= items; item++) {
            // A disabled item with the key does not end the search. Menu 128, item 3 gives 128 *
            // 65536 + 3 = 8388611.
            if (toupper(GetItemCmd(menu, item) & 0xFF) == wanted && IsItemEnabled(menu, item))
                return ((int32_t)GetMenuID(menu) << 16) | item;
        }
    }
    return 0;
}

void DisposeStripMenus(Handle striplist)
{
    int16_t count = StripMenuCount(striplist);
    for (int16_t i = 0; i < count; i++)
        DisposeMenu(StripMenuAt(striplist, i, nullptr));
    // The handle itself stays, cut back to its count; with no room for entries StripMenuCount
    // gives 0 even before the count is cleared.
    SetHandleSize(striplist, kStripCountSize);
    if (MemError() == noErr) {
        int16_t none = 0;
        memcpy(HDeref(striplist), &none, 2);
    }
}

// State of the one pop-up that can be open.
static HWND gModuleWindow = 0;
static RECT gTitle = {0, 0, 0, 0};   // screen coordinates
static int32_t gStripLeft = 0;
static int32_t gStripRight = 0;
static HWND gHooked = 0;
static LONG gSavedProc = 0;
static bool gTracking = false;
static bool gClickPosted = false;

void InstallStripHook(HWND native, int16_t titleLeft, int16_t titleTop, int16_t titleRight,
                      int16_t titleBottom, int16_t stripLeft, int16_t stripRight)
{
    gModuleWindow = native;
    POINT topLeft{titleLeft, titleTop};
    POINT bottomRight{titleRight, titleBottom};
    // The hook compares with GetCursorPos, which gives screen coordinates.
    ClientToScreen(native, &topLeft);
    ClientToScreen(native, &bottomRight);
    gTitle = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    POINT left{stripLeft, titleTop};
    POINT right{stripRight, titleTop};
    ClientToScreen(native, &left);
    ClientToScreen(native, &right);
    gStripLeft = left.x;
    gStripRight = right.x;
    gClickPosted = false;
    gTracking = true;
    // The active window is hooked, which need not be native; the hook posts its messages to this
    // window too. With none active, no hook is set and sliding does nothing.
    gHooked = GetActiveWindow();
    gSavedProc = 0;
    if (gHooked != 0) {
        // Saved before the exchange because StripHookProc forwards to it from the first message
        // on. Installing twice without RemoveStripHook would save StripHookProc itself, which
        // would then call itself.
        gSavedProc = GetWindowLongA(gHooked, GWL_WNDPROC);
        SetWindowLongA(gHooked, GWL_WNDPROC, (LONG)AddressToToken(reinterpret_cast<const void *>(&StripHookProc)));
    }
}

void RemoveStripHook(void)
{
    if (gHooked != 0 && gSavedProc != 0)
        SetWindowLongA(gHooked, GWL_WNDPROC, gSavedProc);
    gHooked = 0;
    gSavedProc = 0;
}

LRESULT StripHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONUP)
        gTracking = false;
    // WM_ENTERIDLE with MSGF_MENU arrives while an open menu waits for input, so the mouse can be
    // checked without a timer. Once the hook has seen the button go up, sliding works only with
    // StripClickEmulation.
    if (msg == WM_ENTERIDLE && wParam == MSGF_MENU && (StripClickEmulation || gTracking)) {
        POINT pt;
        GetCursorPos(&pt);
        bool inBand = pt.y > gTitle.top && pt.y < gTitle.bottom && pt.x > gStripLeft && pt.x < gStripRight;
        if (inBand && !PtInRect(&gTitle, pt) && WindowFromPoint(pt) == gModuleWindow) {
            // Ending this menu lets TrackStrip open the one under the mouse.
            PostMessageA(gHooked, WM_LBUTTONUP, 0, 0);
            if (StripClickEmulation) {
                ScreenToClient(gHooked, &pt);
                // Client coordinates, y in the high word: x 30 and y 5 give 5 * 65536 + 30 =
                // 327710.
                PostMessageA(gHooked, WM_LBUTTONDOWN, 0, (LPARAM)(((uint32_t)(pt.y & 0xFFFF) << 16) | (uint32_t)(pt.x & 0xFFFF)));
                gClickPosted = true;
            }
        }
    }
    return CallWindowProcA(gSavedProc, hwnd, msg, wParam, lParam);
}

// The posted press counts once: a press that opened nothing must not keep the loop
// going after the button is up.
static bool TakeClickPosted(void)
{
    bool posted = gClickPosted;
    gClickPosted = false;
    return posted;
}

int32_t TrackStrip(Handle striplist)
{
    // The title rectangles and GetMouse are both local to this port, so the caller must have made
    // the module window current.
    GrafPtr port = GetCurrentPort();
    StripLayout layout;
    bool haveLayout = LoadLayout(&layout);
    int8_t state = HGetState(striplist);
    HLock(striplist);
    Handle mdef = GetResource(FOURCC('M', 'D', 'E', 'F'), kStripMenuDef);
    if (mdef != 0 && haveLayout && GetHandleSize(mdef) >= 16) {
        // The pop-ups are drawn by the layer in pixels: hand it the size the strip's
        // titles are drawn at, so menus and titles match.
        int16_t size = layout.stripsize == 9 ? 11 : layout.stripsize == 12 ? 15 : layout.stripsize;
        unsigned char *d = static_cast<unsigned char *>(HDeref(mdef));
        memcpy(d + 12, &size, 2);
        memcpy(d + 14, &layout.stripfont, 2);
    }
    int32_t choice = 0;
    int16_t count = StripMenuCount(striplist);
    Rect last;
    StripMenuAt(striplist, (int16_t)(count - 1), &last);
    HWND native = GetNativeWindow(GetWindowFromPort(port));
    // The body runs at least once, so a short click whose button is already up still opens a menu.
    do {
        Point mouse;
        GetMouse(&mouse);
        int16_t hit = -1;
        Rect title;
        for (int16_t i = 0; i < count; i++) {
            Rect r;
            StripMenuAt(striplist, i, &r);
            if (PtInRect(mouse, &r)) {
                hit = i;
                title = r;
            }
        }
        if (hit >= 0) {
            MenuHandle menu = StripMenuAt(striplist, hit, nullptr);
            // Inverting twice restores the title, provided both calls hit the same port; hence
            // SetPort before the second.
            InvertRect(&title);
            InstallStripHook(native, title.left, title.top, title.right, title.bottom, 0, last.right);
            Point corner{title.bottom, title.left};
            LocalToGlobal(&corner);
            // PopUpMenuSelect finds a menu only in the menu list, so it is inserted for the call
            // and taken out again after.
            InsertMenu(menu, hierMenu);
            // Each round that opens a menu overwrites the choice, so the last one opened decides.
            choice = PopUpMenuSelect(menu, (int16_t)(corner.v + 1), (int16_t)(corner.h + 1), 1);
            DeleteMenu(GetMenuID(menu));
            RemoveStripHook();
            SetPort(port);
            InvertRect(&title);
        }
    } while (StillDown() || (StripClickEmulation && TakeClickPosted()));
    HSetState(striplist, state);
    SetPort(port);
    return choice;
}
