// The module window's content: the top area's items and names, the header band and
// the visible rows of the list, the strip and the controls; item 22 and the
// integrate button's activity; pictures drawn with the module's drawing procedures.
#include "ui/list_view.h"

#include <string.h>

#include "zp_controls.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "base/journal_format.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "ui/colours.h"
#include "ui/draw_helpers.h"
#include "ui/item_rect.h"
#include "ui/module_window.h"
#include "ui/status_row.h"
#include "ui/strip.h"
#include "ui/transcript_lines.h"

enum {
    kItemEntrySize = 8,
    kItemHeadSize = 14,
    kColumnTitleUser = 15,   // of kWindowStrings: the titles the module writes itself
    kColumnTitleDate = 16,
    kColumnTitleTime = 17,
    kTitleInset = 3,
    kSizeBox = 15,
};

bool IsColourScreen(RestoreContext *ctx)
{
    GrafPtr port = ctx->window != nullptr ? GetWindowPort(ctx->window) : GetCurrentPort();
    return GetPortPixelDepth(port) >= 4;
}

void DrawModulePicture(PicHandle picture, const Rect *r)
{
    if (picture == 0)
        return;
    GrafPtr port = nullptr;
    GetPort(&port);
    QDProcs *saved = GetPortProcs(port);
    SetPortProcs(port, &DrawingProcs);
    DrawPicture(picture, r);
    SetPortProcs(port, saved);
}

static Rect ItemRect(RestoreContext *ctx, int16_t item)
{
    Rect r{0, 0, 0, 0};
    GetItemRect(kModuleWindow, &r, ctx->itemtable, item);
    return r;
}

// The rectangle and text offsets of an item, from the low 16 bits of its entry of the
// ItemOffsetTable; false when the item lies beyond the table.
static bool ItemOffsets(Handle table, int16_t item, int32_t *rectAt, int32_t *textAt)
{
    if (table == 0 || item < 1)
        return false;
    int32_t size = GetHandleSize(table);
    if ((int32_t)item * kItemEntrySize > size)
        return false;
    const unsigned char *t = static_cast<const unsigned char *>(HDeref(table));
    if (t == nullptr)
        return false;
    int32_t offsets[2];
    memcpy(offsets, t + (item - 1) * kItemEntrySize, sizeof offsets);
    *rectAt = (int32_t)(uint16_t)offsets[0];
    *textAt = (int32_t)(int16_t)offsets[1];
    return true;
}

int32_t ListedOperations(RestoreContext *ctx)
{
    if (ctx->opindex == 0 || ctx->entrycount <= 0)
        return 0;
    // Counted once per index: the window is drawn again and again, and the count must
    // not cost a pass over millions of entries each time.
    if (ctx->countedindex == ctx->opindex && ctx->countedentries == ctx->entrycount)
        return ctx->listedops;
    int32_t held = GetHandleSize(ctx->opindex) / kEntrySize;
    int32_t entries = ctx->entrycount < held ? ctx->entrycount : held;
    int64_t total = 0;
    for (int32_t i = 0; i < entries; i++) {
        OperationEntry e = GetOperationEntry(ctx->opindex, i);
        if (e.kind >= RecordOp1 && e.kind <= RecordOp3) {
            total += 1;
        } else if (e.where != 0 && e.kind >= StartTrans && e.kind <= CancelTrans) {
            TransRecord t;
            if (!GetTransRecord(ctx->transactions, e.where, &t))
                continue;
            total += (int64_t)t.count1 + t.count2 + t.count3;
        }
    }
    ctx->countedindex = ctx->opindex;
    ctx->countedentries = ctx->entrycount;
    ctx->listedops = total > INT32_MAX ? INT32_MAX : (int32_t)total;
    return ctx->listedops;
}

void CompleteEntryCountText(RestoreContext *ctx, Str255 text)
{
    Str255 count;
    NumToCountedString(ctx->entrycount, count);
    ReplaceHashMark(text, count);
    // A transaction is one entry: the operations the entries hold are said too.
    Str255 operations;
    GetIndString(operations, kWindowStrings, kOperationsText);
    if (operations[0] > 0) {
        NumToCountedString(ListedOperations(ctx), count);
        ReplaceHashMark(operations, count);
        AppendCountedString(text, operations);
    }
}

bool WindowItemText(RestoreContext *ctx, int16_t item, Str255 text)
{
    text[0] = 0;
    Handle items = GetResource(FOURCC('D', 'I', 'T', 'L'), ModuleTemplateId());
    int32_t rectAt = 0;
    int32_t textAt = 0;
    if (items == 0 || !ItemOffsets(ctx->itemtable, item, &rectAt, &textAt) || textAt < 1)
        return false;
    int32_t size = GetHandleSize(items);
    const unsigned char *d = static_cast<const unsigned char *>(HDeref(items));
    if (d == nullptr || textAt >= size)
        return false;
    int32_t length = d[textAt];
    if (textAt + 1 + length > size)
        length = size - textAt - 1;
    text[0] = (unsigned char)length;
    memcpy(text + 1, d + textAt + 1, (size_t)length);
    return true;
}

