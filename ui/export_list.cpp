// ExportList: the operation index written out as a tab-separated text file, one line
// per entry, with the window kept alive, a progress bar, and the integrate button as
// the stop button.
//
// Every piece of a line is converted to the platform's encoding, never cut, straight
// into one large output block, which goes to the file in writes of about a mebibyte:
// the same bytes as a write per piece, without a system call for each of them. The
// first failed write or conversion ends its line and the export, and the operator is
// told: a file that lacks lines or columns must never pass for a complete export.
//
// The entries come in the order of their records in the journal, so their headers are
// taken from a mebibyte of the journal read at once rather than read one by one, and a
// time of day is turned into text once per export, not once per line.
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
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "base/journal_format.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "journal/opindex.h"
#include "ui/alerts.h"
#include "ui/colours.h"
#include "ui/list_text.h"
#include "ui/long_operation.h"
#include "ui/status_row.h"

enum {
    kPromptIndex = 1,
    kKindTextRecord = 18,   // 18, 19, 20 for kinds 1, 2, 3
    kKindTextCommit = 21,
    kKindTextCancel = 22,
    kAlertExportFailed = 9,
    kExportDeleted = 67,   // of kWindowStrings: after the name in alert 9, the partial file is gone
    kExportKept = 68,      // of kWindowStrings: ... or could not be deleted
    kShownFieldsEntry = 10,
    kStandardPutFile = 0,   // the layer's own save dialog, not a template of ours
    // Of kWindowStrings: the pieces of what an export did.
    kSummaryOf = 81,
    kSummaryLines = 84,     // "#" the lines written, the file's name follows
    kSummaryOneLine = 85,
    kSummaryEnd = 86,
    kSummaryStopped = 87,   // the lines written, 81, the entries, 88, the name, 86
    kSummaryStoppedIn = 88,
    kSummaryFailed = 89,    // the name, 90, the lines written, 81, the entries, 91
    kSummaryFailedAfter = 90,
    kSummaryFailedEnd = 91,
};

// The save dialog's question before it replaces a file is ours (resources/dialogs.r).
static_assert((int)kReplaceDialog == (int)kReplaceQuestionDialog, "the layer asks with the module's replace question");

static const OSType kExportType = FOURCC('T', 'E', 'X', 'T');
static const OSType kExportCreator = FOURCC('Z', 'y', '0', '6');
static const unsigned char kTab[] = "\x01\t";

enum {
    kOutputSize = 1 << 20,
    // A line is written out when less room than this is left after it: a whole line
    // (at most seven columns and four values of 255 characters, 3 bytes each) fits in
    // what remains, so writes end at line ends.
    kLineRoom = 16384,
    kSmallOutputSize = 4096,   // on the stack, when the large block cannot be had
    kMostConverted = 3 * 255,  // one piece, converted
    kEntryBatch = 512,         // index entries copied at a time
    kJournalChunk = 1 << 20,   // journal bytes read at a time for the headers
};

// ---- The output --------------------------------------------------------------------

// The bytes converted so far and not yet written. Once a write failed, nothing more
// reaches the file.
struct ExportOutput {
    int16_t ref;
    unsigned char *bytes;
    int32_t size;
    int32_t used;
    OSErr status;
};

static OSErr Flush(ExportOutput *out)
{
    if (out->status == noErr && out->used > 0) {
        int32_t count = out->used;
        out->status = FSWrite(out->ref, &count, out->bytes);
    }
    out->used = 0;
    return out->status;
}

// ---- One line ----------------------------------------------------------------------

// The status of the line being built. Once a piece failed nothing more of the line is
// added, TABs included: a later value would land in the wrong column.
struct ExportLine {
    ExportOutput *out;
    OSErr status;
};

// Room for n more bytes, writing out what is there when it lacks: only a block smaller
// than a line's room ever writes in the middle of a line.
static bool MakeRoom(ExportLine *line, int32_t n)
{
    if (line->status == noErr && line->out->size - line->out->used < n)
        line->status = Flush(line->out);
    if (line->status == noErr)
        line->status = line->out->status;
    return line->status == noErr;
}

static void Put(ExportLine *line, ConstStringPtr text)
{
    if (!MakeRoom(line, kMostConverted))
        return;
    ExportOutput *out = line->out;
    int32_t length = ConvertText(text + 1, text[0], out->bytes + out->used, out->size - out->used, kTextToFile);
    if (length < 0)
        line->status = paramErr;
    else
        out->used += length;
}

