// The module window: building it from its template, its layout when resized, and the
// run of its event loop; also the drawing procedures every window of the module
// shares and the drawing of the engine's area.
#include "ui/module_window.h"

#include <string.h>

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_dates.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "base/placement.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "ui/colours.h"
#include "ui/draw_helpers.h"
#include "ui/item_rect.h"
#include "ui/list_view.h"
#include "ui/operation_window.h"
#include "ui/strip.h"

// Turns a window template and its item list into a live window with controls, fits the module
// window to the journal and list state, and brackets its event loop with set-up and teardown.
// MakeWindowFromTemplate creates the window; BuildItems then creates the controls and records
// where the items lie in the item list. BuildModuleWindow keeps the results in the RestoreContext
// that the layout functions and TearDownModuleWindow work on. DrawingProcs must be filled before a
// window draws, because the ports hold its address.
QDProcs DrawingProcs;

static int16_t gTemplateId = kModuleWindow;

enum {
    kWindowKindDefault = 4,
    kWindowKindDialogFrame = 1,
    kWindowKindModule = 722,
    kLaunchedKindMarker = 14,
    // One table entry is two int32 offsets into the item list: the rectangle at +0 and the text's
    // length byte at +4.
    kItemTableEntry = 8,
    kItemHeadSize = 14,
    kScrollBarBottom = 245,
    kScrollBarWidth = 16,
    kCommandMenuLaunchedItem = 7,
    kWorkFileIndex = 5,
    kDlogTitleOffset = 20,
};

// 12 November 1993 23:49:05: the widest date and time the list shows.

void PrepareDrawingProcs(void)
{
    SetStdProcs(&DrawingProcs);
    DrawingProcs.bitsProc = ModuleBitsProc;
}

void DrawAreaFrame(const Rect *r)
{
    EraseRect(r);
    FrameRect(r);
}

void DrawAreaLabel(int16_t h, int16_t v, ConstStringPtr label)
{
    MoveTo(h, v);
    DrawString(label);
}

int16_t ModuleTemplateId(void)
{
    return gTemplateId;
}

static void PutTableEntry(Handle table, int16_t item, int32_t rectOffset, int32_t textOffset)
{
    // A text offset of 0 means that the item has no label to draw; no real text lies there, since
    // the first item's length byte is at 15. The caller must have sized the table for item.
    unsigned char *t = static_cast<unsigned char *>(HDeref(table));
    if (t == nullptr)
        return;
    memcpy(t + item * kItemTableEntry, &rectOffset, 4);
    memcpy(t + item * kItemTableEntry + 4, &textOffset, 4);
}

