// SQLite side of the data file (see db_store.h).
#include "db_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "zp_types.h"

namespace zy {

enum Stmt {
    kBegin, kCommit, kRollback, kSavepoint, kRelease, kRollbackTo,
    kReadInfo, kSetCounter, kSetClock, kSetJournal, kSetJournalState,
    kGetRecord, kHasRecord, kPutRecord, kInsertRecord, kUpdateRecord, kDeleteRecord, kEachRecord,
    kGetNext, kSetNext, kReadUsers,
    kOpenTxn, kReadTxns, kSetTxnOps, kAddUndo, kReadUndo, kDropUndo, kDropTxn,
    kStmtCount
};

static const char *const kSql[kStmtCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT op",
    "RELEASE op",
    "ROLLBACK TO op",
    ("SELECT baseid, counter, lognum, integrated, logflags, journal, clock, structure "
     "FROM info WHERE id = 1"),
    "UPDATE info SET counter = ?1 WHERE id = 1",
    "UPDATE info SET clock = ?1 WHERE id = 1",
    "UPDATE info SET journal = ?1 WHERE id = 1",
    "UPDATE info SET baseid = ?1, lognum = ?2, integrated = ?3, logflags = ?4 WHERE id = 1",
    "SELECT image FROM records WHERE tablenum = ?1 AND recnum = ?2",
    "SELECT 1 FROM records WHERE tablenum = ?1 AND recnum = ?2",
    "INSERT OR REPLACE INTO records(tablenum, recnum, image) VALUES(?1, ?2, ?3)",
    "INSERT INTO records(tablenum, recnum, image) VALUES(?1, ?2, ?3)",
    "UPDATE records SET image = ?3 WHERE tablenum = ?1 AND recnum = ?2",
    "DELETE FROM records WHERE tablenum = ?1 AND recnum = ?2",
    "SELECT tablenum, recnum, image FROM records ORDER BY tablenum, recnum",
    "SELECT next FROM recseq WHERE tablenum = ?1",
    "INSERT OR REPLACE INTO recseq(tablenum, next) VALUES(?1, ?2)",
    "SELECT num, name FROM users ORDER BY grp, rowid",
    "INSERT INTO txns(process, origin, startcounter, ops) VALUES(?1, ?2, ?3, 0)",
    "SELECT process, origin, startcounter, ops FROM txns ORDER BY process",
    "UPDATE txns SET ops = ?2 WHERE process = ?1",
    "INSERT INTO undo(process, seq, tablenum, recnum, existed, image) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
    "SELECT tablenum, recnum, existed, image FROM undo WHERE process = ?1 ORDER BY seq DESC",
    "DELETE FROM undo WHERE process = ?1",
    "DELETE FROM txns WHERE process = ?1",
};

static const char kSchemaSql[] =
    "CREATE TABLE info(id INTEGER PRIMARY KEY CHECK (id = 1), baseid INTEGER NOT NULL, "
    "  counter INTEGER NOT NULL, lognum INTEGER NOT NULL, integrated INTEGER NOT NULL, "
    "  logflags INTEGER NOT NULL, journal TEXT NOT NULL, clock INTEGER NOT NULL, "
    "  structure TEXT NOT NULL);"
    "CREATE TABLE records(tablenum INTEGER NOT NULL, recnum INTEGER NOT NULL, "
    "  image BLOB NOT NULL, PRIMARY KEY (tablenum, recnum)) WITHOUT ROWID;"
    "CREATE TABLE recseq(tablenum INTEGER PRIMARY KEY, next INTEGER NOT NULL);"
    "CREATE TABLE users(num INTEGER PRIMARY KEY, grp INTEGER NOT NULL, name TEXT NOT NULL);"
    "CREATE TABLE txns(process INTEGER PRIMARY KEY, origin INTEGER NOT NULL, "
    "  startcounter INTEGER NOT NULL, ops INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE undo(process INTEGER NOT NULL, seq INTEGER NOT NULL, "
    "  tablenum INTEGER NOT NULL, recnum INTEGER NOT NULL, existed INTEGER NOT NULL, "
    "  image BLOB, PRIMARY KEY (process, seq)) WITHOUT ROWID;";

// Owns the connection and its compiled statements; StoreClose releases them. The null defaults let
// StoreClose also clean up a Store whose opening stopped halfway. A status of 0 means that no
// SQLite error has been classified yet.
struct Store {
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt[kStmtCount] = {};
    std::string error;
    int16_t status = 0;
};

namespace {

// Must run before another SQLite call on this connection replaces the error it reads. It returns
// false in all cases, so that callers can write return Failed(...).
bool Failed(Store *s, const char *what) {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xFF gives 5, SQLITE_BUSY, which becomes fBsyErr below. Without the mask such variants would
    // fall through to ioErr.
    const int code = sqlite3_extended_errcode(s->db) & 0xFF;
    s->error = std::string(what) + ": " + sqlite3_errmsg(s->db);
    switch (code) {
        case SQLITE_FULL: s->status = dskFulErr; break;
        case SQLITE_NOMEM: s->status = memFullErr; break;
        case SQLITE_READONLY: s->status = wPrErr; break;
        case SQLITE_BUSY: case SQLITE_LOCKED: s->status = fBsyErr; break;
        default: s->status = ioErr; break;
    }
    return false;
}

// Makes a shared statement ready for new values. SQLite refuses to bind to a statement that is
// still mid-run, hence the reset first; a reset keeps the old bindings, hence the clearing.
// StoreAddUndo depends on this, as a parameter it leaves unbound must read as NULL and not as the
// previous row's image.
sqlite3_stmt *Use(Store *s, Stmt k) {
    sqlite3_stmt *st = s->stmt[k];
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return st;
}

// A statement of the per-action path, whose every parameter the caller binds at each
// use: every step here is followed by its reset on every path, so the statement is
// ready as it is, and neither a reset nor a clearing of its bindings comes first (each
// costs as much as a small part of the statement).
sqlite3_stmt *Ready(Store *s, Stmt k) { return s->stmt[k]; }

// Runs a statement that returns no rows.
bool Exec(Store *s, sqlite3_stmt *st, const char *what) {
    // An UPDATE or DELETE that matches no row also ends in SQLITE_DONE, so success here does not
    // mean that a row changed.
    const int rc = sqlite3_step(st);
    // The reset comes before the result is checked so that a failed statement does not stay active
    // either. It leaves the step's error on the connection, where Failed still finds it.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return Failed(s, what);
    return true;
}

bool Simple(Store *s, Stmt k, const char *what) { return Exec(s, Use(s, k), what); }

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an empty
// vector. The bytes are copied, since the column pointer dies at the next step or reset.
void Blob(const sqlite3_stmt *cst, int col, std::vector<uint8_t> *out) {
    sqlite3_stmt *st = const_cast<sqlite3_stmt *>(cst);
    const uint8_t *p = static_cast<const uint8_t *>(sqlite3_column_blob(st, col));
    const int n = sqlite3_column_bytes(st, col);
    out->assign(p, p + (p ? n : 0));
}

// Takes the length from SQLite instead of searching for a terminator, so embedded zero bytes
// survive. NULL becomes an empty string.
std::string Text(sqlite3_stmt *st, int col) {
    const unsigned char *p = sqlite3_column_text(st, col);
    return p ? std::string(reinterpret_cast<const char *>(p), sqlite3_column_bytes(st, col))
             : std::string();
}

// Whether a table of the file has a column of that name.
bool HasColumn(sqlite3 *db, const char *table, const char *column) {
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    bool found = false;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (!found && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char *name = sqlite3_column_text(st, 1);
            found = name && std::string(reinterpret_cast<const char *>(name)) == column;
        }
    sqlite3_finalize(st);
    return found;
}

// A record written from bytes the caller keeps for the call.
sqlite3_stmt *RecordStatement(Store *s, Stmt k, int16_t table, int32_t recnum, const uint8_t *image, size_t size) {
    sqlite3_stmt *st = Ready(s, k);
    sqlite3_bind_int(st, 1, table);
    sqlite3_bind_int(st, 2, recnum);
    sqlite3_bind_blob(st, 3, size == 0 ? "" : static_cast<const void *>(image), static_cast<int>(size),
                      SQLITE_STATIC);
    return st;
}

}  // namespace

// The engine touches SQLite from one thread only, and keeps no count of SQLite's
// memory: the mutexes SQLite takes around every allocation and page cache call, and its
// memory statistics, are left out. Set before SQLite's first use in the process (later,
// SQLite refuses the change and keeps its defaults, which are as correct, only slower).
void StoreConfigureSqlite() {
    static const bool once = [] {
        sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)once;
}

Store *StoreOpen(const std::string &path, bool create, bool readOnly, std::string *error) {
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (create == exists) {
        *error = path + (create ? ": already exists" : ": no such data file");
        return nullptr;
    }
    StoreConfigureSqlite();
    Store *s = new Store;
    const int flags = readOnly ? SQLITE_OPEN_READONLY
                               : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &s->db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = path + ": " + (s->db ? sqlite3_errmsg(s->db) : "cannot open");
        StoreClose(s);
        return nullptr;
    }
    sqlite3_extended_result_codes(s->db, 1);
    sqlite3_busy_timeout(s->db, 2000);
    // WAL keeps readers (dump, copy) consistent while a session writes; NORMAL
    // synchronisation loses nothing when the process dies, only on power loss. The
    // statement journals of the savepoints each operation runs in stay in memory (they
    // are small and short-lived); the page cache (kCacheKiB, 256 MiB at most, taken as
    // used) holds what a batch touches, so that a batch is written once, at its commit.
    // A batch of the module's holds up to four million record operations (DbPerform), and
    // its commit writes every page it dirtied, however few of its operations a page
    // took: over a file of millions of records, where operations land at random, that
    // is most pages of the file already for 100,000 operations, so a commit costs
    // little more for a batch of millions, and batches are bounded by their age rather
    // than their count. The engine's own batches are small (a
    // flush every thousand operations, most of them a page each): pages of 2 KiB (for a
    // new file) halve what each one writes to the WAL. Pages of 4 KiB made an
    // integration 5 % faster and `zyengine run` 12 to 22 % slower, so they stay 2 KiB.
    // The WAL is copied back into the file once it holds 100,000 pages (200 MB, as
    // large as the file of millions of records), so that pages later batches write
    // again are copied once, not once per batch that wrote them (a WAL of a quarter or
    // four times that made no difference to a 5 M integration's time).
    const std::string setup = readOnly ? std::string("PRAGMA query_only = 1;")
                                       : "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                         "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -" +
                                             std::to_string(kCacheKiB) +
                                             "; PRAGMA wal_autocheckpoint = " +
                                             std::to_string(kWalCheckpointPages) + ";";
    const std::string pageSize = "PRAGMA page_size = " + std::to_string(kNewFilePageSize) + ";";
    char *msg = nullptr;
    // The page size is fixed when the file's first table is made.
    if ((create && sqlite3_exec(s->db, pageSize.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) ||
        sqlite3_exec(s->db, setup.c_str(), nullptr, nullptr, &msg) != SQLITE_OK ||
        (create && sqlite3_exec(s->db, kSchemaSql, nullptr, nullptr, &msg) != SQLITE_OK)) {
        *error = path + ": " + (msg ? msg : "cannot set up");
        sqlite3_free(msg);
        StoreClose(s);
        return nullptr;
    }
    // Files made before transactions counted their operations get the column, which a
    // read-only open cannot add: there the count reads as 0, what those files implied.
    const bool counted = create || HasColumn(s->db, "txns", "ops");
    if (!counted && !readOnly &&
        sqlite3_exec(s->db, "ALTER TABLE txns ADD COLUMN ops INTEGER NOT NULL DEFAULT 0", nullptr, nullptr, &msg) !=
            SQLITE_OK) {
        *error = path + ": " + (msg ? msg : "cannot add the transactions' operation count");
        sqlite3_free(msg);
        StoreClose(s);
        return nullptr;
    }
    for (int k = 0; k < kStmtCount; ++k) {
        const char *sql = kSql[k];
        if (!counted && readOnly) {
            if (k == kReadTxns) sql = "SELECT process, origin, startcounter, 0 FROM txns ORDER BY process";
            if (k == kOpenTxn || k == kSetTxnOps) continue;
        }
        if (sqlite3_prepare_v2(s->db, sql, -1, &s->stmt[k], nullptr) != SQLITE_OK) {
            *error = path + ": not a data file of this engine (" + sqlite3_errmsg(s->db) + ")";
            StoreClose(s);
            return nullptr;
        }
    }
    return s;
}

// Statements are finalized before the connection is closed, because sqlite3_close refuses while
// any are left. Null statements and a null connection are harmless no-ops. A transaction still
// open is rolled back.
void StoreClose(Store *s) {
    if (!s) return;
    for (sqlite3_stmt *st : s->stmt) sqlite3_finalize(st);
    sqlite3_close(s->db);
    delete s;
}

// The text and the status stay as they were when a later call succeeds, so read them only right
// after a call that returned false.
const std::string &StoreError(const Store *s) { return s->error; }
// Falls back to ioErr for a failure that set a text but no status, such as the missing info row in
// StoreReadInfo.
int16_t StoreStatus(const Store *s) { return s->status ? s->status : static_cast<int16_t>(ioErr); }

// Fills a newly created file in a single transaction, so a failed insert leaves none of its rows
// behind. It begins that transaction itself and therefore fails if one is already open.
bool StoreInitialise(Store *s, const InfoRow &info, const Schema &schema) {
    if (!StoreBegin(s)) return false;
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_prepare_v2(s->db,
                                 "INSERT INTO info(id, baseid, counter, lognum, integrated, "
                                 "logflags, journal, clock, structure) "
                                 "VALUES(1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                 -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(st, 1, info.baseid);
        sqlite3_bind_int64(st, 2, info.counter);
        sqlite3_bind_int64(st, 3, info.lognum);
        sqlite3_bind_int(st, 4, info.integrated);
        sqlite3_bind_int(st, 5, info.logflags);
        sqlite3_bind_text(st, 6, info.journal.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 7, info.clock);
        sqlite3_bind_text(st, 8, info.structure.c_str(), -1, SQLITE_TRANSIENT);
        ok = Exec(s, st, "info");
    } else {
        Failed(s, "info");
    }
    sqlite3_finalize(st);
    st = nullptr;
    if (ok) {
        ok = sqlite3_prepare_v2(s->db, "INSERT INTO users(num, grp, name) VALUES(?1, ?2, ?3)",
                                -1, &st, nullptr) == SQLITE_OK;
        int first = 0, second = 0;
        for (size_t i = 0; ok && i < schema.users.size(); ++i) {
            const UserDef &u = schema.users[i];
            // Group 1 counts up from 1 and the other groups share a count down from -11. Users
            // with groups 1, 2, 1, 2 get the numbers 1, -11, 2, -12.
            const int num = u.group == 1 ? ++first : -11 - second++;
            sqlite3_reset(st);
            sqlite3_bind_int(st, 1, num);
            sqlite3_bind_int(st, 2, u.group);
            sqlite3_bind_text(st, 3, u.name.c_str(), -1, SQLITE_TRANSIENT);
            ok = Exec(s, st, "users");
        }
        sqlite3_finalize(st);
    }
    // Table numbers start at 1 while the schema's vector starts at 0, hence t + 1.
    for (size_t t = 0; ok && t < schema.tables.size(); ++t)
        ok = StoreSetNext(s, static_cast<int16_t>(t + 1), 0);
    if (!ok) {
        StoreRollback(s);
        return false;
    }
    return StoreCommit(s);
}

bool StoreBegin(Store *s) { return Simple(s, kBegin, "begin"); }
bool StoreCommit(Store *s) { return Simple(s, kCommit, "commit"); }
void StoreRollback(Store *s) {
    if (!sqlite3_get_autocommit(s->db)) Simple(s, kRollback, "rollback");
}
bool StoreInTransaction(const Store *s) { return !sqlite3_get_autocommit(s->db); }
bool StoreSetDurable(Store *s, bool full) {
    char *msg = nullptr;
    const int rc = sqlite3_exec(s->db, full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL",
                                nullptr, nullptr, &msg);
    sqlite3_free(msg);
    return rc == SQLITE_OK || Failed(s, "synchronous");
}
bool StoreSavepoint(Store *s) { return Simple(s, kSavepoint, "savepoint"); }
bool StoreRelease(Store *s) { return Simple(s, kRelease, "release"); }
bool StoreRollbackSavepoint(Store *s) {
    // Back to the savepoint, then drop it: the savepoint stays open after ROLLBACK TO.
    const bool back = Simple(s, kRollbackTo, "rollback to");
    return StoreRelease(s) && back;
}

bool StoreReadInfo(Store *s, InfoRow *info) {
    sqlite3_stmt *st = Use(s, kReadInfo);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        // SQLITE_DONE means that the table exists but has no row, as in a file that was created
        // and not initialised. SQLite has no error to report for that, so the text is set by hand.
        if (rc == SQLITE_DONE) s->error = "the data file holds no journal state";
        else Failed(s, "info");
        sqlite3_reset(st);
        return false;
    }
    info->baseid = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
    info->counter = sqlite3_column_int64(st, 1);
    info->lognum = static_cast<uint32_t>(sqlite3_column_int64(st, 2));
    info->integrated = static_cast<uint8_t>(sqlite3_column_int(st, 3));
    info->logflags = static_cast<uint8_t>(sqlite3_column_int(st, 4));
    info->journal = Text(st, 5);
    info->clock = static_cast<uint32_t>(sqlite3_column_int64(st, 6));
    info->structure = Text(st, 7);
    sqlite3_reset(st);
    return true;
}

