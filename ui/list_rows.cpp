// One row of the operation list: the icon, the kind, the table, the record number
// and the chosen field values of a record operation, or the counts of a transaction;
// the user, date and time of both; the rules, the selection mark and the grey of the
// entries the database already holds.
//
// Table numbers, user numbers and the length bytes of name slots come from the
// journal or the engine: a number outside its table names nothing, and a length past
// its 32-byte slot is cut to the slot, so nothing is read outside a block.
#include "ui/list_view.h"

#include <string.h>

#include "zp_dates.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "base/fileio.h"
#include "base/journal_format.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "journal/opindex.h"
#include "ui/draw_helpers.h"
#include "ui/list_text.h"

enum {
    kNameSlot = 32,
    kNameMax = 31,
    kShownFieldsEntry = 10,
    kShownFieldsMost = 4,
    kKindTextRecord = 18,   // 18, 19, 20 for kinds 1, 2, 3
    kKindTextCommit = 21,
    kKindTextCancel = 22,
    kGreyPattern = 2,
    kSolidPattern = 1,
};

static const RGBColor kGreyText = {40000, 40000, 40000};
// A greyed row that is selected is inverted after it is drawn: drawn in this dark grey,
// it reads light grey on black, as plain grey would read dark grey on black.
static const RGBColor kGreySelectedText = {16000, 16000, 16000};
static const RGBColor kBlack = {0, 0, 0};
static const unsigned char kValueSeparator[] = "\x03 ; ";

// Slot `slot` of a block of 32-byte counted names, into out (cut to the slot); false
// when the block does not hold that slot.
static bool NameSlot(Handle names, int64_t slot, Str255 out)
{
    out[0] = 0;
    if (names == 0 || slot < 0)
        return false;
    int64_t size = GetHandleSize(names);
    if ((slot + 1) * kNameSlot > size)
        return false;
    const unsigned char *p = static_cast<const unsigned char *>(HDeref(names));
    if (p == nullptr)
        return false;
    p += slot * kNameSlot;
    int length = p[0] > kNameMax ? (int)kNameMax : (int)p[0];
    out[0] = (unsigned char)length;
    memcpy(out + 1, p + 1, (size_t)length);
    return true;
}

// The name of user number u: 1 to usercount name the first group, -11 downwards the
// second (-11 is slot usercount). Any other number names nobody.
bool UserName(RestoreContext *ctx, int16_t u, Str255 out)
{
    out[0] = 0;
    if (u == 0 || ctx->usercount == 0)
        return false;
    if (u >= 1 && u <= ctx->usercount)
        return NameSlot(ctx->usernames, u - 1, out);
    if (u <= -11 && -10 - (int64_t)u <= ctx->usercount2)
        return NameSlot(ctx->usernames, (int64_t)ctx->usercount - u - 11, out);
    return false;
}

static void DrawAt(int16_t h, int16_t v, ConstStringPtr s)
{
    MoveTo(h, v);
    DrawString(s);
}

static void DrawRightAligned(int16_t right, int16_t v, ConstStringPtr s)
{
    DrawAt((int16_t)(right - StringWidth(s)), v, s);
}

static void DrawListText(int16_t index, int16_t h, int16_t v)
{
    Str255 s;
    GetIndString(s, kWindowStrings, index);
    DrawAt(h, v, s);
}

static void DrawUserDateTime(RestoreContext *ctx, const headerrec *h, int16_t top)
{
    int16_t baseline = (int16_t)(top + kListTextDrop);
    Str255 s;
    if (UserName(ctx, h->user, s)) {
        Rect box{top, ctx->usercol, (int16_t)(top + kListRowHeight), (int16_t)(ctx->datecol - 6)};
        DrawClippedString(&box, s);
    }
    DateString(h->stamp, s);
    DrawRightAligned((int16_t)(ctx->timecol - 8), baseline, s);
    TimeString(h->stamp, true, s);
    DrawAt(ctx->timecol, baseline, s);
}

