// AnalyseJournal: acceptance of the open journal against the engine's journal state,
// the walk into the operation index with its transactions, and the end steps that
// settle open transactions, trailing entries, lastdone and the window.
#include "journal/analyse.h"

#include <string.h>

#include "zp_controls.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "host/context.h"
#include "host/diagnostics.h"
#include "host/engine.h"
#include "backup/fileio.h"
#include "backup/strings.h"
#include "journal/opindex.h"
#include "journal/progress.h"
#include "journal/trace.h"
#include "journal/walk.h"
#include "ui/alerts.h"
#include "ui/colours.h"
#include "ui/event_poll.h"
#include "ui/item_rect.h"
#include "ui/list_view.h"

enum {
    kButtonTitles = 10832,
    kOpenTitle = 1,
    kStopTitle = 5,
    kWindowItemList = 10830,
    kAnalysisItem = 23,
    kProgressItem = 24,
    kEofMargin = 10,
    kPollEvery = 16,
    // What a failed walk tells the operator with alert 202: texts of list 10830, whose
    // "#" becomes the byte at which the failing record starts.
    kWindowStrings = 10830,
    kFailTruncated = 42,
    kFailBadTag = 43,
    kFailBadStructure = 44,
    kFailMemory = 45,
    kFailUnreadable = 46,
    kFailBadChain = 47,
    kFailBusyProcess = 48,
};

// One open transaction: the 1-based index entry of its entry and its process.
#pragma pack(push, 1)
struct OpenTransRow {
    uint32_t entry;
    int16_t process;
};
#pragma pack(pop)
static_assert(sizeof(OpenTransRow) == 6, "OpenTransTable rows are 6 bytes");

struct AnalysisState {
    RestoreContext *ctx;
    Handle opentrans;        // OpenTransTable
    int32_t rows;
    int32_t entries;         // entries in the index block
    int32_t completed;
    int32_t trailing;
    FilePos64 running;       // the running operation counter
    bool reachedLastop;
    bool globalClose;
    bool stopped;
    bool failed;
    int16_t failtext;        // what failed: a string of list 10830 (kFail...), 0 for none
    uint32_t failpos;        // the header position of the record it failed at
    int16_t trace;           // trace file, 0 when none
    uint32_t lastpos;
    Rect bar;                // item 24: the progress bar
    Rect itemRect;           // item 23
};

static bool OptionKeyDown(void)
{
    KeyMap keys;
    GetKeys(keys);
    return (keys[kKeyOption >> 3] >> (kKeyOption & 7)) & 1;
}

static void SetOpenButtonTitle(RestoreContext *ctx, int16_t index)
{
    if (ctx->openbutton == nullptr)
        return;
    Str255 title;
    GetIndString(title, kButtonTitles, index);
    SetControlTitle(ctx->openbutton, title);
}

// ---- The engine's journal state and acceptance ------------------------------------

// The record behind selector 113, or nullptr when the engine gave none big enough to
// hold the fields read here.
static JournalInfoRecord *FetchJournalInfo(void)
{
    EngineParamBlock pb;
    Handle h = EX_Get_loginfo(&pb);
    if (h == 0 || !IsValidHandle(h) || GetHandleSize(h) < (int32_t)sizeof(JournalInfoRecord)) {
        CheckOSErr(nilHandleErr, "EX_Get_loginfo");
        return nullptr;
    }
    return static_cast<JournalInfoRecord *>(HDeref(h));
}

