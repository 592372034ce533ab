// `zyengine verify`: proves a journal backup restorable before the day it is needed,
// and touches no database to do it. It drives the same module code as `restore`, the
// same child `zyengine open` with an operator script (module_child.h), on databases of
// its own in a private scratch folder: the module finds every volume in order and
// checks every block (the damaged sectors are named), restores the journal into the
// scratch working folder and analyses it; the journal's range is what the module lists.
// Against --database DB, on a scratch copy of DB: whether the journal belongs to it,
// what a restore would replay, and the replay itself into that copy, which must then
// pass SQLite's integrity check with its counter at the journal's last operation.
//
// Without a database the module still needs one: a stand-in of one table, first at
// counter 0, which adopts a database's first journal as a new database does. A later
// journal starts after 0, which the module refuses (alert 206); the restoration told
// the transcript what the journal's header holds (ui/transcript_lines.h), and the run
// is made again with a stand-in whose journal state stands where the journal starts.
//
// DB is read once, as `zyengine copy` reads it (SQLite's online backup, a consistent
// state even while a run writes to it), and never held: a hold would lock every run
// out of DB for the whole verify, and would write this process's id into B.lock. The
// scratch copy is held by the module's run, as any database it opens.
//
// The scratch folder (zyengine-verify-XXXXXX) is removed on every path: at the end,
// after SIGINT, SIGTERM or SIGHUP (passed on to the module's run, which stops as an
// operator stops it), and by the module's run itself should verify be killed outright
// (restore_child.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "damage_report.h"
#include "database.h"
#include "db_store.h"
#include "json_report.h"
#include "module_child.h"
#include "module_ids.h"
#include "progress_line.h"
#include "restore_child.h"
#include "restore_outcome.h"
#include "restore_script.h"
#include "restore_volumes.h"
#include "stop_signals.h"

