// ExportList: the operation index written out as a tab-separated text file, one line
// per entry, with the window kept alive, a progress bar, and the integrate button as
// the stop button.
//
// Every piece of a line goes through WriteTextLine, which converts it to the
// platform's encoding without ever cutting it. The first failed write ends its line
// and the export, and the operator is told: a file that lacks lines or columns must
// never pass for a complete export.
#include "ui/export_list.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zp_controls.h"
#include "zp_dates.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_stdfile.h"
#include "zp_text.h"
#include "zp_backend.h"
#include "zp_windows.h"
#include "host/context.h"
#include "host/diagnostics.h"
#include "host/engine.h"
#include "journal/journal_format.h"
#include "journal/opindex.h"
#include "journal/progress.h"
#include "backup/fileio.h"
#include "backup/strings.h"
#include "ui/alerts.h"
#include "ui/colours.h"
#include "ui/event_poll.h"
#include "ui/item_rect.h"
#include "ui/list_text.h"
#include "ui/list_view.h"

enum {
    kPromptIndex = 1,
    kKindTextRecord = 18,   // 18, 19, 20 for kinds 1, 2, 3
    kKindTextCommit = 21,
    kKindTextCancel = 22,
    kStopTitle = 5,
    kIntegrateTitle = 6,
    kWindowItemList = 10830,
    kProgressItem = 13,
    kAlertExportFailed = 9,
    kExportDeleted = 67,   // of list 10830: after the name in alert 9, the partial file is gone
    kExportKept = 68,      // of list 10830: ... or could not be deleted
    kShownFieldsEntry = 10,
    kShownFieldsMost = 4,
    kStandardPutFile = 0,   // the layer's own save dialog, not a template of ours
};

static const OSType kExportType = FOURCC('T', 'E', 'X', 'T');
static const OSType kExportCreator = FOURCC('Z', 'y', '0', '6');
static const unsigned char kTab[] = "\x01\t";

// ---- One line ----------------------------------------------------------------------

// The status of the line being written. Once a write failed nothing more of the line
// is written, TABs included: a later value would land in the wrong column.
struct ExportLine {
    int16_t ref;
    OSErr status;
};

static void Put(ExportLine *line, ConstStringPtr text)
{
    if (line->status == noErr)
        line->status = WriteTextLine(text, line->ref, false);
}

// A column of the first seven: its text (or nothing), then always a TAB.
static void PutColumn(ExportLine *line, ConstStringPtr text)
{
    if (text != nullptr)
        Put(line, text);
    Put(line, kTab);
}

static void PutNumberColumn(ExportLine *line, int32_t value)
{
    unsigned char number[16];
    NumToCountedString(value, number);
    PutColumn(line, number);
}

static void EndLine(ExportLine *line)
{
    if (line->status == noErr)
        line->status = WriteTextLine(nullptr, line->ref, true);
}

// The kind's text of list 10830 into out; empty for a kind that has none.
static void KindText(int kind, Str255 out)
{
    int16_t index = 0;
    if (kind >= RecordOp1 && kind <= RecordOp3)
        index = (int16_t)(kKindTextRecord + kind - RecordOp1);
    else if (kind == CommitTrans)
        index = kKindTextCommit;
    else if (kind == CancelTrans)
        index = kKindTextCancel;
    out[0] = 0;
    if (index != 0)
        GetIndString(out, kListStrings, index);
}

// ---- Field values ------------------------------------------------------------------

// The shown fields of a table (its shownfields entry: a count, then four field
// numbers), into fields; the count, at most four, or 0 when the table is not one of
// the structure's or the entry lies outside the block.
static int16_t ShownFieldsOf(RestoreContext *ctx, int16_t table, int16_t fields[kShownFieldsMost])
{
    if (ctx->shownfields == 0 || table < 1 || table > ctx->tablecount)
        return 0;
    int64_t at = (int64_t)(table - 1) * kShownFieldsEntry;
    const unsigned char *p = static_cast<const unsigned char *>(HDeref(ctx->shownfields));
    if (p == nullptr || at + kShownFieldsEntry > GetHandleSize(ctx->shownfields))
        return 0;
    int16_t entry[1 + kShownFieldsMost];
    memcpy(entry, p + at, sizeof entry);
    int16_t count = entry[0] > kShownFieldsMost ? (int16_t)kShownFieldsMost : entry[0];
    for (int16_t f = 0; f < kShownFieldsMost; f++)
        fields[f] = entry[1 + f];
    return count < 0 ? (int16_t)0 : count;
}