// The alert that refuses the journal, or 0 when it is accepted. A database whose
// counter is 0 adopts the journal: the engine's record takes its number and identity,
// but only from a header that was read, never from a header that failed to read.
static int16_t JudgeJournal(const headerlog *h, bool usable, JournalInfoRecord *rec)
{
    uint32_t recordBase;
    FilePos64 counter;
    memcpy(&recordBase, &rec->baseid, sizeof recordBase);
    memcpy(&counter, &rec->counter, sizeof counter);
    uint32_t dbLognum;
    memcpy(&dbLognum, &rec->lognum, sizeof dbLognum);

    if (recordBase != h->baseid && !Pos64IsZero(&counter))
        return kAlertOtherDatabase;
    if (Pos64LessEq(&h->firstop, &counter) && Pos64LessEq(&counter, &h->lastop))
        dbLognum = h->lognum;
    if (Pos64IsZero(&counter)) {
        dbLognum = h->lognum;
        if (usable) {
            memcpy(&rec->lognum, &h->lognum, sizeof h->lognum);
            memcpy(&rec->baseid, &h->baseid, sizeof h->baseid);
        }
    }
    bool startsAfter = Pos64Greater(&h->firstop, &counter);
    if (dbLognum == h->lognum) {
        if (startsAfter)
            return kAlertStartsAfter;
        return usable ? 0 : kAlertUnreadable;
    }
    return startsAfter ? kAlertOtherJournalAfter : kAlertOtherJournal;
}

// ---- Allocation --------------------------------------------------------------------

uint32_t EstimateIndexKilobytes(uint32_t opcount)
{
    int64_t need = (int64_t)opcount * kEntrySize;
    int64_t allowance = 600000;
    Handle cach = GetResource(FOURCC('C', 'a', 'c', 'h'), 4371);
    if (cach == 0)
        cach = GetResource(FOURCC('C', 'a', 'c', 'h'), 512);
    if (cach != 0 && GetHandleSize(cach) >= 8) {
        // No converter knows this engine type: it stays in file order, big-endian.
        const unsigned char *d = static_cast<const unsigned char *>(HDeref(cach));
        int16_t p = (int16_t)(((uint16_t)d[6] << 8) | d[7]);
        allowance = (int64_t)p * (need / 100);
    }
    int64_t total = need + allowance;
    if (total < 0)
        total = 0;
    int64_t kilobytes = total / 1024;
    return kilobytes > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)kilobytes;
}

// How many entries the first allocation reserves: the header's opcount (a hint), but
// never more than the file can hold, since every entry needs a 24-byte record header
// of its own after the journal header. A forged opcount then costs nothing; a journal
// with more entries than its opcount said grows its index as the walk needs.
static uint32_t FirstReservation(uint32_t opcount, uint32_t eof)
{
    uint32_t room = eof > kFirstRecordPos ? (eof - kFirstRecordPos) / kRecordHeaderSize : 0;
    return opcount < room ? opcount : room;
}

// The first allocation, for that many entries. A size that cannot be expressed is a
// failed allocation, never a smaller block.
static Handle AllocateIndex(uint32_t entries)
{
    int64_t size = (int64_t)entries * kEntrySize;
    if (size == 0)
        size = 2;
    if (size > INT32_MAX)
        return 0;
    return NewHandle((int32_t)size);
}

// ---- The OpenTransTable ------------------------------------------------------------

static OpenTransRow RowAt(const AnalysisState *st, int32_t r)
{
    OpenTransRow row;
    memcpy(&row, static_cast<const unsigned char *>(HDeref(st->opentrans)) + (size_t)r * sizeof row, sizeof row);
    return row;
}

static void PutRow(AnalysisState *st, int32_t r, const OpenTransRow *row)
{
    memcpy(static_cast<unsigned char *>(HDeref(st->opentrans)) + (size_t)r * sizeof *row, row, sizeof *row);
}

static int32_t FindRow(const AnalysisState *st, int16_t process)
{
    for (int32_t r = 0; r < st->rows; r++)
        if (RowAt(st, r).process == process)
            return r;
    return -1;
}

static OSErr AppendRow(AnalysisState *st, uint32_t entry, int16_t process)
{
    SetHandleSize(st->opentrans, (st->rows + 1) * (int32_t)sizeof(OpenTransRow));
    OSErr status = MemError();
    if (status != noErr)
        return status;
    OpenTransRow row{entry, process};
    PutRow(st, st->rows, &row);
    st->rows++;
    return noErr;
}

