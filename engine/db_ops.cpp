// Operations on an open database: record operations, per-process transactions with
// undo rows and record locks, the actions performed for the restore module, batches
// and flushes (see database.h for the rules).
#include <algorithm>
#include <iterator>

#include "db_internal.h"
#include "work_hooks.h"
#include "zp_types.h"

namespace zy {

namespace {

// One record operation, checked and prepared before anything is written.
struct Change {
    uint8_t kind = 0;
    int16_t process = 0;
    int16_t table = 0;
    int32_t recnum = 0;
    bool marker = false;          // end marker: counted, changes no data
    std::vector<uint8_t> image;   // kinds 1 and 3, encoded by the engine
    const uint8_t *bytes = nullptr;   // or kinds 1 and 3 as the caller keeps them (size bytes)
    size_t size = 0;
    bool undo = false;            // first touch inside a transaction
    UndoRow before;
    bool touch = false;           // inside a whole transaction of the module's
    bool existed = false;         // the record before it (touch)
    bool setNext = false;
    int32_t next = 0;
    TxnState *txn = nullptr;      // the open transaction of process, found by Prepare (process 0 has none)
};

int16_t Refuse(std::string *error, int16_t status, const std::string &why) {
    *error = why;
    return status;
}

int16_t Broken(Database *d, std::string *error, const std::string &why) {
    d->broken = true;
    d->brokenStatus = StoreStatus(d->store);
    *error = why;
    return d->brokenStatus;
}

// ---- A whole transaction's record operations, held back until its close -------------

void DropHeld(Database *d) {
    // The filter's bits are set only with an operation held.
    if (!d->held.empty()) std::fill(std::begin(d->heldSeen), std::end(d->heldSeen), 0);
    d->held.clear();
    d->heldBytes.clear();
    // Clearing the map wipes its every bucket even when it holds nothing, and it keeps
    // the buckets of the longest transaction so far: cleared only when used.
    if (!d->heldLast.empty()) d->heldLast.clear();
}

uint64_t HeldKey(int16_t table, int32_t recnum) {
    return static_cast<uint64_t>(static_cast<uint16_t>(table)) << 32 | static_cast<uint32_t>(recnum);
}

// The record's bit in Database::heldSeen: the key's top ten bits once multiplied by an
// odd constant, so that neighbouring record numbers land far apart.
uint32_t HeldBit(int16_t table, int32_t recnum) {
    return static_cast<uint32_t>((HeldKey(table, recnum) * 0x9E3779B97F4A7C15ull) >> 54);
}

bool HeldSeen(const Database *d, uint32_t bit) { return (d->heldSeen[bit / 64] >> (bit % 64) & 1) != 0; }

// Past this many held operations a transaction finds each record's last one by key
// rather than by looking back through them all.
constexpr size_t kHeldScan = 32;

// The last operation the open whole transaction holds on the record, or nullptr.
const HeldChange *LastHeld(const Database *d, int16_t table, int32_t recnum) {
    if (!HeldSeen(d, HeldBit(table, recnum))) return nullptr;
    if (d->held.size() <= kHeldScan) {
        for (auto h = d->held.rbegin(); h != d->held.rend(); ++h)
            if (h->table == table && h->recnum == recnum) return &*h;
        return nullptr;
    }
    const auto at = d->heldLast.find(HeldKey(table, recnum));
    return at == d->heldLast.end() ? nullptr : &d->held[at->second];
}

void Hold(Database *d, uint8_t kind, int16_t table, int32_t recnum, const uint8_t *bytes, size_t size) {
    const size_t offset = d->heldBytes.size();
    if (kind != 2) d->heldBytes.insert(d->heldBytes.end(), bytes, bytes + size);
    HeldChange &h = d->held.emplace_back();
    h.kind = kind;
    h.table = table;
    h.recnum = recnum;
    h.offset = offset;
    h.size = kind != 2 ? size : 0;
    const uint32_t bit = HeldBit(table, recnum);
    d->heldSeen[bit / 64] |= uint64_t(1) << (bit % 64);
    if (d->held.size() == kHeldScan + 1)
        for (size_t i = 0; i < d->held.size(); ++i) d->heldLast[HeldKey(d->held[i].table, d->held[i].recnum)] = i;
    else if (d->held.size() > kHeldScan + 1)
        d->heldLast[HeldKey(table, recnum)] = d->held.size() - 1;
}

// A host session's record made or removed by the session itself (see MadeRecords).
// Far past the table's start, numbers are too sparse for the bits: the file is asked.
constexpr uint64_t kMadeBitsMost = uint64_t(1) << 27;   // 16 MiB of bits a table at most

void NoteMade(Database *d, int16_t table, int32_t recnum, bool there) {
    if (table < 1 || static_cast<size_t>(table) > d->made.size()) return;
    MadeRecords &m = d->made[table - 1];
    if (!m.kept || recnum < m.from) return;
    const uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(recnum) - m.from);
    if (n >= kMadeBitsMost) {
        m.kept = false;
        m.bits = std::vector<uint64_t>();
        return;
    }
    if (n / 64 >= m.bits.size()) {
        if (!there) return;
        m.bits.resize(std::max<size_t>(n / 64 + 1, 2 * m.bits.size()), 0);
    }
    if (there) m.bits[n / 64] |= uint64_t(1) << (n % 64);
    else m.bits[n / 64] &= ~(uint64_t(1) << (n % 64));
}

// Whether the record is there for an operation of the open whole transaction: as the
// transaction left it, else as the session made it, else as the data file holds it.
bool HeldPresence(Database *d, int16_t table, int32_t recnum, bool *there) {
    if (const HeldChange *h = LastHeld(d, table, recnum)) {
        *there = h->kind != 2;
        return true;
    }
    if (static_cast<size_t>(table) <= d->made.size()) {
        const MadeRecords &m = d->made[table - 1];
        if (m.kept && recnum >= m.from) {
            const uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(recnum) - m.from);
            *there = n / 64 < m.bits.size() && (m.bits[n / 64] >> (n % 64) & 1) != 0;
            return true;
        }
    }
    return StoreHasRecord(d->store, table, recnum, there);
}