// The record's image, read at the mark (right after its header at where) into a new
// block; 0 when it cannot be had. A length that runs past the journal's end is never
// allocated: such an image cannot be read, and a damaged header may claim any size.
static Handle ReadRecordImage(RestoreContext *ctx, const headerrec *h, uint32_t where, uint32_t eof)
{
    if (where > eof || eof - where < kRecordHeaderSize || h->datalen > eof - where - kRecordHeaderSize ||
        h->datalen > (uint32_t)INT32_MAX)
        return 0;
    Handle data = NewHandle((int32_t)h->datalen);
    if (data == 0)
        return 0;
    if (h->datalen > 0) {
        int8_t state = HGetState(data);
        HLock(data);
        OSErr status = MyFSRead(ctx->logref, (int32_t)h->datalen, HDeref(data));
        HSetState(data, state);
        if (status != noErr) {
            DisposeHandle(data);
            return 0;
        }
    }
    return data;
}

// True when the bytes are well-formed UTF-8 with at least one multi-byte character.
static bool IsMultibyteUtf8(const unsigned char *p, int32_t n)
{
    bool multibyte = false;
    for (int32_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        int32_t more;
        uint32_t least;
        uint32_t value;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, least = 0x80, value = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, least = 0x800, value = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, least = 0x10000, value = c & 0x07u;
        } else {
            return false;
        }
        if (n - i <= more)
            return false;
        for (int32_t k = 1; k <= more; k++) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i + k] & 0x3Fu);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        multibyte = true;
        i += 1 + more;
    }
    return multibyte;
}

// The engine gives a field's text in the module's character set, and in the platform's
// UTF-8 only when that set cannot hold the value. Only such a text is converted into
// the module's set: converting one that already is in it would turn every accented
// letter into '?'. The conversion never lengthens a text; the length byte follows it.
static void FieldTextToModuleSet(unsigned char *text)
{
    if (!IsMultibyteUtf8(text + 1, text[0]))
        return;
    int32_t length = ConvertTextInPlace(text + 1, text[0], kTextFromFile);
    if (length >= 0 && length <= text[0])
        text[0] = (unsigned char)length;
}

// The values of the table's shown fields, TAB between two, none after the last.
static void PutFieldValues(RestoreContext *ctx, ExportLine *line, const headerrec *h, uint32_t where,
                           uint32_t eof)
{
    int16_t fields[kShownFieldsMost];
    int16_t count = ShownFieldsOf(ctx, h->tablenum, fields);
    if (count < 1)
        return;
    Handle data = ReadRecordImage(ctx, h, where, eof);
    if (data == 0)
        return;
    for (int16_t f = 0; f < count && line->status == noErr; f++) {
        EngineParamBlock pb;
        pb.text[0] = 0;
        EX_FieldText(&pb, data, h, fields[f]);
        // A value the engine cannot give stays an empty column, so the next one keeps
        // its place.
        if (pb.result != noErr)
            pb.text[0] = 0;
        FieldTextToModuleSet(pb.text);
        if (f > 0)
            Put(line, kTab);
        Put(line, pb.text);
    }
    DisposeHandle(data);
}

// ---- One entry ---------------------------------------------------------------------

