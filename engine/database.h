// A database of the stand-in engine, and the operations performed on it.
//
// A database DB is a folder. Its last path component B (letters, digits, '_', '-'
// and '.', at most 20 characters, so every file name below stays within the 31
// characters a module record holds) names the files in it:
//   B.structure   the structure file (text, structure_file.cpp), copied in at creation
//   B.data        the data file (SQLite, WAL mode; db_store.h)
//   B.journal     the first journal; the current journal's name or path is in the data
//
// Operations come from two sides:
// - the engine's own (scripts and workloads): each is journalled to the current
//   journal, which must be in step with the database (its lastop equal to the
//   counter); a record operation moves the counter by one;
// - actions performed for the restore module (DbPerform): the same changes, not
//   journalled, the counter moved by one per record operation.
// Either way the counter moves in the same SQLite transaction as the data it counts.
//
// Transactions belong to a process and may interleave across processes. A record
// operation changes the data at once; a transaction's first touch of a record keeps
// the record's previous state in an undo row, and locks the record against other
// processes until the transaction closes (the module's transactions, replayed whole,
// are kept otherwise: see DbPerform). Commit drops the undo rows; cancel puts
// the previous states back. The counter keeps counting cancelled operations: they
// were journalled, and a replay of the journal counts them too. Because nothing
// another process does can reach a record that an open transaction touched,
// replaying each transaction as a unit where it closes gives the same data as
// performing it interleaved.
//
// Crash recovery at open: a transaction of the engine's own left open is cancelled
// and the cancel journalled; one opened by the restore module is cancelled and the
// counter put back to where it stood when it began, so integration resumes at it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "recnum_set.h"
#include "record_image.h"
#include "schema.h"