// SQLite gave a whole batch up on its own (a full disk, an I/O error, no memory): the
// operations it held were answered as done but are not in the data file. Nothing more
// may be performed over a state the file does not hold, so the session stops with that
// status, and its journal state goes back to what the file says, with the counter at
// where the next run resumes: a transaction of the module's that an earlier commit
// took in while it was open is given up by the next open, its counter put back to where
// it began, so the counter is that one (the module is told it, and holds the entries
// it covers).
void LoseBatch(Database *d, int16_t status) {
    StoreRollback(d->store);
    d->inBatch = false;
    d->hostBatch = false;
    d->broken = true;
    d->brokenStatus = status;
    // Whole transactions lived in the batch and in memory only: they went with it. What
    // the session knew of the records it made described the batch: the file is asked.
    for (auto it = d->txns.begin(); it != d->txns.end();)
        it = it->second.whole ? d->txns.erase(it) : std::next(it);
    DropHeld(d);
    for (MadeRecords &m : d->made) {
        m.kept = false;
        m.bits = std::vector<uint64_t>();
    }
    InfoRow info;
    if (StoreReadInfo(d->store, &info)) {
        d->info.counter = info.counter;
        d->info.baseid = info.baseid;
        d->info.lognum = info.lognum;
        d->info.integrated = info.integrated;
        d->info.logflags = info.logflags;
        d->storedCounter = info.counter;
        std::vector<TxnRow> left;
        if (StoreReadTxns(d->store, &left))
            for (const TxnRow &t : left)
                if (t.origin == kTxnPerformed && t.startcounter < d->info.counter) d->info.counter = t.startcounter;
    }
}

// SQLite unit of one operation: its own transaction, or a savepoint inside a batch,
// so that an operation that fails half-way takes nothing of the batch's others with it.
bool BeginUnit(Database *d) { return d->inBatch ? StoreSavepoint(d->store) : StoreBegin(d->store); }

// Undoes the unit of an operation that failed with `status`.
void AbortUnit(Database *d, int16_t status) {
    if (!d->inBatch) {
        StoreRollback(d->store);
        return;
    }
    StoreRollbackSavepoint(d->store);
    if (!StoreInTransaction(d->store)) LoseBatch(d, status);
}

// A refusal after the unit began: the unit undone, the store's own reason and status.
int16_t RefuseUnit(Database *d, std::string *error) {
    const std::string why = StoreError(d->store);
    const int16_t status = StoreStatus(d->store);
    AbortUnit(d, status);
    return Refuse(error, status, why);
}

// A refusal of one statement of a batch, run without a savepoint: a statement that
// fails leaves the batch as it was before it, unless SQLite gave the whole batch up.
int16_t RefuseStatement(Database *d, std::string *error) {
    const std::string why = StoreError(d->store);
    const int16_t status = StoreStatus(d->store);
    if (!StoreInTransaction(d->store)) LoseBatch(d, status);
    return Refuse(error, status, why);
}

// Outside a batch an operation is its own SQLite transaction, and the counter and the
// next record number it moved are written in it; inside one they wait for the batch's
// commit, which writes each of them once.
bool WriteUnitState(Database *d, int64_t counter, const Change *c) {
    if (d->inBatch) return true;
    if (counter != d->storedCounter && !StoreSetCounter(d->store, counter)) return false;
    if (c && c->setNext && !StoreSetNext(d->store, c->table, c->next)) return false;
    if (c && c->txn && !StoreSetTxnOps(d->store, c->process, c->txn->ops + 1)) return false;
    return true;
}

// Outside a batch a journalled operation reaches the journal file before its data
// is committed: after a crash the journal may hold one operation more than the
// database, which integration brings back, never one less. `counter` is what the unit
// left the counter at.
int16_t EndUnit(Database *d, bool journalled, int64_t counter, std::string *error) {
    if (d->inBatch) {
        if (!StoreRelease(d->store)) return RefuseUnit(d, error);
        return noErr;
    }
    if (journalled && !FlushJournal(d->journal, false)) {
        AbortUnit(d, ioErr);
        return Broken(d, error, JournalLastError(d->journal));
    }
    if (!StoreCommit(d->store)) {
        const std::string why = StoreError(d->store);
        AbortUnit(d, StoreStatus(d->store));
        return Broken(d, error, why);
    }
    d->storedCounter = counter;
    return noErr;
}

