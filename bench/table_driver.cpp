// The measuring half of bench/table.sh: one measurement per process, printed as one
// line of key=value pairs (seconds= and the items counted), so the script can run our
// figure and its reference alternately and take medians.
//
// The module's rows run the real module in this process, linked from its object files
// (as the other benches are): the engine's own host session over a copy of a database
// (zy::HostBegin, HostEngineEntry answering every selector), the module initialised
// through ZyPack, its window built as a run builds it on the headless screen, and its
// commands called as the event loop calls them, the file dialogs answered by an
// operator script. Only the command itself is timed:
//   analyse     OpenJournal: the journal chosen, checked and analysed into the index;
//               also the peak memory it added (VmHWM over the resident size before)
//   export      ExportList of the analysed journal, every field column as a run
//               without a field choice has them
//   integrate   IntegrateJournal of every entry into a copy of the database at counter
//               0, then EX_Save_loginfo, the end of the session and the database's
//               close (so whatever the engine still holds back is on disk); with
//               --source, the result compared with that data file afterwards
//   restore     RestoreJournal of a backup over several archive files, the next
//               volumes chosen in the module's dialog (a dialog per volume, as an
//               operator meets it), the working file written through the layer
// And a helper that is not measured:
//   damage      copies of archive files with one data sector of every block spoilt
//               (sector k % 40 of block k, as `zyengine damage` spoils a sector), so
//               that the restoration rebuilds a sector in every block
// The references are written here, plainly:
//   walk        the journal's record headers walked through a 1 MiB buffer (pread)
//   fprintf     the export's lines, their fields taken from the same index and
//               journal beforehand, written with fprintf (the two files must be equal)
//   sqlite-replay
//               SQLite replaying the journal's own record operations (their tables,
//               record numbers and images, in journal order, leaving out those of
//               transactions that do not stay) into an empty table of the engine's
//               records schema, reading the journal inside the timed part; at the
//               engine's own settings (--settings engine, taken from db_store.h and
//               database.h: pages of 2 KiB, WAL, synchronous FULL, 256 MiB of cache,
//               a commit every four million rows or five seconds) or at
//               SQLite's fastest (--settings fastest: one transaction, 1 GiB of cache,
//               no journal, synchronous OFF, temporary store in memory)
//   compare     two data files compared as their dumps would be (records, base id,
//               counter, journal number): the integration's result against the source
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backup_writer.h"
#include "database.h"
#include "db_store.h"
#include "engine_host.h"

#include "backup/choose_file.h"
#include "backup/restore_journal.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/module.h"
#include "host/resource_ids.h"
#include "integrate/integrate.h"
#include "base/journal_format.h"
#include "journal/opindex.h"
#include "ui/export_list.h"
#include "ui/journal_commands.h"
#include "ui/list_text.h"
#include "ui/list_view.h"
#include "ui/module_window.h"
#include "zp_backend.h"
#include "zp_dates.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_text.h"

namespace {

// ---- Small helpers ---------------------------------------------------------------------

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// The processor time of this process (user and system), for the CPU-bound rows: on a
// busy machine it moves less than the wall time.
double Cpu()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

[[noreturn]] void Die(const std::string &why)
{
    fprintf(stderr, "table_driver: %s\n", why.c_str());
    exit(1);
}

std::string ProgramFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        Die("cannot find the program's folder");
    path[n] = 0;
    std::string p = path;
    return p.substr(0, p.rfind('/'));
}

// --name value options after the command.
std::map<std::string, std::string> Options(int argc, char **argv)
{
    std::map<std::string, std::string> o;
    for (int i = 2; i < argc; i++) {
        if (strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc)
            Die(std::string("bad argument ") + argv[i]);
        o[argv[i] + 2] = argv[i + 1];
        i++;
    }
    return o;
}

std::string Need(const std::map<std::string, std::string> &o, const char *name)
{
    auto it = o.find(name);
    if (it == o.end())
        Die(std::string("--") + name + " is needed");
    return it->second;
}

uint32_t BE32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// VmRSS or VmHWM of this process, in bytes.
int64_t StatusBytes(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return atoll(line.c_str() + n + 1) * 1024;
    }
    return -1;
}