bool StoreSetCounter(Store *s, int64_t counter) {
    sqlite3_stmt *st = Ready(s, kSetCounter);
    sqlite3_bind_int64(st, 1, counter);
    return Exec(s, st, "counter");
}

bool StoreSetClock(Store *s, uint32_t clock) {
    sqlite3_stmt *st = Use(s, kSetClock);
    // Bound as 64 bits because an unsigned 32-bit value may not fit an int: 4294967295 would
    // otherwise be stored as -1.
    sqlite3_bind_int64(st, 1, clock);
    return Exec(s, st, "clock");
}

bool StoreSetJournal(Store *s, const std::string &journal) {
    sqlite3_stmt *st = Use(s, kSetJournal);
    sqlite3_bind_text(st, 1, journal.c_str(), -1, SQLITE_TRANSIENT);
    return Exec(s, st, "journal");
}

// Changes the four values in one UPDATE, so they cannot get out of step with each other. The
// journal name, counter and clock have setters of their own.
bool StoreSetJournalState(Store *s, uint32_t baseid, uint32_t lognum, uint8_t integrated,
                          uint8_t logflags) {
    sqlite3_stmt *st = Use(s, kSetJournalState);
    sqlite3_bind_int64(st, 1, baseid);
    sqlite3_bind_int64(st, 2, lognum);
    sqlite3_bind_int(st, 3, integrated);
    sqlite3_bind_int(st, 4, logflags);
    return Exec(s, st, "journal state");
}