// The line of one entry. A transaction's header is its TransRecord's closing record;
// an entry whose header cannot be read (or a transaction without its record) keeps its
// line, with only the kind the index itself knows, so that line n stays entry n.
static OSErr WriteEntryLine(RestoreContext *ctx, int16_t ref, const OperationEntry *e, uint32_t eof)
{
    ExportLine line = {ref, noErr};
    int kind = e->kind == StartTrans ? (int)CancelTrans : (int)e->kind;
    bool transaction = kind == CommitTrans || kind == CancelTrans;
    uint32_t where = 0;
    bool have = false;
    headerrec h;
    if (transaction) {
        Handle trans = (Handle)e->where;
        if (trans != 0 && IsValidHandle(trans) && GetHandleSize(trans) >= kTransRecordSize) {
            memcpy(&where, HDeref(trans), sizeof where);   // pos leads the record
            have = ReadRecordHeader(ctx->logref, where, &h) == noErr;
        }
    } else {
        where = e->where;
        have = ReadRecordHeader(ctx->logref, where, &h) == noErr;
    }

    Str255 s;
    if (!have) {
        KindText(kind, s);
        PutColumn(&line, s);
        for (int c = 2; c <= 7; c++)
            PutColumn(&line, nullptr);
        EndLine(&line);
        return line.status;
    }

    KindText(transaction && h.kind == StartTrans ? (int)CancelTrans : (int)h.kind, s);
    PutColumn(&line, s);
    if (transaction) {
        PutColumn(&line, nullptr);
        PutColumn(&line, nullptr);
    } else {
        PutNumberColumn(&line, h.tablenum);
        PutNumberColumn(&line, h.recnum);
    }
    PutNumberColumn(&line, h.process);
    PutColumn(&line, UserName(ctx, h.user, s) ? s : nullptr);
    DateString(h.stamp, s);
    PutColumn(&line, s);
    TimeString(h.stamp, true, s);
    PutColumn(&line, s);
    if (!transaction && (kind == RecordOp1 || kind == RecordOp3) && (h.kind == RecordOp1 || h.kind == RecordOp3))
        PutFieldValues(ctx, &line, &h, where, eof);
    EndLine(&line);
    return line.status;
}

// ---- The window --------------------------------------------------------------------

static void SetIntegrateTitle(RestoreContext *ctx, int16_t index)
{
    if (ctx->integratebutton == nullptr)
        return;
    Str255 title;
    GetIndString(title, kButtonStrings, index);
    SetControlTitle(ctx->integratebutton, title);
}

static void RedrawAfterUpdate(RestoreContext *ctx, const Rect *bar)
{
    SetPortWindowPort(ctx->window);
    BeginUpdate(ctx->window);
    DrawModuleWindow(ctx);
    SetBackColour(kBackButtonFace);
    FrameRect(bar);
    EndUpdate(ctx->window);
}

// One event: true when it was a confirmed click on the integrate button. An update of
// the window redraws it; anything else is dropped.
static bool StopPressed(RestoreContext *ctx, const Rect *bar)
{
    EventRecord ev;
    if (!PollEvent(ctx->moduleresfile, &ev) || ctx->window == nullptr)
        return false;
    if (ev.what == mouseDown) {
        WindowPtr w = nullptr;
        if (FindWindow(ev.where, &w) != inContent || w != ctx->window || ctx->integratebutton == nullptr)
            return false;
        SetPortWindowPort(w);
        Point local = ev.where;
        GlobalToLocal(&local);
        ControlRef hit = nullptr;
        return FindControl(local, w, &hit) != kControlNoPart && hit == ctx->integratebutton &&
               TrackControl(hit, local, nullptr) != kControlNoPart;
    }
    if (ev.what == updateEvt && EventWindow(&ev) == ctx->window)
        RedrawAfterUpdate(ctx, bar);
    return false;
}

// ---- The export --------------------------------------------------------------------

// The entries to write: entrycount, but never more than the index block holds.
static int32_t EntriesToWrite(RestoreContext *ctx)
{
    if (ctx->opindex == 0 || ctx->entrycount <= 0)
        return 0;
    int32_t held = GetHandleSize(ctx->opindex) / kEntrySize;
    return ctx->entrycount < held ? ctx->entrycount : held;
}

