// IntegrateJournal: the entries of the operation index, from the first one the
// database does not hold to the one the operator selected, replayed through the
// engine with the window kept alive, a stop on the integrate button, and the engine's
// journal state written back at the end.
#include "integrate/integrate.h"

#include <stdio.h>
#include <string.h>

#include "zp_backend.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "base/diagnostics.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "ui/alerts.h"
#include "ui/long_operation.h"

enum {
    kPollTicks = 60,
    kCounterTicks = 15,     // the entry counter is drawn again at most four times a second
    kLookEvery = 16,        // entries between two looks at the clock, for a poll or the counter
};

// An action the engine refused. It is told once the engine has said where its data
// file stands: an engine that gathers actions before it writes them may have lost more
// than this one entry when its write failed (a full disk), and the operator must learn
// the entry the database really stops before.
struct Refusal {
    bool any;
    int32_t entry;
    bool hasRecord;
    headerrec record;
    int16_t code;
};

struct IntegrationState {
    RestoreContext *ctx;
    int32_t last;
    bool reported;       // an entry's failure was shown to the operator, or will be (refusal)
    Refusal refusal;
    LongOperation op;    // the replay in the window: its bar and counter, the integrate button to stop it
    int32_t counterShown;   // the entry the counter shows, -1 before the first
    uint32_t counterTick;   // the tick it was drawn at
    int32_t told;        // hundredths told to the transcript, -1 before the first
    ActionReader reader; // the journal's records as this run reads them, and their images' block
    ActionChannel channel;   // the engine's parameter block and the header sent, for every action
};

// ---- The engine's record -----------------------------------------------------------

static Handle FetchJournalInfo(void)
{
    EngineParamBlock pb;
    memset(&pb, 0, sizeof pb);
    Handle h = EX_Get_loginfo(&pb);
    if (h == 0 || !IsValidHandle(h) || GetHandleSize(h) < (int32_t)sizeof(JournalInfoRecord)) {
        CheckOSErr(nilHandleErr, "EX_Get_loginfo");
        return 0;
    }
    return h;
}

static JournalInfoRecord *InfoOf(Handle h) { return static_cast<JournalInfoRecord *>(HDeref(h)); }

// ---- The window --------------------------------------------------------------------

static void PrepareWindow(IntegrationState *st)
{
    SetOperationButtons(&st->op, true);
    // At most one poll a second, however short the entries: the engine gets its time
    // during every action anyway.
    st->op.pollTicks = kPollTicks;
    ShowOperation(&st->op);
}

// The counter: "D of T entries", entry i being the D-th of the T this integration takes.
static void ShowEntryCounter(IntegrationState *st, int32_t i, int32_t first, int32_t total)
{
    st->counterShown = i;
    st->counterTick = TickCount();
    ShowOperationCounter(&st->op, i - first + 1, total);
}

// The transcript's progress line (ui/transcript_lines.h), "integrating D of T entries",
// when done reaches the next hundredth of total.
static void TellProgress(IntegrationState *st, int32_t done, int32_t total)
{
    if (!TranscriptIsOpen() || total <= 0)
        return;
    int32_t hundredths = (int32_t)((int64_t)done * 100 / total);
    if (hundredths <= st->told)
        return;
    st->told = hundredths;
    char line[64];
    snprintf(line, sizeof line, "integrating %ld of %ld entries", (long)done, (long)total);
    TranscriptLine(line);
}

// ---- One entry ---------------------------------------------------------------------

// An entry that failed is not held by the database: the integration ends before it,
// and the counter leaves it out, so that integrating again starts with it.
static void FailEntry(IntegrationState *st, int32_t i, const FilePos64 *before)
{
    st->reported = true;
    st->ctx->integstop = kIntegrationStoppedByFailure;
    st->last = i - 1;
    st->ctx->dbcounter = *before;
}

static void NoteRefusal(IntegrationState *st, int32_t i, const headerrec *record, int16_t code)
{
    st->reported = true;
    st->ctx->integstop = kIntegrationStoppedByFailure;
    if (st->refusal.any)
        return;
    st->refusal.any = true;
    st->refusal.entry = i;
    st->refusal.hasRecord = record != nullptr;
    if (record != nullptr)
        st->refusal.record = *record;
    st->refusal.code = code;
}

// A record that could not be read: the image's block is the module's own memory (the
// short-of-room alert), anything else is the journal's.
static void ReportReadFailure(RestoreContext *ctx, int32_t i, OSErr status)
{
    if (status == memFullErr)
        ReportPerformError(ctx, i, nullptr, status);
    else
        ReportJournalError(ctx, i, status);
}