bool StoreGetRecord(Store *s, int16_t table, int32_t recnum, std::vector<uint8_t> *image,
                    bool *found) {
    sqlite3_stmt *st = Ready(s, kGetRecord);
    sqlite3_bind_int(st, 1, table);
    sqlite3_bind_int(st, 2, recnum);
    const int rc = sqlite3_step(st);
    *found = rc == SQLITE_ROW;
    if (*found && image) Blob(st, 0, image);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed(s, "record");
    return true;
}

bool StoreHasRecord(Store *s, int16_t table, int32_t recnum, bool *found) {
    sqlite3_stmt *st = Ready(s, kHasRecord);
    sqlite3_bind_int(st, 1, table);
    sqlite3_bind_int(st, 2, recnum);
    const int rc = sqlite3_step(st);
    *found = rc == SQLITE_ROW;
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed(s, "record");
    return true;
}

bool StorePutRecord(Store *s, int16_t table, int32_t recnum, const std::vector<uint8_t> &image) {
    return StorePutRecord(s, table, recnum, image.data(), image.size());
}

bool StorePutRecord(Store *s, int16_t table, int32_t recnum, const uint8_t *image, size_t size) {
    return Exec(s, RecordStatement(s, kPutRecord, table, recnum, image, size), "write record");
}