// Bytes already in the file's encoding.
static void PutBytes(ExportLine *line, const unsigned char *bytes, int32_t length)
{
    if (!MakeRoom(line, length))
        return;
    memcpy(line->out->bytes + line->out->used, bytes, (size_t)length);
    line->out->used += length;
}

static void PutTab(ExportLine *line) { PutBytes(line, kTab + 1, 1); }

// Digits and a minus sign are the same bytes in the file's encoding.
static void PutNumberColumn(ExportLine *line, int32_t value)
{
    unsigned char number[16];
    NumToCountedString(value, number);
    PutBytes(line, number + 1, number[0]);
    PutTab(line);
}

// ---- Texts that repeat -------------------------------------------------------------

// A text converted once for the file; length -1 when it could not be converted.
struct FileText {
    int32_t length;
    unsigned char bytes[kMostConverted];
};

static void ToFileText(ConstStringPtr text, FileText *out)
{
    int32_t ascii = 0;
    while (ascii < text[0] && text[1 + ascii] < 0x80)
        ascii++;
    if (ascii == text[0]) {
        // The same bytes in the file's encoding: most times and dates.
        memcpy(out->bytes, text + 1, (size_t)ascii);
        out->length = ascii;
        return;
    }
    out->length = ConvertText(text + 1, text[0], out->bytes, (int32_t)sizeof out->bytes, kTextToFile);
}

// A column of a text converted before; length -1 when it could not be converted.
static void PutTextColumn(ExportLine *line, const unsigned char *bytes, int32_t length)
{
    if (length < 0) {
        if (line->status == noErr)
            line->status = paramErr;
        return;
    }
    PutBytes(line, bytes, length);
    PutTab(line);
}

static void PutFileTextColumn(ExportLine *line, const FileText *text)
{
    PutTextColumn(line, text->bytes, text->length);
}

enum { kSecondsPerDay = 86400, kKindTexts = CancelTrans + 1, kUserSlots = 16 };

// A table's shown fields, read once from the shownfields block, which does not change
// while the export runs.
enum { kShownFieldsMost = 4 };
struct TableFields {
    bool have;
    int16_t table;
    int16_t count;
    int16_t fields[kShownFieldsMost];
};

// The time text of one second of the day, for the file; a time text depends on the time
// of day alone. Longer texts are not kept (they are made again for each line).
enum { kTimeOfDayRoom = 15, kTimeNotMade = 0xFF };
struct TimeOfDayText {
    uint8_t length;   // kTimeNotMade until the second's text is made
    unsigned char bytes[kTimeOfDayRoom];
};

// A user's name for the file, in the slot of its number's last bits; the names stay
// the engine's for the whole run.
struct UserText {
    bool have;
    int16_t user;
    bool named;
    FileText name;
};

// The kinds' texts, the date text of the last day and the time texts of the seconds of
// the day met so far, converted once: the lines of a journal share a handful of kinds,
// run through its days in order and have a new stamp on almost every line. A moment's
// date depends on its day alone (moments are wall-clock seconds, their dates calendar
// arithmetic), its time text on its second of the day alone.
struct ExportTexts {
    FileText kinds[kKindTexts];   // by record kind; empty for a kind without a text
    bool haveDay;
    uint32_t day;
    FileText date;
    bool haveStamp;
    uint32_t stamp;
    FileText time;                // the last stamp's, when its second has no kept text
    const unsigned char *timeBytes;   // the last stamp's time text, and its length
    int32_t timeLength;
    TimeOfDayText *times;         // kSecondsPerDay of them; null without the memory
    UserText users[kUserSlots];
    TableFields tables[kUserSlots];   // by the table number's last bits
};

static void EndLine(ExportLine *line)
{
    if (!MakeRoom(line, 2))
        return;
    ExportOutput *out = line->out;
    out->bytes[out->used++] = 0x0D;
    out->bytes[out->used++] = 0x0A;
    if (out->size - out->used < kLineRoom)
        line->status = Flush(out);
}

// The kind's text of kWindowStrings into out; empty for a kind that has none.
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
        GetIndString(out, kWindowStrings, index);
}