// How a record of an entry fails it: it could not be read (status), it is no longer
// the one the analysis listed (at its position), or the engine refused it (the action
// sent, with the engine's code).
enum EntryFailure : int8_t { kRecordUnreadable, kRecordChanged, kActionRefused };

// The one way out of an entry that failed: what the operator is told (or will be, for
// a refusal), then the entry left out. Returns false, for the step that failed.
static bool FailEntryBy(IntegrationState *st, int32_t i, const FilePos64 *before, EntryFailure how, OSErr status,
                        uint32_t position, const headerrec *sent)
{
    switch (how) {
    case kRecordUnreadable:
        ReportReadFailure(st->ctx, i, status);
        break;
    case kRecordChanged:
        ReportJournalChanged(st->ctx, i, position);
        break;
    case kActionRefused:
        NoteRefusal(st, i, sent, status);
        break;
    }
    FailEntry(st, i, before);
    return false;
}

static void IntegrateSingle(IntegrationState *st, int32_t i, const OperationEntry *e)
{
    RestoreContext *ctx = st->ctx;
    FilePos64 before = ctx->dbcounter;
    Pos64Add(&ctx->dbcounter, 1);
    JournalAction action;
    OSErr status = ReadJournalAction(&st->reader, e->where, &action);
    if (status != noErr) {
        FailEntryBy(st, i, &before, kRecordUnreadable, status, 0, nullptr);
        return;
    }
    // The record must still be the one the analysis listed.
    if (action.header.kind != e->kind || action.header.stamp != e->stamp || action.header.process == 0) {
        FailEntryBy(st, i, &before, kRecordChanged, noErr, e->where, nullptr);
        return;
    }
    headerrec sent = action.header;
    status = SendAction(&st->channel, &action);
    if (status != noErr) {
        FailEntryBy(st, i, &before, kActionRefused, status, 0, &sent);
        return;
    }
    if (IsEndMarker(&sent) && st->last > i)
        st->last = i;
}

// What the analysis recorded of a transaction, to check each record replayed against.
struct TransExpect {
    bool any;                // the arena holds a position of it
    uint32_t start;          // position of its start record
    uint32_t stamp;          // of its start record
    uint32_t closePos;       // the position its record names: its closing record's, once closed
    bool closedByRecord;     // its last position is the journal's closing record (known at that position)
    uint8_t closeKind;
    uint32_t closeStamp;
    uint32_t counts[3];
};

// Whether the record read at position p (the p-th of the transaction, the last one the
// arena holds when last) is the one the analysis listed there; seen counts the
// operations so far.
static bool MatchesTransaction(const TransExpect *x, uint32_t p, bool last, const headerrec *h, int16_t process,
                               uint32_t seen[3])
{
    if (h->process != process)
        return false;
    if (p == 0)
        return h->kind == StartTrans && h->stamp == x->stamp;
    if (last && x->closedByRecord) {
        // An entry left of kind 4 is closed as cancelled whatever its record says.
        bool closing = x->closeKind == StartTrans ? h->kind == CommitTrans || h->kind == CancelTrans
                                                  : h->kind == x->closeKind && h->stamp == x->closeStamp;
        return closing && seen[0] == x->counts[0] && seen[1] == x->counts[1] && seen[2] == x->counts[2];
    }
    if (h->kind == StartTrans || h->kind == CommitTrans || h->kind == CancelTrans)
        return false;
    if (IsRecordKind(h->kind) && ++seen[h->kind - RecordOp1] > x->counts[h->kind - RecordOp1])
        return false;
    return true;
}

// One transaction entry being replayed: what the analysis recorded of it, and what the
// replay has read and sent so far.
struct TransReplay {
    IntegrationState *st;
    int32_t entry;
    const OperationEntry *e;
    FilePos64 before;        // the database's counter before the entry
    TransExpect x;
    TransPositions cursor;   // the positions after the one being replayed
    int16_t process;         // the start record's
    uint32_t seen[3];        // the operations of each kind replayed
    headerrec lastRead;      // the last header read whole: the closing action is made from it
    bool endMarker;          // an operation sent was the integration's end marker
    bool closedByRecord;     // the journal's own closing record was performed
};

static bool FailTransaction(TransReplay *r, EntryFailure how, OSErr status, uint32_t position, const headerrec *sent)
{
    return FailEntryBy(r->st, r->entry, &r->before, how, status, position, sent);
}

