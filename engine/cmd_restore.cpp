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
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands.h"
#include "database.h"
#include "db_hold.h"
#include "module_ids.h"
#include "progress_line.h"
#include "restore_child.h"
#include "restore_script.h"
#include "restore_volumes.h"
#include "stop_signals.h"
#include "zp_files.h"
#include "zp_text.h"

extern char **environ;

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
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1904 || y > 2040 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59)
        return false;
    if (mo == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return false;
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

std::string Absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// Why an operator could not type the text in the module's file dialog, nullptr when
// one could: every character must have a Windows-1252 key, and none may be a control
// character, which the dialog's field drops or takes for a key of its own.
const char *Untypable(const std::string &text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return "it holds a control character, such as a newline";
    std::vector<unsigned char> cp(text.size() + 1);
    if (ConvertTextExact(reinterpret_cast<const unsigned char *>(text.data()), (int32_t)text.size(), cp.data(),
                         (int32_t)cp.size(), nullptr) < 0)
        return "a character has no Windows-1252 form";
    return nullptr;
}

// The file's four-character type as the module's file dialog sees it.
OSType FileType(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash), name = path.substr(slash + 1);
    unsigned char counted[256];
    const int32_t n = ConvertTextExact(reinterpret_cast<const unsigned char *>(name.data()), (int32_t)name.size(),
                                       counted + 1, 255, nullptr);
    OSType type = 0, creator = 0;
    if (n < 0) return 0;
    counted[0] = (unsigned char)n;
    if (GetFileTypeCreator(counted, VolumeForFolder(folder.c_str()), &type, &creator) != noErr) return 0;
    return type;
}

// A file the module is to open: there, readable, of the right type, with a path the
// dialog can be given.
bool CheckFile(const std::string &path, bool backup, std::string *why) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
        *why = path + ": not a file that can be read";
        return false;
    }
    if (const char *untypable = Untypable(path)) {
        // Quoted, so that what the name holds shows as it is, on one line.
        *why = ScriptText(path) + ": the module's file dialog cannot be given this path (" + untypable +
               "); rename the file";
        return false;
    }
    // The dialog hands back names of at most 63 characters (it lists longer ones greyed).
    if (path.size() - path.find_last_of('/') - 1 > 63) {
        *why = path + ": the module's file dialog cannot hand back a name longer than 63 characters; rename the file";
        return false;
    }
    const OSType type = FileType(path);
    const OSType journal = FOURCC('Z', 'L', 'O', 'G'), archive = FOURCC('Z', 'y', 'i', 'b');
    if (backup && type != archive) {
        *why = path + (type == journal ? ": this is a journal; give it with --journal"
                                       : ": not a journal backup (its file type is not Zyib, nor its name *.zyib)");
        return false;
    }
    if (!backup && type != journal) {
        *why = path + (type == archive ? ": this is a journal backup; give its first file with --backup"
                                       : ": not a journal (its file type is not ZLOG, nor its name *.journal)");
        return false;
    }
    return true;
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

std::string SelfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "zyengine";
    path[n] = 0;
    return path;
}

// A private folder for the script, the transcript and the export; removed at the end.
struct Scratch {
    std::string dir;
    ~Scratch() {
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

bool WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

std::string ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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
        out.Show(text, phase, std::chrono::duration<double>(now - start).count());
    }
    void Clear() { out.Clear(); }
};

// The transcript file made anew and empty for this run (one left by an earlier run is
// replaced: --force was checked), open for reading: the restore reads only what this
// run's module writes into it. nullptr with *why when it cannot be made.
FILE *FreshTranscript(const std::string &path, std::string *why) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        *why = path + ": cannot be replaced: " + std::strerror(errno);
        return nullptr;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *in = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (!in) {
        *why = path + ": cannot be made: " + std::strerror(errno);
        if (fd >= 0) close(fd);
    }
    return in;
}