std::string RecordName(const Database *d, const Change &c) {
    return d->schema.tables[c.table - 1].name + " record " + std::to_string(c.recnum);
}

// A create of a record that exists, or a change of one that does not.
int16_t RefuseMisfit(const Database *d, const Change &c, std::string *error) {
    if (c.kind == 1) return Refuse(error, dupFNErr, RecordName(d, c) + " exists already");
    return Refuse(error, fnfErr, RecordName(d, c) + " does not exist");
}

int16_t Prepare(Database *d, Change *c, std::string *error) {
    const auto open = d->txns.find(c->process);
    c->txn = open != d->txns.end() ? &open->second : nullptr;
    if (c->marker) return noErr;
    if (c->table < 1 || static_cast<size_t>(c->table) > d->schema.tables.size())
        return Refuse(error, paramErr, "no table " + std::to_string(c->table));
    // Without the record numbers in memory (a host session) the write itself finds out
    // whether the record is there (WriteChange); until then it is taken to fit.
    bool exists = d->liveKept ? d->live[c->table - 1].Contains(c->recnum) : c->kind != 1;
    if (c->kind == 1 && c->recnum < 0) return Refuse(error, paramErr, "negative record number");
    const bool whole = c->txn && c->txn->whole;
    // A whole transaction's operation is held back until the close, so nothing will
    // find out for it whether the record fits: that is looked up now.
    if (whole && !d->liveKept && !HeldPresence(d, c->table, c->recnum, &exists))
        return Refuse(error, StoreStatus(d->store), StoreError(d->store));
    if (c->kind == 1 && exists) return RefuseMisfit(d, *c, error);
    if (c->kind != 1 && !exists) return RefuseMisfit(d, *c, error);
    // Only a transaction that keeps undo rows locks its records: most sessions hold none.
    const int16_t owner = d->locks.empty() ? 0 : DbLockOwner(d, c->table, c->recnum);
    if (owner != 0 && owner != c->process)
        return Refuse(error, fBsyErr, RecordName(d, *c) + " is locked by the transaction of process " +
                                          std::to_string(owner));
    if (whole) {
        c->touch = true;
        c->existed = exists;
    } else if (c->txn && owner != c->process) {
        c->undo = true;
        c->before.tablenum = c->table;
        c->before.recnum = c->recnum;
        bool found = false;
        if ((exists || !d->liveKept) && !StoreGetRecord(d->store, c->table, c->recnum, &c->before.image, &found))
            return Refuse(error, StoreStatus(d->store), StoreError(d->store));
        c->before.existed = d->liveKept ? exists : found;
    }
    if (c->kind == 1 && c->recnum >= d->next[c->table - 1]) {
        c->setNext = true;
        c->next = c->recnum == INT32_MAX ? INT32_MAX : c->recnum + 1;
    }
    return noErr;
}

// Writes a prepared change. Without the record numbers in memory, the statement that
// performs it says whether the record fits (a create of one that is not there, a
// change or delete of one that is): *fits false, and nothing was written.
bool WriteChange(Database *d, const Change &c, bool *fits) {
    *fits = true;
    if (c.marker) return true;
    if (c.undo && !StoreAddUndo(d->store, c.process, c.txn->seq, c.before)) return false;
    const uint8_t *bytes = c.bytes ? c.bytes : c.image.data();
    const size_t size = c.bytes ? c.size : c.image.size();
    if (!d->liveKept) {
        if (c.kind == 1) return StoreInsertRecord(d->store, c.table, c.recnum, bytes, size, fits);
        if (c.kind == 3) return StoreUpdateRecord(d->store, c.table, c.recnum, bytes, size, fits);
        return StoreDeleteRecord(d->store, c.table, c.recnum, fits);
    }
    return c.kind == 2 ? StoreDeleteRecord(d->store, c.table, c.recnum)
                       : StorePutRecord(d->store, c.table, c.recnum, bytes, size);
}

void RememberChange(Database *d, const Change &c) {
    d->info.counter++;
    if (c.txn) {
        c.txn->ops++;
        if (!d->inBatch) c.txn->storedOps = c.txn->ops;
    }
    if (c.marker) return;
    if (c.touch && d->liveKept) d->touched.push_back({c.table, c.recnum, c.existed});
    // A held change reaches the file, and what the session made, at its close.
    if (!c.touch) NoteMade(d, c.table, c.recnum, c.kind != 2);
    if (c.undo) {
        TxnState &t = *c.txn;
        t.seq++;
        t.locked.emplace_back(c.table, c.recnum);
        d->locks[{c.table, c.recnum}] = c.process;
    }
    if (c.kind == 1 && d->liveKept) d->live[c.table - 1].Insert(c.recnum);
    if (c.kind == 2 && d->liveKept) d->live[c.table - 1].Erase(c.recnum);
    if (c.setNext) {
        d->next[c.table - 1] = c.next;
        if (d->inBatch) d->nextDirty[c.table - 1] = 1;
    }
}

bool SameState(const InfoRow &info, const JournalInfo &held) {
    return info.baseid == held.baseid && info.lognum == held.lognum &&
           info.integrated == held.integrated && info.logflags == held.logflags;
}