// The expectations of entry e from its record in the arena, and the cursor on its
// positions at the first one. False when the entry has no record.
static bool BeginTransactionReplay(IntegrationState *st, int32_t i, const OperationEntry *e, TransReplay *r)
{
    RestoreContext *ctx = st->ctx;
    memset(r, 0, sizeof *r);
    TransRecord tr;
    if (!TransPositionsOf(ctx->transactions, e->where, &tr, &r->cursor))
        return false;
    r->st = st;
    r->entry = i;
    r->e = e;
    TransExpect &x = r->x;
    x.any = NextTransPosition(&r->cursor, &x.start);
    x.stamp = tr.stamp;
    x.closePos = tr.pos;
    x.closeKind = (uint8_t)e->kind;
    x.closeStamp = e->stamp;
    x.counts[0] = tr.count1;
    x.counts[1] = tr.count2;
    x.counts[2] = tr.count3;
    r->before = ctx->dbcounter;
    return true;
}

// The start record read again, checked, and sent as the start action. Nothing more is
// sent of a transaction one of whose records failed: the engine gives up a transaction
// of ours that stays open, data and counter, and no closing action may commit or count
// what it holds of it.
static bool SendTransactionStart(TransReplay *r)
{
    IntegrationState *st = r->st;
    JournalAction start;
    OSErr status = r->x.any ? ReadJournalAction(&st->reader, r->x.start, &start)
                                  : (OSErr)paramErr;
    if (status != noErr)
        return FailTransaction(r, kRecordUnreadable, status, 0, nullptr);
    r->process = start.header.process;
    // The start record carries no image; whatever was read for it is not sent.
    start.image = 0;
    if (!MatchesTransaction(&r->x, 0, false, &start.header, r->process, r->seen))
        return FailTransaction(r, kRecordChanged, noErr, r->x.start, nullptr);
    MakeBracketAction(&start.header, StartTrans);
    headerrec sent = start.header;
    status = SendAction(&st->channel, &start);
    if (status != noErr)
        return FailTransaction(r, kActionRefused, status, 0, &sent);
    r->lastRead = sent;
    return true;
}

// Every record at the transaction's positions read again and checked, in one walk of
// them that looks one position ahead: the last one the arena holds is checked as the
// journal's closing record when it is the one the record names. Its operations and the
// journal's own closing record are sent.
static bool ReplayTransactionRecords(TransReplay *r)
{
    IntegrationState *st = r->st;
    RestoreContext *ctx = st->ctx;
    uint32_t next = r->x.start;
    bool more = r->x.any;
    for (uint32_t p = 0; more; p++) {
        const uint32_t at = next;
        more = NextTransPosition(&r->cursor, &next);
        const bool last = !more;
        if (last)
            r->x.closedByRecord = p > 0 && at == r->x.closePos;
        JournalAction action;
        OSErr status = ReadJournalAction(&st->reader, at, &action);
        if (status != noErr)
            return FailTransaction(r, kRecordUnreadable, status, 0, nullptr);
        if (p != 0 && !MatchesTransaction(&r->x, p, last, &action.header, r->process, r->seen))
            return FailTransaction(r, kRecordChanged, noErr, at, nullptr);
        r->lastRead = action.header;
        uint8_t k = action.header.kind;
        if (!IsRecordKind(k) && k != CommitTrans && k != CancelTrans)
            continue;
        if (IsRecordKind(k))
            Pos64Add(&ctx->dbcounter, 1);
        headerrec sent = action.header;
        status = SendAction(&st->channel, &action);
        if (status != noErr)
            return FailTransaction(r, kActionRefused, status, 0, &sent);
        if (IsEndMarker(&sent))
            r->endMarker = true;
        if (!IsRecordKind(k))
            r->closedByRecord = true;
    }
    // A transaction closed at the end of the journal has no closing record of its own:
    // its operations must all have been there.
    const uint32_t *seen = r->seen;
    const uint32_t *counts = r->x.counts;
    if (!r->x.closedByRecord && (seen[0] != counts[0] || seen[1] != counts[1] || seen[2] != counts[2]))
        return FailTransaction(r, kRecordChanged, noErr, r->x.start, nullptr);
    return true;
}

