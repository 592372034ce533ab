// Databases as folders: creating, copying, dumping, opening and closing sessions, and
// the journal that a session writes to (see database.h).
#include "database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>

#include "db_internal.h"
#include "file_bytes.h"
#include "moments.h"
#include "record_text.h"
#include "structure_file.h"
#include "zp_types.h"

namespace zy {

namespace {

// Creates a file that must not exist yet: the x in the mode makes fopen fail instead of
// overwriting one. After a failed write the partial file stays, and the callers remove it.
bool WriteNewFile(const std::string &path, const std::string &text, std::string *error) {
    FILE *f = std::fopen(path.c_str(), "wbx");
    if (!f) {
        *error = path + ": cannot be created";
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write, and the result of closing counts because
    // buffered bytes may fail only then.
    if (std::fclose(f) != 0 || !ok) {
        *error = path + ": cannot be written";
        return false;
    }
    return true;
}

// Follows symbolic links, and any failure of stat counts as absent.
bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Turns a stored journal name back into a path. For folder dbs/shop, "shop.journal" becomes
// "dbs/shop/shop.journal"; a name with a slash is already a path and stays as it is. Empty means
// the database has no journal yet.
std::string JournalPathOf(const DbPaths &p, const std::string &stored) {
    if (stored.empty()) return std::string();
    if (stored.find('/') != std::string::npos) return stored;
    return p.folder + "/" + stored;
}

// Stored as a bare name when the journal lies in the database folder, so a folder
// that is moved keeps its journal.
std::string StoredJournalName(const DbPaths &p, const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat a, b;
    // Device and inode are compared instead of the texts, so that different spellings of one
    // folder, or a link to it, are recognised.
    if (stat(dir.c_str(), &a) == 0 && stat(p.folder.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        return name;
    // Outside the folder an absolute path is kept, so that a later session started in another
    // directory finds the same journal.
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    // If the current directory cannot be told, the path is stored as given.
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// The journal's lastop, read from its header (big-endian FilePos64 at offset 8).
bool ReadJournalLastop(const std::string &path, int64_t *lastop) {
    // Sixteen bytes reach just to the end of the field; a shorter file is reported as a failure.
    std::ifstream in(path, std::ios::binary);
    uint8_t h[16];
    if (!in.read(reinterpret_cast<char *>(h), sizeof h)) return false;
    *lastop = static_cast<int64_t>(GetBE64(h + 8));
    return true;
}

// While the module runs, the journal is not held open: the module may cut it back
// or hand another one over, and a writer kept open would write over what it did.
// It is opened, from what the file says then, for each record the engine writes.
bool AcquireJournal(Database *d, std::string *error) {
    // A writer already open is used again. Code that writes to the journal calls this first, since
    // a host session may have closed it.
    if (d->journal) return true;
    d->journal = OpenJournalForAppend(JournalPathOf(d->paths, d->journalName), error);
    return d->journal != nullptr;
}

// The other half of AcquireJournal. In an own session it does nothing, and the writer stays open.
void ReleaseHostJournal(Database *d) {
    if (d->mode == kSessionHost && d->journal) {
        CloseJournal(d->journal);
        d->journal = nullptr;
    }
}

// The journal a first open creates and then names in the data file: a process that
// died between the two left the file, but the data names no journal. Such a file holds
// at most the header it was created with, continuing from the counter: it is taken as
// it is (or made again, when even its header was not written). Anything else of that
// name is not the database's to write over.
JournalWriter *UnrecordedJournal(Database *d, const std::string &path, std::string *error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = path + ": is in the way of the database's first journal, and is no file";
        return nullptr;
    }
    if (st.st_size < 36) {
        if (std::remove(path.c_str()) != 0) {
            *error = SysError("cannot remove the unfinished journal", path);
            return nullptr;
        }
        return CreateJournal(path, d->info.lognum, d->info.baseid, d->info.counter, error);
    }
    // Judged by its header alone before it is opened for writing, which could cut it.
    uint8_t h[36];
    std::ifstream in(path, std::ios::binary);
    const bool read = bool(in.read(reinterpret_cast<char *>(h), sizeof h));
    const bool empty = read && GetBE32(h + 24) == d->info.lognum && GetBE32(h + 28) == d->info.baseid &&
                       static_cast<int64_t>(GetBE64(h + 8)) == d->info.counter &&
                       static_cast<int64_t>(GetBE64(h + 16)) == d->info.counter && GetBE32(h + 32) == 0;
    if (!empty) {
        *error = path + ": the database names no journal yet, and this file is not the empty journal it "
                        "would start; move it away, then open the database again";
        return nullptr;
    }
    return OpenJournalForAppend(path, error);
}

bool LoadNext(Database *d, std::string *error) {
    for (size_t t = 0; t < d->next.size(); ++t) {
        if (!StoreGetNext(d->store, static_cast<int16_t>(t + 1), &d->next[t])) {
            *error = StoreError(d->store);
            return false;
        }
    }
    return true;
}

// The record numbers of every table, for a session that keeps them, and the next
// numbers of every table.
bool LoadLive(Database *d, std::string *error) {
    const size_t n = d->schema.tables.size();
    d->live.assign(n, RecnumSet());
    d->next.assign(n, 0);
    d->nextDirty.assign(n, 0);
    if (!d->liveKept) {
        if (!LoadNext(d, error)) return false;
        // What the session makes from here on (see MadeRecords).
        d->made.assign(n, MadeRecords());
        for (size_t t = 0; t < n; ++t) d->made[t].from = d->next[t];
        return true;
    }
    struct Ctx { Database *d; bool bad; } ctx{d, false};
    auto each = [](void *u, int16_t t, int32_t r, const uint8_t *, size_t) {
        Ctx *c = static_cast<Ctx *>(u);
        if (t < 1 || static_cast<size_t>(t) > c->d->live.size()) {
            c->bad = true;
            return false;
        }
        c->d->live[t - 1].Insert(r);
        return true;
    };
    if (!StoreEachRecord(d->store, each, &ctx)) {
        *error = StoreError(d->store);
        return false;
    }
    if (ctx.bad) {
        *error = d->paths.data + ": holds records of a table the structure does not have";
        return false;
    }
    return LoadNext(d, error);
}

}  // namespace

bool ResolveDatabase(const std::string &db, DbPaths *paths, std::string *error) {
    std::string folder = db;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    const std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // One of a database's files given for the database: the folder holding it is meant.
    struct stat st;
    if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        const size_t parentSlash = parent.find_last_of('/');
        const std::string parentBase = parentSlash == std::string::npos ? parent : parent.substr(parentSlash + 1);
        bool ownFile = false;
        for (const char *ext : {".data", ".structure", ".journal", ".lock"})
            ownFile = ownFile || base == parentBase + ext;
        *error = db + ": a database is a folder, not a file" +
                 (ownFile ? "; this is one of its files: give " + parent + " instead" : "");
        return false;
    }
    bool ok = !base.empty() && base.size() <= 20 && base != "." && base != "..";
    for (char c : base)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            ok = false;
    if (!ok) {
        *error = "database name \"" + base +
                 "\": use 1 to 20 letters, digits, '_', '-' or '.', so that its file names fit 31 characters";
        return false;
    }
    paths->folder = folder;
    paths->base = base;
    paths->structure = folder + "/" + base + ".structure";
    paths->data = folder + "/" + base + ".data";
    return true;
}

// Drops the state that is read along with the path.
bool CurrentJournalPath(const std::string &db, std::string *path, std::string *error) {
    JournalInfo state;
    return ReadJournalState(db, &state, path, error);
}

bool ReadJournalState(const std::string &db, JournalInfo *state, std::string *journal, std::string *error) {
    DbPaths p;
    if (!ResolveDatabase(db, &p, error)) return false;
    Store *s = StoreOpen(p.data, false, true, error);
    if (!s) return false;
    InfoRow info;
    std::vector<TxnRow> left;
    const bool ok = StoreReadInfo(s, &info) && StoreReadTxns(s, &left);
    if (!ok) *error = StoreError(s);
    StoreClose(s);
    if (!ok) return false;
    // A transaction of the module's left open (a run that stopped inside it) is given up
    // by the next open, its counter put back to where it began: that is the counter.
    for (const TxnRow &t : left)
        if (t.origin == kTxnPerformed && t.startcounter < info.counter) info.counter = t.startcounter;
    state->baseid = info.baseid;
    state->counter = info.counter;
    state->lognum = info.lognum;
    state->integrated = info.integrated;
    state->logflags = info.logflags;
    *journal = JournalPathOf(p, info.journal);
    return true;
}

// Makes the folder, then the structure file, the data file and the journal. A failure after the
// folder exists removes everything made so far.
bool CreateDatabase(const std::string &db, const std::string &structureFile, const uint32_t *baseid,
                    std::string *error) {
    DbPaths p;
    if (!ResolveDatabase(db, &p, error)) return false;
    if (Exists(p.folder)) {
        *error = p.folder + ": already exists";
        return false;
    }
    std::string text;
    Schema schema;
    // The structure is parsed before the folder is made, so a bad structure file leaves nothing
    // behind.
    if (!ReadWholeFile(structureFile, &text, error) ||
        !ParseStructure(text, structureFile, &schema, error))
        return false;
    if (mkdir(p.folder.c_str(), 0755) != 0) {
        *error = p.folder + ": cannot be created";
        return false;
    }
    InfoRow info;
    if (baseid) {
        info.baseid = *baseid;
    } else {
        std::random_device rd;
        // Draws again on 0, so a random base id is not zero. A given one is taken as it is.
        do info.baseid = rd(); while (info.baseid == 0);
    }
    info.lognum = 1;
    // A bare name, which JournalPathOf looks for in the folder.
    info.journal = p.base + ".journal";
    info.clock = 0;
    // The data file keeps its own copy of the text; OpenDatabase compares it with the structure
    // file, and DumpDatabase reads it.
    info.structure = text;
    bool ok = WriteNewFile(p.structure, text, error);
    Store *s = ok ? StoreOpen(p.data, true, false, error) : nullptr;
    // One test covers both a structure file that was not written and a store that did not open;
    // error already tells which.
    ok = s != nullptr;
    if (ok && !StoreInitialise(s, info, schema)) {
        *error = StoreError(s);
        ok = false;
    }
    StoreClose(s);
    if (ok) {
        // The journal starts with last operation 0. An own session needs this number to equal the
        // database's counter.
        JournalWriter *w = CreateJournal(JournalPathOf(p, info.journal), info.lognum, info.baseid,
                                         0, error);
        ok = w != nullptr;
        if (w) CloseJournal(w);
    }
    if (!ok) {
        // rmdir removes only an empty folder, so each file that may have been made goes first;
        // names that do not exist are passed over. The folder is this call's own, since mkdir
        // fails on an existing one.
        for (const char *ext : {".structure", ".data", ".data-wal", ".data-shm", ".journal"})
            std::remove((p.folder + "/" + p.base + ext).c_str());
        rmdir(p.folder.c_str());
    }
    return ok;
}

// Copies the structure file and the data but not the journal. Both names are checked before
// anything is created.
bool CopyDatabase(const std::string &db, const std::string &dest, std::string *error) {
    DbPaths from, to;
    if (!ResolveDatabase(db, &from, error) || !ResolveDatabase(dest, &to, error)) return false;
    if (!Exists(from.data)) {
        *error = from.data + ": no such data file";
        return false;
    }
    if (Exists(to.folder)) {
        *error = to.folder + ": already exists";
        return false;
    }
    std::string text;
    if (!ReadWholeFile(from.structure, &text, error)) return false;
    if (mkdir(to.folder.c_str(), 0755) != 0) {
        *error = to.folder + ": cannot be created";
        return false;
    }
    bool ok = WriteNewFile(to.structure, text, error) && StoreCopyTo(from.data, to.data, error);
    if (ok) {
        Store *s = StoreOpen(to.data, false, false, error);
        // The copy forgets the journal's name, so it does not write to the original's journal. Its
        // first OpenDatabase makes a new one that continues from the copied counter.
        ok = s && StoreSetJournal(s, std::string());
        // A failed StoreOpen has set error itself; here only the change of the name can have
        // failed.
        if (s && !ok) *error = StoreError(s);
        StoreClose(s);
    }
    if (!ok) {
        // No journal is listed, as the copy has not made one.
        for (const char *ext : {".structure", ".data", ".data-wal", ".data-shm"})
            std::remove((to.folder + "/" + to.base + ext).c_str());
        rmdir(to.folder.c_str());
    }
    return ok;
}

// Takes the structure from the data file, not from the structure file, whose path serves only to
// name the source in messages. The output is built up and handed over only when every record could
// be decoded.
bool DumpDatabase(const std::string &db, std::string *text, std::string *error) {
    DbPaths p;
    if (!ResolveDatabase(db, &p, error)) return false;
    Store *s = StoreOpen(p.data, false, true, error);
    if (!s) return false;
    InfoRow info;
    Schema schema;
    bool ok = StoreReadInfo(s, &info);
    if (!ok) *error = StoreError(s);
    ok = ok && ParseStructure(info.structure, p.structure, &schema, error);
    // Lines are gathered by table, so the output is grouped by table number whatever order the
    // store delivers records in.
    std::vector<std::vector<std::string>> lines(schema.tables.size());
    struct Ctx { const Schema *schema; std::vector<std::vector<std::string>> *lines; std::string error; } ctx{
        &schema, &lines, std::string()};
    // A fault in a record stops the scan and leaves its text in ctx.error, which is checked after
    // the store's own errors.
    auto each = [](void *u, int16_t t, int32_t r, const uint8_t *data, size_t size) {
        Ctx *c = static_cast<Ctx *>(u);
        if (t < 1 || static_cast<size_t>(t) > c->schema->tables.size()) {
            c->error = "record of table " + std::to_string(t) + ", which the structure does not have";
            return false;
        }
        const TableDef &table = c->schema->tables[t - 1];
        RecordValue rec;
        std::string why;
        if (!DecodeRecord(*c->schema, table, data, size, &rec, &why)) {
            c->error = "record " + std::to_string(r) + " of " + table.name + ": " + why;
            return false;
        }
        (*c->lines)[t - 1].push_back("record " + std::to_string(r) + " " +
                                     FormatAssignments(*c->schema, table, rec));
        return true;
    };
    if (ok && !StoreEachRecord(s, each, &ctx)) {
        *error = StoreError(s);
        ok = false;
    }
    if (ok && !ctx.error.empty()) {
        *error = p.data + ": " + ctx.error;
        ok = false;
    }
    StoreClose(s);
    if (!ok) return false;
    char head[128];
    // The base id is padded to eight digits: 26 prints as 0x0000001A.
    std::snprintf(head, sizeof head, "baseid 0x%08X\ncounter %lld\nlognum %u\n", info.baseid,
                  static_cast<long long>(info.counter), info.lognum);
    std::string out = head;
    for (size_t t = 0; t < schema.tables.size(); ++t) {
        // Printed for tables without records too, so the dump shows the whole structure.
        out += "table " + std::to_string(t + 1) + " " + QuoteName(schema.tables[t].name) + "\n";
        for (const std::string &l : lines[t]) out += l + "\n";
    }
    *text = out;
    return true;
}

Database *OpenDatabase(const std::string &db, SessionMode mode, uint32_t stamp, std::string *error) {
    Database *d = new Database;
    d->mode = mode;
    d->liveKept = mode == kSessionOwn;
    auto fail = [&]() -> Database * {
        if (d->journal) CloseJournal(d->journal);
        StoreClose(d->store);
        delete d;
        return nullptr;
    };
    if (!ResolveDatabase(db, &d->paths, error)) return fail();
    d->store = StoreOpen(d->paths.data, false, false, error);
    if (!d->store) return fail();
    if (!StoreReadInfo(d->store, &d->info)) {
        *error = d->paths.data + ": " + StoreError(d->store);
        return fail();
    }
    d->storedCounter = d->info.counter;
    // What the module integrates is on disk once its batch is committed, power loss or
    // not: there is no journal of it to replay but the one the module reads.
    if (mode == kSessionHost && !StoreSetDurable(d->store, true)) {
        *error = d->paths.data + ": " + StoreError(d->store);
        return fail();
    }
    std::string text;
    if (!ReadWholeFile(d->paths.structure, &text, error)) return fail();
    if (text != d->info.structure) {
        *error = d->paths.structure + ": differs from the structure the database was made with";
        return fail();
    }
    if (!ParseStructure(text, d->paths.structure, &d->schema, error) || !LoadLive(d, error))
        return fail();

    // The journal: the current one, or a new one continuing from the counter.
    if (d->info.journal.empty()) {
        const std::string name = d->paths.base + ".journal";
        const std::string path = JournalPathOf(d->paths, name);
        d->journal = Exists(path) ? UnrecordedJournal(d, path, error)
                                  : CreateJournal(path, d->info.lognum, d->info.baseid, d->info.counter, error);
        if (!d->journal) return fail();
        // Named with a synchronous commit whatever the session: the journal gets the
        // session's records (and is synced) from now on, and a power cut must not
        // leave it beside a data file that names no journal, which refuses it.
        if (!StoreSetDurable(d->store, true) || !StoreSetJournal(d->store, name) ||
            !StoreSetDurable(d->store, mode == kSessionHost)) {
            *error = StoreError(d->store);
            return fail();
        }
        d->info.journal = name;
    } else {
        const std::string path = JournalPathOf(d->paths, d->info.journal);
        d->journal = OpenJournalForAppend(path, error);
        if (!d->journal) return fail();
        const JournalState &h = JournalHeader(d->journal);
        // A new database took the identity of the first journal integrated into it
        // (DbSaveJournalInfo), and that journal was not handed over: its own journal,
        // which never held an operation, still has the identity it was made with. The
        // module may open it to hand the journal over; the engine's own work waits.
        const bool leftBehind = h.baseid != d->info.baseid && h.opcount == 0 && h.lastop == 0 &&
                                d->info.counter > 0;
        if (leftBehind && mode == kSessionOwn) {
            *error = path + ": the database holds " + std::to_string(d->info.counter) +
                     " operations of a journal integrated into it that was not handed over to the engine; "
                     "hand that journal over first (zyengine restore DB --journal FILE --finish)";
            return fail();
        }
        if (h.baseid != d->info.baseid && !leftBehind) {
            *error = path + ": journal of another database (base id differs)";
            return fail();
        }
        if (mode == kSessionOwn && h.lastop != d->info.counter) {
            *error = path + ": the journal's last operation is " + std::to_string(h.lastop) +
                     ", the database's counter " + std::to_string(d->info.counter) +
                     "; integrate the journal first (zyengine open)";
            return fail();
        }
    }
    d->journalName = d->info.journal;
    if (stamp == 0) stamp = d->info.clock ? d->info.clock : DefaultClockStart();
    d->info.clock = std::max(d->info.clock, stamp);
    if (!DbOpenData(d, stamp, error)) return fail();

    std::vector<TxnRow> left;
    if (!StoreReadTxns(d->store, &left)) {
        *error = StoreError(d->store);
        return fail();
    }
    for (const TxnRow &t : left) {
        TxnState st;
        st.origin = t.origin;
        st.startcounter = t.startcounter;
        st.ops = st.storedOps = t.ops;
        d->txns[t.process] = st;
    }
    // A journal ahead of the data: the process died after a flush had written the
    // journal and before the data it describes was committed. The journal goes on past
    // the transactions the data file holds open, and may close them there, so they are
    // not cancelled where the journal ends: they are undone, and their operations taken
    // off the counter, which then counts exactly the entries the data file holds whole,
    // in the order a replay completes them. Integrating the journal replays each of
    // those transactions whole where it closes. What is open where the journal ends
    // will never close: one close of process 0 there abandons it, so that the journal
    // can be integrated to its end and handed back.
    const bool ahead = d->journal && JournalHeader(d->journal).lastop > d->info.counter;
    if (ahead) {
        if (!d->txns.empty() && !UndoLeftovers(d, error)) return fail();
        JournalRecord abandon;
        abandon.kind = 6;
        abandon.process = 0;
        abandon.stamp = stamp;
        if (!AppendRecord(d->journal, abandon, d->info.counter) || !FlushJournal(d->journal, true)) {
            *error = JournalLastError(d->journal);
            return fail();
        }
    } else if (!d->txns.empty() && !CancelLeftovers(d, stamp, true, error)) {
        return fail();
    }
    ReleaseHostJournal(d);
    return d;
}

// Writes the structure to the journal as the record that opens the data. A second call without
// DbCloseData between is refused.
bool DbOpenData(Database *d, uint32_t stamp, std::string *error) {
    if (d->dataOpen) {
        *error = "the database is already open";
        return false;
    }
    if (!AcquireJournal(d, error)) return false;
    if (!AppendStructure(d->journal, d->schema, 7, 0, stamp) || !FlushJournal(d->journal, false)) {
        *error = JournalLastError(d->journal);
        return false;
    }
    // Set after the flush, so a failed write leaves the data marked as closed.
    d->dataOpen = true;
    return true;
}

bool DbCloseData(Database *d, uint32_t stamp, std::string *error) {
    if (!d->dataOpen) {
        *error = "the database is not open";
        return false;
    }
    if (!AcquireJournal(d, error)) return false;
    // Open transactions are cancelled first, so that whatever this journals comes before the
    // closing record.
    if (!CancelLeftovers(d, stamp, true, error)) return false;
    JournalRecord r;
    r.kind = 8;
    r.process = 0;
    r.stamp = stamp;
    // The counter is passed on unchanged: closing is not counted as an operation.
    if (!AppendRecord(d->journal, r, d->info.counter) || !FlushJournal(d->journal, false)) {
        *error = JournalLastError(d->journal);
        return false;
    }
    d->dataOpen = false;
    return true;
}

// Frees d whatever the result, so the pointer must not be used again even after false. Later steps
// that depend on earlier ones are skipped on failure, but the journal and the store are closed in
// every case.
bool CloseDatabase(Database *d, uint32_t stamp, std::string *error) {
    bool ok = true;
    // A batch still open is finished first, by commit for a host batch and by flush otherwise, so
    // that the rollback below does not undo it.
    if (d->inBatch) ok = d->hostBatch ? CommitBatch(d, error) : DbFlush(d, stamp, error);
    if (ok && d->dataOpen && !d->broken) ok = DbCloseData(d, stamp, error);
    // The next OpenDatabase resumes from this clock.
    if (ok && !d->broken && !StoreSetClock(d->store, d->info.clock)) {
        *error = StoreError(d->store);
        ok = false;
    }
    if (d->journal) {
        // Tried even after an earlier failure, but the first error message is kept.
        if (!FlushJournal(d->journal, true) && ok) {
            *error = JournalLastError(d->journal);
            ok = false;
        }
        CloseJournal(d->journal);
    }
    // What was committed above stays; this drops what a failed step left pending.
    StoreRollback(d->store);
    StoreClose(d->store);
    // A broken session fails even if closing went well, since an earlier write is missing.
    if (ok && d->broken) {
        *error = "an earlier write failed";
        ok = false;
    }
    delete d;
    return ok;
}

// Ends a session without finishing it: no closing record, no saved clock, and an open batch is
// rolled back. Transactions that the store still lists are cancelled by the next OpenDatabase.
void AbandonDatabase(Database *d) {
    if (d->journal) {
        FlushJournal(d->journal, false);
        CloseJournal(d->journal);
    }
    StoreRollback(d->store);
    StoreClose(d->store);
    delete d;
}

// A copy of the session's state in memory; ReadJournalState gives the same fields from the store.
JournalInfo DbJournalInfo(const Database *d) {
    JournalInfo j;
    j.baseid = d->info.baseid;
    j.counter = d->info.counter;
    j.lognum = d->info.lognum;
    j.integrated = d->info.integrated;
    j.logflags = d->info.logflags;
    return j;
}

bool DbSaveJournalInfo(Database *d, const JournalInfo &j, std::string *error) {
    if (d->broken) {
        *error = "an earlier write failed";
        return false;
    }
    // Written inside a savepoint of an open whole transaction, the state would go with
    // it when it is given up at the commit that follows: it is given up first.
    if (!GiveUpWhole(d, error)) return false;
    if (!StoreSetJournalState(d->store, j.baseid, j.lognum, j.integrated, j.logflags)) {
        *error = StoreError(d->store);
        return false;
    }
    d->info.baseid = j.baseid;
    d->info.lognum = j.lognum;
    d->info.integrated = j.integrated;
    d->info.logflags = j.logflags;
    return true;
}

int16_t DbUseJournal(Database *d, const std::string &path, const JournalInfo &held, std::string *error) {
    if (d->broken) {
        *error = "an earlier write failed";
        return d->brokenStatus ? d->brokenStatus : static_cast<int16_t>(ioErr);
    }
    if (!Exists(path)) {
        *error = path + ": no such journal";
        return fnfErr;
    }
    if (!GiveUpWhole(d, error)) return DbStoppedStatus(d);
    JournalWriter *w = OpenJournalForAppend(path, error);
    if (!w) return ioErr;
    const JournalState &h = JournalHeader(w);
    // A database that holds no operation yet takes the identity of the journal the
    // module adopted for it.
    const bool adopted = d->info.counter == 0 && h.baseid == held.baseid;
    int16_t status = 0;
    if (h.baseid != d->info.baseid && !adopted) {
        *error = path + ": journal of another database (base id differs)";
        status = paramErr;
    } else if (h.lastop != d->info.counter) {
        *error = path + ": its last operation " + std::to_string(h.lastop) +
                 " is not the database's counter " + std::to_string(d->info.counter);
        status = paramErr;
    }
    if (status != 0) {
        CloseJournal(w);
        return status;
    }
    // The journal's name and the state that goes with it move together: a crash
    // leaves either the old journal and state or the new ones.
    const std::string stored = StoredJournalName(d->paths, path);
    const uint8_t flags = static_cast<uint8_t>(held.logflags | kLogflagHandedOver);
    bool ok = d->inBatch ? StoreSavepoint(d->store) : StoreBegin(d->store);
    ok = ok && StoreSetJournal(d->store, stored) &&
         StoreSetJournalState(d->store, h.baseid, h.lognum, held.integrated, flags) &&
         (d->inBatch ? StoreRelease(d->store) : StoreCommit(d->store));
    if (!ok) {
        *error = StoreError(d->store);
        status = StoreStatus(d->store);
        if (d->inBatch) StoreRollbackSavepoint(d->store);
        else StoreRollback(d->store);
        CloseJournal(w);
        return status;
    }
    d->info.baseid = h.baseid;
    d->info.lognum = h.lognum;
    d->info.integrated = held.integrated;
    d->info.logflags = flags;
    if (d->journal) CloseJournal(d->journal);
    d->journal = w;
    d->journalName = stored;
    d->info.journal = stored;
    ReleaseHostJournal(d);
    return 0;
}

const Schema &DbSchema(const Database *d) { return d->schema; }
const DbPaths &DbFiles(const Database *d) { return d->paths; }
// Tables count from 1; 0 or a number past the last makes at() throw.
const RecnumSet &DbRecords(const Database *d, int16_t table) { return d->live.at(table - 1); }

// Returns 0 when nobody holds the record.
int16_t DbLockOwner(const Database *d, int16_t table, int32_t recnum) {
    auto it = d->locks.find({table, recnum});
    return it == d->locks.end() ? 0 : it->second;
}

bool DbHasTransaction(const Database *d, int16_t process) { return d->txns.count(process) != 0; }

// True when the journal's last operation is the database's counter. With no writer open the number
// is read afresh from the file, so changes the module made are seen; an unreadable header counts
// as out of step.
bool DbJournalInStep(const Database *d) {
    if (d->journal) return JournalHeader(d->journal).lastop == d->info.counter;
    int64_t lastop;
    return ReadJournalLastop(JournalPathOf(d->paths, d->journalName), &lastop) &&
           lastop == d->info.counter;
}

std::string DbJournalPath(const Database *d) { return JournalPathOf(d->paths, d->journalName); }
uint32_t DbClock(const Database *d) { return d->info.clock; }
// Changes memory alone and may set the clock back; CloseDatabase stores it.
void DbSetClock(Database *d, uint32_t stamp) { d->info.clock = stamp; }

}  // namespace zy