// The module's journal state, written inside the unit of an action that stays.
bool WriteHeldState(Database *d, const JournalInfo *held) {
    if (!held || SameState(d->info, *held)) return true;
    return StoreSetJournalState(d->store, held->baseid, held->lognum, held->integrated, held->logflags);
}

void RememberHeldState(Database *d, const JournalInfo *held) {
    if (!held) return;
    d->info.baseid = held->baseid;
    d->info.lognum = held->lognum;
    d->info.integrated = held->integrated;
    d->info.logflags = held->logflags;
}

// Performs a prepared change; journals `rec` when given; `held` moves with it.
int16_t Apply(Database *d, const Change &c, const JournalRecord *rec, const JournalInfo *held,
              std::string *error) {
    // An action of the module, checked before it runs, is one statement of the batch
    // (the record written or deleted) as long as the journal state stays: it needs no
    // savepoint of its own (see RefuseStatement).
    bool fits = true;
    if (c.touch) {
        // Checked against what the transaction did so far (Prepare), and written at its
        // commit: until then nothing of it is in the batch.
        Hold(d, c.kind, c.table, c.recnum, c.bytes ? c.bytes : c.image.data(), c.bytes ? c.size : c.image.size());
        RememberChange(d, c);
        return noErr;
    }
    if (d->hostBatch && !rec && !c.undo && (!held || SameState(d->info, *held))) {
        if (!WriteChange(d, c, &fits)) return RefuseStatement(d, error);
        if (!fits) return RefuseMisfit(d, c, error);
        RememberChange(d, c);
        return noErr;
    }
    if (!BeginUnit(d)) return Broken(d, error, StoreError(d->store));
    const int64_t counter = d->info.counter + 1;
    if (!WriteChange(d, c, &fits)) return RefuseUnit(d, error);
    if (!fits) {
        AbortUnit(d, noErr);
        return RefuseMisfit(d, c, error);
    }
    if (!WriteHeldState(d, held) || !WriteUnitState(d, counter, &c)) return RefuseUnit(d, error);
    if (rec && !AppendRecord(d->journal, *rec, counter)) {
        const std::string why = JournalLastError(d->journal);
        AbortUnit(d, ioErr);
        return Refuse(error, ioErr, why);
    }
    const int16_t status = EndUnit(d, rec != nullptr, counter, error);
    if (status == noErr) {
        RememberChange(d, c);
        RememberHeldState(d, held);
    }
    return status;
}

int16_t OwnReady(Database *d, const OpContext &c, bool recordOp, std::string *error) {
    if (d->broken) return Refuse(error, ioErr, "an earlier write failed");
    if (!d->dataOpen) return Refuse(error, paramErr, "the database is closed");
    if (!DbJournalInStep(d))
        return Refuse(error, paramErr, "the journal is not in step with the database");
    if (recordOp && c.process == 0)
        return Refuse(error, paramErr, "process 0 cannot perform operations: they are never replayed");
    return noErr;
}

JournalRecord RecordFor(const OpContext &c, uint8_t kind, int16_t table, int32_t recnum) {
    JournalRecord r;
    r.kind = kind;
    r.process = c.process;
    r.user = c.user;
    r.stamp = c.stamp;
    r.tablenum = table;
    r.recnum = recnum;
    return r;
}

int16_t OwnRecordOp(Database *d, const OpContext &ctx, uint8_t kind, int16_t table, int32_t recnum,
                    const RecordValue *record, std::string *error) {
    int16_t status = OwnReady(d, ctx, true, error);
    if (status != noErr) return status;
    Change c;
    c.kind = kind;
    c.process = ctx.process;
    c.table = table;
    c.recnum = recnum;
    if (record) {
        if (table < 1 || static_cast<size_t>(table) > d->schema.tables.size())
            return Refuse(error, paramErr, "no table " + std::to_string(table));
        if (!EncodeRecord(d->schema, d->schema.tables[table - 1], *record, &c.image, error))
            return paramErr;
    }
    status = Prepare(d, &c, error);
    if (status != noErr) return status;
    JournalRecord rec = RecordFor(ctx, kind, table, recnum);
    rec.data = c.image;
    return Apply(d, c, &rec, nullptr, error);
}

// What a close does to the counter: it keeps the operations the transaction counted
// (they were journalled and a replay counts them), returns to where the transaction
// began (one of the module's, replayed whole where it closes), or gives back the
// transaction's own operations (one of the engine's, interleaved with others).
enum CounterOnClose { kKeepCounter, kCounterToStart, kCounterLessOps };

// Writes what a whole transaction held back, in order, as statements of the batch.
// Each was checked when it came, so each fits; should one fail (a full disk, an I/O
// error) or not fit after all, the batch holds part of the transaction and cannot be
// committed: it is given up whole, and the session stops (see LoseBatch).
int16_t WriteHeld(Database *d, std::string *error) {
    for (const HeldChange &h : d->held) {
        const uint8_t *bytes = d->heldBytes.data() + h.offset;
        bool fits = true;
        const bool ok = h.kind == 1   ? StoreInsertRecord(d->store, h.table, h.recnum, bytes, h.size, &fits)
                        : h.kind == 3 ? StoreUpdateRecord(d->store, h.table, h.recnum, bytes, h.size, &fits)
                                      : StoreDeleteRecord(d->store, h.table, h.recnum, &fits);
        if (!ok || !fits) {
            const std::string why = ok ? d->schema.tables[h.table - 1].name + " record " +
                                             std::to_string(h.recnum) + " changed under its transaction"
                                       : StoreError(d->store);
            const int16_t status = ok ? static_cast<int16_t>(ioErr) : StoreStatus(d->store);
            LoseBatch(d, status);
            return Refuse(error, status, why);
        }
    }
    for (const HeldChange &h : d->held) NoteMade(d, h.table, h.recnum, h.kind != 2);
    return noErr;
}