// The peak resident size starts again from the present one; false when the kernel
// cannot do that (the peak then counts from the process's start).
bool ResetPeak()
{
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0)
        return false;
    bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

bool SameRecords(const std::string &a, const std::string &b, bool info, std::string *why);

// ---- The plain header walk -------------------------------------------------------------

struct WalkCount {
    uint64_t records = 0;
    uint64_t recordOps = 0;     // kinds 1 to 3
    uint64_t imageBytes = 0;    // data of kinds 1 and 3
    uint64_t images = 0;
};

// Every record from offset 36 to the header's lastpos, through a 1 MiB buffer that is
// filled again (pread) whenever the next header is not wholly inside it.
WalkCount PlainWalk(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        Die(path + ": " + strerror(errno));
    const size_t kBuffer = 1 << 20;
    std::vector<unsigned char> buf(kBuffer);
    unsigned char head[36];
    if (pread(fd, head, sizeof head, 0) != (ssize_t)sizeof head)
        Die(path + ": no journal header");
    uint64_t lastpos = BE32(head + 32);
    uint64_t start = 0, filled = 0, pos = 36;
    WalkCount c;
    while (pos <= lastpos) {
        if (pos < start || pos + 24 > start + filled) {
            ssize_t n = pread(fd, buf.data(), kBuffer, (off_t)pos);
            if (n < 24)
                break;
            start = pos;
            filled = (uint64_t)n;
        }
        const unsigned char *h = buf.data() + (pos - start);
        uint32_t tag = BE32(h);
        if (tag != kTagWide && tag != kTagNarrow)
            Die(path + ": a bad tag at " + std::to_string(pos));
        uint8_t kind = h[8];
        uint32_t datalen = BE32(h + 20);
        c.records++;
        if (kind >= 1 && kind <= 3)
            c.recordOps++;
        if (kind == 1 || kind == 3) {
            c.images++;
            c.imageBytes += datalen;
        }
        pos += 24 + (uint64_t)datalen;
    }
    close(fd);
    return c;
}

// ---- A session of the engine with the module -------------------------------------------

struct Session {
    zy::Database *db = nullptr;
    zy::HostSession *host = nullptr;
    RestoreContext ctx;
    int16_t resfile = 0;
};

// Copies the empty database into work, opens it for the module, initialises the module
// and builds its window; the headless screen answers the dialogs from script.
void Begin(Session *s, const std::string &emptyDb, const std::string &work, const std::string &script)
{
    std::filesystem::create_directories(work);
    if (chdir(work.c_str()) != 0)
        Die(work + ": " + strerror(errno));
    const std::string copy = work + "/db";
    std::filesystem::remove_all(copy);
    std::string error;
    if (!zy::CopyDatabase(emptyDb, copy, &error))
        Die(error);
    if (!StartHeadlessBackend(1024, 768, script.c_str(), (work + "/transcript.txt").c_str()))
        Die("the headless screen did not start");
    s->db = zy::OpenDatabase(copy, zy::kSessionHost, 0, &error);
    if (s->db == nullptr)
        Die(error);
    s->host = zy::HostBegin(s->db, zy::HostOptions(), &error);
    if (s->host == nullptr)
        Die(error);
    s->resfile = OpenResFilePath((ProgramFolder() + "/Restore.rsrc").c_str(), fsRdPerm);
    if (s->resfile <= 0)
        Die("Restore.rsrc is not beside the program");
    if (!zy::HostInitialise(s->host, ZyPack, &error))
        Die(error);
    UseResFile(ModuleResFile);
    CreateContext(&s->ctx);
    if (!BuildModuleWindow(&s->ctx))
        Die("the module window could not be built");
}

// The module's side: the journal closed, the window and the context released.
void EndModule(Session *s)
{
    if (s->ctx.journalopen)
        CloseJournal(&s->ctx);
    TearDownModuleWindow(&s->ctx);
    ReleaseContext(&s->ctx);
}

// The engine's side: the session ended and the database closed.
void EndEngine(Session *s)
{
    std::string error;
    if (s->host != nullptr && !zy::HostEnd(s->host, &error))
        Die(error);
    s->host = nullptr;
    if (s->db != nullptr && !zy::CloseDatabase(s->db, 0, &error))
        Die(error);
    s->db = nullptr;
    StopBackend();
}