// Creates the items of the item list in w and records their offsets in table.
static void BuildItems(WindowPtr w, Handle items, Handle table, ItemCallbackProc callback, RestoreContext *ctx)
{
    int32_t size = GetHandleSize(items);
    const unsigned char *d = static_cast<const unsigned char *>(HDeref(items));
    if (d == nullptr || size < 2)
        return;
    int16_t countLess1;
    memcpy(&countLess1, d, 2);
    int32_t count = (int32_t)countLess1 + 1;
    if (count <= 0)
        return;
    SetHandleSize(table, count * kItemTableEntry);
    if (MemError() != noErr)
        return;
    memset(HDeref(table), 0, (size_t)count * kItemTableEntry);

    int8_t state = HGetState(items);
    HLock(items);
    int32_t at = 2;
    for (int16_t i = 0; i < count; i++) {
        // An item list that ends early gives no more items: nothing is read past it.
        if (size - at < kItemHeadSize)
            break;
        d = static_cast<const unsigned char *>(HDeref(items));
        int32_t rectAt = at + 4;
        Rect r;
        memcpy(&r, d + rectAt, sizeof r);
        int type = d[at + 12] & 0x7F;
        int length = d[at + 13];
        if (size - at - kItemHeadSize < length)
            break;
        Str255 text;
        text[0] = (unsigned char)length;
        memcpy(text + 1, d + at + kItemHeadSize, (size_t)length);
        int32_t textAt = at + 13;
        PutTableEntry(table, i, rectAt, 0);
        OffsetRect(&r, 0, kStripHeight);
        switch (type) {
        case statText:
            PutTableEntry(table, i, rectAt, textAt);
            break;
        case kButtonItem:
        case kCheckBoxItem:
        case kRadioItem: {
            int16_t proc = type == kButtonItem ? (int16_t)pushButProc
                           : type == kCheckBoxItem ? (int16_t)(checkBoxProc | kUseWindowFont)
                                                   : (int16_t)(radioButProc | kUseWindowFont);
            ControlRef c = NewControl(w, &r, text, false, 0, 0, 1, proc, 0);
            if (c == nullptr)
                break;
            SetControlVisibility(c, true, false);
            if (callback != nullptr)
                callback(c, i, ctx);
            // A control the callback hid leaves its text to be drawn as a label.
            if (!IsControlVisible(c))
                PutTableEntry(table, i, rectAt, textAt);
            break;
        }
        case editText: {
            Rect box = r;
            InsetRect(&box, 1, 1);
            TEHandle te = TENew(&box, &box);
            if (te != nullptr && callback != nullptr)
                callback(te, i, ctx);
            break;
        }
        default:
            break;
        }
        at += kItemHeadSize + length + (length & 1);
    }
    HSetState(items, state);
}

WindowPtr MakeWindowFromTemplate(int16_t id, Handle table, ItemCallbackProc callback, RestoreContext *ctx)
{
    int16_t kind = kWindowKindDefault;
    for (int16_t framed : kDialogFrameTemplates)
        if (id == framed)
            kind = kWindowKindDialogFrame;
    WindowPtr behind = kFrontMost;
    if (id == kModuleWindow) {
        EngineParamBlock pb;
        EX_Get_infos(&pb);
        kind = kWindowKindModule;
        if (pb.result == noErr && (static_cast<uint32_t>(pb.arg1) & InfoLaunchedByEngine) != 0)
            behind = kBackMost;
    }

    int16_t screenBottom = 0;
    int16_t screenRight = 0;
    GetScreenBounds(&screenBottom, &screenRight);
    int16_t chosen = id;
    if (screenRight >= kWideScreenWidth && GetResource(FOURCC('D', 'L', 'O', 'G'), (int16_t)(id + kWideTemplateOffset)) != 0)
        chosen = (int16_t)(id + kWideTemplateOffset);
    Handle dlog = GetResource(FOURCC('D', 'L', 'O', 'G'), chosen);
    if (dlog == 0)
        return nullptr;
    int32_t dlogSize = GetHandleSize(dlog);
    const unsigned char *dd = static_cast<const unsigned char *>(HDeref(dlog));
    if (dd == nullptr || dlogSize < kDlogTitleOffset + 1 || dlogSize < kDlogTitleOffset + 1 + dd[kDlogTitleOffset])
        return nullptr;
    Rect bounds;
    memcpy(&bounds, dd, sizeof bounds);
    Str255 title;
    memcpy(title, dd + kDlogTitleOffset, (size_t)dd[kDlogTitleOffset] + 1);

    if (id == kModuleWindow) {
        int16_t width = (int16_t)(bounds.right - bounds.left);
        bounds.left = (int16_t)((screenRight - width) / 2);
        bounds.right = (int16_t)(bounds.left + width);
    } else {
        CentreRectOnScreen(&bounds);
    }
    bounds.bottom = (int16_t)(bounds.bottom + kStripHeight);

    Handle items = GetResource(FOURCC('D', 'I', 'T', 'L'), chosen);
    if (items == 0)
        return nullptr;

    EngineParamBlock pb;
    EX_NewWindow(&pb);
    WindowPtr w = NewWindow(nullptr, &bounds, title, true, kind, behind, true, 0);
    if (w == nullptr)
        return nullptr;
    SetPortWindowPort(w);
    SetMappedTextSize(9);
    SetPortProcs(GetWindowPort(w), &DrawingProcs);
    if (id == kModuleWindow)
        gTemplateId = chosen;
    if (table != 0)
        BuildItems(w, items, table, callback, ctx);
    return w;
}