namespace zy {

struct DbPaths {
    std::string folder;      // the DB folder as given
    std::string base;        // B
    std::string structure;   // folder/B.structure
    std::string data;        // folder/B.data
};

// Checks the DB name and derives its paths.
bool ResolveDatabase(const std::string &db, DbPaths *paths, std::string *error);

// Platform path of the database's current journal (empty when it has none yet).
bool CurrentJournalPath(const std::string &db, std::string *path, std::string *error);

// Makes a new database from a structure file; refuses an existing DB. baseid is the
// database's identity in its journals: random unless given.
bool CreateDatabase(const std::string &db, const std::string &structureFile, const uint32_t *baseid,
                    std::string *error);

// A database backup: the structure and a consistent copy of the data at its current
// counter, with the same identity and journal number. The copy has no journal of its
// own yet: its first open starts one (DEST's B.journal) continuing from its counter.
bool CopyDatabase(const std::string &db, const std::string &dest, std::string *error);

// Canonical text of the database: base id, counter and journal number, then every
// record of every table, by table and record number. Two databases hold the same
// data exactly when their dumps are equal.
bool DumpDatabase(const std::string &db, std::string *text, std::string *error);

struct JournalInfo {
    uint32_t baseid = 0;
    int64_t counter = 0;
    uint32_t lognum = 0;
    uint8_t integrated = 0;
    uint8_t logflags = 0;
};

// The journal state and the current journal's path (empty: none yet) of a database,
// read without opening a session: nothing is journalled, recovered or changed. The
// counter is the one the next open gives, a transaction of the module's left open
// taken back.
bool ReadJournalState(const std::string &db, JournalInfo *state, std::string *journal, std::string *error);

struct Database;

enum SessionMode {
    kSessionOwn,    // scripts and workloads: the journal must be in step
    kSessionHost,   // the module's runs: the journal may lag (the module integrates it)
};

// Opens a session: the data, the current journal (created when there is none), crash
// recovery, and the structure record (kind 7) journalled with `stamp`; stamp 0 takes
// the database's simulated clock (DbClock), which starts at DefaultClockStart().
Database *OpenDatabase(const std::string &db, SessionMode mode, uint32_t stamp, std::string *error);
// Cancels transactions left open (journalled), journals kind 8, closes everything.
// Returns false when something could not be written; the database is closed anyway.
bool CloseDatabase(Database *d, uint32_t stamp, std::string *error);
// As if the process died: the journal is flushed, nothing else is written, open
// transactions stay for the next open to recover.
void AbandonDatabase(Database *d);

// Kind 8 then, later, kind 7 again, without closing the files (scripts' close/open).
bool DbCloseData(Database *d, uint32_t stamp, std::string *error);
bool DbOpenData(Database *d, uint32_t stamp, std::string *error);

struct OpContext {
    int16_t process = 1;
    int16_t user = 0;
    uint32_t stamp = 0;
};

// The engine's own operations, journalled. Status 0 or a classic code, with *error
// saying why: paramErr (bad table, field values or request), fnfErr (no such
// record), dupFNErr (record number in use), fBsyErr (record locked by another
// process's transaction, or a transaction already open), ioErr/dskFulErr (files).
// recnum < 0 for DbCreate takes the table's next number; *assigned receives it.
int16_t DbCreate(Database *d, const OpContext &c, int16_t table, int32_t recnum,
                 const RecordValue &record, int32_t *assigned, std::string *error);
int16_t DbModify(Database *d, const OpContext &c, int16_t table, int32_t recnum,
                 const RecordValue &record, std::string *error);
int16_t DbDelete(Database *d, const OpContext &c, int16_t table, int32_t recnum,
                 std::string *error);
int16_t DbBegin(Database *d, const OpContext &c, std::string *error);
// Process 0 cancels every open transaction, for a commit too: that is what a journal's
// close of process 0 means to the module that replays it.
int16_t DbCommit(Database *d, const OpContext &c, std::string *error);
int16_t DbCancel(Database *d, const OpContext &c, std::string *error);
// The end marker of integration: a counted operation on table -1, record -1.
int16_t DbEndMarker(Database *d, const OpContext &c, std::string *error);
// A record journalled as given and not performed; kinds 1 to 3 are counted.
int16_t DbRaw(Database *d, const OpContext &c, uint8_t kind, int16_t table, int32_t recnum,
              const std::vector<uint8_t> &data, std::string *error);
bool DbReadRecord(Database *d, int16_t table, int32_t recnum, RecordValue *record,
                  std::string *error);

// Batches (for workloads): the operations between DbBeginBatch and DbFlush share one
// SQLite transaction. DbFlush journals kind 9, writes the journal and its header,
// commits the batch, then journals kind 10. It may be called outside a batch.
bool DbBeginBatch(Database *d, std::string *error);
bool DbFlush(Database *d, uint32_t stamp, std::string *error);

// For the restore module: one action, as EX_PerformAction receives it.
struct ActionHeader {
    uint8_t kind = 0;
    int16_t process = 0;
    int16_t user = 0;
    int32_t recnum = 0;
    int16_t tablenum = 0;
    uint32_t stamp = 0;
};
//
// `held` is the journal state the module holds (its JournalInfoRecord): its base id,
// journal number and flags become the database's in the same SQLite transaction as an
// action that leaves something in the database for good (a record operation outside
// a transaction, or the close of one), never with an action that may still be undone.
// So a journal the module adopted (a database at counter 0 takes the journal's base id
// and number) is the database's once one of its operations is, and not before. The
// counter in `held` is never taken: the counter only moves with the data it counts.
//
// A transaction the module began is given up when the module sends a start, or an
// action of another process, while it is still open (the module sends nothing more of
// a transaction one of whose actions failed): it is cancelled and the counter put back
// to where it began, as after a crash, before the new action is performed.
//
// A close of process 0 cancels every open transaction, whatever its kind: a journal's
// close of process 0 abandons the transactions open at it.
//
// The actions share SQLite transactions (batches): a batch opens with an action and is
// committed, with the counter and the tables' next numbers written once, when it holds
// kBatchActions record operations (the brackets of transactions write nothing) or is
// kBatchMilliseconds old (checked every few hundred actions and each time the module
// gives the engine time), and whenever the host asks (EX_Save_loginfo, which the module
// sends at the end of an integration, EX_OpenLog, the end of a run). A crash loses the
// open batch whole, data and counter together: at most a few seconds of work,
// which integration does again. A commit writes most pages of a large file whatever
// the batch holds (see StoreOpen), so batches are large: at 5 M operations a commit
// takes about half a second, and batches of two seconds made the integration a tenth
// slower than batches of five.
//
// The module replays each transaction whole where it closes, so a transaction it began
// is "whole": its record operations are held back in memory and written into the batch
// at its commit, and nowhere else. Each is checked when it comes, in order, against
// what the transaction did so far, then against what the session itself made of the
// record (a create or delete of a number past the table's next number when the session
// opened), then against the data file, so it is refused with the same codes as outside
// a transaction, and a refused one leaves nothing of the transaction in the database.
// A bound reached while it is open waits for its close, so no commit ever holds part
// of it: it writes no undo rows, no transaction row, takes no locks (no other process
// acts while it is open: any other action gives it up first) and needs no savepoint,
// and a crash takes it away whole. Its cancel, or giving it up, drops what it held.
// Should writing it at its commit fail (a full disk), the batch is given up as if
// SQLite had given it up (below). A commit the host asks for while one is open (the
// module sends nothing more of a transaction one of whose actions failed), and the
// journal state the host writes (EX_Save_loginfo, EX_OpenLog), give it up first.
//
// An action is checked before it runs (table, record, lock, image), and is then one
// statement of the batch: a statement that fails leaves the batch as it was before it,
// so a refused or failed action takes none of the batch's others with it, and needs no
// savepoint of its own (one is taken only when the journal state moves with it).
// Should SQLite give a batch up on its own (a full disk, an I/O error), the session
// stops: every later action is refused with that status, and the journal state goes
// back to what the data file holds.
int16_t DbPerform(Database *d, const ActionHeader &h, const uint8_t *image, size_t size,
                  const JournalInfo *held, std::string *error);
enum { kBatchActions = 4000000, kBatchMilliseconds = 5000 };
// Commits the open batch of actions, if any (whenDue: only once it reached a bound).
// False, with the session stopped as above, when the commit failed.
bool DbCommitActions(Database *d, bool whenDue, std::string *error);
// Another bound in record operations for the batches of actions (tests: many commits
// in a short run).
void DbSetBatchBound(Database *d, uint32_t actions);
// The status that stopped the session (a write that failed half-way, a batch lost), or 0.
int16_t DbStoppedStatus(const Database *d);

JournalInfo DbJournalInfo(const Database *d);

// logflags bit 0: the database's current journal was handed to it after an integration.
enum : uint8_t { kLogflagHandedOver = 0x01 };

// Takes over the journal state the module changed (EX_Save_loginfo, and the end of a
// run that integrated something): base id, journal number, flags. The counter stays
// the database's.
bool DbSaveJournalInfo(Database *d, const JournalInfo &info, std::string *error);
// Makes the journal at `path` the database's current journal: it must be a journal of
// this database (same base id; at counter 0 the base id the module adopted in `held`
// will do) in step with its counter. The journal's name, its base id and number and
// the hand-over flag are written in one SQLite transaction. fnfErr, paramErr, ioErr or
// the data file's status.
int16_t DbUseJournal(Database *d, const std::string &path, const JournalInfo &held, std::string *error);

const Schema &DbSchema(const Database *d);
const DbPaths &DbFiles(const Database *d);
// The record numbers a table holds (table from 1), in a session of the engine's own;
// a host session keeps none (empty sets): ask DbReadRecord there.
const RecnumSet &DbRecords(const Database *d, int16_t table);
int16_t DbLockOwner(const Database *d, int16_t table, int32_t recnum);  // 0: none
bool DbHasTransaction(const Database *d, int16_t process);
// Whether the current journal's lastop equals the counter.
bool DbJournalInStep(const Database *d);
std::string DbJournalPath(const Database *d);
uint32_t DbClock(const Database *d);          // last stamp handed out by a simulated clock
void DbSetClock(Database *d, uint32_t stamp);  // kept at close

}  // namespace zy