void End(Session *s)
{
    EndModule(s);
    EndEngine(s);
}

// The dialog answers, then waits: a script that is done asks the module to close and,
// some polls later, ends the process; the waits hold that off while a command works
// (they last until the layer sees no activity between two polls).
void WriteScript(const std::string &path, const std::vector<std::string> &lines)
{
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    std::ofstream out(path);
    for (const std::string &l : lines)
        out << l << "\n";
    out << "wait\nwait\nwait\n";
    if (!out)
        Die(path + ": cannot be written");
}

// The journal chosen and analysed as the open command does it.
double OpenAndAnalyse(Session *s)
{
    double t0 = Now();
    OpenJournal(&s->ctx);
    double t1 = Now();
    if (!s->ctx.journalopen)
        Die("the journal was not accepted (see the transcript)");
    return t1 - t0;
}

// ---- Commands ----------------------------------------------------------------------------

int CmdWalk(const std::map<std::string, std::string> &o)
{
    std::string journal = Need(o, "journal");
    double t0 = Now(), c0 = Cpu();
    WalkCount c = PlainWalk(journal);
    double t1 = Now(), c1 = Cpu();
    printf("seconds=%.6f cpu=%.6f records=%llu recordops=%llu meanimage=%llu\n", t1 - t0, c1 - c0,
           (unsigned long long)c.records,
           (unsigned long long)c.recordOps, (unsigned long long)(c.images ? c.imageBytes / c.images : 0));
    return 0;
}

int CmdAnalyse(const std::map<std::string, std::string> &o)
{
    std::string journal = Need(o, "journal"), work = Need(o, "work");
    WalkCount c = PlainWalk(journal);
    Session s;
    WriteScript(work + "/script.txt", {"choose " + journal});
    Begin(&s, Need(o, "db"), work, work + "/script.txt");
    bool reset = ResetPeak();
    int64_t before = StatusBytes("VmRSS");
    double c0 = Cpu();
    double seconds = OpenAndAnalyse(&s);
    double cpu = Cpu() - c0;
    int64_t peak = StatusBytes("VmHWM") - (reset ? before : 0);
    int32_t entries = s.ctx.entrycount;
    End(&s);
    printf("seconds=%.6f cpu=%.6f records=%llu entries=%d peak=%lld peakfrom=%s\n", seconds, cpu,
           (unsigned long long)c.records, entries, (long long)peak, reset ? "analysis" : "start");
    return 0;
}

int CmdExport(const std::map<std::string, std::string> &o)
{
    std::string journal = Need(o, "journal"), work = Need(o, "work"), out = Need(o, "out");
    unlink(out.c_str());
    Session s;
    WriteScript(work + "/script.txt", {"choose " + journal, "save " + out});
    Begin(&s, Need(o, "db"), work, work + "/script.txt");
    OpenAndAnalyse(&s);
    double t0 = Now(), c0 = Cpu();
    ExportList(&s.ctx);
    double t1 = Now(), c1 = Cpu();
    int32_t entries = s.ctx.entrycount;
    End(&s);
    struct stat st;
    if (stat(out.c_str(), &st) != 0)
        Die(out + ": the export wrote nothing");
    printf("seconds=%.6f cpu=%.6f lines=%d bytes=%lld\n", t1 - t0, c1 - c0, entries, (long long)st.st_size);
    return 0;
}

// One line's fields as the export takes them, already in the file's encoding.
struct LineFields {
    const char *kind;
    bool transaction;
    int32_t table, record, process;
    const char *user;
    char date[48], time[48];
};

std::string ToFile(ConstStringPtr s)
{
    unsigned char out[3 * 255];
    int32_t n = ConvertText(s + 1, s[0], out, sizeof out, kTextToFile);
    return n > 0 ? std::string(reinterpret_cast<char *>(out), (size_t)n) : std::string();
}