bool StoreInsertRecord(Store *s, int16_t table, int32_t recnum, const uint8_t *image, size_t size, bool *done) {
    sqlite3_stmt *st = RecordStatement(s, kInsertRecord, table, recnum, image, size);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    // The record is there already: the insert aborts on its key and changes nothing.
    *done = rc == SQLITE_DONE;
    if (sqlite3_extended_errcode(s->db) == SQLITE_CONSTRAINT_PRIMARYKEY && rc != SQLITE_DONE) return true;
    return rc == SQLITE_DONE || Failed(s, "create record");
}

bool StoreUpdateRecord(Store *s, int16_t table, int32_t recnum, const uint8_t *image, size_t size, bool *done) {
    sqlite3_stmt *st = RecordStatement(s, kUpdateRecord, table, recnum, image, size);
    *done = false;
    if (!Exec(s, st, "write record")) return false;
    *done = sqlite3_changes(s->db) > 0;
    return true;
}

bool StoreDeleteRecord(Store *s, int16_t table, int32_t recnum, bool *done) {
    *done = false;
    if (!StoreDeleteRecord(s, table, recnum)) return false;
    *done = sqlite3_changes(s->db) > 0;
    return true;
}

bool StoreDeleteRecord(Store *s, int16_t table, int32_t recnum) {
    sqlite3_stmt *st = Ready(s, kDeleteRecord);
    sqlite3_bind_int(st, 1, table);
    sqlite3_bind_int(st, 2, recnum);
    return Exec(s, st, "delete record");
}