// The texts of the table's shown fields joined with " ; ", read from the record's
// image right after its header; empty when no field is shown or the image cannot be
// had.
static void BuildValuesText(RestoreContext *ctx, const headerrec *h, uint32_t where, Str255 out)
{
    out[0] = 0;
    if (ctx->shownfields == 0 || h->tablenum < 1 || h->tablenum > ctx->tablecount)
        return;
    int64_t at = (int64_t)(h->tablenum - 1) * kShownFieldsEntry;
    if (at + kShownFieldsEntry > GetHandleSize(ctx->shownfields))
        return;
    int16_t entry[5];
    memcpy(entry, static_cast<const unsigned char *>(HDeref(ctx->shownfields)) + at, sizeof entry);
    int16_t count = entry[0] > kShownFieldsMost ? (int16_t)kShownFieldsMost : entry[0];
    if (count < 1)
        return;
    // A damaged length would ask for a block bigger than the file; such an image can
    // never be read, so it is not allocated either.
    uint32_t eof = 0;
    if (GetEOF(ctx->logref, &eof) != noErr || where > eof || eof - where < kRecordHeaderSize ||
        h->datalen > eof - where - kRecordHeaderSize)
        return;
    Handle data = NewHandle((int32_t)h->datalen);
    if (data == 0)
        return;
    int8_t state = HGetState(data);
    HLock(data);
    bool read = h->datalen == 0 || MyFSRead(ctx->logref, (int32_t)h->datalen, HDeref(data)) == noErr;
    HSetState(data, state);
    if (read) {
        for (int16_t f = 0; f < count; f++) {
            EngineParamBlock pb;
            pb.text[0] = 0;
            EX_FieldText(&pb, data, h, entry[1 + f]);
            if (pb.result != noErr)
                pb.text[0] = 0;
            if (f > 0)
                AppendCountedString(out, kValueSeparator);
            AppendCountedString(out, pb.text);
        }
    }
    DisposeHandle(data);
}

static void DrawRecordRow(RestoreContext *ctx, uint32_t where, int16_t top)
{
    headerrec h;
    if (ReadRecordHeader(ctx->logref, where, &h) != noErr)
        return;
    int16_t baseline = (int16_t)(top + kListTextDrop);
    DrawUserDateTime(ctx, &h, top);
    if (IsRecordKind(h.kind))
        DrawListText((int16_t)(kKindTextRecord + h.kind - 1), ctx->kindcol, baseline);
    Str255 s;
    NumToCountedString(h.recnum, s);
    DrawRightAligned((int16_t)(ctx->valuescol - 5), baseline, s);
    if (h.tablenum >= 1 && h.tablenum <= ctx->tablecount && NameSlot(ctx->tablenames, h.tablenum - 1, s)) {
        Rect box{top, (int16_t)(ctx->tablecol + 2), (int16_t)(top + kListRowHeight), (int16_t)(ctx->valuescol - 63)};
        DrawClippedString(&box, s);
    }
    if (h.kind == RecordOp1 || h.kind == RecordOp3) {
        // The mark stands right after the header that was just read.
        BuildValuesText(ctx, &h, where, s);
        if (s[0] > 0) {
            SetMappedTextSize(9);
            // A value cut by the column's edge would pass for a whole one: what does
            // not fit ends with an ellipsis.
            FitString(s, (int16_t)(ctx->usercol - 6 - (ctx->valuescol + 4)));
            RgnHandle saved = NewRgn();
            GetClip(saved);
            Rect clip{top, ctx->valuescol, (int16_t)(top + kListRowHeight), (int16_t)(ctx->usercol - 6)};
            ClipRect(&clip);
            DrawAt((int16_t)(ctx->valuescol + 4), baseline, s);
            SetClip(saved);
            DisposeRgn(saved);
        }
    }
}

bool ClosesEveryProcess(const headerrec *closing)
{
    return (closing->kind == CommitTrans || closing->kind == CancelTrans) && closing->process == 0;
}

void ShowAsTransactionsOwn(headerrec *closing, const headerrec *start, int16_t entrykind)
{
    closing->kind = (uint8_t)(entrykind == StartTrans ? (int16_t)CancelTrans : entrykind);
    closing->process = start->process;
    closing->user = start->user;
}

static void DrawTransactionRow(RestoreContext *ctx, const OperationEntry *e, int16_t top)
{
    TransRecord tr;
    if (!GetTransRecord(ctx->transactions, e->where, &tr))
        return;
    headerrec h;
    if (ReadRecordHeader(ctx->logref, tr.pos, &h) != noErr)
        return;
    headerrec start;
    if (ClosesEveryProcess(&h) &&
        ReadRecordHeader(ctx->logref, TransPositionAt(ctx->transactions, e->where, 0), &start) == noErr)
        ShowAsTransactionsOwn(&h, &start, e->kind);
    int16_t baseline = (int16_t)(top + kListTextDrop);
    int kind = h.kind == StartTrans ? (int)CancelTrans : (int)h.kind;
    if (kind == CommitTrans)
        DrawListText(kKindTextCommit, ctx->kindcol, baseline);
    else if (kind == CancelTrans)
        DrawListText(kKindTextCancel, ctx->kindcol, baseline);
    DrawUserDateTime(ctx, &h, top);
    const uint32_t counts[3] = {tr.count1, tr.count2, tr.count3};
    const int16_t columns[3] = {ctx->count1col, ctx->count2col, ctx->count3col};
    for (int i = 0; i < 3; i++) {
        Str255 s;
        NumToCountedString((int32_t)counts[i], s);
        DrawAt(columns[i], baseline, s);
    }
}