// Removes the row of entry number `entry` (1-based); the rows of entries behind it
// follow the entries, which moved one place forward.
static void RemoveRowOfEntry(AnalysisState *st, uint32_t entry)
{
    int32_t found = -1;
    for (int32_t r = 0; r < st->rows; r++)
        if (RowAt(st, r).entry == entry)
            found = r;
    if (found < 0) {
        DebugText("index not found");
        return;
    }
    unsigned char *base = static_cast<unsigned char *>(HDeref(st->opentrans));
    memmove(base + (size_t)found * sizeof(OpenTransRow), base + ((size_t)found + 1) * sizeof(OpenTransRow),
            (size_t)(st->rows - 1 - found) * sizeof(OpenTransRow));
    st->rows--;
    for (int32_t r = 0; r < st->rows; r++) {
        OpenTransRow row = RowAt(st, r);
        if (row.entry > entry) {
            row.entry--;
            PutRow(st, r, &row);
        }
    }
    SetHandleSize(st->opentrans, st->rows * (int32_t)sizeof(OpenTransRow));
}

// ---- Entries -----------------------------------------------------------------------

static void PutEntry(Handle opindex, int32_t index, const OperationEntry *e)
{
    memcpy(static_cast<unsigned char *>(HDeref(opindex)) + (size_t)index * kEntrySize, e, kEntrySize);
}

static bool IsTransactionKind(int16_t kind) { return kind >= StartTrans && kind <= CancelTrans; }

void ReleaseIndexBlock(Handle opindex, int32_t count)
{
    if (opindex == 0)
        return;
    int32_t held = GetHandleSize(opindex) / kEntrySize;
    if (count > held)
        count = held;
    for (int32_t i = 0; i < count; i++) {
        OperationEntry e = GetOperationEntry(opindex, i);
        if (IsTransactionKind(e.kind) && e.where != 0)
            DisposeHandle(e.where);
    }
    DisposeHandle(opindex);
}

// Moves the open transaction of row r to the end of the index as kind `kind`, with its
// row removed. The entry keeps its TransRecord.
static void MoveTransactionToEnd(AnalysisState *st, int32_t r, int16_t kind, const uint32_t *stamp)
{
    Handle opindex = st->ctx->opindex;
    uint32_t entry = RowAt(st, r).entry;
    int32_t index = (int32_t)entry - 1;
    OperationEntry e = GetOperationEntry(opindex, index);
    e.kind = kind;
    if (stamp != nullptr)
        e.stamp = *stamp;
    PutEntry(opindex, index, &e);
    MoveEntryToEnd(opindex, index, st->entries);
    RemoveRowOfEntry(st, entry);
}

static void CountOperation(AnalysisState *st, uint32_t n)
{
    Pos64Add(&st->running, n);
    RestoreContext *ctx = st->ctx;
    if (Pos64Equal(&st->running, &ctx->dbcounter) && ctx->lastdone == -1)
        ctx->lastdone = st->completed - 1;
}

// The open transaction of row r closes as `kind` with the stamp given, its entry moved
// to the end of the index and its operations counted: at its own closing record (pos),
// at a close of process 0, or at the end of the journal (pos 0: it keeps the position of
// its start).
static void CloseTransaction(AnalysisState *st, int32_t r, int16_t kind, const uint32_t *stamp, uint32_t pos)
{
    Handle trans = GetOperationEntry(st->ctx->opindex, (int32_t)RowAt(st, r).entry - 1).where;
    TransRecord *tr = static_cast<TransRecord *>(HDeref(trans));
    st->completed++;
    if (pos != 0)
        tr->pos = pos;
    uint32_t c1 = tr->count1, c2 = tr->count2, c3 = tr->count3;
    MoveTransactionToEnd(st, r, kind, stamp);
    if (st->reachedLastop && (c1 != 0 || c2 != 0 || c3 != 0))
        st->trailing++;
    Pos64Add(&st->running, c1);
    Pos64Add(&st->running, c2);
    CountOperation(st, c3);
}

// The walk fails at the record at pos, for the reason that string `text` of list
// 10830 gives; the first failure is the one the operator is told.
static bool Failed(AnalysisState *st, int16_t text, uint32_t pos)
{
    if (st->failtext == 0) {
        st->failtext = text;
        st->failpos = pos;
    }
    return false;
}