// Visits records by table, then by number. The bytes passed to each are valid only during that
// call, and the pointer may be null when the size is 0. The callback must not start another
// StoreEachRecord on this Store, as that would reset the statement being stepped here.
bool StoreEachRecord(Store *s, bool (*each)(void *, int16_t, int32_t, const uint8_t *, size_t),
                     void *user) {
    sqlite3_stmt *st = Use(s, kEachRecord);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const uint8_t *p = static_cast<const uint8_t *>(sqlite3_column_blob(st, 2));
        const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, 2));
        if (!each(user, static_cast<int16_t>(sqlite3_column_int(st, 0)), sqlite3_column_int(st, 1),
                  p, n)) {
            sqlite3_reset(st);
            // Stopping early at the callback's request still counts as success; a caller that must
            // tell the two apart has to note it through user.
            return true;
        }
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return Failed(s, "records");
    return true;
}

// A table without a recseq row yields 0, the same value that StoreInitialise writes for a new
// table.
bool StoreGetNext(Store *s, int16_t table, int32_t *next) {
    sqlite3_stmt *st = Use(s, kGetNext);
    sqlite3_bind_int(st, 1, table);
    const int rc = sqlite3_step(st);
    *next = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed(s, "record numbers");
    return true;
}

bool StoreSetNext(Store *s, int16_t table, int32_t next) {
    sqlite3_stmt *st = Ready(s, kSetNext);
    sqlite3_bind_int(st, 1, table);
    sqlite3_bind_int(st, 2, next);
    return Exec(s, st, "record numbers");
}

