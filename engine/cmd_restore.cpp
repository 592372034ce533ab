// `zyengine restore`: an unattended restore of a database from a journal or a journal
// backup, through the restore module's own window on the headless screen, exactly as
// an operator would make it. The command writes the operator script (restore_script.h),
// runs `zyengine open DB --launch --headless` with it as a child process, follows the
// transcript while the module works (progress on a terminal), and reads from it what
// the module showed and did: every alert is reported, and the exit status says whether
// the database holds what was asked. There is no other path around the module: what
// the engine reads itself is only the files to hand the module (the backup's volumes)
// and the database's journal state before and after, for the summary.
//
// The module works in the database's folder (or --work-dir): a restored journal lands
// there, whatever folder a night job was started in. What the finish hands over is a
// journal the engine goes on writing to, so by default only one in that folder is
// (restored there, or the database's own); a journal elsewhere is an archived copy as
// a rule, and is handed over, to be written to, only when --finish says so.
//
// The restore holds the database for its whole length and hands the hold to its
// child (db_hold.h). SIGINT, SIGTERM and SIGHUP are passed on to the child, which
// stops the module's work as an operator stops it (stop_signals.h); the restore then
// says where it stopped and exits 128 + the signal. A restore killed outright has its
// child stop the same way and remove the scratch folder (restore_child.h).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "commands.h"
#include "damage_report.h"
#include "database.h"
#include "json_report.h"
#include "db_hold.h"
#include "module_child.h"
#include "module_ids.h"
#include "progress_line.h"
#include "restore_child.h"
#include "restore_outcome.h"
#include "restore_script.h"
#include "restore_volumes.h"
#include "stop_signals.h"
#include "zp_dates.h"
#include "zp_files.h"
#include "zp_text.h"