static void PrepareTexts(ExportTexts *texts)
{
    for (int kind = 0; kind < kKindTexts; kind++) {
        Str255 s;
        KindText(kind, s);
        ToFileText(s, &texts->kinds[kind]);
    }
    texts->haveDay = false;
    texts->haveStamp = false;
    for (UserText &u : texts->users)
        u.have = false;
    for (TableFields &t : texts->tables)
        t.have = false;
    // Without the memory every new stamp's time is made again: the same bytes.
    texts->times = static_cast<TimeOfDayText *>(NewPtr((int32_t)(kSecondsPerDay * sizeof(TimeOfDayText))));
    if (texts->times != nullptr)
        for (int32_t s = 0; s < kSecondsPerDay; s++)
            texts->times[s].length = kTimeNotMade;
}

static void ReleaseTexts(ExportTexts *texts)
{
    if (texts->times != nullptr)
        DisposePtr(texts->times);
    texts->times = nullptr;
}

// The user column: the name by the rule of the list, or nothing.
static void PutUser(RestoreContext *ctx, ExportLine *line, ExportTexts *texts, int16_t user)
{
    UserText *slot = &texts->users[(uint16_t)user % kUserSlots];
    if (!slot->have || slot->user != user) {
        Str255 s;
        slot->named = UserName(ctx, user, s);
        if (slot->named)
            ToFileText(s, &slot->name);
        slot->user = user;
        slot->have = true;
    }
    if (slot->named)
        PutFileTextColumn(line, &slot->name);
    else
        PutTab(line);
}

static const FileText *KindFileText(ExportTexts *texts, int kind)
{
    return &texts->kinds[kind >= 0 && kind < kKindTexts ? kind : 0];
}

static void PutDateAndTime(ExportLine *line, ExportTexts *texts, uint32_t stamp)
{
    Str255 s;
    if (!texts->haveDay || texts->day != stamp / kSecondsPerDay) {
        DateString(stamp, s);
        ToFileText(s, &texts->date);
        texts->day = stamp / kSecondsPerDay;
        texts->haveDay = true;
    }
    if (!texts->haveStamp || texts->stamp != stamp) {
        TimeOfDayText *kept = texts->times != nullptr ? &texts->times[stamp % kSecondsPerDay] : nullptr;
        if (kept == nullptr || kept->length == kTimeNotMade) {
            TimeString(stamp, true, s);
            ToFileText(s, &texts->time);
            if (kept != nullptr && texts->time.length >= 0 && texts->time.length <= kTimeOfDayRoom) {
                memcpy(kept->bytes, texts->time.bytes, (size_t)texts->time.length);
                kept->length = (uint8_t)texts->time.length;
            }
        }
        if (kept != nullptr && kept->length != kTimeNotMade) {
            texts->timeBytes = kept->bytes;
            texts->timeLength = kept->length;
        } else {
            texts->timeBytes = texts->time.bytes;
            texts->timeLength = texts->time.length;
        }
        texts->stamp = stamp;
        texts->haveStamp = true;
    }
    PutFileTextColumn(line, &texts->date);
    PutTextColumn(line, texts->timeBytes, texts->timeLength);
}

// ---- The journal's records -----------------------------------------------------------

// A stretch of the journal in memory, from which the lines take their records' headers
// (and images, where they lie in it): the entries' records come in the journal's order,
// so one read serves thousands of lines. Without the memory for it every header is
// read from the journal on its own, as before.
struct JournalChunk {
    int16_t ref;
    unsigned char *bytes;   // null: no chunk
    uint32_t start;         // file offset of bytes[0]
    uint32_t valid;         // bytes read into it
};

static void OpenChunk(JournalChunk *c, int16_t ref)
{
    c->ref = ref;
    c->bytes = static_cast<unsigned char *>(NewPtr(kJournalChunk));
    c->start = 0;
    c->valid = 0;
}

static void CloseChunk(JournalChunk *c)
{
    if (c->bytes != nullptr)
        DisposePtr(c->bytes);
    c->bytes = nullptr;
}

static bool InChunk(const JournalChunk *c, uint32_t pos, uint32_t length)
{
    return pos >= c->start && (uint64_t)pos + length <= (uint64_t)c->start + c->valid;
}