bool StoreReadUsers(Store *s, std::vector<std::pair<int16_t, std::string>> *users) {
    sqlite3_stmt *st = Use(s, kReadUsers);
    int rc;
    users->clear();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        users->emplace_back(static_cast<int16_t>(sqlite3_column_int(st, 0)), Text(st, 1));
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return Failed(s, "users");
    return true;
}

// process is the primary key and this is a plain INSERT, so opening a second transaction for the
// same process fails until StoreDropTxn has removed the first.
bool StoreOpenTxn(Store *s, const TxnRow &txn) {
    sqlite3_stmt *st = Use(s, kOpenTxn);
    sqlite3_bind_int(st, 1, txn.process);
    sqlite3_bind_int(st, 2, txn.origin);
    sqlite3_bind_int64(st, 3, txn.startcounter);
    return Exec(s, st, "open transaction");
}

bool StoreReadTxns(Store *s, std::vector<TxnRow> *txns) {
    sqlite3_stmt *st = Use(s, kReadTxns);
    int rc;
    txns->clear();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        txns->push_back({static_cast<int16_t>(sqlite3_column_int(st, 0)), sqlite3_column_int(st, 1),
                         sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3)});
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return Failed(s, "transactions");
    return true;
}

bool StoreSetTxnOps(Store *s, int16_t process, int64_t ops) {
    sqlite3_stmt *st = Use(s, kSetTxnOps);
    sqlite3_bind_int(st, 1, process);
    sqlite3_bind_int64(st, 2, ops);
    return Exec(s, st, "transaction's operations");
}