// Closes a whole transaction of the module's: a commit writes what it held back into
// the batch, a cancel drops it and puts the touched records' presence and the next
// numbers back. `held` is written first, as a statement of the batch, so that it stays
// exactly with the transaction's outcome; when that write fails the transaction stays
// open with what it holds, and a later give-up closes it.
int16_t CloseWhole(Database *d, int16_t process, bool cancel, CounterOnClose counterMove,
                   const JournalInfo *held, std::string *error) {
    if (!WriteHeldState(d, held)) return RefuseStatement(d, error);
    if (!cancel) {
        const int16_t status = WriteHeld(d, error);
        if (status != noErr) return status;   // the batch is given up, and the transaction with it
    }
    TxnState &t = d->txns[process];
    if (cancel && d->liveKept) {
        for (auto u = d->touched.rbegin(); u != d->touched.rend(); ++u) {
            if (u->existed) d->live[u->table - 1].Insert(u->recnum);
            else d->live[u->table - 1].Erase(u->recnum);
        }
    }
    if (cancel) {
        d->next = d->nextBefore;
        if (counterMove == kCounterToStart) d->info.counter = t.startcounter;
        if (counterMove == kCounterLessOps) d->info.counter -= t.ops;
    }
    d->touched.clear();
    DropHeld(d);
    RememberHeldState(d, held);
    // Its node is kept for the next one: the module opens and closes one a few entries apart.
    d->spareTxn = d->txns.extract(process);
    return noErr;
}

// Closes one transaction: commit drops its undo rows, cancel puts the records back.
// `held` moves with the close.
int16_t CloseTxn(Database *d, int16_t process, bool cancel, CounterOnClose counterMove,
                 const JournalRecord *rec, const JournalInfo *held, std::string *error) {
    TxnState &t = d->txns[process];
    if (t.whole) return CloseWhole(d, process, cancel, counterMove, held, error);
    std::vector<UndoRow> rows;
    if (!BeginUnit(d)) return Broken(d, error, StoreError(d->store));
    bool ok = !cancel || StoreReadUndo(d->store, process, &rows);
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        const UndoRow &u = rows[i];
        ok = u.existed ? StorePutRecord(d->store, u.tablenum, u.recnum, u.image)
                       : StoreDeleteRecord(d->store, u.tablenum, u.recnum);
    }
    const int64_t counter = counterMove == kCounterToStart  ? t.startcounter
                            : counterMove == kCounterLessOps ? d->info.counter - t.ops
                                                             : d->info.counter;
    ok = ok && StoreDropTxn(d->store, process);
    ok = ok && WriteUnitState(d, counter, nullptr);
    ok = ok && WriteHeldState(d, held);
    if (!ok) return RefuseUnit(d, error);
    if (rec && !AppendRecord(d->journal, *rec, d->info.counter)) {
        const std::string why = JournalLastError(d->journal);
        AbortUnit(d, ioErr);
        return Refuse(error, ioErr, why);
    }
    const int16_t status = EndUnit(d, rec != nullptr, counter, error);
    if (status != noErr) return status;
    for (const UndoRow &u : rows) {
        NoteMade(d, u.tablenum, u.recnum, u.existed);
        if (!d->liveKept || u.tablenum < 1 || static_cast<size_t>(u.tablenum) > d->live.size()) continue;
        if (u.existed) d->live[u.tablenum - 1].Insert(u.recnum);
        else d->live[u.tablenum - 1].Erase(u.recnum);
    }
    for (const auto &key : t.locked) d->locks.erase(key);
    d->info.counter = counter;
    RememberHeldState(d, held);
    d->txns.erase(process);
    return noErr;
}

int16_t OpenTxn(Database *d, int16_t process, int origin, const JournalRecord *rec,
                std::string *error) {
    if (process == 0) return Refuse(error, paramErr, "process 0 cannot open a transaction");
    if (d->txns.count(process))
        return Refuse(error, fBsyErr, "process " + std::to_string(process) +
                                          " has a transaction open already");
    if (origin == kTxnPerformed && d->hostBatch) {
        // The module replays a transaction whole where it closes, and the batch is not
        // committed while it is open: its operations are held back until its close
        // (see DbPerform), and nothing is written now.
        if (!d->spareTxn.empty()) {
            d->spareTxn.key() = process;
            d->spareTxn.mapped() = TxnState();
        }
        TxnState &t = d->spareTxn.empty() ? d->txns[process] : d->txns.insert(std::move(d->spareTxn)).position->second;
        t.origin = origin;
        t.startcounter = d->info.counter;
        t.whole = true;
        d->touched.clear();
        DropHeld(d);
        d->nextBefore = d->next;
        return noErr;
    }
    if (!BeginUnit(d)) return Broken(d, error, StoreError(d->store));
    if (!StoreOpenTxn(d->store, {process, origin, d->info.counter, 0})) return RefuseUnit(d, error);
    if (rec && !AppendRecord(d->journal, *rec, d->info.counter)) {
        const std::string why = JournalLastError(d->journal);
        AbortUnit(d, ioErr);
        return Refuse(error, ioErr, why);
    }
    const int16_t status = EndUnit(d, rec != nullptr, d->info.counter, error);
    if (status != noErr) return status;
    TxnState t;
    t.origin = origin;
    t.startcounter = d->info.counter;
    d->txns[process] = t;
    return noErr;
}