int CmdFprintf(const std::map<std::string, std::string> &o)
{
    std::string journal = Need(o, "journal"), work = Need(o, "work"), out = Need(o, "out");
    unlink(out.c_str());
    Session s;
    WriteScript(work + "/script.txt", {"choose " + journal});
    Begin(&s, Need(o, "db"), work, work + "/script.txt");
    OpenAndAnalyse(&s);
    RestoreContext *ctx = &s.ctx;

    // The fields of every line, gathered before the clock starts.
    std::vector<std::string> kinds(8), users;
    for (int k = 1; k <= 6; k++) {
        static const int16_t index[7] = {0, 18, 19, 20, 0, 21, 22};
        Str255 t;
        t[0] = 0;
        if (index[k] != 0)
            GetIndString(t, kWindowStrings, index[k]);
        kinds[(size_t)k] = ToFile(t);
    }
    std::map<int16_t, std::string> userText;
    std::vector<LineFields> lines((size_t)ctx->entrycount);
    for (int32_t i = 0; i < ctx->entrycount; i++) {
        OperationEntry e = GetOperationEntry(ctx->opindex, i);
        int kind = e.kind == StartTrans ? (int)CancelTrans : (int)e.kind;
        LineFields &l = lines[(size_t)i];
        l.transaction = kind == CommitTrans || kind == CancelTrans;
        uint32_t where = e.where;
        TransRecord tr;
        if (l.transaction)
            where = GetTransRecord(ctx->transactions, e.where, &tr) ? tr.pos : 0;
        headerrec h;
        if (ReadRecordHeader(ctx->logref, where, &h) != noErr)
            Die("a header of the index cannot be read");
        int shown = l.transaction && h.kind == StartTrans ? (int)CancelTrans : (int)h.kind;
        l.kind = kinds[(size_t)(shown >= 1 && shown <= 6 ? shown : 0)].c_str();
        l.table = h.tablenum;
        l.record = h.recnum;
        l.process = h.process;
        if (userText.find(h.user) == userText.end()) {
            Str255 u;
            userText[h.user] = UserName(ctx, h.user, u) ? ToFile(u) : std::string();
        }
        l.user = userText[h.user].c_str();
        Str255 t;
        DateString(h.stamp, t);
        snprintf(l.date, sizeof l.date, "%s", ToFile(t).c_str());
        TimeString(h.stamp, true, t);
        snprintf(l.time, sizeof l.time, "%s", ToFile(t).c_str());
    }
    int32_t entries = ctx->entrycount;
    End(&s);

    double t0 = Now(), c0 = Cpu();
    FILE *f = fopen(out.c_str(), "wb");
    if (f == nullptr)
        Die(out + ": " + strerror(errno));
    for (const LineFields &l : lines) {
        if (l.transaction)
            fprintf(f, "%s\t\t\t%d\t%s\t%s\t%s\t\r\n", l.kind, l.process, l.user, l.date, l.time);
        else
            fprintf(f, "%s\t%d\t%d\t%d\t%s\t%s\t%s\t\r\n", l.kind, l.table, l.record, l.process, l.user, l.date,
                    l.time);
    }
    if (fclose(f) != 0)
        Die(out + ": " + strerror(errno));
    double t1 = Now(), c1 = Cpu();
    printf("seconds=%.6f cpu=%.6f lines=%d\n", t1 - t0, c1 - c0, entries);
    return 0;
}

int CmdIntegrate(const std::map<std::string, std::string> &o)
{
    std::string journal = Need(o, "journal"), work = Need(o, "work");
    Session s;
    WriteScript(work + "/script.txt", {"choose " + journal});
    Begin(&s, Need(o, "db"), work, work + "/script.txt");
    OpenAndAnalyse(&s);
    RestoreContext *ctx = &s.ctx;
    int32_t last = ctx->entrycount - 1;

    double t0 = Now();
    int32_t done = IntegrateJournal(ctx, last);
    EngineParamBlock pb;
    memset(&pb, 0, sizeof pb);
    EX_Save_loginfo(&pb);
    double t1 = Now();
    int64_t counter = (int64_t)ctx->dbcounter.hi << 32 | ctx->dbcounter.lo;
    // Releasing the index is the module's bookkeeping, not the integration's.
    EndModule(&s);
    double t2 = Now();
    EndEngine(&s);
    double t3 = Now();
    if (done != last || pb.result != noErr)
        Die("the integration stopped at entry " + std::to_string(done) + " of " + std::to_string(last));
    std::string why;
    bool same = o.count("source") == 0 || SameRecords(work + "/db/db.data", Need(o, "source"), true, &why);
    printf("seconds=%.6f ops=%lld entries=%d close=%.6f same=%s%s%s\n", (t1 - t0) + (t3 - t2), (long long)counter,
           last + 1, t3 - t2, same ? "yes" : "no", why.empty() ? "" : " why=", why.c_str());
    return 0;
}