// The caller chooses seq: it must be unique within the process and must grow with each change,
// because StoreReadUndo derives its order from it.
bool StoreAddUndo(Store *s, int16_t process, int64_t seq, const UndoRow &row) {
    sqlite3_stmt *st = Use(s, kAddUndo);
    sqlite3_bind_int(st, 1, process);
    sqlite3_bind_int64(st, 2, seq);
    sqlite3_bind_int(st, 3, row.tablenum);
    sqlite3_bind_int(st, 4, row.recnum);
    sqlite3_bind_int(st, 5, row.existed ? 1 : 0);
    // For a record that did not exist before, the image stays unbound and is stored as NULL;
    // existed, not an empty image, tells the two cases apart.
    if (row.existed)
        sqlite3_bind_blob(st, 6, row.image.empty() ? "" : static_cast<const void *>(row.image.data()),
                          static_cast<int>(row.image.size()), SQLITE_STATIC);
    return Exec(s, st, "undo");
}

// Returns the newest change first, so that restoring in this order ends at the oldest state. If a
// record had image A before change 1 and B before change 2, the rows come as B, then A, and A is
// what remains.
bool StoreReadUndo(Store *s, int16_t process, std::vector<UndoRow> *rows) {
    sqlite3_stmt *st = Use(s, kReadUndo);
    sqlite3_bind_int(st, 1, process);
    int rc;
    rows->clear();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        UndoRow r;
        r.tablenum = static_cast<int16_t>(sqlite3_column_int(st, 0));
        r.recnum = sqlite3_column_int(st, 1);
        r.existed = sqlite3_column_int(st, 2) != 0;
        Blob(st, 3, &r.image);
        rows->push_back(std::move(r));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return Failed(s, "undo");
    return true;
}

// Runs two separate deletes, so the caller needs a surrounding transaction for them to take effect
// together.
bool StoreDropTxn(Store *s, int16_t process) {
    sqlite3_stmt *st = Use(s, kDropUndo);
    sqlite3_bind_int(st, 1, process);
    if (!Exec(s, st, "undo")) return false;
    st = Use(s, kDropTxn);
    sqlite3_bind_int(st, 1, process);
    return Exec(s, st, "close transaction");
}

bool StoreIntegrityCheck(const std::string &path, std::string *report, std::string *error) {
    report->clear();
    StoreConfigureSqlite();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check(10)", -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_ROW;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char *line = sqlite3_column_text(st, 0);
        if (!report->empty()) *report += "\n";
        *report += line ? reinterpret_cast<const char *>(line) : "";
    }
    ok = ok && rc == SQLITE_DONE;
    if (!ok) *error = path + ": integrity check: " + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

bool StoreCopyTo(const std::string &source, const std::string &dest, std::string *error) {
    struct stat st;
    if (stat(dest.c_str(), &st) == 0) {
        *error = dest + ": already exists";
        return false;
    }
    StoreConfigureSqlite();
    const bool hadWal = stat((source + "-wal").c_str(), &st) == 0, hadShm = stat((source + "-shm").c_str(), &st) == 0;
    sqlite3 *from = nullptr, *to = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = source + ": " + (from ? sqlite3_errmsg(from) : "cannot open");
    } else if (sqlite3_open_v2(dest.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr) != SQLITE_OK) {
        *error = dest + ": " + (to ? sqlite3_errmsg(to) : "cannot create");
    } else {
        sqlite3_busy_timeout(from, 2000);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        if (!b) {
            *error = dest + ": " + sqlite3_errmsg(to);
        } else {
            const int rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE) *error = dest + ": copy failed: " + sqlite3_errstr(rc);
            else ok = sqlite3_exec(to, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
            if (rc == SQLITE_DONE && !ok) *error = dest + ": " + sqlite3_errmsg(to);
        }
    }
    sqlite3_close(from);
    sqlite3_close(to);
    // A closed database is one file: a read-only connection to it makes SQLite's WAL
    // index (-shm) and an empty WAL beside it, and cannot remove them. One connection
    // that may write, opened and closed at once, does: SQLite's last connection to
    // leave takes them away, with nothing written to the data file (the WAL it
    // checkpoints is empty). Left alone when another connection still has them.
    if (!hadWal && !hadShm && stat((source + "-wal").c_str(), &st) == 0) {
        sqlite3 *tidy = nullptr;
        if (sqlite3_open_v2(source.c_str(), &tidy, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(tidy, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close(tidy);
    }
    if (!ok) {
        remove(dest.c_str());
        remove((dest + "-wal").c_str());
        remove((dest + "-shm").c_str());
    }
    return ok;
}

}  // namespace zy