namespace zy {

namespace {

using Clock = std::chrono::steady_clock;

struct RestoreArgs {
    std::string db;
    bool backup = false;
    std::string file;
    RestorePlan plan;
    std::string transcript;   // the user's, or empty
    std::string workDir;      // the module's working folder, absolute; empty: the database's
};

// "YYYY-MM-DD HH:MM:SS" (or with a T between the date and the time), each part within
// its calendar range; a date alone stands for its last second, the end of that day.
bool SplitMoment(const std::string &given, std::string *date, std::string *time) {
    std::string t = given.size() == 10 ? given + " 23:59:59" : given;
    if (t.size() == 19 && t[10] == 'T') t[10] = ' ';
    int y, mo, d, h, mi, s;
    char tail;
    if (t.size() != 19 || std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return false;
    for (size_t i : {4u, 7u}) if (t[i] != '-') return false;
    if (t[10] != ' ' || t[13] != ':' || t[16] != ':') return false;
    if (y < 1904 || y > 2040 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonthOf(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    *date = t.substr(0, 10);
    *time = t.substr(11);
    return true;
}

int ParseRestoreArgs(const CommandArgs &a, RestoreArgs *r) {
    r->db = a.operands[0];
    if (a.Has("journal") == a.Has("backup")) return UsageError(a, "give one of --journal FILE and --backup FIRST");
    r->backup = a.Has("backup");
    r->file = a.Get(r->backup ? "backup" : "journal");
    const int stops = a.Has("until") + a.Has("until-entry") + a.Has("all");
    if (stops > 1) return UsageError(a, "give at most one of --until, --until-entry and --all");
    if (a.Has("finish") && a.Has("no-finish")) return UsageError(a, "give --finish or --no-finish, not both");
    if (a.Has("dry-run") && a.Has("finish")) return UsageError(a, "--dry-run integrates nothing, so nothing can be finished");
    RestorePlan &p = r->plan;
    if (a.Has("until")) {
        p.stop = RestorePlan::kUntil;
        p.untilDayEnd = std::strlen(a.Get("until")) == 10;
        if (!SplitMoment(a.Get("until"), &p.untilDate, &p.untilTime))
            return UsageError(a, std::string("--until wants a moment as \"YYYY-MM-DD HH:MM:SS\" (or with a T between "
                                             "date and time) or a date alone, 1904 to 2040, not \"") +
                                     a.Get("until") + "\"");
    }
    if (a.Has("until-entry")) {
        uint64_t n = 0;
        int status = 0;
        if (!OptionNumber(a, "until-entry", 1, INT32_MAX, &n, &status)) return status;
        p.stop = RestorePlan::kEntry;
        p.entry = (int64_t)n;
    }
    p.finish = a.Has("finish") ? 1 : a.Has("no-finish") ? 0 : -1;
    p.dryRun = a.Has("dry-run");
    p.allowIncomplete = a.Has("allow-incomplete");
    if (p.allowIncomplete && !r->backup) return UsageError(a, "--allow-incomplete is for a journal backup (--backup)");
    if (a.Get("transcript")) r->transcript = a.Get("transcript");
    struct stat st;
    if (a.Get("work-dir")) {
        r->workDir = a.Get("work-dir");
        if (stat(r->workDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Failure(a, "--work-dir " + r->workDir + ": not a folder");
    }
    if (!r->transcript.empty() && !a.Has("force") && stat(r->transcript.c_str(), &st) == 0)
        return Failure(a, r->transcript + " already exists; give --force to replace it");
    return 0;
}

// Whether two paths name the same folder (false when either is not there).
bool SameFolder(const std::string &a, const std::string &b) {
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A private folder for the script, the transcript and the export; removed at the end.
struct Scratch {
    std::string dir;
    ~Scratch() {
        // dir stays empty until MakeScratch succeeds, and then there is nothing to remove. rmdir
        // takes away empty folders only, so a new file put in the folder must also join this list
        // or the folder stays behind. Names that were not created, such as the transcript when the
        // user gave a path, make unlink fail without harm.
        if (dir.empty()) return;
        for (const char *f : {"/steps", "/transcript", "/export.txt", "/engine.err"}) unlink((dir + f).c_str());
        rmdir(dir.c_str());
    }
};

bool MakeScratch(Scratch *s, std::string *why) {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    // The export's path is typed into the module's save dialog.
    if (Untypable(base)) base = "/tmp";
    std::string templ = base + "/zyengine-restore-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        *why = base + ": cannot make a folder for the restore's files: " + std::strerror(errno);
        return false;
    }
    s->dir = buf.data();
    return true;
}

// The progress line: rewritten a few times a second on a terminal, or with --progress
// a line every few seconds in a log (ProgressWriter).
struct Progress {
    ProgressWriter out;
    Clock::time_point start = Clock::now(), integrationStart;
    bool integrationStarted = false;
    void Show(const RestoreFacts &f, bool dryRun) {
        if (out.mode == ProgressWriter::kOff) return;
        const Clock::time_point now = Clock::now();
        if (f.integrating && !integrationStarted) {
            integrationStarted = true;
            integrationStart = now;
        }
        std::string text;
        if (f.integrating)
            text = "integrating " + ProgressLine((uint64_t)f.done, (uint64_t)f.total,
                                                 std::chrono::duration<double>(now - integrationStart).count(),
                                                 "entries");
        else if (f.listed)
            text = dryRun ? "listing what would be integrated" : "integrating";
        else
            text = f.getfiles > 0 ? "opening the journal (restoring and analysing it)" : "starting the module";
        // A phase is shown as it begins; within one, a log gets a line now and then.
        const std::string phase = f.integrating ? "integrating" : f.listed ? "listed" : f.getfiles > 0 ? "opening" : "start";
        const double seconds = std::chrono::duration<double>(now - start).count();
        out.Show(text, phase, seconds,
                 out.mode == ProgressWriter::kJson
                     ? ProgressJsonLine("restore", phase, f.integrating ? (uint64_t)f.done : 0,
                                        f.integrating ? (uint64_t)f.total : 0, seconds)
                     : std::string(),
                 f.integrating ? (uint64_t)f.done : 0);
    }
    void Clear() { out.Clear(); }
};

// Runs the module with the script in a child (module_child.h), the progress line
// following the transcript. The child's exit status, -1 when it could not be started.
int RunModule(const RestoreArgs &r, const std::string &script, const std::string &transcript, FILE *in,
              const std::string &errPath, const std::string &scratch, const DbHold &hold, RestoreFacts *facts,
              Progress *progress, std::string *why) {
    const ModuleChild child{Absolute(r.db), r.workDir, script, transcript, errPath, scratch};
    return RunModuleChild(child, in, hold, facts, [&] { progress->Show(*facts, r.plan.dryRun); }, why);
}

// The alerts that tell what happened without anything going wrong with what was asked:
// sectors repaired from parity (the journal is whole), operations left out that the
// journal's header never confirmed (only listed entries can be integrated), and
// transactions dropped at the journal's end (never listed) unless the finish was
// asked for, which they prevent.
bool OnlyInformative(const RestoreAlert &al, const RestorePlan &p) {
    // An index has meaning only within its string list, so alerts from another list count as
    // errors whatever their index.
    if (al.list != kModuleAlertStrings) return false;
    return al.index == kSectorsRepairedAlert || al.index == kOperationsLeftOutAlert ||
           (al.index == kTransactionsDroppedAlert && p.finish != 1);
}

// An alert that is no news at all: a day's end after the journal's last entry, which
// the go-to-date calls after the last operation, leaves that entry selected, as a date
// alone means.
bool Expected(const RestoreAlert &al, const RestorePlan &p) {
    return al.list == kModuleAlertStrings && al.index == kDateAfterLastAlert && p.stop == RestorePlan::kUntil &&
           p.untilDayEnd;
}

// After an alert that the moment asked for lies outside the journal, what the journal
// does hold: "\n  The journal's entries run from A to B." ("" otherwise, or when the
// module did not tell them).
std::string MomentsOfTheJournal(const RestoreAlert &al, const RestoreFacts &f) {
    if (al.list != kModuleAlertStrings || (al.index != kDateBeforeFirstAlert && al.index != kDateAfterLastAlert) ||
        f.firstMoment.empty())
        return "";
    return "\n  The journal's entries run from " + f.firstMoment + " to " + f.lastMomentListed + ".";
}

// Where a restore that a signal stopped came, and how to go on from there.
std::string StoppedText(const RestoreFacts &f, const RestorePlan &p, int signal, int64_t counter) {
    std::string text = std::string("stopped by ") + StopSignalName(signal);
    if (p.dryRun) return text + ": nothing was integrated (a dry run); run the same command again for the list";
    if (f.integrated && f.integratedEntries > 0)
        text += ": the integration was stopped after entry " + Thousands((uint64_t)f.lastEntry) + " of " +
                Thousands((uint64_t)f.entries) + " (" + Thousands((uint64_t)f.integratedEntries) +
                (f.integratedEntries == 1 ? " entry" : " entries") + " integrated by this run)";
    else
        text += " before anything was integrated";
    return text + "; the database is at counter " + Thousands((uint64_t)counter) +
           ": run the same command again to go on from there";
}

}  // namespace

// What the restore was asked, for its JSON result.
nlohmann::ordered_json AskedJson(const RestoreArgs &r) {
    const RestorePlan &p = r.plan;
    nlohmann::ordered_json asked;
    asked["journal"] = r.backup ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(Absolute(r.file));
    asked["backup"] = r.backup ? nlohmann::ordered_json(Absolute(r.file)) : nlohmann::ordered_json(nullptr);
    asked["stop"] = p.stop == RestorePlan::kUntil ? "until" : p.stop == RestorePlan::kEntry ? "until-entry" : "all";
    asked["until"] = p.stop == RestorePlan::kUntil ? nlohmann::ordered_json(p.untilDate + " " + p.untilTime) : nullptr;
    asked["until_entry"] = p.stop == RestorePlan::kEntry ? nlohmann::ordered_json(p.entry) : nullptr;
    asked["finish"] = p.finish == 1 ? "yes" : p.finish == 0 ? "no" : "when-whole";
    asked["dry_run"] = p.dryRun;
    asked["allow_incomplete"] = p.allowIncomplete;
    return asked;
}

namespace {

// One restore, as its steps share it: what was asked, the database's state before and
// after, the files made for the module's run, what the module showed, and what the
// restore makes of it.
struct RestoreRun {
    const CommandArgs &a;
    RestoreArgs r;
    JsonReport report;
    std::string why, journalBefore, journalAfter;
    JournalInfo before, after;
    DbHold hold;
    std::string file;          // the journal or the backup's first file, absolute
    bool elsewhere = false;    // a journal outside the working folder
    BackupVolumes volumes;
    bool volumeMissing = false;
    Scratch scratch;
    std::string transcript, script, errPath;
    RestoreFacts f;
    int child = 0;             // the module's run's exit status
    Problems errors;
    DamageReport damage;
    std::string lacks;         // what a backup short of a volume lacks, as the operator counts
    bool incompleteDone = false;
    size_t shown = 0;          // the errors that are what the module showed
    bool pastTheEnd = false;   // --until-entry past the list's end
    int64_t target = 0;        // the entry the restore was to stop at, from 1
    std::string summary;
    explicit RestoreRun(const CommandArgs &args) : a(args) {}
};

// The end of a restore that never reached the module: nothing integrated.
int Refused(RestoreRun *run, const std::string &why_, int status, const std::string &summary) {
    JsonReport &report = run->report;
    report.errors.push_back(why_);
    if (report.on) {
        report.doc["journal"] = {{"file", nullptr}, {"entries", nullptr}, {"held_before", nullptr},
                                 {"first_moment", nullptr}, {"last_moment", nullptr}};
        report.doc["integrated"] = {{"entries", 0}, {"operations", 0}, {"first_entry", nullptr},
                                    {"last_entry", nullptr}, {"first_moment", nullptr}, {"last_moment", nullptr}};
        report.doc["dry_run"] = run->r.plan.dryRun;
        report.doc["counter"] = {{"before", run->before.counter}, {"after", run->before.counter}};
        report.doc["handed_over"] = false;
        report.doc["current_journal"] = run->journalBefore.empty() ? nlohmann::ordered_json(nullptr)
                                                                   : nlohmann::ordered_json(Absolute(run->journalBefore));
        report.doc["damaged_sectors"] = nlohmann::ordered_json::array();
        report.doc["alerts"] = nlohmann::ordered_json::array();
        report.doc["stopped_by"] = nullptr;
    }
    return report.End(summary, status);
}

int RefusedWithCounter(RestoreRun *run, const std::string &why_, int status) {
    return Refused(run, why_, status,
                   "restore: nothing integrated, counter " + std::to_string(run->before.counter) +
                       "; journal not handed over");
}

// The database held and found, the files the module is to open (the journal, or the
// backup's volumes as far as they go), and the finish's default for a journal
// elsewhere. 0, or the status of the refusal already reported.
int FindWhatToOpen(RestoreRun *run) {
    const CommandArgs &a = run->a;
    RestorePlan &p = run->r.plan;
    std::string &why = run->why;
    if (!HoldDatabase(run->r.db, "restore", &run->hold, &why) ||
        !ReadJournalState(run->r.db, &run->before, &run->journalBefore, &why)) {
        Failure(a, why);
        return Refused(run, why, kExitFailure, "restore: nothing integrated; journal not handed over");
    }
    run->file = Absolute(run->r.file);
    const std::string &file = run->file;
    DbPaths paths;
    if (!ResolveDatabase(run->r.db, &paths, &why)) {
        Failure(a, why);
        return Refused(run, why, kExitFailure, "restore: nothing integrated; journal not handed over");
    }
    run->r.workDir = Absolute(run->r.workDir.empty() ? paths.folder : run->r.workDir);
    bool ok = ModuleCanOpen(file, run->r.backup, &why);
    // A journal outside the working folder is not the engine's to write to unless the
    // user says so: the question of the finish is answered no.
    run->elsewhere = ok && !run->r.backup && !SameFolder(FolderOf(file), run->r.workDir);
    if (run->elsewhere && p.finish == -1) p.finish = 0;
    BackupVolumes &volumes = run->volumes;
    if (ok && run->r.backup) {
        ok = FindBackupVolumes(file, &volumes, &why);
        // Allowed to, the module is given the volumes before the missing one, and its
        // dialog for that one is cancelled, as an operator without it would.
        if (!ok && volumes.missing > 0) {
            if (!p.allowIncomplete) {
                const std::string told =
                    why + " (--allow-incomplete integrates the whole transactions of the volumes before it)";
                Failure(a, told);
                return RefusedWithCounter(run, told, kExitIncomplete);
            }
            ok = true;
        }
        for (size_t i = 1; ok && i < volumes.files.size(); i++) ok = ModuleCanOpen(volumes.files[i], true, &why);
        p.files = volumes.files;
    } else {
        p.files = {file};
    }
    run->volumeMissing = volumes.missing > 0;
    if (!ok) {
        Failure(a, why);
        return RefusedWithCounter(run, why, kExitFailure);
    }
    return 0;
}

// The scratch folder with the operator script, and the transcript opened fresh;
// *told is the transcript to follow. 0, or the status of the refusal already reported.
int WriteRunFiles(RestoreRun *run, FILE **told) {
    const CommandArgs &a = run->a;
    RestorePlan &p = run->r.plan;
    if (!MakeScratch(&run->scratch, &run->why)) {
        Failure(a, run->why);
        return RefusedWithCounter(run, run->why, kExitFailure);
    }
    const std::string &dir = run->scratch.dir;
    run->transcript = run->r.transcript.empty() ? dir + "/transcript" : Absolute(run->r.transcript);
    run->script = dir + "/steps";
    run->errPath = dir + "/engine.err";
    p.exportPath = dir + "/export.txt";
    if (!WriteFile(run->script, RestoreScript(p))) {
        Failure(a, run->script + ": cannot be written");
        return RefusedWithCounter(run, run->script + ": cannot be written", kExitFailure);
    }
    *told = FreshTranscript(run->transcript, &run->why);
    if (!*told) {
        Failure(a, run->why);
        return RefusedWithCounter(run, run->why, kExitFailure);
    }
    return 0;
}

// The module's run, its progress shown, and the database's state after it.
void RunTheModule(RestoreRun *run, FILE *told) {
    const CommandArgs &a = run->a;
    Progress progress;
    progress.out.mode = ProgressModeFor(a.Has("progress"), a.Has("progress") ? a.Get("progress") : "");
    progress.out.prefix = "restore: ";
    // A stop asked before the module's run began: nothing is started.
    run->child = StopSignal() ? 0
                              : RunModule(run->r, run->script, run->transcript, told, run->errPath, run->scratch.dir,
                                          run->hold, &run->f, &progress, &run->why);
    std::fclose(told);
    progress.Clear();
    if (!ReadJournalState(run->r.db, &run->after, &run->journalAfter, &run->why)) run->after = run->before;
}

// What went wrong, in the order the operator would have seen it. The damaged sectors
// first, one line each and a total, in place of the running count the module's alert
// 210 gives at the end of every archive file; then the module's alerts and questions.
void CollectWhatTheModuleShowed(RestoreRun *run) {
    const RestorePlan &p = run->r.plan;
    const RestoreFacts &f = run->f;
    Problems &errors = run->errors;
    // Without a volume, how many the backup has is not known.
    run->damage = ReportDamage(f.sectors, p.files, run->volumeMissing ? 0 : p.files.size());
    const DamageReport &damage = run->damage;
    std::vector<std::string> damageLines = damage.lines;
    if (!damage.total.empty()) damageLines.push_back(damage.total);
    for (const std::string &l : damageLines) {
        if (damage.beyond > 0)
            errors.push_back(l, kExitIncomplete);
        else
            std::fprintf(stderr, "zyengine restore: warning: %s\n", l.c_str());
    }
    // The volume the module went without, as the operator counts them.
    const size_t missing = run->volumes.missing > 0 ? run->volumes.missing
                           : f.continuationAsked >= 0 ? (size_t)f.continuationAsked + 2 : 0;
    run->lacks = "the journal backup lacks " + WriterVolumeText(run->file, missing);
    const std::string &lacks = run->lacks;
    for (const RestoreAlert &al : f.alerts) {
        if (Expected(al, p)) continue;
        if (al.list == kModuleAlertStrings && al.index == kSectorsRepairedAlert && !f.sectors.empty()) continue;
        if (al.list == kModuleAlertStrings && al.index == kIncompleteIntegratedAlert && p.allowIncomplete) {
            // What was asked for: told, and the exit status says the journal is not whole.
            run->incompleteDone = true;
            std::fprintf(stderr,
                         "zyengine restore: warning: %s: every whole transaction of the part restored is "
                         "integrated, and the database stops where that part ends (alert %d)\n  %s\n",
                         lacks.c_str(), al.number, al.explanation.c_str());
            continue;
        }
        if (OnlyInformative(al, p))
            std::fprintf(stderr, "zyengine restore: warning: %s\n", AlertText(al).c_str());
        else
            errors.push_back(AlertText(al) + MomentsOfTheJournal(al, f), AlertExitStatus(al));
    }
    for (const RestoreQuestion &q : f.questions)
        if (q.id == QuestionId(kIncompleteBackupQuestion) && !p.allowIncomplete)
            errors.push_back(lacks + ", so nothing was integrated (--allow-incomplete integrates the whole "
                                     "transactions of the part restored)",
                             kExitIncomplete);
    // What the module showed (its alerts and questions), before what the restore makes
    // of its run.
    run->shown = errors.size();
}

// What the restore makes of the module's run: the run's own failures, and whether the
// steps got as far as the stop asked for.
void JudgeTheRun(RestoreRun *run) {
    const RestorePlan &p = run->r.plan;
    const RestoreFacts &f = run->f;
    Problems &errors = run->errors;
    // An entry past the list's end is said once, below, rather than as the step that
    // could not select it.
    run->pastTheEnd = p.stop == RestorePlan::kEntry && f.listed && p.entry > f.entries;
    const bool pastTheEnd = run->pastTheEnd;
    for (const std::string &e : f.errors)
        if (!pastTheEnd) errors.push_back("the module's run: " + e);
    if (run->child != 0 && f.errors.empty()) {
        std::string err = ReadWhole(run->errPath);
        while (!err.empty() && err.back() == '\n') err.pop_back();
        errors.push_back("the module's run failed" + (err.empty() ? std::string(run->why.empty() ? "" : ": " + run->why)
                                                                  : ":\n" + err));
    }
    if (!f.listed && errors.empty()) errors.push_back("the module did not open " + run->file);
    if (f.stopped && errors.empty() && p.finish == 1 && p.stop != RestorePlan::kAll && f.listed && !f.integrated &&
        f.selected != f.entries)
        errors.push_back("the stop selects entry " + std::to_string(f.selected) + " of " + std::to_string(f.entries) +
                         ": only a journal integrated to its last entry can be finished, so with --finish nothing "
                         "was integrated", kExitRefused);
    // The alert of an incomplete journal integrated as allowed ends the steps too.
    if (f.stopped && errors.empty() && !run->incompleteDone && !pastTheEnd &&
        !(p.stop == RestorePlan::kUntil && f.listed && !f.goToDate))
        errors.push_back("the module's window did not show what the restore's steps needed, so they ended early");

    // The entry the restore was to stop at, from 1, as the list numbers them.
    int64_t &target = run->target;
    target = f.entries;
    if (p.stop == RestorePlan::kUntil) {
        target = f.chosen;
        if (f.listed && !f.goToDate && errors.empty())
            errors.push_back("the journal lists " + std::to_string(f.entries) +
                             (f.entries == 1 ? " entry" : " entries") +
                             ": the module goes to a date only in a list of two or more, so nothing was integrated",
                             kExitRefused);
    }
    if (p.stop == RestorePlan::kEntry) {
        target = p.entry;
        if (pastTheEnd)
            errors.push_back("--until-entry " + std::to_string(p.entry) + " is past the journal's end: it lists " +
                             std::to_string(f.entries) + (f.entries == 1 ? " entry" : " entries") +
                             ", so nothing was integrated",
                             kExitRefused);
        else if (f.listed && f.chosen != p.entry)
            errors.push_back("entry " + std::to_string(p.entry) + " could not be selected in the list");
    }
    const bool listedOk = f.listed && errors.empty();
    if (listedOk && target < f.greyedAtOpen)
        errors.push_back("the database already holds the journal up to entry " + std::to_string(f.greyedAtOpen) +
                         " of " + std::to_string(f.entries) + ", past the stop at entry " + std::to_string(target),
                         kExitRefused);
}

// A dry run: the lines of the entries that would be integrated, from the module's
// export, and the summary that says how many.
void SummariseDryRun(RestoreRun *run) {
    const RestorePlan &p = run->r.plan;
    const RestoreFacts &f = run->f;
    Problems &errors = run->errors;
    const int64_t target = run->target;
    std::vector<std::string> lines;
    if (errors.empty()) {
        std::istringstream in(ReadWhole(p.exportPath));
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        if ((int64_t)lines.size() != f.entries)
            errors.push_back("the module's export holds " + std::to_string(lines.size()) + " lines for " +
                             std::to_string(f.entries) + " entries");
    }
    const int64_t from = f.greyedAtOpen + 1;
    if (errors.empty()) {
        nlohmann::ordered_json listed = nlohmann::ordered_json::array();
        for (int64_t i = from; i <= target; i++) {
            if (run->report.on) listed.push_back(lines[(size_t)(i - 1)]);
            else std::printf("%s\n", lines[(size_t)(i - 1)].c_str());
        }
        run->report.doc["would_integrate"] = listed;
    }
    const int64_t n = errors.empty() && target >= from ? target - from + 1 : 0;
    std::string &summary = run->summary;
    summary = "restore: dry run: " + Thousands((uint64_t)n) + (n == 1 ? " entry" : " entries") + " would be integrated";
    if (n > 0)
        summary += " (entries " + Thousands((uint64_t)from) + " to " + Thousands((uint64_t)target) + " of " +
                   Thousands((uint64_t)f.entries) + "), the last at " + f.chosenMoment;
    summary += "; nothing integrated, counter " + Thousands((uint64_t)run->after.counter) + "; journal not handed over";
    if (run->volumeMissing) summary += "; " + run->lacks;
}

// An integration: whether it reached the stop, the whole journal and the hand-over
// that were asked for, and the summary of what it did.
void SummariseIntegration(RestoreRun *run) {
    const RestorePlan &p = run->r.plan;
    const RestoreFacts &f = run->f;
    Problems &errors = run->errors;
    const std::string &lacks = run->lacks;
    const bool incompleteDone = run->incompleteDone;
    const JournalInfo &after = run->after;
    if (errors.empty() && f.integrated && f.lastEntry < run->target)
        errors.push_back("the integration stopped at entry " + std::to_string(f.lastEntry) + " of " +
                         std::to_string(f.entries) + ", before entry " + std::to_string(run->target));
    // Everything was asked for: a journal whose records end before the operation
    // its header names last cannot give it, whatever was integrated of what it holds.
    const bool cutShort = p.stop == RestorePlan::kAll && f.haveSpan && f.recordsTo < f.headerLast;
    if (errors.empty() && cutShort && !incompleteDone)
        errors.push_back("the journal's records end at operation " + std::to_string(f.recordsTo) +
                         ", before operation " + std::to_string(f.headerLast) +
                         ", the last its header names: everything was asked for, and the database holds the "
                         "journal only up to counter " + std::to_string(after.counter), kExitIncomplete);
    if (errors.empty() && p.finish == 1 && !f.handedOver)
        errors.push_back(incompleteDone ? lacks + ": a journal restored without it cannot be handed over"
                         : f.integrated && f.lastEntry == f.entries
                             ? std::string("the journal was not handed over to the engine")
                             : "the journal was not handed over: only a journal integrated to its last entry (" +
                                   std::to_string(f.entries) + ") can be finished",
                         incompleteDone ? kExitIncomplete : kExitFailure);
    std::string &summary = run->summary;
    if (f.integrated && f.operations == 0 && errors.empty()) {
        // A run again after everything was in: the entries left (none, or empty
        // transactions) change nothing.
        summary = "restore: nothing to integrate: the database already holds the journal";
        if (f.lastEntry > 0)
            summary += " up to entry " + Thousands((uint64_t)f.lastEntry) + " of " + Thousands((uint64_t)f.entries) +
                       (f.lastMoment.empty() ? "" : " at " + f.lastMoment);
    } else if (f.integrated) {
        summary = "restore: " + Thousands((uint64_t)f.integratedEntries) +
                  (f.integratedEntries == 1 ? " entry" : " entries") + " integrated (" +
                  Thousands((uint64_t)f.operations) + (f.operations == 1 ? " operation" : " operations") + ")";
        if (f.lastEntry > 0)
            summary += ", last entry " + Thousands((uint64_t)f.lastEntry) + " of " + Thousands((uint64_t)f.entries) +
                       (f.lastMoment.empty() ? "" : " at " + f.lastMoment);
    } else {
        summary = "restore: nothing integrated";
    }
    summary += ", counter " + Thousands((uint64_t)after.counter) +
               (cutShort ? ", short of " + Thousands((uint64_t)f.headerLast) + ", the journal header's last operation"
                         : std::string()) +
               "; journal " + (f.handedOver ? "handed over to the engine" : "not handed over");
    if (f.handedOver && !run->journalAfter.empty())
        summary += ", the database's current journal is now " + Absolute(run->journalAfter);
    if (incompleteDone) summary += "; " + lacks + ": integrated as far as the part restored goes";
    // Integrated to its end, it would have been handed over had it been in the
    // working folder: what it takes to finish it is said.
    if (errors.empty() && !f.handedOver && run->elsewhere && !run->a.Has("no-finish") && f.integrated &&
        f.lastEntry == f.entries)
        std::fprintf(stderr,
                     "zyengine restore: warning: %s was integrated to its end but not handed over to the engine: "
                     "it lies outside the working folder %s, and the engine would write to it. Give --finish "
                     "to hand that file over, or copy the journal into %s first and restore from the copy; "
                     "until then the database takes no work of its own\n",
                     run->file.c_str(), run->r.workDir.c_str(), run->r.workDir.c_str());
}

// The errors told, the exit status, and the JSON result. A signal that stopped the
// restore short of what was asked: what the module showed still goes out, the rest is
// where it stopped and how to go on.
int TellTheOutcome(RestoreRun *run) {
    const RestorePlan &p = run->r.plan;
    const RestoreFacts &f = run->f;
    Problems &errors = run->errors;
    JsonReport &report = run->report;
    const JournalInfo &after = run->after;
    const int signal = errors.empty() ? 0 : StopSignal();
    if (signal) errors.resize(run->shown);
    for (const std::string &e : errors) std::fprintf(stderr, "zyengine restore: error: %s\n", e.c_str());
    if (signal) std::fprintf(stderr, "zyengine restore: %s\n", StoppedText(f, p, signal, after.counter).c_str());
    if (!errors.empty() && !run->r.transcript.empty())
        std::fprintf(stderr, "zyengine restore: what the module showed is in %s\n", run->transcript.c_str());
    int status = errors.Status();
    if (signal) status = StopExitStatus(signal);
    // A backup short of a volume, integrated as far as it goes when that was allowed:
    // done, and never taken for a whole journal.
    else if (errors.empty() && (run->incompleteDone || (run->volumeMissing && p.allowIncomplete))) status = kExitIncomplete;
    if (report.on) {
        for (const std::string &e : errors) report.errors.push_back(e);
        if (signal) report.errors.push_back(StoppedText(f, p, signal, after.counter));
        std::vector<bool> warnings;
        for (const RestoreAlert &al : f.alerts)
            warnings.push_back(Expected(al, p) || OnlyInformative(al, p) ||
                               (al.list == kModuleAlertStrings && al.index == kSectorsRepairedAlert) ||
                               (al.list == kModuleAlertStrings && al.index == kIncompleteIntegratedAlert &&
                                p.allowIncomplete));
        report.doc["journal"] = {{"file", run->file},
                                 {"entries", f.listed ? nlohmann::ordered_json(f.entries) : nullptr},
                                 {"held_before", f.listed ? nlohmann::ordered_json(f.greyedAtOpen) : nullptr},
                                 {"first_moment", MomentJson(f.firstMoment)},
                                 {"last_moment", MomentJson(f.lastMomentListed)}};
        report.doc["integrated"] = {{"entries", f.integrated ? f.integratedEntries : 0},
                                    {"operations", f.integrated ? f.operations : 0},
                                    {"first_entry", f.replayFirst > 0 ? nlohmann::ordered_json(f.replayFirst) : nullptr},
                                    {"last_entry", f.integrated && f.lastEntry > 0 ? nlohmann::ordered_json(f.lastEntry)
                                                                                   : nullptr},
                                    {"first_moment", MomentJson(f.replayFirstMoment)},
                                    {"last_moment", MomentJson(f.integrated ? f.lastMoment : std::string())}};
        report.doc["dry_run"] = p.dryRun;
        report.doc["counter"] = {{"before", run->before.counter}, {"after", after.counter}};
        report.doc["handed_over"] = f.handedOver;
        report.doc["current_journal"] = run->journalAfter.empty() ? nlohmann::ordered_json(nullptr)
                                                                  : nlohmann::ordered_json(Absolute(run->journalAfter));
        nlohmann::ordered_json sectors = nlohmann::ordered_json::array();
        for (const std::string &l : run->damage.lines) sectors.push_back(l);
        report.doc["damaged_sectors"] = sectors;
        report.doc["alerts"] = AlertsJson(f.alerts, warnings);
        report.doc["stopped_by"] = signal ? nlohmann::ordered_json(StopSignalName(signal)) : nullptr;
    }
    return report.End(run->summary, status);
}

}  // namespace

int RunRestore(const CommandArgs &a) {
    RestoreRun run(a);
    if (const int status = ParseRestoreArgs(a, &run.r)) return status;
    run.report.Start("restore", a.Has("json"));
    run.report.doc["database"] = Absolute(run.r.db);
    run.report.doc["asked"] = AskedJson(run.r);
    CatchStopSignals(nullptr);
    if (const int status = FindWhatToOpen(&run)) return status;
    FILE *told = nullptr;
    if (const int status = WriteRunFiles(&run, &told)) return status;
    RunTheModule(&run, told);
    CollectWhatTheModuleShowed(&run);
    JudgeTheRun(&run);
    if (run.r.plan.dryRun)
        SummariseDryRun(&run);
    else
        SummariseIntegration(&run);
    return TellTheOutcome(&run);
}

}  // namespace zy