int16_t OwnClose(Database *d, const OpContext &ctx, bool cancel, std::string *error) {
    int16_t status = OwnReady(d, ctx, false, error);
    if (status != noErr) return status;
    JournalRecord rec = RecordFor(ctx, cancel ? 6 : 5, 0, 0);
    if (ctx.process != 0) {
        if (!d->txns.count(ctx.process))
            return Refuse(error, paramErr, "process " + std::to_string(ctx.process) +
                                               " has no open transaction");
        return CloseTxn(d, ctx.process, cancel, kKeepCounter, &rec, nullptr, error);
    }
    // Process 0 stands for every process: all open transactions are abandoned, which
    // cancels them whether the record says commit or cancel (a replay of the journal
    // can only cancel them: their operations may go on after this record, outside any
    // transaction), and the one record says so.
    std::vector<int16_t> open;
    for (const auto &kv : d->txns) open.push_back(kv.first);
    for (int16_t p : open) {
        status = CloseTxn(d, p, true, kKeepCounter, nullptr, nullptr, error);
        if (status != noErr) return status;
    }
    if (!AppendRecord(d->journal, rec, d->info.counter) ||
        (!d->inBatch && !FlushJournal(d->journal, false)))
        return Broken(d, error, JournalLastError(d->journal));
    return noErr;
}

}  // namespace

bool CancelLeftovers(Database *d, uint32_t stamp, bool journal, std::string *error) {
    std::vector<int16_t> open;
    for (const auto &kv : d->txns) open.push_back(kv.first);
    for (int16_t p : open) {
        const bool own = d->txns[p].origin == kTxnOwn;
        JournalRecord rec;
        rec.kind = 6;
        rec.process = p;
        rec.stamp = stamp;
        if (CloseTxn(d, p, true, own ? kKeepCounter : kCounterToStart, own && journal ? &rec : nullptr, nullptr,
                     error) != noErr)
            return false;
    }
    return true;
}

bool UndoLeftovers(Database *d, std::string *error) {
    std::vector<int16_t> open;
    for (const auto &kv : d->txns) open.push_back(kv.first);
    for (int16_t p : open) {
        const bool own = d->txns[p].origin == kTxnOwn;
        if (CloseTxn(d, p, true, own ? kCounterLessOps : kCounterToStart, nullptr, nullptr, error) != noErr)
            return false;
    }
    return true;
}

int16_t DbCreate(Database *d, const OpContext &c, int16_t table, int32_t recnum,
                 const RecordValue &record, int32_t *assigned, std::string *error) {
    if (recnum < 0 && table >= 1 && static_cast<size_t>(table) <= d->next.size())
        recnum = d->next[table - 1];
    const int16_t status = OwnRecordOp(d, c, 1, table, recnum, &record, error);
    if (status == noErr && assigned) *assigned = recnum;
    return status;
}

int16_t DbModify(Database *d, const OpContext &c, int16_t table, int32_t recnum,
                 const RecordValue &record, std::string *error) {
    return OwnRecordOp(d, c, 3, table, recnum, &record, error);
}

int16_t DbDelete(Database *d, const OpContext &c, int16_t table, int32_t recnum,
                 std::string *error) {
    return OwnRecordOp(d, c, 2, table, recnum, nullptr, error);
}

int16_t DbEndMarker(Database *d, const OpContext &ctx, std::string *error) {
    int16_t status = OwnReady(d, ctx, true, error);
    if (status != noErr) return status;
    Change c;
    c.kind = 2;
    c.marker = true;
    const JournalRecord rec = RecordFor(ctx, 2, -1, -1);
    return Apply(d, c, &rec, nullptr, error);
}

int16_t DbBegin(Database *d, const OpContext &c, std::string *error) {
    const int16_t status = OwnReady(d, c, false, error);
    if (status != noErr) return status;
    const JournalRecord rec = RecordFor(c, 4, 0, 0);
    return OpenTxn(d, c.process, kTxnOwn, &rec, error);
}

int16_t DbCommit(Database *d, const OpContext &c, std::string *error) {
    return OwnClose(d, c, false, error);
}

int16_t DbCancel(Database *d, const OpContext &c, std::string *error) {
    return OwnClose(d, c, true, error);
}