namespace zy {

namespace {

struct VerifyArgs {
    std::string first;        // the backup's first file, absolute
    std::string db;           // the database it is checked against; empty: none
    std::string transcript;   // the user's copy of what the module showed; empty: none
};

int ParseVerifyArgs(const CommandArgs &a, VerifyArgs *v) {
    v->first = Absolute(a.Get("backup"));
    if (a.Get("database")) v->db = a.Get("database");
    if (a.Get("transcript")) v->transcript = Absolute(a.Get("transcript"));
    struct stat st;
    if (!v->transcript.empty() && !a.Has("force") && stat(v->transcript.c_str(), &st) == 0)
        return Failure(a, v->transcript + " already exists; give --force to replace it");
    return 0;
}

// The private folder: the scripts, transcripts, the scratch database and the module's
// working folder (work/). Removed with everything in it when this goes.
struct Scratch {
    std::string dir;
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() {
        if (!dir.empty()) RemoveRestoreScratch(dir);
    }
    std::string work() const { return dir + "/work"; }
};

bool MakeScratch(Scratch *s, std::string *why) {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // The folder's paths are typed into the module's file dialog.
    if (Untypable(base)) base = "/tmp";
    std::string templ = base + "/zyengine-verify-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        *why = base + ": cannot make a folder for the verify's files: " + std::strerror(errno);
        return false;
    }
    s->dir = buf.data();
    if (mkdir(s->work().c_str(), 0700) != 0) {
        *why = s->work() + ": cannot be made: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The stand-in's structure: the module lists a journal by the names its own structure
// descriptions give, so one table is all the stand-in needs.
const char kStandInStructure[] =
    "# The stand-in database of zyengine verify, for a journal backup checked without its database.\n"
    "table Records\n"
    "  field Data blob\n";

// A stand-in database at `db` (which must not exist): at counter 0 with journal
// number 1 when `at` is null, so that it adopts a first journal; otherwise in the
// state a database that the journal continues has before it (its base id, its journal
// number, the counter before its first operation), with no journal of its own yet.
bool MakeStandIn(const std::string &scratch, const std::string &db, const RestoredJournal *at, std::string *why) {
    const std::string structure = scratch + "/standin.structure";
    if (!WriteFile(structure, kStandInStructure)) {
        *why = structure + ": cannot be written";
        return false;
    }
    const uint32_t baseid = at ? at->baseid : 1;
    if (!CreateDatabase(db, structure, &baseid, why)) return false;
    if (!at) return true;
    DbPaths paths;
    if (!ResolveDatabase(db, &paths, why)) return false;
    Store *s = StoreOpen(paths.data, false, false, why);
    bool ok = s && StoreSetCounter(s, at->firstop) && StoreSetJournalState(s, at->baseid, at->lognum, 0, 0) &&
              StoreSetJournal(s, std::string());
    if (s && !ok) *why = StoreError(s);
    StoreClose(s);
    // Its first open starts the journal of its own from its counter, as a copy's does.
    if (ok) std::remove((paths.folder + "/" + paths.base + ".journal").c_str());
    return ok;
}

// One run of the module over the backup against the database `db` of the scratch
// folder. False (*why) when it could not be started; otherwise `facts` holds what
// the transcript told and `child` the run's exit status.
struct Run {
    RestoreFacts facts;
    int child = -1;
    std::string err;   // the run's standard error
};

bool RunOnce(const VerifyArgs &v, const Scratch &scratch, const std::string &db,
             const std::vector<std::string> &files, bool integrate, Run *run, std::string *why) {
    *run = Run{};
    why->clear();
    const std::string script = scratch.dir + "/steps", errPath = scratch.dir + "/engine.err";
    // A second run replaces what the first one told the user's transcript.
    const std::string transcript = v.transcript.empty() ? scratch.dir + "/transcript" : v.transcript;
    if (!WriteFile(script, VerifyScript(files, integrate))) {
        *why = script + ": cannot be written";
        return false;
    }
    FILE *in = FreshTranscript(transcript, why);
    if (!in) return false;
    DbHold none;   // the module's run holds the scratch database itself
    const ModuleChild child{Absolute(db), scratch.work(), script, transcript, errPath, scratch.dir};
    run->child = RunModuleChild(child, in, none, &run->facts, nullptr, why);
    std::fclose(in);
    run->err = ReadWhole(errPath);
    while (!run->err.empty() && run->err.back() == '\n') run->err.pop_back();
    return run->child != -1 || why->empty();
}

bool HasAlert(const RestoreFacts &f, int16_t index) {
    for (const RestoreAlert &al : f.alerts)
        if (al.list == kModuleAlertStrings && al.index == index) return true;
    return false;
}

std::string Count(uint64_t n, const char *one, const char *many) { return Thousands(n) + " " + (n == 1 ? one : many); }

int Stopped(int signal, JsonReport *report) {
    const std::string why = std::string("stopped by ") + StopSignalName(signal) +
                            ": the backup was not verified; nothing was changed";
    std::fprintf(stderr, "zyengine verify: %s\n", why.c_str());
    report->errors.push_back(why);
    report->doc["verdict"] = "not verified";
    report->doc["stopped_by"] = StopSignalName(signal);
    return report->End(std::string("verify: stopped by ") + StopSignalName(signal), StopExitStatus(signal));
}

// ---- The steps of RunVerify ---------------------------------------------------------

// One verification, as its steps share it.
struct Verification {
    const CommandArgs &a;
    VerifyArgs v;
    JsonReport report;
    std::string why;
    BackupVolumes volumes;
    std::string volumeProblem;   // why a volume is missing, "" when none is
    bool against = false;        // checked against a database (DB)
    DbPaths dbPaths;
    JournalInfo dbState;         // DB's state as the copy took it
    std::string dbJournal;
    Scratch scratch;
    std::string db;              // the scratch database the module runs on
    Run run;
    Problems problems;
    std::vector<std::string> warnings;
    DamageReport damage;
    bool complete = false;       // no volume missing
    std::string replay;          // what the replay into the scratch copy showed, "" for none
    int status = kExitOk;
    const char *verdict = "";
    std::string summary;
    explicit Verification(const CommandArgs &args) : a(args) {}
};

// Nothing could be verified: the reason, and a summary that says so.
int NotVerified(Verification *vf, const std::string &reason) {
    Failure(vf->a, reason);
    vf->report.errors.push_back(reason);
    vf->report.doc["verdict"] = "not verified";
    return vf->report.End("verify: not verified", kExitFailure);
}

// The volumes, taken from beside the first file as the restore takes them (a missing
// one still leaves those before it to check), and DB found when there is one.
bool FindTheBackup(Verification *vf) {
    const VerifyArgs &v = vf->v;
    std::string &why = vf->why;
    bool ok = ModuleCanOpen(v.first, true, &why);
    if (ok && !FindBackupVolumes(v.first, &vf->volumes, &why) && vf->volumes.missing == 0) ok = false;
    vf->volumeProblem = vf->volumes.missing > 0 ? why : std::string();
    for (size_t i = 1; ok && i < vf->volumes.files.size(); i++) ok = ModuleCanOpen(vf->volumes.files[i], true, &why);
    vf->against = !v.db.empty();
    if (ok && vf->against) ok = ResolveDatabase(v.db, &vf->dbPaths, &why);
    return ok;
}

// The scratch folder and its database: a copy of DB under its own name, or the
// stand-in; DB's state as the copy took it (DB itself is read once only, by the copy).
bool MakeTheScratchDatabase(Verification *vf) {
    std::string &why = vf->why;
    if (!MakeScratch(&vf->scratch, &why)) return false;
    vf->db = vf->scratch.dir + "/db";
    const bool made = mkdir(vf->db.c_str(), 0700) == 0 &&
                      (vf->against ? CopyDatabase(vf->v.db, vf->db + "/" + vf->dbPaths.base, &why)
                                   : MakeStandIn(vf->scratch.dir, vf->db + "/standin", nullptr, &why));
    if (!made) {
        if (why.empty()) why = vf->db + ": cannot be made: " + std::strerror(errno);
        return false;
    }
    vf->db += vf->against ? "/" + vf->dbPaths.base : "/standin";
    return !vf->against || ReadJournalState(vf->db, &vf->dbState, &vf->dbJournal, &why);
}

// The module's run over the backup; a journal that continues a database from after 0
// once more, with a stand-in where that database stood before it. False (why) when a
// run could not be started or the stand-in made.
bool RunTheModule(Verification *vf) {
    std::string &why = vf->why;
    if (!RunOnce(vf->v, vf->scratch, vf->db, vf->volumes.files, vf->against, &vf->run, &why)) {
        why = "the module's run could not be started: " + why;
        return false;
    }
    const RestoredJournal told = vf->run.facts.restoredJournal;
    if (!vf->against && !vf->run.facts.listed && HasAlert(vf->run.facts, kStartsAfterAlert) && told.haveHeader &&
        !StopSignal()) {
        const std::string second = vf->scratch.dir + "/db/standin2";
        if (!MakeStandIn(vf->scratch.dir, second, &told, &why)) return false;
        vf->db = second;
        if (!RunOnce(vf->v, vf->scratch, vf->db, vf->volumes.files, false, &vf->run, &why)) {
            why = "the module's run could not be started: " + why;
            return false;
        }
    }
    return true;
}

// What the module met, in the order it met it: the damaged sectors, then its alerts
// (the running count of repaired sectors, alert 210, is the total here), then what
// went wrong with its run, and records that end before the header's last operation.
void CollectWhatTheModuleMet(Verification *vf) {
    const RestoreFacts &f = vf->run.facts;
    Problems &problems = vf->problems;
    std::vector<std::string> &warnings = vf->warnings;
    vf->complete = vf->volumes.missing == 0;
    vf->damage = ReportDamage(f.sectors, vf->volumes.files, vf->complete ? vf->volumes.files.size() : 0);
    std::vector<std::string> damageLines = vf->damage.lines;
    if (!vf->damage.total.empty()) damageLines.push_back(vf->damage.total);
    for (const std::string &l : damageLines) {
        if (vf->damage.beyond > 0)
            problems.push_back(l, kExitIncomplete);
        else
            warnings.push_back(l);
    }
    if (!vf->complete) problems.push_back(vf->volumeProblem, kExitIncomplete);
    for (const RestoreAlert &al : f.alerts) {
        if (al.list == kModuleAlertStrings && al.index == kSectorsRepairedAlert) continue;
        // Operations the header never vouched for, transactions open at the journal's
        // end: the journal as it was written, never part of a restore either.
        if (al.list == kModuleAlertStrings &&
            (al.index == kOperationsLeftOutAlert || al.index == kTransactionsDroppedAlert))
            warnings.push_back(AlertText(al));
        else
            problems.push_back(AlertText(al), AlertExitStatus(al));
    }
    for (const std::string &e : f.errors)
        if (problems.empty()) problems.push_back("the module's run: " + e);
    if (vf->run.child != 0 && problems.empty())
        problems.push_back("the module's run failed" + (vf->run.err.empty() ? std::string() : ":\n" + vf->run.err));
    if (!f.listed && problems.empty()) problems.push_back("the module did not list the journal of " + vf->v.first);

    // The journal's records must reach what its header vouches for.
    if (f.listed && f.haveSpan && f.recordsTo < f.headerLast && vf->complete && problems.empty())
        problems.push_back("the journal's records end at operation " + std::to_string(f.recordsTo) +
                               ", before operation " + std::to_string(f.headerLast) + ", the last its header names",
                           kExitIncomplete);
}

// The replay into the scratch copy: its counter where the journal's last operation
// puts it, and a data file SQLite finds sound.
void CheckTheReplay(Verification *vf) {
    const RestoreFacts &f = vf->run.facts;
    Problems &problems = vf->problems;
    if (!vf->against || !f.listed || !problems.empty()) return;
    std::string &why = vf->why;
    JournalInfo after;
    std::string journal, check;
    DbPaths scratchPaths;
    const bool held = f.greyedAtOpen >= f.entries;
    if (!ReadJournalState(vf->db, &after, &journal, &why) || !ResolveDatabase(vf->db, &scratchPaths, &why)) {
        problems.push_back("the scratch copy cannot be read: " + why);
    } else if (!StoreIntegrityCheck(scratchPaths.data, &check, &why)) {
        problems.push_back("SQLite's integrity check of the scratch copy could not be made: " + why);
    } else if (check != "ok") {
        problems.push_back("the scratch copy fails SQLite's integrity check after the replay:\n  " + check);
    } else if (!held && !f.integrated) {
        problems.push_back("the module did not integrate the journal into the scratch copy");
    } else if (!held && after.counter != f.headerLast) {
        problems.push_back("after the replay the scratch copy's counter is " + std::to_string(after.counter) +
                           ", not " + std::to_string(f.headerLast) + ", the journal's last operation");
    } else {
        vf->replay = held ? "nothing to replay; the scratch copy passes SQLite's integrity check"
                          : "replayed into a scratch copy: counter " + Thousands((uint64_t)after.counter) +
                                ", SQLite's integrity check ok";
    }
}

// The warnings and errors told, the exit status and its verdict, and the summary: the
// verdict, the backup, the journal's range, and against DB what a restore would do.
void JudgeAndSummarise(Verification *vf) {
    const VerifyArgs &v = vf->v;
    const RestoreFacts &f = vf->run.facts;
    for (const std::string &w : vf->warnings) std::fprintf(stderr, "zyengine verify: warning: %s\n", w.c_str());
    for (const std::string &e : vf->problems) std::fprintf(stderr, "zyengine verify: error: %s\n", e.c_str());
    if (!vf->problems.empty() && !v.transcript.empty())
        std::fprintf(stderr, "zyengine verify: what the module showed is in %s\n", v.transcript.c_str());

    int &status = vf->status;
    status = vf->problems.Status();
    if (status == kExitOk && vf->damage.repaired > 0) status = kExitRepaired;
    vf->verdict = status == kExitOk              ? "whole"
                  : status == kExitRepaired      ? "whole after repairs"
                  : status == kExitIncomplete    ? "not restorable whole"
                  : status == kExitRefused       ? "not this database's journal"
                  : status == kExitEngineRefused ? "the replay was refused"
                                                 : "failed";
    std::string &summary = vf->summary;
    summary = std::string("verify: ") + vf->verdict + ": " +
              (vf->complete ? Count(vf->volumes.files.size(), "volume", "volumes")
                            : WriterVolumeText(v.first, vf->volumes.missing) + " missing") +
              ", " + (f.sectors.empty() ? std::string("no damaged sector")
                                        : Count(f.sectors.size(), "damaged sector", "damaged sectors") + " (" +
                                              Thousands(vf->damage.repaired) + " repaired)");
    if (f.restoredJournal.seen) summary += "; journal " + f.restoredJournal.name;
    if (f.listed) {
        summary += ": " + Count((uint64_t)f.entries, "entry", "entries");
        if (f.haveSpan)
            summary += ", " + Count((uint64_t)(f.headerLast - f.headerFirst), "operation", "operations") +
                       " (counter " + Thousands((uint64_t)f.headerFirst) + " to " + Thousands((uint64_t)f.headerLast) +
                       ")";
        if (f.entries > 0 && !f.firstEntryMoment.empty() && !f.lastEntryMoment.empty())
            summary += ", " + f.firstEntryMoment + " to " + f.lastEntryMoment;
    }
    if (vf->against) {
        const std::string name = Absolute(v.db);
        if (status == kExitRefused) {
            summary += "; it does not belong to " + name;
        } else if (f.listed) {
            const int64_t replays = f.entries - f.greyedAtOpen;
            summary += "; belongs to " + name + " (counter " + Thousands((uint64_t)vf->dbState.counter) +
                       "): a restore replays " + Count((uint64_t)(replays > 0 ? replays : 0), "entry", "entries");
            if (f.integrated) summary += " (" + Count((uint64_t)f.operations, "operation", "operations") + ")";
            if (!vf->replay.empty()) summary += ", " + vf->replay;
        }
    }
}

// The JSON result, when asked for.
void FillTheReport(Verification *vf) {
    JsonReport &report = vf->report;
    if (!report.on) return;
    const RestoreFacts &f = vf->run.facts;
    for (const std::string &e : vf->problems) report.errors.push_back(e);
    report.doc["verdict"] = vf->verdict;
    report.doc["volumes"] = {{"found", vf->volumes.files.size()},
                             {"missing", vf->volumes.missing > 0 ? nlohmann::ordered_json(vf->volumes.missing) : nullptr},
                             {"files", vf->volumes.files}};
    nlohmann::ordered_json sectors = nlohmann::ordered_json::array();
    for (const std::string &l : vf->damage.lines) sectors.push_back(l);
    report.doc["sectors"] = {{"damaged", f.sectors.size()}, {"repaired", vf->damage.repaired},
                             {"beyond_repair", vf->damage.beyond}, {"lines", sectors}};
    report.doc["journal"] = {
        {"name", f.restoredJournal.seen ? nlohmann::ordered_json(f.restoredJournal.name) : nullptr},
        {"entries", f.listed ? nlohmann::ordered_json(f.entries) : nullptr},
        {"operations", f.listed && f.haveSpan ? nlohmann::ordered_json(f.headerLast - f.headerFirst) : nullptr},
        {"first_counter", f.haveSpan ? nlohmann::ordered_json(f.headerFirst) : nullptr},
        {"last_counter", f.haveSpan ? nlohmann::ordered_json(f.headerLast) : nullptr},
        {"first_moment", MomentJson(f.firstEntryMoment)},
        {"last_moment", MomentJson(f.lastEntryMoment)}};
    if (vf->against) {
        const int64_t replays = f.entries - f.greyedAtOpen;
        report.doc["database"] = {
            {"belongs", vf->status != kExitRefused && f.listed},
            {"counter", vf->dbState.counter},
            {"entries_to_replay", f.listed ? nlohmann::ordered_json(replays > 0 ? replays : 0) : nullptr},
            {"replayed_operations", f.integrated ? nlohmann::ordered_json(f.operations) : nullptr},
            {"integrity_check", vf->replay.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json("ok")}};
    }
    std::vector<bool> asWarnings;
    for (const RestoreAlert &al : f.alerts)
        asWarnings.push_back(al.list == kModuleAlertStrings &&
                             (al.index == kSectorsRepairedAlert || al.index == kOperationsLeftOutAlert ||
                              al.index == kTransactionsDroppedAlert));
    report.doc["alerts"] = AlertsJson(f.alerts, asWarnings);
    report.doc["stopped_by"] = nullptr;
}

}  // namespace

int RunVerify(const CommandArgs &a) {
    Verification vf(a);
    if (const int status = ParseVerifyArgs(a, &vf.v)) return status;
    CatchStopSignals(nullptr);
    vf.report.Start("verify", a.Has("json"));
    vf.report.doc["asked"] = {{"backup", Absolute(vf.v.first)},
                              {"database", vf.v.db.empty() ? nlohmann::ordered_json(nullptr)
                                                           : nlohmann::ordered_json(Absolute(vf.v.db))}};
    if (!FindTheBackup(&vf) || !MakeTheScratchDatabase(&vf)) return NotVerified(&vf, vf.why);
    if (const int signal = StopSignal()) return Stopped(signal, &vf.report);
    if (!RunTheModule(&vf)) return NotVerified(&vf, vf.why);
    if (const int signal = StopSignal()) return Stopped(signal, &vf.report);
    CollectWhatTheModuleMet(&vf);
    CheckTheReplay(&vf);
    JudgeAndSummarise(&vf);
    FillTheReport(&vf);
    return vf.report.End(vf.summary, vf.status);
}

}  // namespace zy