// Why a walk of the record chain ended early, as one of the texts of list 10830.
static int16_t WalkFailure(const RecordWalk *walk)
{
    switch (walk->result) {
    case kWalkReadFailed:
    case kWalkSkipFailed:
        // A header or data that runs past the end of the file: the journal was cut.
        return walk->status == eofErr || walk->status == posErr ? kFailTruncated : kFailUnreadable;
    case kWalkBadFirstTag:
    case kWalkBadTag:
        return kFailBadTag;
    case kWalkBadStructure:
        // The reader reports its own reads' failures as they came, and bad contents
        // as parameter, position or end-of-description errors.
        if (walk->status == memFullErr)
            return kFailMemory;
        return walk->status == ioErr ? kFailUnreadable : kFailBadStructure;
    case kWalkBadChain:
        return kFailBadChain;
    default:
        return 0;
    }
}

// A close of process 0 abandons every transaction open at it, the one opened last
// first: they are cancelled there, as the engine that wrote the journal cancelled
// them, and what their processes do afterwards is outside them.
static void AbandonOpenTransactions(AnalysisState *st, const headerrec *h, uint32_t pos)
{
    while (st->rows > 0)
        CloseTransaction(st, st->rows - 1, CancelTrans, &h->stamp, pos);
}

// A record of a process with an open transaction (row r).
static bool FollowTransaction(AnalysisState *st, int32_t r, const headerrec *h, uint32_t pos)
{
    Handle opindex = st->ctx->opindex;
    int32_t index = (int32_t)RowAt(st, r).entry - 1;
    Handle trans = GetOperationEntry(opindex, index).where;
    if (!CheckOSErr(AppendTransPosition(trans, pos), "SetHandleSize"))
        return Failed(st, kFailMemory, pos);
    if (h->kind == StartTrans) {
        DebugText("start trans. with a busy process");
        return Failed(st, kFailBusyProcess, pos);
    }
    TransRecord *tr = static_cast<TransRecord *>(HDeref(trans));
    if (h->kind == CommitTrans || h->kind == CancelTrans) {
        CloseTransaction(st, r, h->kind, &h->stamp, pos);
    } else if (h->kind == RecordOp1) {
        tr->count1++;
    } else if (h->kind == RecordOp2) {
        tr->count2++;
    } else if (h->kind == RecordOp3) {
        tr->count3++;
    }
    return true;
}

// A record of kind 1 to 6 of a process without an open transaction: a new entry.
static bool AddEntry(AnalysisState *st, const headerrec *h, uint32_t pos)
{
    RestoreContext *ctx = st->ctx;
    int32_t index = st->entries;
    OperationEntry e;
    e.kind = h->kind;
    e.stamp = h->stamp;
    e.where = 0;
    if (!CheckOSErr(StoreOperationEntry(ctx->opindex, index, &e), "SetHandleSize"))
        return Failed(st, kFailMemory, pos);
    st->entries++;
    if (h->kind != StartTrans)
        st->completed++;

    if (h->kind == StartTrans) {
        Handle trans = NewTransRecord(pos, h->stamp);
        if (trans == 0) {
            OSErr status = MemError();
            CheckOSErr(status != noErr ? status : (OSErr)memFullErr, "SetHandleSize");
            return Failed(st, kFailMemory, pos);
        }
        e.where = trans;
        PutEntry(ctx->opindex, index, &e);
        if (!CheckOSErr(AppendRow(st, (uint32_t)index + 1, h->process), "SetHandleSize"))
            return Failed(st, kFailMemory, pos);
        return true;
    }
    if (st->reachedLastop)
        st->trailing++;
    e.where = pos;
    if (h->kind == CommitTrans || h->kind == CancelTrans) {
        // The engine writes such a close itself (recovery after a crash cancels a
        // transaction whose start lies in an earlier journal): it closes nothing here
        // and counts no operation.
        DebugText("close a trans. not opened !");
        e.where = 0;
        PutEntry(ctx->opindex, index, &e);
        return true;
    }
    PutEntry(ctx->opindex, index, &e);
    CountOperation(st, 1);
    return true;
}

// ---- The walk ----------------------------------------------------------------------