// The module's own closing action (kind), made from the last header read. When the
// engine refuses it after it already closed the transaction at the journal's record,
// the entry is in the database and only the integration stops; otherwise the
// transaction is still open in the engine, which gives it up: the entry is not held.
static void CloseTransaction(TransReplay *r, int16_t kind)
{
    IntegrationState *st = r->st;
    JournalAction close;
    close.header = r->lastRead;
    close.image = 0;
    MakeBracketAction(&close.header, (uint8_t)kind);
    headerrec sent = close.header;
    OSErr status = SendAction(&st->channel, &close);
    if (status != noErr) {
        NoteRefusal(st, r->entry, &sent, status);
        if (r->closedByRecord)
            st->last = r->entry;
        else
            FailEntry(st, r->entry, &r->before);
        return;
    }
    if (r->endMarker && st->last > r->entry)
        st->last = r->entry;
}

// A transaction entry as one unit: its start, its records, its closing action.
static void IntegrateTransaction(IntegrationState *st, int32_t i, const OperationEntry *e, int16_t kind)
{
    TransReplay r;
    if (!BeginTransactionReplay(st, i, e, &r))
        return;
    if (SendTransactionStart(&r) && ReplayTransactionRecords(&r))
        CloseTransaction(&r, kind);
}

// ---- The integration ---------------------------------------------------------------

static uint64_t Count64(const FilePos64 *p) { return (uint64_t)(uint32_t)p->hi << 32 | p->lo; }

// The record operations entry i moves the database's counter by.
static uint64_t EntryOperations(RestoreContext *ctx, int32_t i)
{
    OperationEntry e = GetOperationEntry(ctx->opindex, i);
    if (e.kind >= RecordOp1 && e.kind <= RecordOp3)
        return 1;
    TransRecord tr;
    if (!GetTransRecord(ctx->transactions, e.where, &tr))
        return 0;
    return (uint64_t)tr.count1 + tr.count2 + tr.count3;
}

// The last entry a database whose counter is `counter` holds, after `lastdone`, which
// it held at `from`, and no further than `last`: the engine moves the counter with a
// whole entry (a transaction's at its close), so the counter ends with one. As the
// analysis counts: the entry at which the counter comes to it, not the empty ones after.
static int32_t HeldEntry(RestoreContext *ctx, int32_t lastdone, const FilePos64 *from, const FilePos64 *counter,
                         int32_t last)
{
    uint64_t running = Count64(from);
    const uint64_t target = Count64(counter);
    int32_t held = lastdone;
    for (int32_t i = lastdone + 1; i <= last && running < target && ctx->opindex != 0; i++) {
        const uint64_t n = EntryOperations(ctx, i);
        if (running + n > target)
            break;
        running += n;
        held = i;
    }
    return held;
}

static void RestoreButtons(IntegrationState *st)
{
    EndOperation(&st->op);
    SetOperationButtons(&st->op, false);
}