static void DrawRowRules(RestoreContext *ctx, int16_t top, bool transaction)
{
    int16_t bottom = (int16_t)(top + kListRowHeight);
    MoveTo(0, bottom);
    LineTo(ctx->listright, bottom);
    int16_t xs[5] = {(int16_t)(ctx->usercol - 5), (int16_t)(ctx->tablecol - 5), ctx->valuescol,
                     (int16_t)(ctx->datecol - 5), (int16_t)(ctx->timecol - 5)};
    for (int i = 0; i < 5; i++) {
        if (i == 2 && transaction)
            continue;
        MoveTo(xs[i], bottom);
        LineTo(xs[i], top);
    }
}

static void DrawCountPictures(RestoreContext *ctx, bool colour, int16_t top)
{
    int16_t base = colour ? kColourIconBase : kMonoIconBase;
    for (int16_t i = 0; i < 3; i++) {
        // Each count's icon stands just left of its number.
        const int16_t columns[3] = {ctx->count1col, ctx->count2col, ctx->count3col};
        int16_t left = (int16_t)(columns[i] - 16);
        Rect r{top, left, (int16_t)(top + kListRowHeight), (int16_t)(left + 16)};
        PicHandle p = GetPicture((int16_t)(base + 1 + i));
        if (p != 0)
            DrawPicture(p, &r);
    }
}

void DrawEntryRow(RestoreContext *ctx, int32_t index)
{
    Handle opindex = ctx->opindex;
    if (opindex == 0 || ctx->window == nullptr)
        return;
    if (index < 0 || index >= ctx->entrycount)
        return;
    int64_t r = (int64_t)index - ctx->toprow;
    if (r < 0 || r >= ctx->visiblerows)
        return;
    if (((int64_t)index + 1) * kEntrySize > GetHandleSize(opindex))
        return;
    int8_t state = HGetState(opindex);
    HLock(opindex);
    bool colour = IsColourScreen(ctx);
    bool greyed = index <= ctx->lastdone;

    SetMappedTextSize(9);
    if (colour && greyed)
        RGBForeColor(index == ctx->selection ? &kGreySelectedText : &kGreyText);
    OperationEntry e = GetOperationEntry(opindex, index);
    int16_t kind = e.kind == StartTrans ? (int16_t)CancelTrans : e.kind;
    bool transaction = kind == CommitTrans || kind == CancelTrans;
    int16_t top = (int16_t)(kListRowsTop + kListRowPitch * r);
    Rect row{top, 0, (int16_t)(top + kListRowHeight), ctx->listright};
    EraseRect(&row);

    Rect icon{top, 0, (int16_t)(top + kListRowHeight), 16};
    PicHandle pic = GetPicture((int16_t)((colour ? kColourIconBase : kMonoIconBase) + kind));
    if (pic != 0)
        DrawPicture(pic, &icon);

    if (transaction) {
        if (e.where != 0)
            DrawTransactionRow(ctx, &e, top);
    } else {
        DrawRecordRow(ctx, e.where, top);
    }
    DrawRowRules(ctx, top, transaction);

    Rect mark{top, 16, (int16_t)(top + kListRowHeight), ctx->listright};
    if (index == ctx->selection)
        InvertRect(&mark);
    if (greyed) {
        if (colour) {
            RGBForeColor(&kBlack);
        } else {
            Pattern grey;
            Pattern solid;
            GetIndPattern(&grey, kListPatterns, kGreyPattern);
            GetIndPattern(&solid, kListPatterns, kSolidPattern);
            PenPat(&grey);
            PenMode(notPatBic);
            PaintRect(&mark);
            PenMode(patCopy);
            PenPat(&solid);
        }
    }
    // After the grey, so the counts' icons are never greyed.
    if (transaction)
        DrawCountPictures(ctx, colour, top);
    HSetState(opindex, state);
}