void ItemCallback(void *item, int16_t index, RestoreContext *ctx)
{
    if (index == kItemOpenButton - 1) {
        ctx->openbutton = static_cast<ControlRef>(item);
    } else if (index == kItemIntegrateButton - 1) {
        ctx->integratebutton = static_cast<ControlRef>(item);
        HiliteControl(ctx->integratebutton, kControlInactive);
    }
}

static void LoadStripMenu(RestoreContext *ctx, int16_t id)
{
    MenuHandle m = GetMenu(id);
    if (m == 0)
        return;
    // The strip disposes its menus itself, so the menu must stop belonging to the resource file
    // first; otherwise the Resource Manager would keep a handle to freed memory.
    DetachResource(m);
    AddStripMenu(ctx->striplist, m);
}

static MenuHandle CommandMenu(RestoreContext *ctx)
{
    int16_t count = StripMenuCount(ctx->striplist);
    for (int16_t i = 0; i < count; i++) {
        MenuHandle m = StripMenuAt(ctx->striplist, i, nullptr);
        if (GetMenuID(m) == kCommandMenu)
            return m;
    }
    return 0;
}

int16_t CompactWindowHeight(RestoreContext *ctx)
{
    Rect r{0, 0, 0, 0};
    GetItemRect(kModuleWindow, &r, ctx->itemtable, kItemIntegrateButton);
    // A summary of two lines shows its second one too.
    Str255 lines[2];
    Rect first;
    const int16_t extra = SplitClosedSummary(ctx, lines, &first) == 2 ? kListRowPitch : 0;
    return (int16_t)(r.top - 2 + extra);
}

// The open and integrate buttons moved d pixels to the right (left when negative),
// as they follow the window's right edge.
static void MoveButtonsAcross(RestoreContext *ctx, int16_t d)
{
    ControlRef buttons[2] = {ctx->openbutton, ctx->integratebutton};
    for (ControlRef b : buttons) {
        if (b == nullptr)
            continue;
        Rect r;
        GetControlBounds(b, &r);
        MoveControl(b, (int16_t)(r.left + d), r.top);
    }
}

void LayOutListWindow(RestoreContext *ctx, int16_t height, int16_t width, bool keepOneRow)
{
    WindowPtr w = ctx->window;
    Rect port;
    GetPortBounds(GetWindowPort(w), &port);
    int16_t current = (int16_t)(port.right - port.left);
    int16_t rows = (int16_t)((height - kListRowsTop) / kListRowPitch);
    if (rows < 1 && keepOneRow)
        rows = 1;
    ctx->visiblerows = rows;
    int16_t d = (int16_t)(width - current);
    ctx->listright = (int16_t)(ctx->listright + d);
    LayOutListColumns(ctx);
    MoveButtonsAcross(ctx, d);
    if (ctx->scrollbar != nullptr) {
        MoveControl(ctx->scrollbar, (int16_t)(width - 15), kListRowsTop);
        int16_t barHeight = (int16_t)(rows * kListRowPitch - 15);
        SizeControl(ctx->scrollbar, kScrollBarWidth, barHeight > 0 ? barHeight : 0);
    }
    SizeWindow(w, width, (int16_t)(rows * kListRowPitch + kListRowsTop), false);
    SetPortWindowPort(w);
    Rect all;
    GetPortBounds(GetWindowPort(w), &all);
    InvalRect(&all);
}