static void RedrawAfterUpdate(AnalysisState *st)
{
    RestoreContext *ctx = st->ctx;
    SetPortWindowPort(ctx->window);
    BeginUpdate(ctx->window);
    DrawModuleWindow(ctx);
    SetBackColour(kBackButtonFace);
    DrawWindowItems(ctx, kAnalysisItem, kAnalysisItem);
    FrameRect(&st->bar);
    EndUpdate(ctx->window);
}

// Progress and one event poll, before the record that starts at next is read. A
// press released over openbutton stops the analysis.
static void PollDuringWalk(AnalysisState *st, uint32_t next)
{
    RestoreContext *ctx = st->ctx;
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        DrawProgress(&st->bar, next / 1024, st->lastpos / 1024);
    }
    EventRecord ev;
    if (!PollEvent(ctx->moduleresfile, &ev) || ctx->window == nullptr)
        return;
    if (ev.what == mouseDown) {
        WindowPtr w = nullptr;
        if (FindWindow(ev.where, &w) != inContent || w != ctx->window || ctx->openbutton == nullptr)
            return;
        SetPortWindowPort(w);
        Point local = ev.where;
        GlobalToLocal(&local);
        ControlRef hit = nullptr;
        if (FindControl(local, w, &hit) != kControlNoPart && hit == ctx->openbutton &&
            TrackControl(hit, local, nullptr) != kControlNoPart)
            st->stopped = true;
    } else if (ev.what == updateEvt && EventWindow(&ev) == ctx->window) {
        RedrawAfterUpdate(st);
    }
}

static bool VisitRecord(void *user, const RecordWalk *walk, const headerrec *h)
{
    AnalysisState *st = static_cast<AnalysisState *>(user);
    RestoreContext *ctx = st->ctx;
    uint32_t pos = walk->pos;

    bool closesAll = (h->kind == CommitTrans || h->kind == CancelTrans) && h->process == 0;
    if (closesAll)
        st->globalClose = true;
    if (st->trace != 0)
        WriteTraceLine(st->trace, h);

    // A structure description was read by the walk, which left readpos past it.
    if (!IsStructureKind(h->kind)) {
        ctx->readpos = pos + kRecordHeaderSize;
        int32_t r = FindRow(st, h->process);
        bool ok = true;
        if (closesAll)
            AbandonOpenTransactions(st, h, pos);
        else if (r >= 0)
            ok = FollowTransaction(st, r, h, pos);
        else if (h->kind >= RecordOp1 && h->kind <= CancelTrans && h->process != 0)
            ok = AddEntry(st, h, pos);
        if (!ok) {
            st->failed = true;
            return false;
        }
        if (!st->reachedLastop && Pos64GreaterEq(&st->running, &ctx->headerlog.lastop)) {
            st->reachedLastop = true;
            ctx->cutpos = walk->next;
        }
        ctx->readpos = walk->next;
    }

    if (walk->next <= st->lastpos && st->entries % kPollEvery == kPollEvery - 1) {
        PollDuringWalk(st, walk->next);
        if (st->stopped)
            return false;
    }
    return true;
}

// ---- End steps ---------------------------------------------------------------------

// Open transactions at the end of the journal: abandoned as cancelled when a close of
// every process was seen (they count their operations, as the replay that cancels them
// does), dropped otherwise.
static void SettleOpenTransactions(AnalysisState *st)
{
    RestoreContext *ctx = st->ctx;
    if (st->stopped || st->rows == 0)
        return;
    if (st->globalClose) {
        while (st->rows > 0)
            CloseTransaction(st, st->rows - 1, CancelTrans, nullptr, 0);
        return;
    }
    // A walk that failed for another reason is refused whole: that reason is what the
    // operator is told, not the transactions it left open.
    if (!st->failed)
        ShowAlert(kAlertList, kAlertDropped, nullptr);
    ctx->txndropped = true;
    while (st->rows > 0) {
        uint32_t entry = RowAt(st, st->rows - 1).entry;
        int32_t index = (int32_t)entry - 1;
        DisposeHandle(GetOperationEntry(ctx->opindex, index).where);
        RemoveEntry(ctx->opindex, index, st->entries);
        st->entries--;
        // The vacated last place must not keep a copy of the disposed handle.
        OperationEntry cleared{0, 0, 0};
        PutEntry(ctx->opindex, st->entries, &cleared);
        RemoveRowOfEntry(st, entry);
    }
    ctx->headerlog.lastop = st->running;
}

