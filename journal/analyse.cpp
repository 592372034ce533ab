// AnalyseJournal: acceptance of the open journal against the engine's journal state,
// the walk into the operation index with its transactions, and the end steps that
// settle open transactions, trailing entries, lastdone and the window.
#include "journal/analyse.h"

#include <string.h>

#include <stdio.h>

#include "zp_backend.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "journal/kilobytes.h"
#include "journal/opindex.h"
#include "journal/trace.h"
#include "journal/walk.h"
#include "ui/alerts.h"
#include "ui/long_operation.h"

enum {
    kEofMargin = 10,
    kPollEvery = 16,
    // What a failed walk tells the operator with alert 202: texts of kWindowStrings, whose
    // "#" becomes the byte at which the failing record starts.
    kFailTruncated = 42,
    kFailBadTag = 43,
    kFailBadStructure = 44,
    kFailMemory = 45,
    kFailUnreadable = 46,
    kFailBadChain = 47,
    kFailBadLength = 95,
    kFailBusyProcess = 48,
    // The text of the alert that says the database's counter lies inside an entry: the
    // counter takes the "#" of the first, the entry's number follows, then the second.
    kCounterInsideText = 72,
    kCounterInsideTail = 73,
    kClockEvery = 64,        // records between two looks at the clock while no entry comes
    kFirstPositions = 64,    // bytes of an open transaction's first positions block
};

// One open transaction (a row of the OpenTransTable): its process, where its entry
// will stand, and what it gathered so far, its positions already in the form the
// transactions arena keeps them. Its record goes into the arena, whole, once it is
// settled.
//
// The index block holds only the entries that are complete, in the order they were
// completed: an open transaction's entry is written when the transaction settles, at
// the end of what the block holds, which is where moving it to the end would have put
// it. Until then `slot` says how many complete entries stood before it when it opened.
// Those stay before it whatever comes later, so an entry kept open (a walk stopped or
// failed, kept by the diagnostic override) goes in at its slot plus the number of
// transactions opened before it and still open: where it would have stood all along.
struct OpenTransRow {
    uint32_t slot;
    int16_t process;
    uint32_t pos;            // the start's header position; the close's once closed
    uint32_t stamp;          // the start's stamp
    uint32_t count[4];       // records of kinds 1, 2 and 3 (count[0] is not used)
    uint32_t npos;
    Handle positions;        // the positions, encoded: locked
    unsigned char *held;     // their address
    uint32_t used;           // bytes of them
    uint32_t room;           // bytes the block has room for
    uint32_t last;           // the last position
    uint32_t kept;           // its record's place in the arena once kept open (0: none)
};

// The walk works on its blocks through addresses taken once: the index and the
// OpenTransTable are locked while it runs, and their addresses are taken again only
// when the walk itself resizes them. Operation counts are kept as 64-bit numbers, the
// two halves of a FilePos64 side by side, compared as signed.
struct AnalysisState {
    RestoreContext *ctx;
    Handle opentrans;        // OpenTransTable
    OpenTransRow *row;       // its rows, in the order the transactions opened
    int32_t rows;
    int32_t rowRoom;
    Handle rowmap;           // per process (as uint16): its row + 1, 0 for none
    int32_t *rowOf;          // its entries (nullptr without the memory: rows are searched)
    TransAppender arena;     // the transactions arena, being filled
    unsigned char *index;    // the index block's bytes
    int64_t reserved;        // its size
    int32_t entries;         // the entry count: complete entries and open transactions
    int32_t placed;          // entries written to the index block: the complete ones
    int32_t completed;
    int32_t trailing;
    int64_t listed;          // record operations of the entries placed
    uint64_t running;        // the running operation counter
    uint64_t dropped;        // record operations of the transactions dropped at the end
    uint64_t dbcounter;      // the engine's counter
    uint64_t lastop;         // the header's lastop
    int32_t straddled;       // the entry (from 1) whose operations took the counter past the
                             // database's without meeting it, 0 for none
    bool reachedLastop;
    bool lastopDue;          // the running counter reached lastop: the flag is set after this record
    bool globalClose;
    bool stopped;
    bool failed;
    bool pollDue;            // the entry count came to 15 modulo 16: a poll after this record
    int16_t failtext;        // what failed: a string of kWindowStrings (kFail...), 0 for none
    uint32_t failpos;        // the header position of the record it failed at
    int16_t trace;           // trace file, 0 when none
    uint32_t lastpos;
    bool wholeFile;          // the file reaches the last record its header names
    uint32_t pollTick;       // the clock at the last poll
    uint32_t clockIn;        // records before the clock is looked at again
    LongOperation op;        // the walk in the window: its bar, and the open button to stop it
};