void ExportList(RestoreContext *ctx)
{
    if (!ctx->journalopen)
        return;
    Str255 prompt;
    Str255 name;
    GetIndString(prompt, kListStrings, kPromptIndex);
    CopyCountedString(ctx->logname, name);
    SetExtension(name, "TXT");
    const OSType types[1] = {kExportType};
    SetNextFileTypes(1, 1, 1, types);
    SFReply reply;
    memset(&reply, 0, sizeof reply);
    // A transcript names the save dialog with the prompt the operator read, as it
    // names the open dialog (and an operator script's standing answers read it).
    {
        char line[3 * 255 + 64];
        snprintf(line, sizeof line, "putfile %d ", kStandardPutFile);
        AppendQuoted(line, sizeof line, prompt);
        TranscriptAnnounceDialog(line);
    }
    SFPutFile(Point{50, 50}, prompt, name, nullptr, &reply);
    if (!reply.good)
        return;

    // The file may exist already: it is then reused as it is.
    bool created = HCreate(reply.vRefNum, 0, reply.fName, kExportCreator, kExportType) == noErr;
    int16_t ref = 0;
    OSErr status = HOpen(reply.vRefNum, 0, reply.fName, fsRdWrPerm | fsNoFollow, &ref);
    CheckOSErr(status, "HOpen");
    if (status != noErr) {
        if (!RefusedLink(status, reply.fName))
            ShowAlert(kAlertList, kAlertExportFailed, reply.fName);
        return;
    }
    // A file that could not be emptied would keep its old tail after the new lines.
    status = SetEOF(ref, 0);
    CheckOSErr(status, "SetEOF");
    if (status == noErr)
        status = MySetFPos(ref, 0);
    if (status != noErr) {
        // An older file that could not be emptied is still whole; one made just now
        // for the export is not left behind empty.
        FSClose(ref);
        if (created)
            CheckOSErr(HDelete(reply.vRefNum, 0, reply.fName), "HDelete export");
        ShowAlert(kAlertList, kAlertExportFailed, reply.fName);
        return;
    }

    Rect bar = {0, 0, 0, 0};
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        GetItemRect(kWindowItemList, &bar, ctx->itemtable, kProgressItem);
        SetBackColour(kBackButtonFace);
    }
    SetIntegrateTitle(ctx, kStopTitle);
    uint32_t eof = 0;
    if (GetEOF(ctx->logref, &eof) != noErr)
        eof = 0;

    bool failed = false;
    int32_t count = EntriesToWrite(ctx);
    for (int32_t i = 0; i < count; i++) {
        if (ctx->window != nullptr) {
            SetPortWindowPort(ctx->window);
            DrawProgress(&bar, (uint32_t)i, (uint32_t)count);
        }
        if (StopPressed(ctx, &bar))
            break;
        // Read after the poll: the index block may have moved meanwhile.
        OperationEntry e = GetOperationEntry(ctx->opindex, i);
        if (WriteEntryLine(ctx, ref, &e, eof) != noErr) {
            failed = true;
            break;
        }
    }

    SetIntegrateTitle(ctx, kIntegrateTitle);
    status = FSClose(ref);
    CheckOSErr(status, "FSClose");
    if (status != noErr)
        failed = true;
    if (failed) {
        // A list cut short must not pass for the whole list: the partial file goes,
        // and the alert says so (or that it could not be deleted).
        Str255 text;
        CopyCountedString(reply.fName, text);
        OSErr deleted = HDelete(reply.vRefNum, 0, reply.fName);
        CheckOSErr(deleted, "HDelete export");
        Str255 note;
        GetIndString(note, kListStrings, deleted == noErr ? kExportDeleted : kExportKept);
        AppendCountedString(text, note);
        ShowAlert(kAlertList, kAlertExportFailed, text);
    }
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        SetBackColour(kBackButtonFace);
        EraseRect(&bar);
        FrameRect(&bar);
        SetBackColour(kBackWindow);
    }
}