static void AllocateShownFields(RestoreContext *ctx)
{
    if (ctx->shownfields != 0) {
        DisposeHandle(ctx->shownfields);
        ctx->shownfields = 0;
    }
    int32_t tables = ctx->tablecount > 0 ? ctx->tablecount : 0;
    Handle h = NewHandle(tables * 10);
    if (h == 0)
        return;
    unsigned char *base = static_cast<unsigned char *>(HDeref(h));
    const int16_t none[5] = {0, -1, -1, -1, -1};
    for (int32_t t = 0; t < tables; t++)
        memcpy(base + (size_t)t * 10, none, 10);
    ctx->shownfields = h;
}

// Steps that every analysis ends with, refused or not: the window back as it was.
static void RestoreWindow(AnalysisState *st)
{
    RestoreContext *ctx = st->ctx;
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        EraseRect(&st->itemRect);
        EraseRect(&st->bar);
    }
    SetOpenButtonTitle(ctx, kOpenTitle);
}

// ---- The analysis ------------------------------------------------------------------

bool JournalWhollyHeld(const RestoreContext *ctx)
{
    return ctx->opindex != 0 && ctx->lastdone + 1 == ctx->entrycount && !ctx->damaged && !ctx->txndropped &&
           !ctx->incomplete && Pos64Equal(&ctx->dbcounter, &ctx->headerlog.lastop);
}

bool IntegrateOffered(const RestoreContext *ctx)
{
    return ctx->selection > ctx->lastdone || JournalWhollyHeld(ctx);
}

// Reads and converts the header into the context and gets the end of file. A header
// that cannot be read leaves zeros, never the previous journal's values.
static bool ReadJournalHeader(RestoreContext *ctx, uint32_t *eof)
{
    memset(&ctx->headerlog, 0, sizeof ctx->headerlog);
    *eof = 0;
    if (MySetFPos(ctx->logref, 0) != noErr)
        return false;
    if (MyFSRead(ctx->logref, kJournalHeaderSize, &ctx->headerlog) != noErr) {
        memset(&ctx->headerlog, 0, sizeof ctx->headerlog);
        return false;
    }
    SwapHeaderlog(&ctx->headerlog);
    return CheckOSErr(GetEOF(ctx->logref, eof), "GetEOF");
}

static bool WalkJournal(AnalysisState *st)
{
    RestoreContext *ctx = st->ctx;
    ctx->readpos = kFirstRecordPos;
    ctx->lastdone = -1;
    ctx->cutpos = 0;
    st->running = ctx->headerlog.firstop;

    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        DrawWindowItems(ctx, kAnalysisItem, kAnalysisItem);
        FrameRect(&st->bar);
    }
    if (OptionKeyDown())
        st->trace = OpenAnalysisTrace();

    RecordWalk walk;
    WalkResult result = WalkRecordChain(ctx, st->lastpos, VisitRecord, st, &walk);
    if (result != kWalkEnded && !st->stopped) {
        st->failed = true;
        if (result != kWalkStopped)
            Failed(st, WalkFailure(&walk), walk.pos);
    }
    return !st->failed && !st->stopped;
}

// Alert 202, its text naming what failed and where ("the journal ends inside the
// record at byte 1234"), when that is known.
static void ShowAnalysisFailure(const AnalysisState *st)
{
    Str255 why;
    why[0] = 0;
    if (st->failtext != 0) {
        GetIndString(why, kWindowStrings, st->failtext);
        // Positions are unsigned: one past 2 GiB is written as it is.
        Str255 at;
        unsigned char digits[10];
        int n = 0;
        uint32_t v = st->failpos;
        do {
            digits[n++] = (unsigned char)('0' + v % 10);
            v /= 10;
        } while (v != 0);
        at[0] = (unsigned char)n;
        for (int i = 0; i < n; i++)
            at[1 + i] = digits[n - 1 - i];
        ReplaceHashMark(why, at);
    }
    ShowAlert(kAlertList, kAlertAnalysisFailed, why[0] > 0 ? why : nullptr);
}