int16_t DbRaw(Database *d, const OpContext &ctx, uint8_t kind, int16_t table, int32_t recnum,
              const std::vector<uint8_t> &data, std::string *error) {
    int16_t status = OwnReady(d, ctx, false, error);
    if (status != noErr) return status;
    if (kind == 7 || (kind >= 11 && kind <= 13))
        return Refuse(error, paramErr, "structure records are written by open");
    JournalRecord rec = RecordFor(ctx, kind, table, recnum);
    rec.data = data;
    if (kind >= 1 && kind <= 3) {
        // Counted like any record operation, so the journal's counters stay true,
        // but nothing is performed.
        Change c;
        c.marker = true;
        return Apply(d, c, &rec, nullptr, error);
    }
    if (!AppendRecord(d->journal, rec, d->info.counter) ||
        (!d->inBatch && !FlushJournal(d->journal, false)))
        return Broken(d, error, JournalLastError(d->journal));
    return noErr;
}

bool DbReadRecord(Database *d, int16_t table, int32_t recnum, RecordValue *record,
                  std::string *error) {
    if (table < 1 || static_cast<size_t>(table) > d->schema.tables.size()) {
        *error = "no table " + std::to_string(table);
        return false;
    }
    std::vector<uint8_t> image;
    bool found = false;
    // A whole transaction's own changes, held back, are what the session sees of it.
    if (const HeldChange *h = LastHeld(d, table, recnum)) {
        found = h->kind != 2;
        if (found) image.assign(d->heldBytes.begin() + static_cast<std::ptrdiff_t>(h->offset),
                                d->heldBytes.begin() + static_cast<std::ptrdiff_t>(h->offset + h->size));
    } else if (!StoreGetRecord(d->store, table, recnum, &image, &found)) {
        *error = StoreError(d->store);
        return false;
    }
    if (!found) {
        *error = d->schema.tables[table - 1].name + " record " + std::to_string(recnum) +
                 " does not exist";
        return false;
    }
    return DecodeRecord(d->schema, d->schema.tables[table - 1], image.data(), image.size(), record,
                        error);
}

bool DbBeginBatch(Database *d, std::string *error) {
    if (d->inBatch) {
        *error = "a batch is open already";
        return false;
    }
    if (d->broken) {
        *error = "an earlier write failed";
        return false;
    }
    if (!StoreBegin(d->store)) {
        *error = StoreError(d->store);
        return false;
    }
    d->inBatch = true;
    d->hostBatch = false;
    d->batchOps = 0;
    d->batchPerformed = 0;
    d->batchStart = std::chrono::steady_clock::now();
    return true;
}

bool GiveUpWhole(Database *d, std::string *error) {
    for (auto it = d->txns.begin(); it != d->txns.end(); ++it)
        if (it->second.whole) return CloseTxn(d, it->first, true, kCounterToStart, nullptr, nullptr, error) == noErr;
    return true;
}

static bool WholeOpen(const Database *d) {
    for (const auto &kv : d->txns)
        if (kv.second.whole) return true;
    return false;
}

bool CommitBatch(Database *d, std::string *error) {
    if (!d->inBatch) return true;
    // Nothing of a whole transaction is ever committed before its close: one still open
    // here (the module sent nothing more of it) is given up.
    if (!GiveUpWhole(d, error)) {
        if (d->inBatch) LoseBatch(d, StoreStatus(d->store));
        return false;
    }
    bool ok = d->info.counter == d->storedCounter || StoreSetCounter(d->store, d->info.counter);
    for (size_t t = 0; ok && t < d->nextDirty.size(); ++t)
        if (d->nextDirty[t]) ok = StoreSetNext(d->store, static_cast<int16_t>(t + 1), d->next[t]);
    // What each open transaction counted commits with the counter that holds it: after a
    // crash the next open knows how much of the counter is theirs.
    for (auto it = d->txns.begin(); ok && it != d->txns.end(); ++it)
        if (it->second.ops != it->second.storedOps) ok = StoreSetTxnOps(d->store, it->first, it->second.ops);
    ok = ok && StoreCommit(d->store);
    if (!ok) {
        *error = StoreError(d->store);
        LoseBatch(d, StoreStatus(d->store));
        return false;
    }
    d->inBatch = false;
    d->hostBatch = false;
    d->storedCounter = d->info.counter;
    std::fill(d->nextDirty.begin(), d->nextDirty.end(), 0);
    for (auto &kv : d->txns) kv.second.storedOps = kv.second.ops;
    return true;
}

void DbSetBatchBound(Database *d, uint32_t actions) { d->batchBound = actions ? actions : 1; }

int16_t DbStoppedStatus(const Database *d) {
    if (!d->broken) return noErr;
    return d->brokenStatus ? d->brokenStatus : static_cast<int16_t>(ioErr);
}

// everyAction: asked after each action, where the clock is read only every so many
// of them (a read of it costs as much as a small part of an action, and the bound in
// time needs no finer grain than a few thousand actions).
static bool BatchDue(const Database *d, bool everyAction = false) {
    if (d->batchOps >= d->batchBound) return true;
    if (everyAction && (d->batchPerformed & 255) != 0) return false;
    return std::chrono::steady_clock::now() - d->batchStart >= std::chrono::milliseconds(kBatchMilliseconds);
}

bool DbCommitActions(Database *d, bool whenDue, std::string *error) {
    if (!d->hostBatch || (whenDue && (!BatchDue(d) || WholeOpen(d)))) return true;
    return CommitBatch(d, error);
}