int CmdRestore(const std::map<std::string, std::string> &o)
{
    std::string work = Need(o, "work"), list = Need(o, "archives");
    // The archive files, first to last, separated by commas.
    std::vector<std::string> archives;
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        archives.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    // Repaired sectors (alert 10 of the list) are told at the end of each archive file;
    // the operator goes on.
    std::vector<std::string> steps = {"when \"alert " + std::to_string(kAlertStrings) + "/10 \" answer 1"};
    uint64_t bytes = 0;
    for (const std::string &a : archives) {
        steps.push_back("choose " + a);
        bytes += std::filesystem::file_size(a);
    }
    Session s;
    WriteScript(work + "/script.txt", steps);
    Begin(&s, Need(o, "db"), work, work + "/script.txt");
    RestoreContext *ctx = &s.ctx;
    if (ChooseFile(ctx, kOfferBackups | kOfferJournals) != JournalBackup)
        Die(archives[0] + ": not taken for a journal backup");
    double t0 = Now(), c0 = Cpu();
    bool ok = RestoreJournal(ctx, 1);
    double t1 = Now(), c1 = Cpu();
    if (!ok || ctx->damaged)
        Die("the restoration failed (see the transcript)");
    uint32_t length = 0;
    GetEOF(ctx->logref, &length);
    Str255 name;
    GetIndString(name, kWindowStrings, kWorkingFileString);
    FSClose(ctx->logref);
    ctx->logref = 0;
    // The working file stays for the script to compare; the window's teardown would
    // delete it.
    ctx->restored = false;
    End(&s);
    printf("seconds=%.6f cpu=%.6f bytes=%llu journal=%u workfile=%s/%.*s\n", t1 - t0, c1 - c0, (unsigned long long)bytes, length,
           work.c_str(), (int)name[0], (const char *)name + 1);
    return 0;
}

// The archive files of --archives (first to last, comma-separated) copied into --out
// with one data sector of every block spoilt.
int CmdDamage(const std::map<std::string, std::string> &o)
{
    std::string list = Need(o, "archives"), out = Need(o, "out");
    std::filesystem::create_directories(out);
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        std::string from = list.substr(at, comma - at);
        at = comma + 1;
        std::ifstream in(from, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && !in)
            Die(from + ": cannot be read");
        uint64_t blocks = bytes.size() > zy::kBackupHeaderSize ? (bytes.size() - zy::kBackupHeaderSize) / zy::kBlockSize : 0;
        for (uint64_t k = 0; k < blocks; k++)
            zy::SpoilSectors(bytes.data() + zy::kBackupHeaderSize + k * zy::kBlockSize + (k % 40) * zy::kSectorSize, 1);
        std::string to = out + from.substr(from.rfind('/'));
        std::ofstream w(to, std::ios::binary | std::ios::trunc);
        w.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
        if (!w.flush())
            Die(to + ": cannot be written");
        printf("%s\n", to.c_str());
    }
    return 0;
}

bool Exec(sqlite3 *db, const char *sql)
{
    char *msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        fprintf(stderr, "table_driver: %s: %s\n", sql, msg ? msg : "?");
        sqlite3_free(msg);
        return false;
    }
    return true;
}

sqlite3_stmt *Prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        Die(std::string(sql) + ": " + sqlite3_errmsg(db));
    return st;
}

void Step(sqlite3 *db, sqlite3_stmt *st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        Die(sqlite3_errmsg(db));
    sqlite3_reset(st);
}

