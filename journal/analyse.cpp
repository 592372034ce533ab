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
    kClockEvery = 64,        // records between two looks at the clock while no entry comes
    kFirstPositions = 64,    // bytes of an open transaction's first positions block
};

// One open transaction (a row of the OpenTransTable): the 1-based index entry of its
// entry, its process, and what it gathered so far, its positions already in the form
// the transactions arena keeps them. Its record goes into the arena, whole, once it is
// settled.
struct OpenTransRow {
    uint32_t entry;
    int16_t process;
    TransRecord record;      // pos, stamp, counts, npos
    Handle positions;        // the positions, encoded: locked
    unsigned char *held;     // their address
    uint32_t used;           // bytes of them
    uint32_t room;           // bytes the block has room for
    uint32_t last;           // the last position
};

// The walk works on its blocks through addresses taken once: the index and the
// OpenTransTable are locked while it runs, and their addresses are taken again only
// when the walk itself resizes them.
struct AnalysisState {
    RestoreContext *ctx;
    Handle opentrans;        // OpenTransTable
    OpenTransRow *row;       // its rows
    int32_t rows;
    int32_t rowRoom;
    Handle rowmap;           // per process (as uint16): its row + 1, 0 for none
    int32_t *rowOf;          // its entries (nullptr without the memory: rows are searched)
    TransAppender arena;     // the transactions arena, being filled
    unsigned char *index;    // the index block's bytes
    int64_t reserved;        // its size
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
    int32_t polledAt;        // the entry count at the last poll
    uint32_t pollTick;       // the clock at the last poll
    uint32_t sinceClock;     // records since the clock was last looked at
    int16_t barShown;        // filled width of the progress bar as drawn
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

// CheckOSErr for the steps every record takes: a success costs no call.
static inline bool Succeeded(OSErr status, const char *label)
{
    return status == noErr || CheckOSErr(status, label);
}

// ---- The OpenTransTable ------------------------------------------------------------

// Locks the table and takes its address (after it was created or resized).
static void HoldRows(AnalysisState *st)
{
    HLock(st->opentrans);
    st->row = static_cast<OpenTransRow *>(HDeref(st->opentrans));
    st->rowRoom = GetHandleSize(st->opentrans) / (int32_t)sizeof(OpenTransRow);
}

static int32_t FindRow(const AnalysisState *st, int16_t process)
{
    if (st->rowOf != nullptr)
        return st->rowOf[(uint16_t)process] - 1;
    for (int32_t r = 0; r < st->rows; r++)
        if (st->row[r].process == process)
            return r;
    return -1;
}

// A new row for the transaction that starts at pos (record's stamp). The table grows
// by a few rows at a time; a failure leaves it as it was.
static OSErr AppendRow(AnalysisState *st, uint32_t entry, int16_t process, uint32_t pos, uint32_t stamp)
{
    if (st->rows == st->rowRoom) {
        int32_t had = st->rowRoom;
        HUnlock(st->opentrans);
        SetHandleSize(st->opentrans, (st->rows + 4) * (int32_t)sizeof(OpenTransRow));
        OSErr status = MemError();
        HoldRows(st);
        if (status != noErr)
            return status;
        memset(&st->row[had], 0, (size_t)(st->rowRoom - had) * sizeof(OpenTransRow));
    }
    // A slot past the rows may keep the positions block of a transaction settled before.
    OpenTransRow *row = &st->row[st->rows];
    Handle positions = row->positions;
    unsigned char *held = row->held;
    uint32_t room = row->room;
    if (positions == 0) {
        positions = NewHandle(kFirstPositions);
        if (positions == 0)
            return MemError() != noErr ? MemError() : (OSErr)memFullErr;
        HLock(positions);
        held = static_cast<unsigned char *>(HDeref(positions));
        room = kFirstPositions;
    }
    memset(row, 0, sizeof *row);
    row->entry = entry;
    row->process = process;
    row->record.pos = pos;
    row->record.stamp = stamp;
    row->record.npos = 1;
    row->positions = positions;
    row->held = held;
    row->room = room;
    memcpy(row->held, &pos, 4);
    row->used = 4;
    row->last = pos;
    st->rows++;
    if (st->rowOf != nullptr)
        st->rowOf[(uint16_t)process] = st->rows;
    return noErr;
}

// One more header position for the open transaction of row r (after the last one: the
// walk goes forward).
static OSErr AppendPosition(OpenTransRow *row, uint32_t pos)
{
    if (row->room - row->used < 5) {
        uint64_t room = (uint64_t)row->room * 2;
        if (room > (uint64_t)INT32_MAX || row->record.npos == UINT32_MAX)
            return memFullErr;
        HUnlock(row->positions);
        SetHandleSize(row->positions, (int32_t)room);
        OSErr status = MemError();
        HLock(row->positions);
        row->held = static_cast<unsigned char *>(HDeref(row->positions));
        if (status != noErr)
            return status;
        row->room = (uint32_t)room;
    }
    row->used += EncodeTransDistance(row->held + row->used, pos - row->last);
    row->last = pos;
    row->record.npos++;
    return noErr;
}

// Removes row r; the rows of entries behind its entry follow the entries, which moved
// one place forward. Its positions block stays in the slot the rows no longer use, for
// the next transaction to fill.
static void RemoveRow(AnalysisState *st, int32_t r)
{
    OpenTransRow gone = st->row[r];
    memmove(&st->row[r], &st->row[r + 1], (size_t)(st->rows - 1 - r) * sizeof(OpenTransRow));
    st->rows--;
    OpenTransRow *spare = &st->row[st->rows];
    memset(spare, 0, sizeof *spare);
    spare->positions = gone.positions;
    spare->held = gone.held;
    spare->room = gone.room;
    for (int32_t k = 0; k < st->rows; k++)
        if (st->row[k].entry > gone.entry)
            st->row[k].entry--;
    if (st->rowOf != nullptr) {
        st->rowOf[(uint16_t)gone.process] = 0;
        for (int32_t k = r; k < st->rows; k++)
            st->rowOf[(uint16_t)st->row[k].process] = k + 1;
    }
}

// Releases the rows, the positions blocks kept in spare slots, and the table.
static void DisposeRows(AnalysisState *st)
{
    if (st->opentrans == 0)
        return;
    for (int32_t r = 0; r < st->rowRoom; r++)
        if (st->row[r].positions != 0)
            DisposeHandle(st->row[r].positions);
    st->rows = 0;
    DisposeHandle(st->opentrans);
    st->opentrans = 0;
    st->row = nullptr;
    if (st->rowmap != 0)
        DisposeHandle(st->rowmap);
    st->rowmap = 0;
    st->rowOf = nullptr;
}

// ---- Entries -----------------------------------------------------------------------

static OperationEntry EntryAt(const AnalysisState *st, int32_t index)
{
    OperationEntry e;
    memcpy(&e, st->index + (size_t)index * kEntrySize, kEntrySize);
    return e;
}

static void PutEntry(AnalysisState *st, int32_t index, const OperationEntry *e)
{
    memcpy(st->index + (size_t)index * kEntrySize, e, kEntrySize);
}

// Locks the index and takes its address and size (after it was made or resized).
static void HoldIndex(AnalysisState *st)
{
    HLock(st->ctx->opindex);
    st->index = static_cast<unsigned char *>(HDeref(st->ctx->opindex));
    st->reserved = GetHandleSize(st->ctx->opindex);
}

// Room for entry `index`: when the block holds fewer entries it grows to (index + 1) x
// 10 + 102,400 bytes, so that it is resized once every 10,240 entries. A failure leaves
// the block as it was.
static OSErr RoomForEntry(AnalysisState *st, int32_t index)
{
    int64_t need = ((int64_t)index + 1) * kEntrySize;
    if (need <= st->reserved)
        return noErr;
    int64_t grown = need + kIndexGrowth;
    if (grown > INT32_MAX)
        return memFullErr;
    HUnlock(st->ctx->opindex);
    SetHandleSize(st->ctx->opindex, (int32_t)grown);
    OSErr status = MemError();
    HoldIndex(st);
    return status;
}

void ReleaseOperationIndex(RestoreContext *ctx)
{
    if (ctx->opindex != 0)
        DisposeHandle(ctx->opindex);
    ctx->opindex = 0;
    DisposeTransactions(ctx->transactions);
    ctx->transactions = 0;
}

// The open transaction of row r settled as `kind` with the stamp given: its record goes
// into the arena, its entry (named there) to the end of the index, and its row away.
static bool MoveTransactionToEnd(AnalysisState *st, int32_t r, int16_t kind, const uint32_t *stamp)
{
    OpenTransRow *row = &st->row[r];
    uint32_t where = 0;
    if (!Succeeded(AppendEncodedTransaction(&st->arena, &row->record, row->held, row->used, &where), "SetHandleSize"))
        return Failed(st, kFailMemory, row->record.pos);
    int32_t index = (int32_t)row->entry - 1;
    OperationEntry e = EntryAt(st, index);
    e.kind = kind;
    if (stamp != nullptr)
        e.stamp = *stamp;
    e.where = where;
    PutEntry(st, index, &e);
    if (index < st->entries - 1) {
        memmove(st->index + (size_t)index * kEntrySize, st->index + ((size_t)index + 1) * kEntrySize,
                (size_t)(st->entries - 1 - index) * kEntrySize);
        PutEntry(st, st->entries - 1, &e);
    }
    RemoveRow(st, r);
    return true;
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
static bool CloseTransaction(AnalysisState *st, int32_t r, int16_t kind, const uint32_t *stamp, uint32_t pos)
{
    OpenTransRow *row = &st->row[r];
    st->completed++;
    if (pos != 0)
        row->record.pos = pos;
    uint32_t c1 = row->record.count1, c2 = row->record.count2, c3 = row->record.count3;
    if (!MoveTransactionToEnd(st, r, kind, stamp))
        return false;
    if (st->reachedLastop && (c1 != 0 || c2 != 0 || c3 != 0))
        st->trailing++;
    Pos64Add(&st->running, c1);
    Pos64Add(&st->running, c2);
    CountOperation(st, c3);
    return true;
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
static bool AbandonOpenTransactions(AnalysisState *st, const headerrec *h, uint32_t pos)
{
    while (st->rows > 0)
        if (!CloseTransaction(st, st->rows - 1, CancelTrans, &h->stamp, pos))
            return false;
    return true;
}

// A record of a process with an open transaction (row r).
static bool FollowTransaction(AnalysisState *st, int32_t r, const headerrec *h, uint32_t pos)
{
    OpenTransRow *row = &st->row[r];
    if (!Succeeded(AppendPosition(row, pos), "SetHandleSize"))
        return Failed(st, kFailMemory, pos);
    if (h->kind == StartTrans) {
        DebugText("start trans. with a busy process");
        return Failed(st, kFailBusyProcess, pos);
    }
    if (h->kind == CommitTrans || h->kind == CancelTrans)
        return CloseTransaction(st, r, h->kind, &h->stamp, pos);
    if (h->kind == RecordOp1)
        row->record.count1++;
    else if (h->kind == RecordOp2)
        row->record.count2++;
    else if (h->kind == RecordOp3)
        row->record.count3++;
    return true;
}

// A record of kind 1 to 6 of a process without an open transaction: a new entry.
static bool AddEntry(AnalysisState *st, const headerrec *h, uint32_t pos)
{
    int32_t index = st->entries;
    if (!Succeeded(RoomForEntry(st, index), "SetHandleSize"))
        return Failed(st, kFailMemory, pos);
    OperationEntry e;
    e.kind = h->kind;
    e.stamp = h->stamp;
    e.where = 0;
    PutEntry(st, index, &e);
    st->entries++;
    if (h->kind != StartTrans)
        st->completed++;

    if (h->kind == StartTrans) {
        if (!Succeeded(AppendRow(st, (uint32_t)index + 1, h->process, pos, h->stamp), "SetHandleSize"))
            return Failed(st, kFailMemory, pos);
        return true;
    }
    if (st->reachedLastop)
        st->trailing++;
    if (h->kind == CommitTrans || h->kind == CancelTrans) {
        // The engine writes such a close itself (recovery after a crash cancels a
        // transaction whose start lies in an earlier journal): it closes nothing here
        // and counts no operation.
        DebugText("close a trans. not opened !");
        return true;
    }
    e.where = pos;
    PutEntry(st, index, &e);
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
    st->barShown = kProgressNotShown;
    EndUpdate(ctx->window);
}

// Progress and one event poll, before the record that starts at next is read. A
// press released over openbutton stops the analysis. The bar is drawn again only when
// it would look different, so a poll that changes nothing on the screen has nothing
// to show.
static void PollDuringWalk(AnalysisState *st, uint32_t next)
{
    RestoreContext *ctx = st->ctx;
    st->polledAt = st->entries;
    st->sinceClock = 0;
    st->pollTick = TickCount();
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        DrawProgressIfChanged(&st->bar, next / 1024, st->lastpos / 1024, &st->barShown);
    }
    EventRecord ev;
    if (!PollEventWhileWorking(ctx->moduleresfile, &ev) || ctx->window == nullptr)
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

// The walk polls each time the entry count comes to 15 modulo 16, once per count; and
// while the count stands still (in a long transaction, or a run of records that make
// no entry), once per tick of the clock at most, the clock being looked at every 64
// records.
static bool PollDue(AnalysisState *st)
{
    if (st->entries % kPollEvery == kPollEvery - 1 && st->entries != st->polledAt)
        return true;
    if (++st->sinceClock < kClockEvery)
        return false;
    st->sinceClock = 0;
    return TickCount() != st->pollTick;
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
            ok = AbandonOpenTransactions(st, h, pos);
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

    if (walk->next <= st->lastpos && PollDue(st)) {
        PollDuringWalk(st, walk->next);
        if (st->stopped)
            return false;
    }
    return true;
}

// ---- End steps ---------------------------------------------------------------------

// Open transactions at the end of the journal: abandoned as cancelled when a close of
// every process was seen (they count their operations, as the replay that cancels them
// does), dropped otherwise. False when a record could not be kept.
static bool SettleOpenTransactions(AnalysisState *st)
{
    RestoreContext *ctx = st->ctx;
    if (st->stopped || st->rows == 0)
        return true;
    if (st->globalClose) {
        while (st->rows > 0)
            if (!CloseTransaction(st, st->rows - 1, CancelTrans, nullptr, 0))
                return false;
        return true;
    }
    // A walk that failed for another reason is refused whole: that reason is what the
    // operator is told, not the transactions it left open.
    if (!st->failed)
        ShowAlert(kAlertList, kAlertDropped, nullptr);
    ctx->txndropped = true;
    while (st->rows > 0) {
        int32_t index = (int32_t)st->row[st->rows - 1].entry - 1;
        memmove(st->index + (size_t)index * kEntrySize, st->index + ((size_t)index + 1) * kEntrySize,
                (size_t)(st->entries - 1 - index) * kEntrySize);
        st->entries--;
        // The vacated last place is cleared.
        OperationEntry cleared{0, 0, 0};
        PutEntry(st, st->entries, &cleared);
        RemoveRow(st, st->rows - 1);
    }
    ctx->headerlog.lastop = st->running;
    return true;
}

// Transactions still open when the walk stopped keep their records as they are, so
// that an index kept for all that (the diagnostic override) names them; the entries
// stay of kind 4 where they are.
static void KeepOpenTransactions(AnalysisState *st)
{
    for (int32_t r = 0; r < st->rows; r++) {
        OpenTransRow *row = &st->row[r];
        uint32_t where = 0;
        if (AppendEncodedTransaction(&st->arena, &row->record, row->held, row->used, &where) != noErr)
            continue;
        int32_t index = (int32_t)row->entry - 1;
        OperationEntry e = EntryAt(st, index);
        e.where = where;
        PutEntry(st, index, &e);
    }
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

    DisposeTransactions(ctx->transactions);
    ctx->transactions = 0;
    uint32_t reserved = FirstReservation(ctx->headerlog.opcount, eof);
    ctx->opindex = AllocateIndex(reserved);
    if (ctx->opindex == 0) {
        Str255 need;
        FormatKilobytes(EstimateIndexKilobytes(reserved), need);
        ShowAlert(kAlertList, kAlertNoMemory, need);
        RestoreWindow(&st);
        return false;
    }
    st.opentrans = NewHandleClear(4 * (int32_t)sizeof(OpenTransRow));
    if (st.opentrans == 0) {
        DisposeHandle(ctx->opindex);
        ctx->opindex = 0;
        ShowAlert(kAlertList, kAlertAnalysisFailed, nullptr);
        RestoreWindow(&st);
        return false;
    }
    HoldRows(&st);
    HoldIndex(&st);
    // Which process has which row, looked up at every record; without it the rows are
    // searched, which costs as little while they are few.
    st.rowmap = NewHandleClear(65536 * (int32_t)sizeof(int32_t));
    if (st.rowmap != 0) {
        HLock(st.rowmap);
        st.rowOf = static_cast<int32_t *>(HDeref(st.rowmap));
    }
    st.polledAt = -1;
    st.barShown = kProgressNotShown;
    OpenTransAppender(&st.arena, &ctx->transactions);

    bool walked = WalkJournal(&st);

    if (!SettleOpenTransactions(&st)) {
        walked = false;
        st.failed = true;
    }
    // A journal restored without one of its volumes ends where the restored part
    // does, short of the operation its header names last: what it holds is judged
    // against that end, so that integrating all of it is not taken for a loss.
    if (ctx->incomplete && !st.stopped && !st.reachedLastop)
        ctx->headerlog.lastop = st.running;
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

    bool accepted = walked || OptionKeyDown();
    if (accepted)
        KeepOpenTransactions(&st);
    CloseTransAppender(&st.arena);
    DisposeRows(&st);
    HUnlock(ctx->opindex);
    if (!accepted) {
        ReleaseOperationIndex(ctx);
        ctx->entrycount = 0;
        ctx->selection = -1;
    }
    return accepted;
}