bool DbFlush(Database *d, uint32_t stamp, std::string *error) {
    if (d->broken) {
        *error = "an earlier write failed";
        return false;
    }
    JournalRecord r;
    r.process = 0;
    r.stamp = stamp;
    r.kind = 9;
    // The journal reaches the device before the batch it describes is committed: a
    // power cut may leave the journal ahead of the data, never behind it.
    if (!AppendRecord(d->journal, r, d->info.counter) || !FlushJournal(d->journal, true)) {
        Broken(d, error, JournalLastError(d->journal));
        return false;
    }
    PassWorkPoint(kPointFlushWritten);
    if (d->inBatch) {
        if (!StoreSetClock(d->store, d->info.clock)) {
            *error = StoreError(d->store);
            LoseBatch(d, StoreStatus(d->store));
            return false;
        }
        if (!CommitBatch(d, error)) return false;
    }
    r.kind = 10;
    if (!AppendRecord(d->journal, r, d->info.counter) || !FlushJournal(d->journal, false)) {
        Broken(d, error, JournalLastError(d->journal));
        return false;
    }
    return true;
}

// Transactions the module began and gave up (see database.h): cancelled, with the
// counter put back, before `h` is performed.
static int16_t GiveUpPerformed(Database *d, const ActionHeader &h, std::string *error) {
    if ((h.kind == 5 || h.kind == 6) && h.process == 0) return noErr;
    std::vector<int16_t> given;
    for (const auto &kv : d->txns)
        if (kv.second.origin == kTxnPerformed && (h.kind == 4 || kv.first != h.process))
            given.push_back(kv.first);
    for (int16_t p : given) {
        const int16_t status = CloseTxn(d, p, true, kCounterToStart, nullptr, nullptr, error);
        if (status != noErr) return status;
    }
    return noErr;
}

static int16_t PerformOne(Database *d, const ActionHeader &h, const uint8_t *image, size_t size,
                          const JournalInfo *held, std::string *error) {
    int16_t status = GiveUpPerformed(d, h, error);
    if (status != noErr) return status;
    switch (h.kind) {
        case 1:
        case 2:
        case 3: {
            Change c;
            c.kind = h.kind;
            c.process = h.process;
            c.table = h.tablenum;
            c.recnum = h.recnum;
            c.marker = h.tablenum == -1 && h.recnum == -1;
            if (!c.marker && h.kind != 2) {
                if (h.tablenum < 1 || static_cast<size_t>(h.tablenum) > d->schema.tables.size())
                    return Refuse(error, paramErr, "no table " + std::to_string(h.tablenum));
                if (!image) return Refuse(error, paramErr, "no record image");
                std::string why;
                if (!CheckRecord(d->schema, d->schema.tables[h.tablenum - 1], image, size, &why))
                    return Refuse(error, paramErr, "bad record image: " + why);
                // Written from the module's block during this call: not copied.
                c.bytes = image;
                c.size = size;
            }
            status = Prepare(d, &c, error);
            if (status != noErr) return status;
            // Inside a transaction the operation may still be undone: the module's
            // state waits for the close.
            return Apply(d, c, nullptr, c.txn ? nullptr : held, error);
        }
        case 4:
            return OpenTxn(d, h.process, kTxnPerformed, nullptr, error);
        case 5:
        case 6: {
            // The module sends the closing record as the journal holds it and then a
            // closing action of its own: the second finds nothing open, which is fine.
            if (h.process != 0) {
                if (!d->txns.count(h.process)) return noErr;
                return CloseTxn(d, h.process, h.kind == 6, kKeepCounter, nullptr, held, error);
            }
            std::vector<int16_t> open;
            for (const auto &kv : d->txns) open.push_back(kv.first);
            for (int16_t p : open) {
                status = CloseTxn(d, p, true, kKeepCounter, nullptr, held, error);
                if (status != noErr) return status;
            }
            return noErr;
        }
        default:
            return Refuse(error, paramErr, "kind " + std::to_string(h.kind) + " cannot be performed");
    }
}

int16_t DbPerform(Database *d, const ActionHeader &h, const uint8_t *image, size_t size,
                  const JournalInfo *held, std::string *error) {
    if (d->broken)
        return Refuse(error, d->brokenStatus ? d->brokenStatus : static_cast<int16_t>(ioErr),
                      "an earlier write failed");
    if (!d->inBatch) {
        if (!DbBeginBatch(d, error)) return StoreStatus(d->store);
        d->hostBatch = true;
    }
    int16_t status = PerformOne(d, h, image, size, held, error);
    if (!d->hostBatch) return status;
    // A batch is bounded in count and in time, whatever the module's polls do: what a
    // crash can take back stays small, and the module hears of a failed commit soon.
    // The bound in count is in record operations, what costs a batch its commit (a page
    // written each): the brackets of transactions write nothing.
    if (h.kind >= 1 && h.kind <= 3) d->batchOps++;
    d->batchPerformed++;
    // A bound reached inside a whole transaction waits for its close.
    if (BatchDue(d, true) && !WholeOpen(d)) {
        std::string why;
        if (!CommitBatch(d, &why) && status == noErr) {
            *error = why;
            status = d->brokenStatus;
        }
    }
    return status;
}

}  // namespace zy