void DrawWindowItems(RestoreContext *ctx, int16_t first, int16_t last)
{
    // The status row draws its label and bar only while there is progress to show.
    if (first <= kItemProgressBar && last >= kItemProgressLabel && !(first == last && ctx->statusbusy)) {
        if (first < kItemProgressLabel)
            DrawWindowItems(ctx, first, kItemProgressLabel - 1);
        DrawStatusRow(ctx);
        if (last > kItemProgressBar)
            DrawWindowItems(ctx, kItemProgressBar + 1, last);
        return;
    }
    SetMappedTextSize(9);
    Handle items = GetResource(FOURCC('D', 'I', 'T', 'L'), ModuleTemplateId());
    if (items == 0)
        return;
    int8_t state = HGetState(items);
    HLock(items);
    int32_t size = GetHandleSize(items);
    const unsigned char *d = static_cast<const unsigned char *>(HDeref(items));
    for (int16_t i = first; d != nullptr && i <= last; i++) {
        int32_t rectAt = 0;
        int32_t textAt = 0;
        if (!ItemOffsets(ctx->itemtable, i, &rectAt, &textAt) || rectAt == 0)
            continue;
        // Offsets come from the table the window was built with; one that points
        // outside the item list is taken as no item rather than followed.
        if (rectAt + (int32_t)sizeof(Rect) > size)
            continue;
        Rect r;
        memcpy(&r, d + rectAt, sizeof r);
        OffsetRect(&r, 0, kStripHeight);
        MoveTo((int16_t)(r.left + 2), (int16_t)(r.bottom - 3));
        EraseRect(&r);
        if (textAt < 1 || textAt >= size) {
            FrameRect(&r);
            continue;
        }
        Str255 text;
        int32_t length = d[textAt];
        if (textAt + 1 + length > size)
            length = size - textAt - 1;
        text[0] = (unsigned char)length;
        memcpy(text + 1, d + textAt + 1, (size_t)length);
        if (i == kItemEntryCount)
            CompleteEntryCountText(ctx, text);
        if (r.top > kHeaderRuleTop)
            TextFace(bold);
        // The values' title ends where the users' column starts, which a narrow
        // window brings close.
        RgnHandle saved = 0;
        if (i == kItemValuesTitle && r.right > ctx->usercol - 6) {
            saved = NewRgn();
            GetClip(saved);
            Rect clip = r;
            clip.right = (int16_t)(ctx->usercol - 6);
            ClipRect(&clip);
        }
        DrawString(text);
        if (saved != 0) {
            SetClip(saved);
            DisposeRgn(saved);
        }
        TextFace(normal);
    }
    HSetState(items, state);
}

void DrawSelectedNumber(RestoreContext *ctx)
{
    Rect r = ItemRect(ctx, kItemSelected);
    Str255 number;
    NumToCountedString(ctx->selection + 1, number);
    DrawClippedString(&r, number);
    TellListState(ctx, false);
}

void ShowSelectedNumber(RestoreContext *ctx)
{
    SetBackColour(kBackButtonFace);
    if (ctx->integratebutton != nullptr)
        HiliteControl(ctx->integratebutton, IntegrateOffered(ctx) ? 0 : kControlInactive);
    DrawSelectedNumber(ctx);
    SetBackColour(kBackWindow);
}

static void DrawNameItem(RestoreContext *ctx, int16_t item, ConstStringPtr name)
{
    Rect r = ItemRect(ctx, item);
    DrawClippedString(&r, name);
}

static void DrawListHeader(RestoreContext *ctx)
{
    SetMappedTextSize(9);
    TextFace(bold);
    const int16_t titles[3][2] = {
        {kColumnTitleUser, ctx->usercol},
        {kColumnTitleDate, ctx->datecol},
        {kColumnTitleTime, ctx->timecol},
    };
    for (const auto &t : titles) {
        Str255 s;
        GetIndString(s, kWindowStrings, t[0]);
        MoveTo((int16_t)(t[1] + kTitleInset), kListTitleBaseline);
        DrawString(s);
    }
    TextFace(normal);
    const int16_t rules[4] = {119, 120, 142, 144};
    for (int16_t y : rules) {
        MoveTo(0, y);
        LineTo((int16_t)(ctx->listright + 16), y);
    }
}

// The size box, with the clip narrowed to its square so nothing else is touched.
static void DrawSizeBox(RestoreContext *ctx, const Rect *port)
{
    RgnHandle saved = NewRgn();
    GetClip(saved);
    Rect box{(int16_t)(port->bottom - kSizeBox), (int16_t)(port->right - kSizeBox), port->bottom, port->right};
    ClipRect(&box);
    DrawGrowIcon(ctx->window);
    SetClip(saved);
    DisposeRgn(saved);
}

