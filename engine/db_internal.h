// What database.cpp and db_ops.cpp share: the open database session.
#pragma once
#include <chrono>
#include <map>
#include <unordered_map>
#include <utility>

#include "database.h"
#include "db_store.h"
#include "journal_writer.h"

namespace zy {

struct Touch {
    int16_t table;
    int32_t recnum;
    bool existed;
};

// A record operation of a whole transaction of the module's, held back until the
// transaction closes (see DbPerform); kinds 1 and 3 keep their image in
// Database::heldBytes from offset on.
struct HeldChange {
    uint8_t kind;
    int16_t table;
    int32_t recnum;
    size_t offset;
    size_t size;
};

// Which record numbers of a table a host session made itself, so that a whole
// transaction's record operations can be checked without asking the data file: every
// number from `from` (the table's next number when the session opened) on is one no
// record had then, so whether such a record is there is exactly what the session's own
// creates and deletes made of it. A number below `from`, or every number once they are
// too sparse to keep (kept false), is asked of the data file.
struct MadeRecords {
    int32_t from = 0;
    bool kept = true;
    std::vector<uint64_t> bits;   // bit n: record from + n is there
};

struct TxnState {
    int origin = kTxnOwn;
    // One of the module's, replayed whole where it closes (see DbPerform): its record
    // operations are held back in Database::held and written at its commit, so it has
    // no undo rows, no row in the data file's txns, no locks and no savepoint; a cancel
    // drops what it held, and puts the touched records' presence back from
    // Database::touched.
    bool whole = false;
    int64_t startcounter = 0;
    int64_t seq = 0;                                 // undo rows written
    int64_t ops = 0;                                 // record operations performed in it
    int64_t storedOps = 0;                           // what the data file's row says of them
    std::vector<std::pair<int16_t, int32_t>> locked; // records it touched
};

enum { kHeldSeenWords = 16 };   // Database::heldSeen: 1,024 bits

struct Database {
    DbPaths paths;
    SessionMode mode = kSessionOwn;
    Schema schema;
    Store *store = nullptr;
    JournalWriter *journal = nullptr;
    std::string journalName;                         // as stored in the data file
    InfoRow info;                                    // counter, identity, clock
    // The record numbers each table holds (index table - 1), kept for the engine's own
    // operations, which check against them and pick from them. A host session keeps
    // none: the statement that performs an action finds out whether its record is there.
    bool liveKept = true;
    std::vector<RecnumSet> live;
    std::vector<int32_t> next;                       // per table, next record number
    std::map<std::pair<int16_t, int32_t>, int16_t> locks;
    std::map<int16_t, TxnState> txns;
    std::map<int16_t, TxnState>::node_type spareTxn;   // a closed transaction's node, reused
    bool dataOpen = false;                           // between kind 7 and kind 8
    // A batch: operations sharing one SQLite transaction, each in a savepoint of its
    // own. The counter and the tables' next numbers are written once, at its commit.
    bool inBatch = false;
    bool hostBatch = false;                          // opened by DbPerform for the module
    uint32_t batchOps = 0;                           // record operations performed in a host batch
    uint32_t batchPerformed = 0;                     // actions of any kind performed in it
    uint32_t batchBound = kBatchActions;             // record operations that make a host batch due
    std::chrono::steady_clock::time_point batchStart;
    int64_t storedCounter = 0;                       // the counter the data file holds
    std::vector<char> nextDirty;                     // per table: next moved, not yet written
    // The open whole transaction of the module's (at most one: any other action gives
    // it up first): each record it touched and whether it existed before, in order (a
    // session that keeps the record numbers), the tables' next numbers at its start, and
    // its record operations held back, with their images and, for a long transaction,
    // the last of them for each record (by table << 32 | record number). Kept here so
    // their room is reused.
    std::vector<Touch> touched;
    std::vector<int32_t> nextBefore;
    std::vector<HeldChange> held;
    std::vector<uint8_t> heldBytes;
    std::unordered_map<uint64_t, size_t> heldLast;
    // A filter of the records held: the bit of every record with an operation in held is
    // set (db_ops.cpp, HeldBit), so a record whose bit is clear has none. Most records a
    // transaction touches it touches once: their check needs no look through held.
    uint64_t heldSeen[kHeldSeenWords] = {};
    // A host session's records made by itself, per table (index table - 1).
    std::vector<MadeRecords> made;
    bool broken = false;                             // a write failed half-way: stop
    int16_t brokenStatus = 0;                        // the status of that failure
};

// db_ops.cpp: closing every transaction of a crashed or closing session.
bool CancelLeftovers(Database *d, uint32_t stamp, bool journal, std::string *error);
// db_ops.cpp: after a crash that left the journal ahead of the data, every transaction
// the data file holds open undone, unjournalled, its operations taken off the counter
// (see OpenDatabase).
bool UndoLeftovers(Database *d, std::string *error);
// db_ops.cpp: the open batch committed, with the counter and the next numbers; a whole
// transaction of the module's still open is given up first.
bool CommitBatch(Database *d, std::string *error);
// db_ops.cpp: a whole transaction of the module's still open given up (cancelled, the
// counter back where it began), as before anything the host writes outside an action.
bool GiveUpWhole(Database *d, std::string *error);

}  // namespace zy