bool AnalyseJournal(RestoreContext *ctx)
{
    AnalysisState st;
    memset(&st, 0, sizeof st);
    st.ctx = ctx;

    CheckOSErr(1, "start");
    ctx->txndropped = false;
    ctx->damaged = false;
    SetOpenButtonTitle(ctx, kStopTitle);
    if (ctx->window != nullptr) {
        SetRect(&st.itemRect, 0, 0, 0, 0);
        SetRect(&st.bar, 0, 0, 0, 0);
        GetItemRect(kWindowItemList, &st.itemRect, ctx->itemtable, kAnalysisItem);
        GetItemRect(kWindowItemList, &st.bar, ctx->itemtable, kProgressItem);
    }

    uint32_t eof = 0;
    bool usable = ReadJournalHeader(ctx, &eof);
    // Positions are unsigned: a journal past 2 GiB is compared as it is.
    if (usable && ctx->headerlog.lastpos > eof) {
        DebugText("headerlog.lastpos > eof");
        ctx->headerlog.lastpos = eof >= kEofMargin ? eof - kEofMargin : 0;
    }
    st.lastpos = ctx->headerlog.lastpos;

    JournalInfoRecord *info = FetchJournalInfo();
    int16_t refusal = kAlertUnreadable;
    Pos64Clear(&ctx->dbcounter);
    if (info != nullptr) {
        memcpy(&ctx->dbcounter, &info->counter, sizeof ctx->dbcounter);
        refusal = JudgeJournal(&ctx->headerlog, usable, info);
    }
    if (refusal != 0 && OptionKeyDown())
        refusal = 0;
    if (refusal != 0) {
        ShowAlert(kAlertList, refusal, nullptr);
        RestoreWindow(&st);
        return false;
    }

    uint32_t reserved = FirstReservation(ctx->headerlog.opcount, eof);
    ctx->opindex = AllocateIndex(reserved);
    if (ctx->opindex == 0) {
        Str255 need;
        FormatKilobytes(EstimateIndexKilobytes(reserved), need);
        ShowAlert(kAlertList, kAlertNoMemory, need);
        RestoreWindow(&st);
        return false;
    }
    st.opentrans = NewHandle(10);
    if (st.opentrans == 0) {
        DisposeHandle(ctx->opindex);
        ctx->opindex = 0;
        ShowAlert(kAlertList, kAlertAnalysisFailed, nullptr);
        RestoreWindow(&st);
        return false;
    }

    bool walked = WalkJournal(&st);

    SettleOpenTransactions(&st);
    // A journal restored without one of its volumes ends where the restored part
    // does, short of the operation its header names last: what it holds is judged
    // against that end, so that integrating all of it is not taken for a loss.
    if (ctx->incomplete && !st.stopped && !st.reachedLastop)
        ctx->headerlog.lastop = st.running;
    int32_t built = st.entries;
    if (st.trailing != 0)
        st.entries -= st.trailing;
    else
        ctx->cutpos = 0;
    ctx->entrycount = st.entries;
    ctx->selection = st.entries - 1;
    CloseAnalysisTrace(st.trace);
    if (!st.stopped) {
        if (ctx->cutpos != 0)
            ShowAlert(kAlertList, kAlertLeftOut, nullptr);
        if (!walked)
            ShowAnalysisFailure(&st);
    }
    RestoreWindow(&st);
    if (Pos64Less(&st.running, &ctx->dbcounter) && ctx->lastdone == -1)
        ctx->lastdone = ctx->entrycount - 1;
    ctx->integfirst = ctx->lastdone + 1;
    ctx->integlast = ctx->lastdone + 1;
    if (ctx->integratebutton != nullptr)
        HiliteControl(ctx->integratebutton, IntegrateOffered(ctx) ? 0 : kControlInactive);
    AllocateShownFields(ctx);
    DisposeHandle(st.opentrans);

    bool accepted = walked || OptionKeyDown();
    if (!accepted) {
        ReleaseIndexBlock(ctx->opindex, built);
        ctx->opindex = 0;
        ctx->entrycount = 0;
        ctx->selection = -1;
    }
    return accepted;
}