void ResizeModuleWindow(RestoreContext *ctx, int16_t height, int16_t width)
{
    WindowPtr w = ctx->window;
    Rect port;
    GetPortBounds(GetWindowPort(w), &port);
    int16_t current = (int16_t)(port.right - port.left);
    if (!ctx->journalopen) {
        int16_t compact = CompactWindowHeight(ctx);
        if (compact > 0)
            SizeWindow(w, current, compact, true);
        return;
    }
    if (!ctx->listshown) {
        SizeWindow(w, current, kHiddenListHeight, true);
        return;
    }
    LayOutListWindow(ctx, height, width, true);
}

void NameScriptTargets(RestoreContext *ctx)
{
    ScriptTargets t{};
    t.window = ctx->window;
    t.itemListID = gTemplateId;
    t.stripOffset = kStripHeight;
    int16_t count = StripMenuCount(ctx->striplist);
    for (int16_t i = 1; i < count; i++) {
        Rect title;
        MenuHandle m = StripMenuAt(ctx->striplist, i, &title);
        if (GetMenuID(m) != kCommandMenu)
            continue;
        t.menuTitle = Point{(int16_t)((title.top + title.bottom) / 2), (int16_t)((title.left + title.right) / 2)};
        // The pop-up's frame starts one pixel below and right of the title, and its
        // first item one pixel inside the frame.
        t.menuItems = Point{(int16_t)(title.bottom + 2), (int16_t)(title.left + 2)};
    }
    t.rowTop = kListRowsTop;
    t.rowHeight = kListRowPitch;
    t.topEntry = ctx->toprow;
    // Read again at every row step, so a row is found exactly after the list scrolled.
    t.topEntryRef = &ctx->toprow;
    t.scrollbar = ctx->scrollbar;
    t.scrollScaleRef = &ctx->scrollscale;
    t.entryCountRef = &ctx->entrycount;
    t.commandMenu = CommandMenu(ctx);
    // The buttons follow the window's right edge, away from their template's places.
    t.controls[0] = ctx->openbutton;
    t.controls[1] = ctx->integratebutton;
    SetScriptTargets(&t);
}

// The window uses the screen's width where there is room, kScreenMargin from either
// side: the template's width is the least it has. The buttons and the list's right
// edge (its scroll bar, the user, date and time columns) follow the right edge, so
// the field values get the room; the window stays centred.
static void WidenForScreen(RestoreContext *ctx)
{
    WindowPtr w = ctx->window;
    int16_t screenBottom = 0;
    int16_t screenRight = 0;
    GetScreenBounds(&screenBottom, &screenRight);
    Rect port;
    GetPortBounds(GetWindowPort(w), &port);
    const int16_t width = (int16_t)(port.right - port.left);
    const int16_t wanted = (int16_t)(screenRight - 2 * kScreenMargin);
    if (wanted <= width)
        return;
    const int16_t d = (int16_t)(wanted - width);
    MoveButtonsAcross(ctx, d);
    if (ctx->scrollbar != nullptr) {
        Rect r;
        GetControlBounds(ctx->scrollbar, &r);
        MoveControl(ctx->scrollbar, (int16_t)(r.left + d), r.top);
    }
    ctx->listright = (int16_t)(ctx->listright + d);
    SizeWindow(w, wanted, (int16_t)(port.bottom - port.top), false);
    Rect bounds;
    GetWindowBounds(w, &bounds);
    MoveWindow(w, (int16_t)((screenRight - wanted) / 2), bounds.top, false);
}

static void TakeEngineNames(RestoreContext *ctx)
{
    // Cleared first, so a failed call leaves empty names rather than stack contents.
    EngineParamBlock pb;
    memset(&pb, 0, sizeof pb);
    OSErr err = EX_Get_infos(&pb);
    CopyNameToField(pb.text, ctx->structname, sizeof ctx->structname);
    CopyNameToField(pb.name, ctx->dataname, sizeof ctx->dataname);
    if (err != noErr)
        return;
    // The structure file's reference lies in the engine's record.
    if (pb.record != 0 && GetHandleSize(pb.record) >= kEngineRecordStructRef + 2) {
        const unsigned char *rec = static_cast<const unsigned char *>(HDeref(pb.record));
        memcpy(&ctx->structref, rec + kEngineRecordStructRef, 2);
    }
}