// Runs the module with the script and follows the transcript (read through `in`) until
// the run ends, passing the stop signals on to it. The child inherits the database's
// hold. The child's exit status (-1 when it could not be started or was killed).
int RunModule(const RestoreArgs &r, const std::string &script, const std::string &transcript, FILE *in,
              const std::string &errPath, const std::string &scratch, const DbHold &hold, RestoreFacts *facts,
              Progress *progress, std::string *why) {
    const std::string self = SelfPath();
    std::vector<std::string> words = {self,     "open",       Absolute(r.db), "--launch",  "--headless",
                                      "--script", script,     "--transcript", transcript, "--force",
                                      "--work-dir", r.workDir};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int heldFd = -1;
    std::vector<std::string> added = RestoreChildEnvironment(scratch);
    std::string holdEntry;
    if (hold.fd >= 0) {
        if (!ShareHold(hold, &heldFd, &holdEntry)) {
            *why = std::string("cannot hand the database's hold to the module's run: ") + std::strerror(errno);
            return -1;
        }
        added.push_back(holdEntry);
    }
    std::vector<char *> env;
    for (std::string &e : added) env.push_back(&e[0]);
    for (char **e = environ; *e; e++) env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &io, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&io);
    if (heldFd >= 0) close(heldFd);
    if (spawned != 0) {
        *why = "cannot start " + self + ": " + std::strerror(spawned);
        return -1;
    }
    TranscriptReader reader;
    int status = 0, passedOn = 0;
    for (;;) {
        // Each stop signal goes on to the module's run, which stops its work at the
        // next safe point and ends as after the operator's stop. (Before the wait: a
        // child not yet waited for keeps its process id.)
        for (; passedOn < StopSignalCount(); passedOn++) kill(pid, StopSignal());
        const pid_t done = waitpid(pid, &status, WNOHANG);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) reader.Take(std::string(buf, n), facts);
        std::clearerr(in);
        progress->Show(*facts, r.plan.dryRun);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            *why = std::string("lost the module's run: ") + std::strerror(errno);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The alerts that tell what happened without anything going wrong with what was asked:
// sectors repaired from parity (the journal is whole), operations left out that the
// journal's header never confirmed (only listed entries can be integrated), and
// transactions dropped at the journal's end (never listed) unless the finish was
// asked for, which they prevent.
bool OnlyInformative(const RestoreAlert &al, const RestorePlan &p) {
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

std::string AlertText(const RestoreAlert &al) {
    std::string s = al.message;
    if (!al.text.empty()) s += " " + al.text;
    s += " (alert " + std::to_string(al.number) + ")";
    if (!al.explanation.empty()) s += "\n  " + al.explanation;
    return s;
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

int RunRestore(const CommandArgs &a) {
    RestoreArgs r;
    if (const int status = ParseRestoreArgs(a, &r)) return status;
    RestorePlan &p = r.plan;

    std::string why, journalBefore, journalAfter;
    JournalInfo before, after;
    CatchStopSignals(nullptr);
    DbHold hold;
    if (!HoldDatabase(r.db, "restore", &hold, &why) || !ReadJournalState(r.db, &before, &journalBefore, &why)) {
        Failure(a, why);
        std::printf("restore: nothing integrated; journal not handed over\n");
        return kExitFailure;
    }
    const std::string file = Absolute(r.file);
    DbPaths paths;
    if (!ResolveDatabase(r.db, &paths, &why)) {
        Failure(a, why);
        std::printf("restore: nothing integrated; journal not handed over\n");
        return kExitFailure;
    }
    r.workDir = Absolute(r.workDir.empty() ? paths.folder : r.workDir);
    bool ok = CheckFile(file, r.backup, &why);
    // A journal outside the working folder is not the engine's to write to unless the
    // user says so: the question of the finish is answered no.
    const bool elsewhere = ok && !r.backup && !SameFolder(FolderOf(file), r.workDir);
    if (elsewhere && p.finish == -1) p.finish = 0;
    BackupVolumes volumes;
    if (ok && r.backup) {
        ok = FindBackupVolumes(file, &volumes, &why);
        for (size_t i = 1; ok && i < volumes.files.size(); i++) ok = CheckFile(volumes.files[i], true, &why);
        p.files = volumes.files;
    } else {
        p.files = {file};
    }
    Scratch scratch;
    if (ok) ok = MakeScratch(&scratch, &why);
    if (!ok) {
        Failure(a, why);
        std::printf("restore: nothing integrated, counter %lld; journal not handed over\n", (long long)before.counter);
        return kExitFailure;
    }
    const std::string transcript = r.transcript.empty() ? scratch.dir + "/transcript" : Absolute(r.transcript);
    const std::string script = scratch.dir + "/steps", errPath = scratch.dir + "/engine.err";
    p.exportPath = scratch.dir + "/export.txt";
    if (!WriteFile(script, RestoreScript(p))) {
        Failure(a, script + ": cannot be written");
        std::printf("restore: nothing integrated, counter %lld; journal not handed over\n", (long long)before.counter);
        return kExitFailure;
    }

    FILE *told = FreshTranscript(transcript, &why);
    if (!told) {
        Failure(a, why);
        std::printf("restore: nothing integrated, counter %lld; journal not handed over\n", (long long)before.counter);
        return kExitFailure;
    }

    RestoreFacts f;
    Progress progress;
    progress.out.mode = ProgressModeFor(a.Has("progress"));
    progress.out.prefix = "restore: ";
    // A stop asked before the module's run began: nothing is started.
    const int child = StopSignal() ? 0
                                   : RunModule(r, script, transcript, told, errPath, scratch.dir, hold, &f, &progress, &why);
    std::fclose(told);
    progress.Clear();
    if (!ReadJournalState(r.db, &after, &journalAfter, &why)) after = before;

    // What went wrong, in the order the operator would have seen it.
    std::vector<std::string> errors;
    for (const RestoreAlert &al : f.alerts) {
        if (Expected(al, p)) continue;
        if (OnlyInformative(al, p))
            std::fprintf(stderr, "zyengine restore: warning: %s\n", AlertText(al).c_str());
        else
            errors.push_back(AlertText(al) + MomentsOfTheJournal(al, f));
    }
    for (const RestoreQuestion &q : f.questions)
        if (q.id == QuestionId(kIncompleteBackupQuestion))
            errors.push_back("the journal backup could not be restored whole, so nothing was integrated" +
                             (q.text.empty() ? std::string() : ": " + q.text));
    // What the module showed (its alerts and questions), before what the restore makes
    // of its run.
    const size_t shown = errors.size();
    // An entry past the list's end is said once, below, rather than as the step that
    // could not select it.
    const bool pastTheEnd = p.stop == RestorePlan::kEntry && f.listed && p.entry > f.entries;
    for (const std::string &e : f.errors)
        if (!pastTheEnd) errors.push_back("the module's run: " + e);
    if (child != 0 && f.errors.empty()) {
        std::string err = ReadWhole(errPath);
        while (!err.empty() && err.back() == '\n') err.pop_back();
        errors.push_back("the module's run failed" + (err.empty() ? std::string(why.empty() ? "" : ": " + why)
                                                                  : ":\n" + err));
    }
    if (!f.listed && errors.empty()) errors.push_back("the module did not open " + file);
    if (f.stopped && errors.empty() && p.finish == 1 && p.stop != RestorePlan::kAll && f.listed && !f.integrated &&
        f.selected != f.entries)
        errors.push_back("the stop selects entry " + std::to_string(f.selected) + " of " + std::to_string(f.entries) +
                         ": only a journal integrated to its last entry can be finished, so with --finish nothing "
                         "was integrated");
    if (f.stopped && errors.empty() && !pastTheEnd && !(p.stop == RestorePlan::kUntil && f.listed && !f.goToDate))
        errors.push_back("the module's window did not show what the restore's steps needed, so they ended early");

    // The entry the restore was to stop at, from 1, as the list numbers them.
    int64_t target = f.entries;
    if (p.stop == RestorePlan::kUntil) {
        target = f.chosen;
        if (f.listed && !f.goToDate && errors.empty())
            errors.push_back("the journal lists " + std::to_string(f.entries) +
                             (f.entries == 1 ? " entry" : " entries") +
                             ": the module goes to a date only in a list of two or more, so nothing was integrated");
    }
    if (p.stop == RestorePlan::kEntry) {
        target = p.entry;
        if (pastTheEnd)
            errors.push_back("--until-entry " + std::to_string(p.entry) + " is past the journal's end: it lists " +
                             std::to_string(f.entries) + (f.entries == 1 ? " entry" : " entries") +
                             ", so nothing was integrated");
        else if (f.listed && f.chosen != p.entry)
            errors.push_back("entry " + std::to_string(p.entry) + " could not be selected in the list");
    }
    const bool listedOk = f.listed && errors.empty();
    if (listedOk && target < f.greyedAtOpen)
        errors.push_back("the database already holds the journal up to entry " + std::to_string(f.greyedAtOpen) +
                         " of " + std::to_string(f.entries) + ", past the stop at entry " + std::to_string(target));

    std::string summary;
    if (p.dryRun) {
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
        if (errors.empty())
            for (int64_t i = from; i <= target; i++) std::printf("%s\n", lines[(size_t)(i - 1)].c_str());
        const int64_t n = errors.empty() && target >= from ? target - from + 1 : 0;
        summary = "restore: dry run: " + Thousands((uint64_t)n) + (n == 1 ? " entry" : " entries") + " would be integrated";
        if (n > 0)
            summary += " (entries " + Thousands((uint64_t)from) + " to " + Thousands((uint64_t)target) + " of " +
                       Thousands((uint64_t)f.entries) + "), the last at " + f.chosenMoment;
        summary += "; nothing integrated, counter " + Thousands((uint64_t)after.counter) + "; journal not handed over";
    } else {
        if (errors.empty() && f.integrated && f.lastEntry < target)
            errors.push_back("the integration stopped at entry " + std::to_string(f.lastEntry) + " of " +
                             std::to_string(f.entries) + ", before entry " + std::to_string(target));
        // Everything was asked for: a journal whose records end before the operation
        // its header names last cannot give it, whatever was integrated of what it holds.
        const bool cutShort = p.stop == RestorePlan::kAll && f.haveSpan && f.recordsTo < f.headerLast;
        if (errors.empty() && cutShort)
            errors.push_back("the journal's records end at operation " + std::to_string(f.recordsTo) +
                             ", before operation " + std::to_string(f.headerLast) +
                             ", the last its header names: everything was asked for, and the database holds the "
                             "journal only up to counter " + std::to_string(after.counter));
        if (errors.empty() && p.finish == 1 && !f.handedOver)
            errors.push_back(f.integrated && f.lastEntry == f.entries
                                 ? std::string("the journal was not handed over to the engine")
                                 : "the journal was not handed over: only a journal integrated to its last entry (" +
                                       std::to_string(f.entries) + ") can be finished");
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
        if (f.handedOver && !journalAfter.empty())
            summary += ", the database's current journal is now " + Absolute(journalAfter);
        // Integrated to its end, it would have been handed over had it been in the
        // working folder: what it takes to finish it is said.
        if (errors.empty() && !f.handedOver && elsewhere && !a.Has("no-finish") && f.integrated &&
            f.lastEntry == f.entries)
            std::fprintf(stderr,
                         "zyengine restore: warning: %s was integrated to its end but not handed over to the engine: "
                         "it lies outside the working folder %s, and the engine would write to it. Give --finish "
                         "to hand that file over, or copy the journal into %s first and restore from the copy; "
                         "until then the database takes no work of its own\n",
                         file.c_str(), r.workDir.c_str(), r.workDir.c_str());
    }
    // A signal that stopped the restore short of what was asked: what the module showed
    // still goes out, the rest is where it stopped and how to go on.
    const int signal = errors.empty() ? 0 : StopSignal();
    if (signal) errors.resize(shown);
    for (const std::string &e : errors) std::fprintf(stderr, "zyengine restore: error: %s\n", e.c_str());
    if (signal) std::fprintf(stderr, "zyengine restore: %s\n", StoppedText(f, p, signal, after.counter).c_str());
    if (!errors.empty() && !r.transcript.empty())
        std::fprintf(stderr, "zyengine restore: what the module showed is in %s\n", transcript.c_str());
    std::printf("%s\n", summary.c_str());
    if (signal) return StopExitStatus(signal);
    return errors.empty() ? kExitOk : kExitFailure;
}

}  // namespace zy
