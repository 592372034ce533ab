// The data file of a database: an SQLite file in WAL mode holding the records (the
// record image as a blob per table and record number), the users, the journal state
// and the per-process transactions with their undo rows. Only this file speaks SQL;
// every statement is prepared once, and values always travel as bound parameters.
//
// Tables:
//   info(id = 1, baseid, counter, lognum, integrated, logflags, journal, clock, structure)
//   records(tablenum, recnum, image)       primary key (tablenum, recnum)
//   recseq(tablenum, next)                 next record number a create without one gets
//   users(num, grp, name)                  journal user numbers and names
//   txns(process, origin, startcounter, ops)
//                                          transactions open now, with the record
//                                          operations each performed so far
//   undo(process, seq, tablenum, recnum, existed, image)
//                                          state of each record before an open
//                                          transaction first touched it
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "schema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zy {

// The data file's SQLite settings (see StoreOpen for why each is what it is). The
// benchmark's SQLite reference takes them from here, so that it replays at exactly
// the engine's settings.
enum : int {
    kNewFilePageSize = 2048,        // bytes a page, for a file made now (fixed then)
    kCacheKiB = 262144,             // the page cache at most, taken as used
    kWalCheckpointPages = 100000,   // the WAL is copied back into the file past this
};

struct InfoRow {
    uint32_t baseid = 0;
    int64_t counter = 0;
    uint32_t lognum = 1;
    uint8_t integrated = 0;
    uint8_t logflags = 0;
    std::string journal;     // current journal: a name in the database folder, or a full path; empty for none
    uint32_t clock = 0;      // last stamp a simulated clock handed out
    std::string structure;   // the structure file's text when the database was made
};

struct UndoRow {
    int16_t tablenum;
    int32_t recnum;
    bool existed;
    std::vector<uint8_t> image;
};

struct TxnRow {
    int16_t process;
    int origin;              // kTxnOwn or kTxnPerformed
    int64_t startcounter;
    int64_t ops;             // record operations performed in it, as far as the file holds them
};

enum { kTxnOwn = 0, kTxnPerformed = 1 };

struct Store;

// SQLite's configuration for the process as the engine has it (single-threaded, no
// memory statistics), which StoreOpen and StoreCopyTo set on their own. It must come
// before SQLite's first use in the process to take effect.
void StoreConfigureSqlite();

// Opens (or, with create, makes: it must not exist) a data file. Read-only opens
// never write, not even the WAL.
Store *StoreOpen(const std::string &path, bool create, bool readOnly, std::string *error);
void StoreClose(Store *s);
const std::string &StoreError(const Store *s);
// Status of the last failure as a classic code (dskFulErr, memFullErr, ioErr, ...).
int16_t StoreStatus(const Store *s);

bool StoreInitialise(Store *s, const InfoRow &info, const Schema &schema);

// Transactions of SQLite itself. Savepoints nest inside a Begin or stand alone.
// After a failure SQLite may have rolled back the whole transaction on its own (a full
// disk, an I/O error, no memory): StoreInTransaction then says false.
bool StoreBegin(Store *s);
bool StoreInTransaction(const Store *s);
// full: every commit is synced to disk before it returns (synchronous FULL), not only
// at checkpoints (NORMAL, which loses nothing when the process dies, only on power loss).
bool StoreSetDurable(Store *s, bool full);
bool StoreCommit(Store *s);
void StoreRollback(Store *s);
// The savepoint around a single operation inside a batch.
bool StoreSavepoint(Store *s);
bool StoreRelease(Store *s);
// Back to the savepoint and dropped; false when either step failed.
bool StoreRollbackSavepoint(Store *s);

bool StoreReadInfo(Store *s, InfoRow *info);
bool StoreSetCounter(Store *s, int64_t counter);
bool StoreSetClock(Store *s, uint32_t clock);
bool StoreSetJournal(Store *s, const std::string &journal);
// The journal state without the counter, which only moves with the data it counts.
bool StoreSetJournalState(Store *s, uint32_t baseid, uint32_t lognum, uint8_t integrated,
                          uint8_t logflags);

// found false when the record does not exist.
bool StoreGetRecord(Store *s, int16_t table, int32_t recnum, std::vector<uint8_t> *image,
                    bool *found);
// Whether the record is there (*found), its image left unread.
bool StoreHasRecord(Store *s, int16_t table, int32_t recnum, bool *found);
bool StorePutRecord(Store *s, int16_t table, int32_t recnum, const std::vector<uint8_t> &image);
// The same from bytes the caller keeps for the call (nothing is copied).
bool StorePutRecord(Store *s, int16_t table, int32_t recnum, const uint8_t *image, size_t size);
bool StoreDeleteRecord(Store *s, int16_t table, int32_t recnum);
// The same, each saying whether the record fitted: *done false, and nothing changed,
// when an insert finds the record there or an update or delete does not find it.
bool StoreInsertRecord(Store *s, int16_t table, int32_t recnum, const uint8_t *image, size_t size, bool *done);
bool StoreUpdateRecord(Store *s, int16_t table, int32_t recnum, const uint8_t *image, size_t size, bool *done);
bool StoreDeleteRecord(Store *s, int16_t table, int32_t recnum, bool *done);
// Every record, by table then record number; the callback returns false to stop.
bool StoreEachRecord(Store *s, bool (*each)(void *, int16_t, int32_t, const uint8_t *, size_t),
                     void *user);

bool StoreGetNext(Store *s, int16_t table, int32_t *next);
bool StoreSetNext(Store *s, int16_t table, int32_t next);

bool StoreReadUsers(Store *s, std::vector<std::pair<int16_t, std::string>> *users);

bool StoreOpenTxn(Store *s, const TxnRow &txn);
bool StoreReadTxns(Store *s, std::vector<TxnRow> *txns);
bool StoreSetTxnOps(Store *s, int16_t process, int64_t ops);
bool StoreAddUndo(Store *s, int16_t process, int64_t seq, const UndoRow &row);
// Undo rows of a process, newest first.
bool StoreReadUndo(Store *s, int16_t process, std::vector<UndoRow> *rows);
bool StoreDropTxn(Store *s, int16_t process);

// SQLite's own check of the data file at `path` (PRAGMA integrity_check), opened read
// only: false with *error when it cannot be opened or checked; otherwise *report holds
// what SQLite says, "ok" for a sound file, else its findings one a line (at most ten).
bool StoreIntegrityCheck(const std::string &path, std::string *report, std::string *error);

// A consistent copy of the whole data file at dest (which must not exist), taken
// with SQLite's online backup, so a WAL that has not been checkpointed is included.
bool StoreCopyTo(const std::string &source, const std::string &dest, std::string *error);

}  // namespace zy