static inline uint64_t Pos64Bits(const FilePos64 *p) { return (uint64_t)(uint32_t)p->hi << 32 | p->lo; }
static inline FilePos64 Pos64FromBits(uint64_t v)
{
    FilePos64 p;
    p.hi = (int32_t)(uint32_t)(v >> 32);
    p.lo = (uint32_t)v;
    return p;
}
static inline bool CountAtLeast(uint64_t a, uint64_t b) { return (int64_t)a >= (int64_t)b; }

static bool OptionKeyDown(void)
{
    KeyMap keys;
    GetKeys(keys);
    return (keys[kKeyOption >> 3] >> (kKeyOption & 7)) & 1;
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
    Handle cach = GetResource(FOURCC('C', 'a', 'c', 'h'), kEngineCache);
    if (cach == 0)
        cach = GetResource(FOURCC('C', 'a', 'c', 'h'), kEngineCacheFallback);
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
// kWindowStrings gives; the first failure is the one the operator is told.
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

static inline int32_t FindRow(const AnalysisState *st, int16_t process)
{
    if (st->rowOf != nullptr)
        return st->rowOf[(uint16_t)process] - 1;
    for (int32_t r = 0; r < st->rows; r++)
        if (st->row[r].process == process)
            return r;
    return -1;
}

// A new row for the transaction that starts at pos (record's stamp), its entry to come
// after the entries placed so far. The table grows by a few rows at a time; a failure
// leaves it as it was.
__attribute__((noinline)) static OSErr AppendRow(AnalysisState *st, int16_t process, uint32_t pos, uint32_t stamp)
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
    row->slot = (uint32_t)st->placed;
    row->process = process;
    row->pos = pos;
    row->stamp = stamp;
    row->npos = 1;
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

// Room for at least 5 more bytes of positions: the block doubles.
__attribute__((noinline)) static OSErr GrowPositions(OpenTransRow *row)
{
    uint64_t room = (uint64_t)row->room * 2;
    if (room > (uint64_t)INT32_MAX || row->npos == UINT32_MAX)
        return memFullErr;
    HUnlock(row->positions);
    SetHandleSize(row->positions, (int32_t)room);
    OSErr status = MemError();
    HLock(row->positions);
    row->held = static_cast<unsigned char *>(HDeref(row->positions));
    if (status != noErr)
        return status;
    row->room = (uint32_t)room;
    return noErr;
}

// One more header position for an open transaction (after the last one: the walk goes
// forward), as EncodeTransDistance writes it; a distance below 2^14, one or two bytes,
// without a branch on which.
static inline OSErr AppendPosition(OpenTransRow *row, uint32_t pos)
{
    if (row->room - row->used < 5) {
        OSErr status = GrowPositions(row);
        if (status != noErr)
            return status;
    }
    uint32_t distance = pos - row->last;
    unsigned char *out = row->held + row->used;
    if (distance < 0x4000) {
        uint32_t two = distance >= 0x80;
        out[0] = (unsigned char)(distance | two << 7);
        out[1] = (unsigned char)(distance >> 7);
        row->used += 1 + two;
    } else {
        row->used += EncodeTransDistance(out, distance);
    }
    row->last = pos;
    row->npos++;
    return noErr;
}

// Removes row r; the rows after it move one place forward. Its positions block stays
// in the slot the rows no longer use, for the next transaction to fill: of that slot
// only the block (handle, address, room) is kept, since AppendRow sets every other
// field again. The rows are few, so they move one by one, each named again in rowOf.
static void RemoveRow(AnalysisState *st, int32_t r)
{
    OpenTransRow *row = st->row;
    const int16_t process = row[r].process;
    const Handle positions = row[r].positions;
    unsigned char *const held = row[r].held;
    const uint32_t room = row[r].room;
    const int32_t last = st->rows - 1;
    for (int32_t k = r; k < last; k++) {
        row[k] = row[k + 1];
        if (st->rowOf != nullptr)
            st->rowOf[(uint16_t)row[k].process] = k + 1;
    }
    st->rows = last;
    row[last].positions = positions;
    row[last].held = held;
    row[last].room = room;
    if (st->rowOf != nullptr)
        st->rowOf[(uint16_t)process] = 0;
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

// The record of an open transaction as the arena keeps it.
static TransRecord RowRecord(const OpenTransRow *row)
{
    TransRecord tr;
    tr.pos = row->pos;
    tr.stamp = row->stamp;
    tr.count1 = row->count[RecordOp1];
    tr.count2 = row->count[RecordOp2];
    tr.count3 = row->count[RecordOp3];
    tr.npos = row->npos;
    return tr;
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

// The next complete entry, after those placed.
static inline void PlaceEntry(AnalysisState *st, int16_t kind, uint32_t stamp, uint32_t where)
{
    OperationEntry e;
    e.kind = kind;
    e.stamp = stamp;
    e.where = where;
    PutEntry(st, st->placed, &e);
    st->placed++;
}

// Locks the index and takes its address and size (after it was made or resized).
static void HoldIndex(AnalysisState *st)
{
    HLock(st->ctx->opindex);
    st->index = static_cast<unsigned char *>(HDeref(st->ctx->opindex));
    st->reserved = GetHandleSize(st->ctx->opindex);
}

// The block grows to (index + 1) x 10 + 102,400 bytes, so that it is resized once
// every 10,240 entries. A failure leaves the block as it was.
__attribute__((noinline)) static OSErr GrowIndex(AnalysisState *st, int32_t index)
{
    int64_t grown = ((int64_t)index + 1) * kEntrySize + kIndexGrowth;
    if (grown > INT32_MAX)
        return memFullErr;
    HUnlock(st->ctx->opindex);
    SetHandleSize(st->ctx->opindex, (int32_t)grown);
    OSErr status = MemError();
    HoldIndex(st);
    return status;
}

// Room for entry `index` of the entry count (open transactions counted where they
// stand): the block is sized for the entry count, as though every entry were in it.
static inline OSErr RoomForEntry(AnalysisState *st, int32_t index)
{
    if (((int64_t)index + 1) * kEntrySize <= st->reserved)
        return noErr;
    return GrowIndex(st, index);
}

void ReleaseOperationIndex(RestoreContext *ctx)
{
    if (ctx->opindex != 0)
        DisposeHandle(ctx->opindex);
    ctx->opindex = 0;
    DisposeTransactions(ctx->transactions);
    ctx->transactions = 0;
}

// n more operations counted: lastdone is the entry completed last when the counter
// comes to the database's, and the counter at lastop sets the flag after this record.
static inline void CountOperations(AnalysisState *st, uint64_t n)
{
    uint64_t before = st->running;
    st->running += n;
    RestoreContext *ctx = st->ctx;
    if (st->running == st->dbcounter && ctx->lastdone == -1)
        ctx->lastdone = st->completed - 1;
    else if (__builtin_expect(st->straddled == 0, 1) && (int64_t)before < (int64_t)st->dbcounter &&
             (int64_t)st->running > (int64_t)st->dbcounter)
        st->straddled = st->completed;
    if (!st->reachedLastop && CountAtLeast(st->running, st->lastop))
        st->lastopDue = true;
}

// The open transaction of row r settles as `kind`, its entry placed after the entries
// complete so far, its record in the arena and its operations counted: at its own
// closing record (pos), at a close of process 0, or at the end of the journal (pos 0:
// it keeps the position of its start, and stamp is null: its entry keeps the start's).
__attribute__((noinline)) static bool SettleTransaction(AnalysisState *st, int32_t r, int16_t kind, const uint32_t *stamp, uint32_t pos)
{
    OpenTransRow *row = &st->row[r];
    st->completed++;
    if (pos != 0)
        row->pos = pos;
    TransRecord tr = RowRecord(row);
    uint32_t where = 0;
    if (!Succeeded(AppendEncodedTransaction(&st->arena, &tr, row->held, row->used, &where), "SetHandleSize"))
        return Failed(st, kFailMemory, row->pos);
    PlaceEntry(st, kind, stamp != nullptr ? *stamp : row->stamp, where);
    uint64_t operations = (uint64_t)tr.count1 + tr.count2 + tr.count3;
    st->listed += (int64_t)operations;
    RemoveRow(st, r);
    if (st->reachedLastop && operations != 0)
        st->trailing++;
    CountOperations(st, operations);
    return true;
}

// Why a walk of the record chain ended early, as one of the texts of kWindowStrings.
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
static bool AbandonOpenTransactions(AnalysisState *st, const uint32_t *stamp, uint32_t pos)
{
    while (st->rows > 0)
        if (!SettleTransaction(st, st->rows - 1, CancelTrans, stamp, pos))
            return false;
    return true;
}

// A record of a process with an open transaction (row r): most records of a journal
// are operations inside transactions, which only add their position and count.
static inline bool FollowTransaction(AnalysisState *st, int32_t r, uint8_t kind, const uint32_t *stamp,
                                     uint32_t pos)
{
    OpenTransRow *row = &st->row[r];
    if (__builtin_expect(AppendPosition(row, pos) != noErr, 0)) {
        CheckOSErr(MemError() != noErr ? MemError() : (OSErr)memFullErr, "SetHandleSize");
        return Failed(st, kFailMemory, pos);
    }
    if (__builtin_expect(kind >= RecordOp1 && kind <= RecordOp3, 1)) {
        row->count[kind]++;
        return true;
    }
    if (kind == StartTrans) {
        DebugText("start trans. with a busy process");
        return Failed(st, kFailBusyProcess, pos);
    }
    if (kind == CommitTrans || kind == CancelTrans)
        return SettleTransaction(st, r, kind, stamp, pos);
    return true;
}

// A record of kind 1 to 6 of a process without an open transaction: a new entry.
static inline bool AddEntry(AnalysisState *st, uint8_t kind, int16_t process, uint32_t stamp, uint32_t pos)
{
    int32_t index = st->entries;
    if (!Succeeded(RoomForEntry(st, index), "SetHandleSize"))
        return Failed(st, kFailMemory, pos);
    st->entries++;
    if (st->entries % kPollEvery == kPollEvery - 1)
        st->pollDue = true;
    if (kind == StartTrans) {
        if (!Succeeded(AppendRow(st, process, pos, stamp), "SetHandleSize")) {
            // The entry stands without a transaction's record, where it opened.
            PlaceEntry(st, StartTrans, stamp, 0);
            return Failed(st, kFailMemory, pos);
        }
        return true;
    }
    st->completed++;
    if (st->reachedLastop)
        st->trailing++;
    if (kind == CommitTrans || kind == CancelTrans) {
        // The engine writes such a close itself (recovery after a crash cancels a
        // transaction whose start lies in an earlier journal): it closes nothing here
        // and counts no operation.
        DebugText("close a trans. not opened !");
        PlaceEntry(st, kind, stamp, 0);
        return true;
    }
    PlaceEntry(st, kind, stamp, pos);
    st->listed++;
    CountOperations(st, 1);
    return true;
}

// ---- The walk ----------------------------------------------------------------------

// Progress and one event poll, before the record that starts at next is read. A
// press released over openbutton stops the analysis. The bar is drawn again only when
// it would look different, so a poll that changes nothing on the screen has nothing
// to show.
__attribute__((noinline)) static void PollDuringWalk(AnalysisState *st, uint32_t next)
{
    st->pollDue = false;
    st->clockIn = kClockEvery;
    st->pollTick = TickCount();
    ShowOperationProgress(&st->op, next / 1024, st->lastpos / 1024);
    if (PollLongOperation(&st->op))
        st->stopped = true;
}

// The walk polls each time the entry count comes to 15 modulo 16, once per count; and
// while the count stands still (in a long transaction, or a run of records that make
// no entry), once per tick of the clock at most, the clock being looked at every 64
// records.
static inline bool PollDue(AnalysisState *st)
{
    if (st->pollDue)
        return true;
    if (--st->clockIn != 0)
        return false;
    st->clockIn = kClockEvery;
    return TickCount() != st->pollTick;
}

// The poll that may follow a record; false when the operator stopped the walk.
static inline bool PollAfterRecord(AnalysisState *st, uint32_t next)
{
    if (next <= st->lastpos && PollDue(st)) {
        PollDuringWalk(st, next);
        if (st->stopped)
            return false;
    }
    return true;
}

// What a record other than a structure description does to the index, then the poll
// that may follow it. False when the walk stops after it.
static inline __attribute__((always_inline)) bool VisitRecord(AnalysisState *st, uint32_t pos, uint32_t next,
                                                              uint8_t kind, int16_t process, uint32_t stamp)
{
    RestoreContext *ctx = st->ctx;
    bool ok = true;
    if (__builtin_expect(process == 0, 0)) {
        // Passed over, unless it closes every process's transaction.
        if (kind == CommitTrans || kind == CancelTrans) {
            st->globalClose = true;
            ok = AbandonOpenTransactions(st, &stamp, pos);
        }
    } else {
        int32_t r = FindRow(st, process);
        if (r >= 0)
            ok = FollowTransaction(st, r, kind, &stamp, pos);
        else if (kind >= RecordOp1 && kind <= CancelTrans)
            ok = AddEntry(st, kind, process, stamp, pos);
    }
    if (__builtin_expect(!ok, 0)) {
        ctx->readpos = pos + kRecordHeaderSize;
        st->failed = true;
        return false;
    }
    if (__builtin_expect(st->lastopDue, 0)) {
        st->lastopDue = false;
        st->reachedLastop = true;
        ctx->cutpos = next;
    }
    ctx->readpos = next;
    return PollAfterRecord(st, next);
}

// The walk of the record chain in one loop. A record whose header the buffer holds,
// with a valid tag, no structure description and data that the file holds, is taken
// from the buffer where it lies: most records are. Any other goes through
// ReadChainRecord, which reads it as every walk of the chain does and says why it
// cannot.
static WalkResult WalkChain(AnalysisState *st, RecordWalk *walk)
{
    RestoreContext *ctx = st->ctx;
    walk->result = kWalkEnded;
    walk->status = noErr;
    walk->pos = kFirstRecordPos;
    walk->next = kFirstRecordPos;
    walk->records = 0;

    ChainReader reader;
    OpenChainReader(&reader, ctx->logref);
    const uint32_t lastpos = st->lastpos;
    // The buffer as last filled: bytes [0, valid) hold the file from start on.
    const unsigned char *bytes = reader.bytes;
    uint32_t start = reader.start;
    uint64_t valid = reader.block != 0 ? reader.valid : 0;
    uint64_t eof = reader.eof;
    bool first = true;
    uint32_t pos = kFirstRecordPos;
    while (pos <= lastpos) {
        uint32_t offset = pos - start;
        if (__builtin_expect((uint64_t)offset + kRecordHeaderSize <= valid && !first, 1)) {
            const unsigned char *b = bytes + offset;
            uint32_t tag = ChainBE32(b);
            uint8_t kind = b[8];
            uint64_t end = (uint64_t)pos + kRecordHeaderSize + ChainBE32(b + 20);
            if (__builtin_expect(IsValidTag(tag) && !IsStructureKind(kind) && end <= eof, 1)) {
                uint32_t next = (uint32_t)end;
                if (st->trace != 0) {
                    headerrec h;
                    DecodeChainHeader(b, &h);
                    WriteTraceLine(st->trace, &h);
                }
                if (!VisitRecord(st, pos, next, kind, ChainBE16(b + 10), ChainBE32(b + 4))) {
                    walk->pos = pos;
                    walk->result = kWalkStopped;
                    break;
                }
                pos = next;
                continue;
            }
        }
        headerrec h;
        walk->pos = pos;
        if (!ReadChainRecord(ctx, &reader, first, walk, &h))
            break;
        first = false;
        bytes = reader.bytes;
        start = reader.start;
        valid = reader.block != 0 ? reader.valid : 0;
        eof = reader.eof;
        pos = walk->pos;
        uint32_t next = walk->next;
        if (st->trace != 0)
            WriteTraceLine(st->trace, &h);
        // A structure description was read by ReadChainRecord, which left readpos past it.
        bool go = IsStructureKind(h.kind) ? PollAfterRecord(st, next)
                                          : VisitRecord(st, pos, next, h.kind, h.process, h.stamp);
        if (!go) {
            walk->result = kWalkStopped;
            break;
        }
        pos = next;
    }
    CloseChainReader(&reader);
    return walk->result;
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
            if (!SettleTransaction(st, st->rows - 1, CancelTrans, nullptr, 0))
                return false;
        return true;
    }
    // A walk that failed for another reason is refused whole: that reason is what the
    // operator is told, not the transactions it left open.
    if (!st->failed)
        ShowAlert(kAlertStrings, kAlertDropped, nullptr);
    ctx->txndropped = true;
    // Their entries were never placed: the places they would have left are cleared.
    OperationEntry cleared{0, 0, 0};
    while (st->rows > 0) {
        TransRecord tr = RowRecord(&st->row[st->rows - 1]);
        st->dropped += (uint64_t)tr.count1 + tr.count2 + tr.count3;
        st->entries--;
        PutEntry(st, st->entries, &cleared);
        RemoveRow(st, st->rows - 1);
    }
    ctx->headerlog.lastop = Pos64FromBits(st->running);
    return true;
}

// Transactions still open when the walk stopped keep their records as they are, so
// that an index kept for all that (the diagnostic override) names them; their entries
// go in of kind 4 where they stood, among the complete ones.
static void KeepOpenTransactions(AnalysisState *st)
{
    if (st->rows == 0)
        return;
    for (int32_t r = 0; r < st->rows; r++) {
        OpenTransRow *row = &st->row[r];
        TransRecord tr = RowRecord(row);
        if (AppendEncodedTransaction(&st->arena, &tr, row->held, row->used, &row->kept) != noErr) {
            row->kept = 0;
            continue;
        }
        st->listed += (int64_t)tr.count1 + tr.count2 + tr.count3;
    }
    // From the last place back: the complete entries behind each open one move up by
    // the number of open ones before them.
    int32_t to = st->placed + st->rows - 1;
    int32_t from = st->placed - 1;
    for (int32_t r = st->rows - 1; r >= 0; r--) {
        const OpenTransRow *row = &st->row[r];
        for (; from >= (int32_t)row->slot; from--, to--) {
            OperationEntry e = EntryAt(st, from);
            PutEntry(st, to, &e);
        }
        OperationEntry e;
        e.kind = StartTrans;
        e.stamp = row->stamp;
        e.where = row->kept;
        PutEntry(st, to--, &e);
    }
    st->placed += st->rows;
}

// The record operations of the entries that the list shows, as ListedOperations counts
// them: those of every entry placed, less those of the trailing entries.
static int64_t ListedByTheIndex(const AnalysisState *st)
{
    const RestoreContext *ctx = st->ctx;
    int64_t total = st->listed;
    for (int32_t i = ctx->entrycount < 0 ? 0 : ctx->entrycount; i < st->placed; i++) {
        OperationEntry e = EntryAt(st, i);
        if (e.kind >= RecordOp1 && e.kind <= RecordOp3) {
            total -= 1;
        } else if (e.where != 0 && e.kind >= StartTrans && e.kind <= CancelTrans) {
            TransRecord t;
            if (GetTransRecord(ctx->transactions, e.where, &t))
                total -= (int64_t)t.count1 + t.count2 + t.count3;
        }
    }
    return total;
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
    EndOperation(&st->op);
    SetOperationButtons(&st->op, false);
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
    st->running = Pos64Bits(&ctx->headerlog.firstop);
    st->dbcounter = Pos64Bits(&ctx->dbcounter);
    st->lastop = Pos64Bits(&ctx->headerlog.lastop);
    st->lastopDue = CountAtLeast(st->running, st->lastop);
    st->clockIn = kClockEvery;

    ShowOperation(&st->op);
    if (OptionKeyDown())
        st->trace = OpenAnalysisTrace();

    RecordWalk walk;
    WalkResult result = WalkChain(st, &walk);
    if (result != kWalkEnded && !st->stopped) {
        st->failed = true;
        if (result != kWalkStopped) {
            int16_t text = WalkFailure(&walk);
            // A length past the end of a file that still holds the records its header
            // places after this one was spoilt, not cut.
            if (text == kFailTruncated && st->wholeFile && walk.pos < st->lastpos)
                text = kFailBadLength;
            Failed(st, text, walk.pos);
        }
    }
    return !st->failed && !st->stopped;
}

// The transcript's journal line (ui/transcript_lines.h): the header's firstop and
// lastop, and the counter the records reach.
static void TellJournalSpan(uint64_t firstop, uint64_t lastop, uint64_t recordsTo)
{
    if (!TranscriptIsOpen())
        return;
    char line[128];
    snprintf(line, sizeof line, "journal counter %llu to %llu, records to %llu", (unsigned long long)firstop,
             (unsigned long long)lastop, (unsigned long long)recordsTo);
    TranscriptLine(line);
}

// An unsigned number in decimal, as a counted string: positions past 2 GiB and
// counters past 4 G operations are written as they are.
static void UnsignedToCountedString(uint64_t v, StringPtr out)
{
    unsigned char digits[20];
    int n = 0;
    do {
        digits[n++] = (unsigned char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    out[0] = (unsigned char)n;
    for (int i = 0; i < n; i++)
        out[1 + i] = digits[n - 1 - i];
}

// Alert 202, its text naming what failed and where ("the journal ends inside the
// record at byte 1234"), when that is known.
static void ShowAnalysisFailure(const AnalysisState *st)
{
    Str255 why;
    why[0] = 0;
    if (st->failtext != 0) {
        GetIndString(why, kWindowStrings, st->failtext);
        Str255 at;
        UnsignedToCountedString(st->failpos, at);
        ReplaceHashMark(why, at);
    }
    ShowAlert(kAlertStrings, kAlertAnalysisFailed, why[0] > 0 ? why : nullptr);
}

// The database's counter lies inside an entry: it holds part of a transaction that the
// journal lists whole, so no entry is the last one it holds, and any start would be a
// guess. The alert names the counter and the entry, as the list numbers it.
static bool CounterFallsInsideAnEntry(const AnalysisState *st)
{
    const RestoreContext *ctx = st->ctx;
    return ctx->lastdone == -1 && st->straddled != 0 &&
           (int64_t)st->dbcounter > (int64_t)Pos64Bits(&ctx->headerlog.firstop);
}

static void ShowCounterInsideAnEntry(const AnalysisState *st)
{
    Str255 text, number;
    GetIndString(text, kWindowStrings, kCounterInsideText);
    UnsignedToCountedString(st->dbcounter, number);
    ReplaceHashMark(text, number);
    UnsignedToCountedString((uint32_t)st->straddled, number);
    AppendCountedString(text, number);
    Str255 tail;
    GetIndString(tail, kWindowStrings, kCounterInsideTail);
    AppendCountedString(text, tail);
    ShowAlert(kAlertStrings, kAlertCounterInsideEntry, text);
}

// The header read and the journal judged against the engine's state: the alert that
// refuses it, or 0. *eof is the file's length.
static int16_t AcceptJournal(AnalysisState *st, uint32_t *eof)
{
    RestoreContext *ctx = st->ctx;
    bool usable = ReadJournalHeader(ctx, eof);
    st->wholeFile = usable && *eof >= kRecordHeaderSize && ctx->headerlog.lastpos <= *eof - kRecordHeaderSize;
    // Positions are unsigned: a journal past 2 GiB is compared as it is.
    if (usable && ctx->headerlog.lastpos > *eof) {
        DebugText("headerlog.lastpos > eof");
        ctx->headerlog.lastpos = *eof >= kEofMargin ? *eof - kEofMargin : 0;
    }
    st->lastpos = ctx->headerlog.lastpos;

    JournalInfoRecord *info = FetchJournalInfo();
    int16_t refusal = kAlertUnreadable;
    Pos64Clear(&ctx->dbcounter);
    if (info != nullptr) {
        memcpy(&ctx->dbcounter, &info->counter, sizeof ctx->dbcounter);
        refusal = JudgeJournal(&ctx->headerlog, usable, info);
    }
    if (refusal != 0 && OptionKeyDown())
        refusal = 0;
    return refusal;
}

// The blocks the walk fills: the index, the OpenTransTable, the rows by process, the
// transactions arena. False after the alert of what could not be had.
static bool AllocateWalk(AnalysisState *st, uint32_t eof)
{
    RestoreContext *ctx = st->ctx;
    DisposeTransactions(ctx->transactions);
    ctx->transactions = 0;
    uint32_t reserved = FirstReservation(ctx->headerlog.opcount, eof);
    ctx->opindex = AllocateIndex(reserved);
    if (ctx->opindex == 0) {
        Str255 need;
        FormatKilobytes(EstimateIndexKilobytes(reserved), need);
        ShowAlert(kAlertStrings, kAlertNoMemory, need);
        return false;
    }
    st->opentrans = NewHandleClear(4 * (int32_t)sizeof(OpenTransRow));
    if (st->opentrans == 0) {
        DisposeHandle(ctx->opindex);
        ctx->opindex = 0;
        ShowAlert(kAlertStrings, kAlertAnalysisFailed, nullptr);
        return false;
    }
    HoldRows(st);
    HoldIndex(st);
    // Which process has which row, looked up at every record; without it the rows are
    // searched, which costs as little while they are few.
    st->rowmap = NewHandleClear(65536 * (int32_t)sizeof(int32_t));
    if (st->rowmap != 0) {
        HLock(st->rowmap);
        st->rowOf = static_cast<int32_t *>(HDeref(st->rowmap));
    }
    OpenTransAppender(&st->arena, &ctx->transactions);
    return true;
}

// After the walk: open transactions settled, trailing entries left out of the count,
// and what went wrong told. True when the index is the journal's.
static bool SettleTheWalk(AnalysisState *st, bool walked)
{
    RestoreContext *ctx = st->ctx;
    if (!SettleOpenTransactions(st)) {
        walked = false;
        st->failed = true;
    }
    // A journal restored without one of its volumes ends where the restored part
    // does, short of the operation its header names last: what it holds is judged
    // against that end, so that integrating all of it is not taken for a loss.
    if (ctx->incomplete && !st->stopped && !st->reachedLastop)
        ctx->headerlog.lastop = Pos64FromBits(st->running);
    if (st->trailing != 0)
        st->entries -= st->trailing;
    else
        ctx->cutpos = 0;
    ctx->entrycount = st->entries;
    ctx->selection = st->entries - 1;
    CloseAnalysisTrace(st->trace);
    bool inside = walked && !st->stopped && CounterFallsInsideAnEntry(st);
    if (!st->stopped) {
        if (ctx->cutpos != 0 && !inside)
            ShowAlert(kAlertStrings, kAlertLeftOut, nullptr);
        if (!walked)
            ShowAnalysisFailure(st);
        else if (inside)
            ShowCounterInsideAnEntry(st);
    }
    return walked && !inside;
}

// The entries the database holds, where an integration would begin, and what the
// window offers.
static void PlaceTheDatabase(AnalysisState *st)
{
    RestoreContext *ctx = st->ctx;
    FilePos64 running = Pos64FromBits(st->running);
    if (Pos64Less(&running, &ctx->dbcounter) && ctx->lastdone == -1)
        ctx->lastdone = ctx->entrycount - 1;
    ctx->integfirst = ctx->lastdone + 1;
    ctx->integlast = ctx->lastdone + 1;
    OfferIntegration(&st->op, IntegrateOffered(ctx));
}

// The index kept (with the transactions left open, the journal's span told and the
// operations it lists counted) or released, and the walk's blocks given back.
static void KeepOrReleaseTheIndex(AnalysisState *st, bool accepted)
{
    RestoreContext *ctx = st->ctx;
    if (accepted)
        KeepOpenTransactions(st);
    CloseTransAppender(&st->arena);
    if (accepted) {
        // Where the records end against what the header vouches for: records missing
        // from the end leave a journal that cannot give all it claims.
        TellJournalSpan(Pos64Bits(&ctx->headerlog.firstop), st->lastop, st->running + st->dropped);
        // The list says how many operations it shows: counted here, where the index is
        // built, rather than by a pass over every entry afterwards.
        int64_t listed = ListedByTheIndex(st);
        ctx->listedops = listed > INT32_MAX ? INT32_MAX : listed < 0 ? 0 : (int32_t)listed;
        ctx->countedindex = ctx->opindex;
        ctx->countedentries = ctx->entrycount;
    }
    DisposeRows(st);
    HUnlock(ctx->opindex);
    if (!accepted) {
        ReleaseOperationIndex(ctx);
        ctx->entrycount = 0;
        ctx->selection = -1;
    }
}

bool AnalyseJournal(RestoreContext *ctx)
{
    AnalysisState st;
    memset(&st, 0, sizeof st);
    st.ctx = ctx;

    // The debug output marks where an analysis begins, in the label-and-code form of
    // the step diagnostics around it.
    DebugText("start:1");
    ctx->txndropped = false;
    ctx->damaged = false;
    BeginOperation(&st.op, ctx, kAnalysisOperation);
    // The walk touches the layer seldom: its polls must never sleep.
    st.op.working = true;
    SetOperationButtons(&st.op, true);

    uint32_t eof = 0;
    const int16_t refusal = AcceptJournal(&st, &eof);
    if (refusal != 0)
        ShowAlert(kAlertStrings, refusal, nullptr);
    if (refusal != 0 || !AllocateWalk(&st, eof)) {
        RestoreWindow(&st);
        return false;
    }
    bool walked = SettleTheWalk(&st, WalkJournal(&st));
    RestoreWindow(&st);
    PlaceTheDatabase(&st);
    AllocateShownFields(ctx);
    bool accepted = walked || OptionKeyDown();
    KeepOrReleaseTheIndex(&st, accepted);
    return accepted;
}