int16_t SplitClosedSummary(RestoreContext *ctx, Str255 lines[2], Rect *first)
{
    *first = ItemRect(ctx, kItemLogName);
    lines[0][0] = lines[1][0] = 0;
    const unsigned char *text = ctx->integsummary;
    if (text[0] == 0 || ctx->window == nullptr)
        return 0;
    Rect port;
    GetPortBounds(GetWindowPort(ctx->window), &port);
    first->right = (int16_t)(port.right - 10);
    GrafPtr saved;
    GetPort(&saved);
    SetPortWindowPort(ctx->window);
    SetMappedTextSize(9);
    TextFace(normal);
    // DrawClippedString's room: the box less the 2 pixels the text starts in.
    const int16_t room = (int16_t)(first->right - first->left - 2);
    memcpy(lines[0], text, (size_t)text[0] + 1);
    int16_t n = 1;
    if (StringWidth(lines[0]) > room) {
        // The first line ends at the last blank it has room for; the rest follows.
        int16_t cut = 0;
        for (int16_t i = 1; i <= text[0]; i++) {
            if (text[i] != ' ')
                continue;
            Str255 head;
            head[0] = (unsigned char)(i - 1);
            memcpy(head + 1, text + 1, (size_t)(i - 1));
            if (StringWidth(head) > room)
                break;
            cut = i;
        }
        if (cut > 1) {
            lines[0][0] = (unsigned char)(cut - 1);
            lines[1][0] = (unsigned char)(text[0] - cut);
            memcpy(lines[1] + 1, text + cut + 1, lines[1][0]);
            n = 2;
        }
    }
    SetPort(saved);
    return n;
}

void DrawModuleWindow(RestoreContext *ctx)
{
    if (ctx->window == nullptr)
        return;
    SetPortWindowPort(ctx->window);
    Rect port;
    GetPortBounds(GetWindowPort(ctx->window), &port);

    SetBackColour(kBackButtonFace);
    // At least the customary 1200 square, and all of a window grown wider on a big
    // screen, so no stale pixels survive at its right.
    Rect all{0, 0, 1200, 1200};
    if (port.right > all.right)
        all.right = port.right;
    if (port.bottom > all.bottom)
        all.bottom = port.bottom;
    EraseRect(&all);

    DrawWindowItems(ctx, kItemDataLabel, kItemLogLabel);
    // Rows 4 and 5 show only with a journal: the compact window's second summary line
    // takes their place.
    if (ctx->journalopen)
        DrawWindowItems(ctx, kItemToggleLabel, kItemProgressBar);
    Rect emblem = ItemRect(ctx, kItemEmblem);
    DrawModulePicture(GetPicture(kEmblemPict), &emblem);
    DrawNameItem(ctx, kItemDataName, ctx->dataname);
    DrawNameItem(ctx, kItemStructName, ctx->structname);
    DrawStrip(ctx->striplist);

    if (ctx->journalopen) {
        SetBackColour(kBackButtonFace);
        Rect below{kListRowsTop, 0, all.bottom, all.right};
        EraseRect(&below);
        DrawWindowItems(ctx, kItemSelectedLabel, kItemTableTitle);
        // The values' title only over a values column: with no field shown the users
        // take its place.
        DrawWindowItems(ctx, kItemEntryCount, AnyFieldShown(ctx) ? kItemValuesTitle : kItemRecordTitle);
        DrawNameItem(ctx, kItemLogName, ctx->logname);
        DrawSelectedNumber(ctx);
        SetBackColour(kBackWindow);
        if (ctx->entrycount > 0) {
            Rect toggle = ItemRect(ctx, kItemToggle);
            DrawModulePicture(GetPicture(ctx->listshown ? kToggleShownPict : kToggleHiddenPict), &toggle);
        }
        if (ctx->listshown) {
            DrawListHeader(ctx);
            int32_t end = ctx->toprow + ctx->visiblerows;
            if (end > ctx->entrycount)
                end = ctx->entrycount;
            for (int32_t i = ctx->toprow; i < end; i++)
                DrawEntryRow(ctx, i);
            DrawSizeBox(ctx, &port);
        }
    } else if (ctx->integsummary[0] > 0) {
        // What the last integration did, on the journal's row and the one below it
        // when it needs two, as wide as the window.
        Str255 lines[2];
        Rect r;
        const int16_t n = SplitClosedSummary(ctx, lines, &r);
        for (int16_t i = 0; i < n; i++) {
            DrawClippedString(&r, lines[i]);
            OffsetRect(&r, 0, kListRowPitch);
        }
    }
    DrawControls(ctx->window);
    SetBackColour(kBackWindow);
}