int32_t IntegrateJournal(RestoreContext *ctx, int32_t last)
{
    IntegrationState st;
    memset(&st, 0, sizeof st);
    st.ctx = ctx;
    st.told = -1;
    OpenActionChannel(&st.channel);
    BeginOperation(&st.op, ctx, kIntegrationOperation);
    ctx->integstop = kIntegrationWhole;

    Handle info = FetchJournalInfo();
    uint32_t engineBase = 0;
    if (info != 0)
        memcpy(&engineBase, &InfoOf(info)->baseid, sizeof engineBase);
    if (info == 0 || engineBase != ctx->headerlog.baseid) {
        ShowAlert(kAlertStrings, kAlertNotThisDatabase, nullptr);
        ctx->integstop = kIntegrationStoppedByFailure;
        RestoreButtons(&st);
        return ctx->lastdone;
    }
    InfoOf(info)->integrated = 0;
    PrepareWindow(&st);

    // Never past the entries the index holds.
    st.last = last < ctx->entrycount ? last : ctx->entrycount - 1;
    uint32_t eof = 0;
    if (GetEOF(ctx->logref, &eof) != noErr)
        eof = 0;
    OpenActionReader(&st.reader, ctx->logref, eof, kActionBufferSize);

    int8_t indexState = 0;
    if (ctx->opindex != 0) {
        indexState = HGetState(ctx->opindex);
        HLock(ctx->opindex);
    }
    // The index's bytes, addressed once: locked, the block stays where it is for as long
    // as it is the context's index, which is looked at for every entry.
    Handle addressed = ctx->opindex;
    const unsigned char *entries = addressed != 0 ? static_cast<const unsigned char *>(HDeref(addressed)) : nullptr;
    const int32_t first = ctx->lastdone + 1;
    const int32_t total = st.last - ctx->lastdone;
    const FilePos64 startCounter = ctx->dbcounter;
    st.counterShown = -1;
    int32_t taken = first;
    for (int32_t i = first; i <= st.last && ctx->opindex != 0; i++) {
        taken = i;
        TellProgress(&st, i - first, total);
        ShowOperationProgress(&st.op, (uint32_t)i, (uint32_t)st.last);
        // The clock is looked at every few entries only: an entry may take less time
        // than a look, and where ticks are counted rather than timed (the headless
        // screen moves them on with every look) the poll and the counter would come
        // every few entries, the counter's text costing more than many an action.
        const bool look = (i - first) % kLookEvery == 0 || i == st.last;
        // A press on the integrate button makes this entry the last one.
        if (look && PollLongOperation(&st.op) && st.last > i) {
            st.last = i;
            ctx->integstop = kIntegrationStoppedByOperator;
        }
        // The counter a few times a second, and always the first entry and the last:
        // drawn for every entry, its text would cost more than many an action.
        if (st.counterShown < 0 || i == st.last || (look && TickCount() - st.counterTick >= kCounterTicks))
            ShowEntryCounter(&st, i, first, total);

        if (ctx->opindex != addressed) {
            addressed = ctx->opindex;
            entries = static_cast<const unsigned char *>(HDeref(addressed));
        }
        OperationEntry e = OperationEntryAt(entries, i);
        int16_t kind = e.kind == StartTrans ? (int16_t)CancelTrans : e.kind;
        if (kind >= RecordOp1 && kind <= RecordOp3)
            IntegrateSingle(&st, i, &e);
        else if (kind == CommitTrans || kind == CancelTrans)
            IntegrateTransaction(&st, i, &e, kind);
        else
            DebugText("BUG: ActionToDo is false");
    }
    if (ctx->opindex != 0)
        HSetState(ctx->opindex, indexState);
    CloseActionReader(&st.reader);
    // The counter ends on the last entry taken up, as when it is drawn for every entry
    // (an integration that stopped early, at a failure or an end marker, stopped there).
    if (st.counterShown >= 0 && st.counterShown != taken)
        ShowEntryCounter(&st, taken, first, total);
    if (st.last >= first)
        TellProgress(&st, st.last - first + 1, total);

    bool integrated = st.last > ctx->lastdone;
    JournalInfoRecord *rec = InfoOf(info);
    if (ctx->firstintegration) {
        ctx->firstintegration = false;
        rec->integrated = 1;
    }
    memcpy(&rec->counter, &ctx->dbcounter, sizeof ctx->dbcounter);
    if (st.last + 1 == ctx->entrycount) {
        if (!Pos64Equal(&ctx->dbcounter, &ctx->headerlog.lastop))
            ShowAlert(kAlertStrings, kAlertCounterDiffers, nullptr);
        // The alert may have let the engine run: the record is fetched again.
        rec = InfoOf(info);
        memcpy(&rec->lognum, &ctx->headerlog.lognum, sizeof ctx->headerlog.lognum);
    }
    // The record goes back to the engine once it says how far the database came, so
    // that an engine that gathers actions before writing them has them on disk with it
    // before the operator is asked what comes next. Only after something was
    // integrated: a journal only looked at leaves the engine's state alone.
    if (integrated) {
        EngineParamBlock pb;
        memset(&pb, 0, sizeof pb);
        EX_Save_loginfo(&pb);
        if (pb.result != noErr) {
            // The engine could not keep what it was handed (its disk is full): the
            // counter is the one its data file holds, which it now gives, and the
            // entries held are those that counter covers; the integration stopped
            // before the next one, whatever entry the engine's refusal came at.
            rec = InfoOf(info);
            memcpy(&ctx->dbcounter, &rec->counter, sizeof ctx->dbcounter);
            const int32_t held = HeldEntry(ctx, ctx->lastdone, &startCounter, &ctx->dbcounter, st.last);
            // A refusal at the entry the database stops before is told as it came;
            // otherwise the stop is told where it is, unless that was told already.
            if (st.refusal.any && st.refusal.entry != held + 1)
                st.refusal.any = false;
            if (!st.refusal.any && (!st.reported || held < st.last))
                ReportPerformError(ctx, held + 1, nullptr, pb.result);
            st.last = held;
            ctx->integstop = kIntegrationStoppedByFailure;
        }
    }
    if (st.refusal.any)
        ReportPerformError(ctx, st.refusal.entry, st.refusal.hasRecord ? &st.refusal.record : nullptr,
                           st.refusal.code);
    ctx->integlast = st.last;
    OfferIntegration(&st.op, false);
    RestoreButtons(&st);
    return st.last;
}