bool BuildModuleWindow(RestoreContext *ctx)
{
    ctx->itemtable = NewHandle(0);
    if (ctx->itemtable == 0)
        return false;
    ctx->window = MakeWindowFromTemplate(kModuleWindow, ctx->itemtable, ItemCallback, ctx);
    if (ctx->window == nullptr) {
        DisposeHandle(ctx->itemtable);
        ctx->itemtable = 0;
        return false;
    }
    ctx->opwindow = &kModuleOperationWindow;

    EngineParamBlock pb;
    EX_Get_infos(&pb);
    // The names are the module's from here on; a block the engine left alone hands
    // nothing over, rather than a handle that is not ours.
    pb.data = 0;
    EX_Get_users(&pb);
    Handle names = static_cast<Handle>(pb.data);
    if (pb.result == noErr && names != 0 && IsValidHandle(names)) {
        ctx->usercount = pb.arg1;
        ctx->usercount2 = pb.arg2;
        ctx->usernames = names;
    }
    if (ctx->launchedbyengine)
        SetWindowKind(ctx->window, kLaunchedKindMarker);
    ctx->enginetask = EX_Get_task(&pb);

    LoadStripMenu(ctx, kAboutMenu);
    LoadStripMenu(ctx, kCommandMenu);
    MenuHandle command = CommandMenu(ctx);
    if (ctx->launchedbyengine && command != 0)
        DisableItem(command, kCommandMenuLaunchedItem);

    ctx->selection = -1;

    Rect port;
    GetPortBounds(GetWindowPort(ctx->window), &port);
    Rect bar{kListRowsTop, 0, kScrollBarBottom, (int16_t)(port.right + 1)};
    bar.left = (int16_t)(bar.right - kScrollBarWidth);
    ctx->scrollscale = (ctx->entrycount + 32768) >> 15;
    int32_t most = ctx->scrollscale > 0 ? (ctx->entrycount - 1) / ctx->scrollscale : 0;
    if (most < 0)
        most = 0;
    ctx->scrollbar = NewControl(ctx->window, &bar, nullptr, false, 0, 0, (int16_t)most, scrollBarProc,
                                (int32_t)AddressToToken(ctx));
    ctx->visiblerows = (kScrollBarBottom - kListRowsTop) / kListRowPitch;
    ctx->listright = bar.left;
    ctx->minwidth = bar.right;
    WidenForScreen(ctx);
    // From the list's real width and the users' names, whichever template was used.
    LayOutListColumns(ctx);

    TakeEngineNames(ctx);

    // No journal yet: the window starts compact, the integrate button hidden with the
    // scroll bar until one is open.
    if (ctx->integratebutton != nullptr)
        HideControl(ctx->integratebutton);
    ResizeModuleWindow(ctx, (int16_t)(port.bottom - port.top), (int16_t)(port.right - port.left));
    NameScriptTargets(ctx);
    return true;
}

void TearDownModuleWindow(RestoreContext *ctx)
{
    if (ctx->restored) {
        Str255 work;
        GetIndString(work, kWindowStrings, kWorkFileIndex);
        FSDelete(work, 0);
    }
    SetScriptTargets(nullptr);
    ctx->opwindow = nullptr;
    DisposeWindow(ctx->window);
    ctx->window = nullptr;
    ctx->openbutton = nullptr;
    ctx->integratebutton = nullptr;
    ctx->scrollbar = nullptr;
    DisposeStripMenus(ctx->striplist);
    DisposeHandle(ctx->itemtable);
    ctx->itemtable = 0;
}

void OpenModuleWindow(RestoreContext *ctx)
{
    if (!BuildModuleWindow(ctx))
        return;
    while (EventLoopPass(ctx)) {
    }
    TearDownModuleWindow(ctx);
}
