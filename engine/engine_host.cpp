// Answers the selectors a module calls through the engine's entry routine (see
// engine_host.h and param_block.h for the records).
#include "engine_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "area_window.h"
#include "record_image.h"
#include "script_watch.h"
#include "structure_desc.h"
#include "zp_files.h"
#include "zp_memory.h"

namespace zy {

namespace {

HostSession *g_session = nullptr;

void Say(const HostSession *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Say(const HostSession *s, const char *format, ...) {
    if (!s->options.verbose) return;
    va_list ap;
    va_start(ap, format);
    std::fputs("zyengine: ", stderr);
    std::vfprintf(stderr, format, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

// A counted string from UTF-8 text, in the module's 8-bit set; cut at 255 bytes
// (only display texts are ever that long).
void PutCounted(uint8_t *out, size_t capacity, const std::string &utf8) {
    std::string bytes;
    if (!Utf8ToWindows1252(utf8, &bytes)) bytes = utf8;
    const size_t n = std::min(bytes.size(), capacity - 1);
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, bytes.data(), n);
}

void Put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Get32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The journal state record's fields at p (kLogInfoSize bytes).
JournalInfo LogInfoFrom(const uint8_t *p) {
    JournalInfo j;
    int32_t hi;
    std::memcpy(&hi, p + kLogInfoCounterHi, 4);
    j.baseid = Get32(p + kLogInfoBaseid);
    j.counter = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32 |
                                     Get32(p + kLogInfoCounterLo));
    j.lognum = Get32(p + kLogInfoLognum);
    j.integrated = p[kLogInfoIntegrated];
    j.logflags = p[kLogInfoFlags];
    return j;
}

void PutLogInfoCounter(uint8_t *p, int64_t counter) {
    const int32_t hi = static_cast<int32_t>(static_cast<uint64_t>(counter) >> 32);
    std::memcpy(p + kLogInfoCounterHi, &hi, 4);
    Put32(p + kLogInfoCounterLo, static_cast<uint32_t>(counter));
}

void GetInfos(HostSession *s, ParamBlock *b) {
    uint8_t *rec = static_cast<uint8_t *>(HDeref(s->engineRecord));
    if (rec) std::memcpy(rec + kEngineRecordStructRef, &s->structref, 2);
    b->handle = s->engineRecord;
    const DbPaths &p = DbFiles(s->db);
    PutCounted(b->name, 32, p.base + ".data");
    PutCounted(b->text, 32, p.base + ".structure");
    b->value272 = static_cast<int32_t>(s->options.flags);
    b->value276 = static_cast<int32_t>(s->options.version);
    b->result = noErr;
}

void GetUsers(HostSession *s, ParamBlock *b) {
    const Schema &schema = DbSchema(s->db);
    std::vector<const UserDef *> order;
    for (int group = 1; group <= 2; ++group)
        for (const UserDef &u : schema.users)
            if (u.group == group) order.push_back(&u);
    int32_t first = 0;
    for (const UserDef *u : order) first += u->group == 1;
    // The module owns the handle from now on and frees it with its context.
    const Handle h = NewHandleClear(static_cast<int32_t>(order.size() * 32 + (order.empty() ? 2 : 0)));
    uint8_t *slots = static_cast<uint8_t *>(HDeref(h));
    if (!h || (!slots && !order.empty())) {
        b->result = memFullErr;
        return;
    }
    for (size_t i = 0; i < order.size(); ++i) PutCounted(slots + 32 * i, 32, order[i]->name);
    b->routine = h;
    b->value272 = first;
    b->value276 = static_cast<int32_t>(order.size()) - first;
    b->result = noErr;
}

// The module's actions so far committed to the data file (whenDue: only once the batch
// reached its bound in count or time, as at a poll). A commit that fails stops the
// session (every later action is refused with its status); that is said on stderr
// whatever the verbosity, since the module may not send another action to hear it.
bool CommitActions(HostSession *s, const char *at, bool whenDue = false) {
    std::string error;
    if (DbCommitActions(s->db, whenDue, &error)) return true;
    std::fprintf(stderr,
                 "zyengine: %s: the actions integrated since the last commit could not be written (%s); "
                 "the database holds what its counter says\n",
                 at, error.c_str());
    return false;
}

void SaveLoginfo(HostSession *s, ParamBlock *b) {
    std::string error;
    // The state moves in the same commit as the actions before it. When that fails the
    // record is given the state the data file holds, so the module can tell where the
    // database stopped.
    if (!DbSaveJournalInfo(s->db, ReadLogInfo(s->loginfo), &error) || !CommitActions(s, "EX_Save_loginfo")) {
        if (!error.empty()) Say(s, "EX_Save_loginfo: %s", error.c_str());
        const int16_t status = DbStoppedStatus(s->db);
        b->result = status != noErr ? status : static_cast<int16_t>(ioErr);
        WriteLogInfo(s->loginfo, DbJournalInfo(s->db));
        return;
    }
    s->performed = true;
    b->result = noErr;
}

void OpenLog(HostSession *s, ParamBlock *b) {
    char path[4096];
    OSErr err = BuildPath(static_cast<int16_t>(b->value272), 0, b->name, path, sizeof path);
    if (err != noErr) {
        b->result = err;
        return;
    }
    std::string error;
    b->result = DbUseJournal(s->db, path, ReadLogInfo(s->loginfo), &error);
    if (b->result != noErr) {
        Say(s, "EX_OpenLog %s: %s (%d)", path, error.c_str(), b->result);
        return;
    }
    // The hand-over is on disk, with the actions before it, before the module hears of it.
    if (!CommitActions(s, "EX_OpenLog")) {
        b->result = DbStoppedStatus(s->db);
        return;
    }
    Say(s, "current journal is now %s", path);
    s->performed = true;
    WriteLogInfo(s->loginfo, DbJournalInfo(s->db));
}

const ActionRecordHeader *HeaderOf(const ParamBlock *b) {
    return static_cast<const ActionRecordHeader *>(TokenToAddress(static_cast<uint32_t>(b->value272)));
}

void PerformAction(HostSession *s, ParamBlock *b) {
    const ActionRecordHeader *h = HeaderOf(b);
    if (!h) {
        Say(s, "EX_PerformAction: no record header");
        b->result = paramErr;
        return;
    }
    ActionHeader a;
    a.kind = h->kind;
    a.process = h->process;
    a.user = h->user;
    a.recnum = h->recnum;
    a.tablenum = h->tablenum;
    a.stamp = h->stamp;
    const uint8_t *image = nullptr;
    size_t size = 0;
    if (b->routine != 0) {
        image = static_cast<const uint8_t *>(HDeref(b->routine));
        const int32_t n = GetHandleSize(b->routine);
        size = n > 0 ? static_cast<size_t>(n) : 0;
        // The header says how much of the block is the image.
        if (h->datalen < size) size = h->datalen;
        if (!image && size) {
            b->result = paramErr;
            return;
        }
    }
    std::string error;
    // The journal state record, looked up once: nothing in the action moves or resizes
    // it, and of what the record holds the action changes only the counter.
    uint8_t *info = static_cast<uint8_t *>(HDeref(s->loginfo));
    const JournalInfo j = info ? LogInfoFrom(info) : JournalInfo();
    b->result = DbPerform(s->db, a, image, size, &j, &error);
    if (b->result != noErr)
        Say(s, "EX_PerformAction kind %d table %d record %d: %s (%d)", a.kind, a.tablenum,
            a.recnum, error.c_str(), b->result);
    else
        s->performed = true;
    if (info) PutLogInfoCounter(info, DbJournalInfo(s->db).counter);
}

void FieldText(HostSession *s, ParamBlock *b) {
    b->text[0] = 0;
    const ActionRecordHeader *h = HeaderOf(b);
    const Schema &schema = DbSchema(s->db);
    const uint8_t *data = static_cast<const uint8_t *>(HDeref(b->routine));
    int32_t n = GetHandleSize(b->routine);
    // As for actions, the header says how much of the block is the image.
    if (h && h->datalen < static_cast<uint32_t>(n > 0 ? n : 0)) n = static_cast<int32_t>(h->datalen);
    if (!h || !data || n <= 0 || h->tablenum < 1 ||
        static_cast<size_t>(h->tablenum) > schema.tables.size()) {
        b->result = paramErr;
        return;
    }
    const TableDef &table = schema.tables[h->tablenum - 1];
    RecordValue rec;
    std::string error;
    const int32_t field = b->value276;
    if (!DecodeRecord(schema, table, data, static_cast<size_t>(n), &rec, &error) || field < 1 ||
        static_cast<size_t>(field) > rec.fields.size()) {
        b->result = paramErr;
        return;
    }
    PutCounted(b->text, 256, FieldDisplayText(rec.fields[field - 1]));
    b->result = noErr;
}

}  // namespace

JournalInfo ReadLogInfo(Handle loginfo) {
    const uint8_t *p = static_cast<const uint8_t *>(HDeref(loginfo));
    return p ? LogInfoFrom(p) : JournalInfo();
}

void WriteLogInfo(Handle loginfo, const JournalInfo &j) {
    uint8_t *p = static_cast<uint8_t *>(HDeref(loginfo));
    if (!p) return;
    Put32(p + kLogInfoBaseid, j.baseid);
    PutLogInfoCounter(p, j.counter);
    Put32(p + kLogInfoLognum, j.lognum);
    p[kLogInfoIntegrated] = j.integrated;
    p[kLogInfoFlags] = j.logflags;
}

HostSession *HostBegin(Database *db, const HostOptions &options, std::string *error) {
    HostSession *s = new HostSession;
    s->db = db;
    s->options = options;
    const DbPaths &p = DbFiles(db);
    const int16_t vref = VolumeForFolder(p.folder.c_str());
    unsigned char name[64];
    CToCountedString((p.base + ".structure").c_str(), name, 63);
    const OSErr err = vref == INT16_MIN ? static_cast<OSErr>(nsvErr) : HOpen(vref, 0, name, fsRdPerm, &s->structref);
    s->engineRecord = NewHandleClear(kEngineRecordSize);
    s->loginfo = NewHandleClear(kLogInfoSize);
    if (err != noErr || !s->engineRecord || !s->loginfo) {
        *error = err != noErr ? p.structure + ": cannot be opened through the layer (" +
                                    std::to_string(err) + ")"
                              : std::string("out of memory");
        DisposeHandle(s->engineRecord);
        DisposeHandle(s->loginfo);
        if (s->structref) FSClose(s->structref);
        delete s;
        return nullptr;
    }
    WriteLogInfo(s->loginfo, DbJournalInfo(db));
    // Test hook: ZYENGINE_BATCH_ACTIONS=N commits the module's actions every N record
    // operations, so that a short run has many commits to be killed between.
    if (const char *bound = std::getenv("ZYENGINE_BATCH_ACTIONS"))
        if (const long n = std::strtol(bound, nullptr, 10); n > 0) DbSetBatchBound(db, static_cast<uint32_t>(n));
    g_session = s;
    return s;
}

bool HostEnd(HostSession *s, std::string *error) {
    // The record is the engine's own, changed in place by the module. After a run that
    // integrated something, what it holds is the database's journal state (the journal
    // number and flags an integration sets at its end). A run that only looked at a
    // journal, or whose journal was refused, changes nothing: the identity the module
    // adopted at counter 0 becomes the database's only with an operation it integrated
    // (or the hand-over), and the counter is never taken from the record.
    bool ok = CommitActions(s, "end of the run");
    if (!ok) *error = "the last actions integrated could not be written";
    const JournalInfo held = ReadLogInfo(s->loginfo);
    if (ok && s->performed && held.baseid == DbJournalInfo(s->db).baseid)
        ok = DbSaveJournalInfo(s->db, held, error) && CommitActions(s, "end of the run");
    if (s->structref) FSClose(s->structref);
    DisposeHandle(s->engineRecord);
    DisposeHandle(s->loginfo);
    if (s->entryToken) ReleaseToken(s->entryToken);
    if (g_session == s) g_session = nullptr;
    delete s;
    return ok;
}

namespace {

// Test hooks at a chosen engine call. A point S[+][#N] names selector S (with +, once
// S was answered; with #N, its Nth call only).
// - ZYENGINE_KILL_AT=POINT: the engine dies there as a killed process does (nothing is
//   flushed or closed), so that tests can stop a run at each step of the finish or in
//   the middle of an integration.
// - ZYENGINE_RUN_AT=POINT with ZYENGINE_RUN=COMMAND: the shell command runs there and
//   the engine waits for it, so that tests can change a file between two steps of a
//   run (a journal overwritten or cut while the module has it open).
struct HookSpec {
    bool set = false;
    long selector = 0;
    bool after = false;
    long nth = 1;
    long calls = 0;
};

HookSpec ParseHook(const char *text) {
    HookSpec h;
    if (!text || !*text) return h;
    char *end = nullptr;
    h.selector = std::strtol(text, &end, 10);
    if (end == text) return h;
    h.set = true;
    h.after = *end == '+';
    if (h.after) end++;
    if (*end == '#') h.nth = std::strtol(end + 1, nullptr, 10);
    return h;
}

bool HookMatches(HookSpec *h, int32_t selector, bool answered) {
    if (!h->set || h->selector != selector || h->after != answered) return false;
    return ++h->calls == h->nth;
}

void TestHooks(int32_t selector, bool answered) {
    static HookSpec kill = ParseHook(std::getenv("ZYENGINE_KILL_AT"));
    static HookSpec run = ParseHook(std::getenv("ZYENGINE_RUN_AT"));
    if (!kill.set && !run.set) return;
    if (HookMatches(&run, selector, answered)) {
        const char *command = std::getenv("ZYENGINE_RUN");
        if (command && *command && std::system(command) != 0)
            std::fprintf(stderr, "zyengine: ZYENGINE_RUN failed: %s\n", command);
    }
    if (HookMatches(&kill, selector, answered)) {
        std::fprintf(stderr, "zyengine: killed at selector %d (ZYENGINE_KILL_AT)\n", selector);
        std::raise(SIGKILL);
    }
}

}  // namespace

extern "C" void HostEngineEntry(int32_t selector, void *block) {
    HostSession *s = g_session;
    ParamBlock *b = static_cast<ParamBlock *>(block);
    if (!s || !b) return;
    TestHooks(selector, false);
    s->lastCall = selector;
    if (s->options.verbose) Say(s, "selector %d", selector);   // checked here: every call passes
    switch (selector) {
        case kSelGetInfos:
            GetInfos(s, b);
            break;
        case kSelStartRun: {
            void *routine = TokenToAddress(b->routine);
            if (!routine) {
                Say(s, "EX_StartRun without a routine");
                b->result = paramErr;
                break;
            }
            s->pendingRun = reinterpret_cast<RunRoutineProc>(routine);
            Say(s, "run requested (task parameter %d)", b->value280);
            b->result = noErr;
            break;
        }
        case kSelYield:
        case kSelPause:
            // The engine's pending work: the module's actions committed, its own
            // window, and a script that is done.
            CommitActions(s, selector == kSelYield ? "EX_Yield" : "EX_Pause", true);
            ServiceEngineWindow(s);
            ScriptWatchTick(s);
            b->result = noErr;
            break;
        case kSelNewWindow:
            b->result = noErr;
            break;
        case kSelEndRun:
            CommitActions(s, "EX_EndRun");
            s->endRunSeen = true;
            Say(s, "the run is over");
            b->result = noErr;
            break;
        case kSelGetTask:
            b->value272 = 1;
            b->result = noErr;
            break;
        case kSelGetUsers:
            GetUsers(s, b);
            break;
        case kSelGetLoginfo:
            b->routine = s->loginfo;
            b->result = noErr;
            break;
        case kSelSaveLoginfo:
            SaveLoginfo(s, b);
            break;
        case kSelOpenLog:
            OpenLog(s, b);
            break;
        case kSelPerformAction:
            PerformAction(s, b);
            break;
        case kSelFieldText:
            FieldText(s, b);
            break;
        default:
            std::fprintf(stderr, "zyengine: unknown engine selector %d\n", selector);
            b->result = paramErr;
            break;
    }
    TestHooks(selector, true);
}

bool HostInitialise(HostSession *s, ZyPackProc zypack, std::string *error) {
    if (!zypack) {
        *error = "the module has no entry point";
        return false;
    }
    s->zypack = zypack;
    uint8_t init[64] = {};
    if (!s->entryToken) s->entryToken = AddressToToken(reinterpret_cast<const void *>(&HostEngineEntry));
    Put32(init + 12, s->entryToken);
    int32_t result = 0;
    zypack(-1, init, nullptr, &result);
    zypack(-200, init, nullptr, &result);
    Say(s, "module initialised");
    return true;
}

int32_t HostAreaEvent(HostSession *s, int16_t what, int32_t when, const Rect &area, Point where,
                      uint16_t modifiers) {
    if (!s->zypack) return 0;
    AreaEvent ev = {};
    ev.what = what;
    ev.when = when;
    ev.whereV = where.v;
    ev.whereH = where.h;
    ev.modifiers = modifiers;
    Rect r = area;
    uint8_t record[8];
    const uint32_t evToken = AddressToToken(&ev);
    const uint32_t rectToken = AddressToToken(&r);
    Put32(record, evToken);
    Put32(record + 4, rectToken);
    int32_t result = 0;
    s->zypack(1, record, nullptr, &result);
    ReleaseToken(evToken);
    ReleaseToken(rectToken);
    return ev.message;
}

int HostPerformRuns(HostSession *s) {
    // The run is a task of the engine: it starts from here, never inside the call
    // that asked for it. Two requests before it starts make one run.
    int performed = 0;
    while (s->pendingRun) {
        RunRoutineProc run = s->pendingRun;
        s->pendingRun = nullptr;
        s->inRun = true;
        s->endRunSeen = false;
        Say(s, "run starts");
        run();
        s->inRun = false;
        s->runs++;
        performed++;
        if (!s->endRunSeen) std::fprintf(stderr, "zyengine: the run returned without EX_EndRun\n");
    }
    return performed;
}

bool HostRunModule(HostSession *s, ZyPackProc zypack, bool launch, std::string *error) {
    if (!HostInitialise(s, zypack, error)) return false;
    if (!launch) HostAreaEvent(s, 16, -1, Rect{0, 0, 40, 240}, Point{0, 0}, 0);
    HostPerformRuns(s);
    if (s->runs == 0) Say(s, "no run was started");
    return true;
}

}  // namespace zy