// The header at pos, as ReadRecordHeader gives it: the chunk is read again from pos when
// it does not hold the whole header. A header that cannot be read whole gives the read's
// status (eofErr at the end of the file) and is cleared; the next one is tried afresh.
static OSErr ReadHeaderAt(JournalChunk *c, uint32_t pos, headerrec *h)
{
    if (c->bytes == nullptr)
        return ReadRecordHeader(c->ref, pos, h);
    if (!InChunk(c, pos, kRecordHeaderSize)) {
        c->start = pos;
        c->valid = 0;
        OSErr status = MySetFPos(c->ref, pos);
        int32_t count = kJournalChunk;
        if (status == noErr) {
            status = FSRead(c->ref, &count, c->bytes);
            // A short read at the end of the file is what there is.
            if (status == eofErr && count >= kRecordHeaderSize)
                status = noErr;
            if (status == noErr)
                c->valid = (uint32_t)count;
            else
                CheckOSErr(status, "FSRead");
        }
        if (status == noErr && c->valid < kRecordHeaderSize) {
            c->valid = 0;
            status = eofErr;
            CheckOSErr(status, "FSRead");
        }
        if (status != noErr) {
            memset(h, 0, sizeof *h);
            return status;
        }
    }
    memcpy(h, c->bytes + (pos - c->start), sizeof *h);
    SwapHeaderrec(h);
    return noErr;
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

// The record's image (right after its header at where) into a new block, from the
// chunk where it holds it, else read from the journal; 0 when it cannot be had. A
// length that runs past the journal's end is never allocated: such an image cannot be
// read, and a damaged header may claim any size.
static Handle ReadRecordImage(RestoreContext *ctx, JournalChunk *chunk, const headerrec *h, uint32_t where,
                              uint32_t eof)
{
    if (where > eof || eof - where < kRecordHeaderSize || h->datalen > eof - where - kRecordHeaderSize ||
        h->datalen > (uint32_t)INT32_MAX)
        return 0;
    Handle data = NewHandle((int32_t)h->datalen);
    if (data == 0)
        return 0;
    uint32_t at = where + kRecordHeaderSize;
    if (h->datalen > 0 && InChunk(chunk, at, h->datalen)) {
        memcpy(HDeref(data), chunk->bytes + (at - chunk->start), h->datalen);
    } else if (h->datalen > 0) {
        int8_t state = HGetState(data);
        HLock(data);
        OSErr status = MySetFPos(ctx->logref, at);
        if (status == noErr)
            status = MyFSRead(ctx->logref, (int32_t)h->datalen, HDeref(data));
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
static void PutFieldValues(RestoreContext *ctx, JournalChunk *chunk, ExportTexts *texts, ExportLine *line,
                           const headerrec *h, uint32_t where, uint32_t eof)
{
    TableFields *shown = &texts->tables[(uint16_t)h->tablenum % kUserSlots];
    if (!shown->have || shown->table != h->tablenum) {
        shown->count = ShownFieldsOf(ctx, h->tablenum, shown->fields);
        shown->table = h->tablenum;
        shown->have = true;
    }
    const int16_t *fields = shown->fields;
    int16_t count = shown->count;
    if (count < 1)
        return;
    Handle data = ReadRecordImage(ctx, chunk, h, where, eof);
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
            PutTab(line);
        Put(line, pb.text);
    }
    DisposeHandle(data);
}

// ---- One entry ---------------------------------------------------------------------

// The line of one entry. A transaction's header is its TransRecord's closing record;
// an entry whose header cannot be read (or a transaction without its record) keeps its
// line, with only the kind the index itself knows, so that line n stays entry n.
static OSErr WriteEntryLine(RestoreContext *ctx, JournalChunk *chunk, ExportOutput *out, ExportTexts *texts,
                            const OperationEntry *e, uint32_t eof)
{
    ExportLine line = {out, noErr};
    int kind = e->kind == StartTrans ? (int)CancelTrans : (int)e->kind;
    bool transaction = kind == CommitTrans || kind == CancelTrans;
    uint32_t where = 0;
    bool have = false;
    headerrec h;
    if (transaction) {
        TransRecord tr;
        if (GetTransRecord(ctx->transactions, e->where, &tr)) {
            where = tr.pos;
            have = ReadHeaderAt(chunk, where, &h) == noErr;
            headerrec start;
            if (have && ClosesEveryProcess(&h) &&
                ReadHeaderAt(chunk, TransPositionAt(ctx->transactions, e->where, 0), &start) == noErr)
                ShowAsTransactionsOwn(&h, &start, e->kind);
        }
    } else {
        where = e->where;
        have = ReadHeaderAt(chunk, where, &h) == noErr;
    }

    if (!have) {
        PutFileTextColumn(&line, KindFileText(texts, kind));
        for (int c = 2; c <= 7; c++)
            PutTab(&line);
        EndLine(&line);
        return line.status;
    }

    PutFileTextColumn(&line, KindFileText(texts, transaction && h.kind == StartTrans ? (int)CancelTrans : (int)h.kind));
    if (transaction) {
        PutTab(&line);   // no table
        PutTab(&line);   // no record
    } else {
        PutNumberColumn(&line, h.tablenum);
        PutNumberColumn(&line, h.recnum);
    }
    PutNumberColumn(&line, h.process);
    PutUser(ctx, &line, texts, h.user);
    PutDateAndTime(&line, texts, h.stamp);
    if (!transaction && (kind == RecordOp1 || kind == RecordOp3) && (h.kind == RecordOp1 || h.kind == RecordOp3))
        PutFieldValues(ctx, chunk, texts, &line, &h, where, eof);
    EndLine(&line);
    return line.status;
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

static void AppendString(Str255 text, int16_t index)
{
    Str255 part;
    GetIndString(part, kWindowStrings, index);
    AppendCountedString(text, part);
}

static void AppendNumber(Str255 text, int32_t n)
{
    Str255 number;
    NumToCountedString(n, number);
    AppendCountedString(text, number);
}

// What the export did, in the window's status row and the transcript (`exported
// "..."`): "887 lines exported to shop.journal.TXT.", stopped by the operator "Export
// stopped by the operator after 120 of 887 lines; they are in shop.journal.TXT.", or
// failed (its alert said why) "The export to shop.journal.TXT failed after 120 of 887
// lines."
static void TellExport(RestoreContext *ctx, ConstStringPtr name, int32_t written, int32_t count, bool stopped,
                       bool failed)
{
    Str255 text;
    text[0] = 0;
    if (failed) {
        AppendString(text, kSummaryFailed);
        AppendCountedString(text, name);
        AppendString(text, kSummaryFailedAfter);
        AppendNumber(text, written);
        AppendString(text, kSummaryOf);
        AppendNumber(text, count);
        AppendString(text, kSummaryFailedEnd);
    } else if (stopped) {
        AppendString(text, kSummaryStopped);
        AppendNumber(text, written);
        AppendString(text, kSummaryOf);
        AppendNumber(text, count);
        AppendString(text, kSummaryStoppedIn);
        AppendCountedString(text, name);
        AppendString(text, kSummaryEnd);
    } else {
        Str255 number;
        GetIndString(text, kWindowStrings, written == 1 ? kSummaryOneLine : kSummaryLines);
        NumToCountedString(written, number);
        ReplaceHashMark(text, number);
        AppendCountedString(text, name);
        AppendString(text, kSummaryEnd);
    }
    SetStatusSummary(ctx, text, "exported");
}

// The save dialog, its name proposed from the journal's: false when the operator
// cancelled it.
static bool AskExportFile(RestoreContext *ctx, SFReply *reply)
{
    Str255 prompt;
    Str255 name;
    GetIndString(prompt, kWindowStrings, kPromptIndex);
    CopyCountedString(ctx->logname, name);
    SetExtension(name, "TXT");
    const OSType types[1] = {kExportType};
    SetNextFileTypes(1, 1, 1, types);
    memset(reply, 0, sizeof *reply);
    // A transcript names the save dialog with the prompt the operator read, as it
    // names the open dialog (and an operator script's standing answers read it).
    char line[kQuotedTextRoom + 64];
    snprintf(line, sizeof line, "putfile %d ", kStandardPutFile);
    AppendQuoted(line, sizeof line, prompt);
    TranscriptAnnounceDialog(line);
    SFPutFile(Point{50, 50}, prompt, name, nullptr, reply);
    return reply->good;
}

// The chosen file, opened and empty, or 0 after its alert.
static int16_t OpenExportFile(const SFReply *reply)
{
    // The file may exist already: it is then reused as it is.
    bool created = HCreate(reply->vRefNum, 0, reply->fName, kExportCreator, kExportType) == noErr;
    int16_t ref = 0;
    OSErr status = HOpen(reply->vRefNum, 0, reply->fName, fsRdWrPerm | fsNoFollow, &ref);
    CheckOSErr(status, "HOpen");
    if (status != noErr) {
        if (!RefusedLink(status, reply->fName))
            ShowAlert(kAlertStrings, kAlertExportFailed, reply->fName);
        return 0;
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
            CheckOSErr(HDelete(reply->vRefNum, 0, reply->fName), "HDelete export");
        ShowAlert(kAlertStrings, kAlertExportFailed, reply->fName);
        return 0;
    }
    return ref;
}

// How far the lines went: written of count, and whether the operator stopped them or
// a write failed.
struct ExportRun {
    int32_t written;
    int32_t count;
    bool stopped;
    bool failed;
};

// Every entry's line into out, with progress and a stop on the integrate button, and
// what is still held flushed to the file, also after a stop.
static void WriteEntryLines(RestoreContext *ctx, ExportOutput *out, LongOperation *op, ExportRun *run)
{
    uint32_t eof = 0;
    if (GetEOF(ctx->logref, &eof) != noErr)
        eof = 0;
    ExportTexts texts;
    PrepareTexts(&texts);
    JournalChunk chunk;
    OpenChunk(&chunk, ctx->logref);
    run->count = EntriesToWrite(ctx);
    unsigned char batch[kEntryBatch * kEntrySize];
    for (int32_t i = 0; i < run->count; i++) {
        ShowOperationProgress(op, (uint32_t)i, (uint32_t)run->count);
        if (PollLongOperation(op)) {
            run->stopped = true;
            break;
        }
        // The entries are copied a batch at a time, after the poll: the index block may
        // move while events are handled, its entries do not change.
        if (i % kEntryBatch == 0) {
            int32_t n = run->count - i < kEntryBatch ? run->count - i : kEntryBatch;
            memcpy(batch, static_cast<const unsigned char *>(HDeref(ctx->opindex)) + (size_t)i * kEntrySize,
                   (size_t)n * kEntrySize);
        }
        OperationEntry e;
        memcpy(&e, batch + (size_t)(i % kEntryBatch) * kEntrySize, kEntrySize);
        if (WriteEntryLine(ctx, &chunk, out, &texts, &e, eof) != noErr) {
            run->failed = true;
            break;
        }
        run->written = i + 1;
    }
    CloseChunk(&chunk);
    ReleaseTexts(&texts);
    if (!run->failed && Flush(out) != noErr)
        run->failed = true;
}

// The file closed; a list cut short must not pass for the whole list: after a
// failure the partial file goes, and the alert says so (or that it could not be
// deleted).
static void CloseExportFile(const SFReply *reply, int16_t ref, ExportRun *run)
{
    OSErr status = FSClose(ref);
    CheckOSErr(status, "FSClose");
    if (status != noErr)
        run->failed = true;
    if (!run->failed)
        return;
    Str255 text;
    CopyCountedString(reply->fName, text);
    OSErr deleted = HDelete(reply->vRefNum, 0, reply->fName);
    CheckOSErr(deleted, "HDelete export");
    Str255 note;
    GetIndString(note, kWindowStrings, deleted == noErr ? kExportDeleted : kExportKept);
    AppendCountedString(text, note);
    ShowAlert(kAlertStrings, kAlertExportFailed, text);
}

// The export into out, whose ref it sets once the file is open.
static void ExportTo(RestoreContext *ctx, ExportOutput *out)
{
    SFReply reply;
    if (!AskExportFile(ctx, &reply))
        return;
    int16_t ref = OpenExportFile(&reply);
    if (ref == 0)
        return;
    out->ref = ref;

    // The integrate button stops the export; its bar is the integration's.
    LongOperation op;
    BeginOperation(&op, ctx, kExportOperation);
    // The export is working between its polls even when thousands of lines go by
    // without a call into the layer (their headers come from one read): its polls must
    // not sleep, nor let an operator script take it for idle.
    op.working = true;
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        SetBackColour(kBackButtonFace);
    }
    SetOperationButtons(&op, true);
    ShowOperation(&op);

    ExportRun run = {0, 0, false, false};
    WriteEntryLines(ctx, out, &op, &run);
    SetOperationButtons(&op, false);
    CloseExportFile(&reply, ref, &run);
    EndOperation(&op);
    TellExport(ctx, reply.fName, run.written, run.count, run.stopped, run.failed);
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        SetBackColour(kBackWindow);
    }
}

void ExportList(RestoreContext *ctx)
{
    if (!ctx->journalopen)
        return;
    // Where the lines are built: a large block or, when that cannot be had, a small one
    // here (the same bytes, in more writes).
    unsigned char small[kSmallOutputSize];
    ExportOutput out = {0, static_cast<unsigned char *>(NewPtr(kOutputSize)), kOutputSize, 0, noErr};
    if (out.bytes == nullptr) {
        out.bytes = small;
        out.size = kSmallOutputSize;
    }
    ExportTo(ctx, &out);
    if (out.bytes != small)
        DisposePtr(out.bytes);
}