// Whether two data files hold the same records (table, number and image bytes) and,
// with info, the same journal state (base id, counter, journal number): what makes two
// dumps equal. why says where they first differ.
bool SameRecords(const std::string &a, const std::string &b, bool info, std::string *why)
{
    sqlite3 *da = nullptr, *dbb = nullptr;
    if (sqlite3_open_v2(a.c_str(), &da, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_open_v2(b.c_str(), &dbb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        Die(a + " or " + b + ": cannot be opened");
    bool same = true;
    if (info) {
        const char *sql = "SELECT baseid, counter, lognum FROM info WHERE id = 1";
        sqlite3_stmt *x = Prepare(da, sql), *y = Prepare(dbb, sql);
        same = sqlite3_step(x) == SQLITE_ROW && sqlite3_step(y) == SQLITE_ROW;
        for (int c = 0; same && c < 3; c++)
            same = sqlite3_column_int64(x, c) == sqlite3_column_int64(y, c);
        if (!same)
            *why = "journal-state";
        sqlite3_finalize(x);
        sqlite3_finalize(y);
    }
    const char *sql = "SELECT tablenum, recnum, image FROM records ORDER BY tablenum, recnum";
    sqlite3_stmt *x = Prepare(da, sql), *y = Prepare(dbb, sql);
    uint64_t rows = 0;
    while (same) {
        int rx = sqlite3_step(x), ry = sqlite3_step(y);
        if (rx != ry) {
            same = false;
            *why = "record-count";
            break;
        }
        if (rx != SQLITE_ROW)
            break;
        int nx = sqlite3_column_bytes(x, 2), ny = sqlite3_column_bytes(y, 2);
        same = sqlite3_column_int(x, 0) == sqlite3_column_int(y, 0) &&
               sqlite3_column_int(x, 1) == sqlite3_column_int(y, 1) && nx == ny &&
               (nx == 0 || memcmp(sqlite3_column_blob(x, 2), sqlite3_column_blob(y, 2), (size_t)nx) == 0);
        if (!same)
            *why = "record-" + std::to_string(rows);
        rows++;
    }
    sqlite3_finalize(x);
    sqlite3_finalize(y);
    sqlite3_close(da);
    sqlite3_close(dbb);
    return same;
}

// --a and --b: two data files of the engine compared as their dumps would be.
int CmdCompare(const std::map<std::string, std::string> &o)
{
    std::string why;
    bool same = SameRecords(Need(o, "a"), Need(o, "b"), true, &why);
    printf("same=%s%s%s\n", same ? "yes" : "no", why.empty() ? "" : " why=", why.c_str());
    return 0;
}

// ---- SQLite replaying the journal ------------------------------------------------------

// The journal's records one after the other through a 1 MiB buffer, each header with
// its data whole in the buffer (the buffer grows for a record longer than it).
struct JournalReader {
    int fd = -1;
    std::vector<unsigned char> buf;
    uint64_t start = 0, filled = 0, pos = kFirstRecordPos, lastpos = 0;
};

void OpenReader(JournalReader *r, const std::string &path)
{
    r->fd = open(path.c_str(), O_RDONLY);
    if (r->fd < 0)
        Die(path + ": " + strerror(errno));
    unsigned char head[kJournalHeaderSize];
    if (pread(r->fd, head, sizeof head, 0) != (ssize_t)sizeof head)
        Die(path + ": no journal header");
    r->lastpos = BE32(head + 32);
    r->buf.resize(1 << 20);
    r->start = r->filled = 0;
    r->pos = kFirstRecordPos;
}

void Fill(JournalReader *r, uint64_t at, uint64_t need)
{
    if (need > r->buf.size())
        r->buf.resize(need);
    ssize_t n = pread(r->fd, r->buf.data(), r->buf.size(), (off_t)at);
    if (n < (ssize_t)need)
        Die("the journal ends inside a record at " + std::to_string(at));
    r->start = at;
    r->filled = (uint64_t)n;
}

// The next record (header in file order, then its data), or nullptr after lastpos.
const unsigned char *NextRecord(JournalReader *r, uint32_t *datalen)
{
    if (r->pos > r->lastpos)
        return nullptr;
    if (r->pos < r->start || r->pos + kRecordHeaderSize > r->start + r->filled)
        Fill(r, r->pos, kRecordHeaderSize);
    const unsigned char *h = r->buf.data() + (r->pos - r->start);
    uint32_t tag = BE32(h);
    if (tag != kTagWide && tag != kTagNarrow)
        Die("a bad tag at " + std::to_string(r->pos));
    *datalen = BE32(h + 20);
    uint64_t whole = kRecordHeaderSize + (uint64_t)*datalen;
    if (r->pos + whole > r->start + r->filled) {
        Fill(r, r->pos, whole);
        h = r->buf.data();
    }
    r->pos += whole;
    return h;
}

int16_t BE16(const unsigned char *p) { return (int16_t)((uint16_t)p[0] << 8 | p[1]); }

// Which transactions of the journal stay: one entry per start record, in journal order,
// true once its commit is read. A cancel, a close of process 0 (which abandons every
// transaction open at it) or the journal's end leaves it false.
struct TxnFates {
    std::vector<uint8_t> kept;
    std::vector<int64_t> open = std::vector<int64_t>(65536, -1);   // by process: its serial
    std::vector<int16_t> processes;                                 // those with one open
    int64_t next = 0;                                               // the next start's serial
};

// Follows one record's transaction bookkeeping; returns the serial of the transaction a
// record operation of that process belongs to (-1: none).
int64_t Follow(TxnFates *f, uint8_t kind, int16_t process, bool firstPass)
{
    int64_t &mine = f->open[(uint16_t)process];
    if (kind == StartTrans && process != 0 && mine < 0) {
        // The second pass hands out the serials again in the same order.
        mine = f->next++;
        if (firstPass)
            f->kept.push_back(0);
        f->processes.push_back(process);
        return -1;
    }
    if (kind == CommitTrans || kind == CancelTrans) {
        for (size_t i = 0; i < f->processes.size(); i++) {
            int16_t p = f->processes[i];
            if (process != 0 && p != process)
                continue;
            int64_t &s = f->open[(uint16_t)p];
            if (firstPass && process != 0 && kind == CommitTrans)
                f->kept[(size_t)s] = 1;
            s = -1;
            f->processes[i] = f->processes.back();
            f->processes.pop_back();
            i--;
        }
        return -1;
    }
    return mine;
}

// The records table of the engine's data file, in a file of its own.
void MakeReplayFile(const std::string &path, bool engineSettings)
{
    for (const char *ext : {"", "-wal", "-shm", "-journal"})
        unlink((path + ext).c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        Die(path + ": cannot be created");
    const std::string made = "PRAGMA page_size = " + std::to_string(zy::kNewFilePageSize) + "; PRAGMA journal_mode = WAL;";
    if ((engineSettings && !Exec(db, made.c_str())) ||
        !Exec(db, "CREATE TABLE records(tablenum INTEGER NOT NULL, recnum INTEGER NOT NULL, "
                  "image BLOB NOT NULL, PRIMARY KEY (tablenum, recnum)) WITHOUT ROWID;"))
        Die("replay file");
    sqlite3_close(db);
}

// SQLite replaying the journal's record operations (its tables, record numbers and
// images) in journal order into an empty records table, leaving out those of
// transactions that do not stay. The journal is read inside the timed part: a header
// walk for the transactions' fates, then the replay. --settings engine is the engine's
// data file and its batches (pages of 2 KiB, WAL, synchronous FULL, 256 MiB of cache,
// a commit every four million rows or five seconds, the constants of db_store.h and
// database.h); fastest is SQLite at its fastest (one transaction, 1 GiB of cache, no
// journal, synchronous OFF, temporary store in memory). The result is compared with
// --source, the data file that wrote the journal, after the clock stops.
int CmdSqliteReplay(const std::map<std::string, std::string> &o)
{
    std::string journal = Need(o, "journal"), work = Need(o, "work"), settings = Need(o, "settings");
    if (settings != "engine" && settings != "fastest")
        Die("--settings engine or fastest");
    bool engine = settings == "engine";
    // SQLite configured for the process as the engine configures it (both references:
    // neither takes the locks a single-threaded program has no use for).
    zy::StoreConfigureSqlite();
    std::filesystem::create_directories(work);
    std::string path = work + "/replay-" + settings + ".db";
    MakeReplayFile(path, engine);

    double t0 = Now();
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        Die(path + ": cannot be opened");
    // The engine's settings as its data file has them (db_store.h), and a module
    // session's durability: every commit synchronous.
    const std::string engineSetup = "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY; "
                                    "PRAGMA cache_size = -" + std::to_string(zy::kCacheKiB) +
                                    "; PRAGMA wal_autocheckpoint = " + std::to_string(zy::kWalCheckpointPages) + ";";
    if (!Exec(db, engine ? engineSetup.c_str()
                         : "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY; "
                           "PRAGMA cache_size = -1048576;"))
        Die("pragmas");
    sqlite3_stmt *ins = Prepare(db, "INSERT INTO records(tablenum, recnum, image) VALUES (?1, ?2, ?3)");
    sqlite3_stmt *upd = Prepare(db, "UPDATE records SET image = ?3 WHERE tablenum = ?1 AND recnum = ?2");
    sqlite3_stmt *del = Prepare(db, "DELETE FROM records WHERE tablenum = ?1 AND recnum = ?2");
    // The engine's bounds of a batch of the module's actions (database.h): so many rows,
    // or so old, the age looked at every 256 rows as the engine looks at it.
    const uint64_t commitEvery = engine ? (uint64_t)zy::kBatchActions : UINT64_MAX;
    const double commitAfter = zy::kBatchMilliseconds / 1000.0;

    TxnFates fates;
    JournalReader r;
    OpenReader(&r, journal);
    const unsigned char *h;
    uint32_t datalen;
    while ((h = NextRecord(&r, &datalen)) != nullptr)
        Follow(&fates, h[8], BE16(h + 10), true);
    fates.processes.clear();
    std::fill(fates.open.begin(), fates.open.end(), -1);
    fates.next = 0;

    uint64_t ops = 0, applied = 0;
    r.pos = kFirstRecordPos;
    r.start = r.filled = 0;
    if (!Exec(db, "BEGIN"))
        Die("begin");
    uint64_t inBatch = 0;
    double batchStart = Now();
    while ((h = NextRecord(&r, &datalen)) != nullptr) {
        uint8_t kind = h[8];
        int16_t process = BE16(h + 10);
        int64_t serial = Follow(&fates, kind, process, false);
        if (kind < RecordOp1 || kind > RecordOp3)
            continue;
        ops++;
        int32_t recnum = (int32_t)BE32(h + 14);
        int16_t table = BE16(h + 18);
        if ((table == -1 && recnum == -1) || (serial >= 0 && !fates.kept[(size_t)serial]))
            continue;
        sqlite3_stmt *st = kind == RecordOp1 ? ins : kind == RecordOp3 ? upd : del;
        sqlite3_bind_int(st, 1, table);
        sqlite3_bind_int(st, 2, recnum);
        if (kind != RecordOp2)
            sqlite3_bind_blob(st, 3, h + kRecordHeaderSize, (int)datalen, SQLITE_STATIC);
        Step(db, st);
        applied++;
        if (engine && (++inBatch >= commitEvery || ((inBatch & 255) == 0 && Now() - batchStart >= commitAfter))) {
            if (!Exec(db, "COMMIT; BEGIN"))
                Die("commit");
            inBatch = 0;
            batchStart = Now();
        }
    }
    if (!Exec(db, "COMMIT"))
        Die("commit");
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    sqlite3_finalize(del);
    sqlite3_close(db);
    close(r.fd);
    double t1 = Now();
    std::string why;
    bool same = o.count("source") == 0 || SameRecords(path, Need(o, "source"), false, &why);
    printf("seconds=%.6f ops=%llu applied=%llu same=%s%s%s\n", t1 - t0, (unsigned long long)ops,
           (unsigned long long)applied, same ? "yes" : "no", why.empty() ? "" : " why=", why.c_str());
    for (const char *ext : {"", "-wal", "-shm"})
        unlink((path + ext).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: table_driver walk|analyse|export|fprintf|integrate|restore|sqlite-replay|compare|damage "
                        "--name value ...\n(bench/table.sh runs it; see there)\n");
        return 2;
    }
    std::map<std::string, std::string> o = Options(argc, argv);
    std::string command = argv[1];
    if (command == "walk")
        return CmdWalk(o);
    if (command == "analyse")
        return CmdAnalyse(o);
    if (command == "export")
        return CmdExport(o);
    if (command == "fprintf")
        return CmdFprintf(o);
    if (command == "integrate")
        return CmdIntegrate(o);
    if (command == "restore")
        return CmdRestore(o);
    if (command == "sqlite-replay")
        return CmdSqliteReplay(o);
    if (command == "compare")
        return CmdCompare(o);
    if (command == "damage")
        return CmdDamage(o);
    Die("unknown command " + command);
}
