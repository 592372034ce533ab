// `zyengine open`: the database opened with the restore module, shown on the desktop
// (SDL2) or headless, either of them driven by an operator script when one is given,
// with a transcript. Without --launch the
// engine shows its own window, whose area starts the module's run when clicked; with
// it the module starts its run at initialisation. Either way the command ends when
// the run has ended, and closes the database. The module's default folder (its working
// journal, the journal restored from a backup, its trace and history) is the
// database's folder, or the one --work-dir names: never wherever the command happened
// to be started. The database is held for the whole
// command (db_hold.h). SIGINT, SIGTERM and SIGHUP stop the run as the operator would:
// the module's work is stopped with its own stop button, the window closed, and the
// command exits 128 + the signal (stop_signals.h).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "area_window.h"
#include "commands.h"
#include "database.h"
#include "db_hold.h"
#include "engine_host.h"
#include "module_loader.h"
#include "progress_line.h"
#include "restore_child.h"
#include "script_watch.h"
#include "stop_signals.h"
#include "zp_backend.h"
#include "zp_dates.h"
#include "zp_files.h"
#include "zp_resources.h"

namespace zy {

namespace {

struct OpenArgs {
    std::string db;
    HostOptions host;
    bool launch = false;
    int16_t width = 1024, height = 768;
    bool headless = false;
    std::string script, transcript, module;   // empty: not given
    std::string workDir;                       // empty: the database's folder
};

// WxH, each within what a screen of the layer can be.
bool ParseScreen(const char *text, int16_t *width, int16_t *height) {
    const char *x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string w(text, static_cast<size_t>(x - text));
    uint64_t wv, hv;
    if (!ParseArgNumber(w.c_str(), 4096, &wv) || !ParseArgNumber(x + 1, 4096, &hv)) return false;
    if (wv < 320 || hv < 240) return false;
    *width = static_cast<int16_t>(wv);
    *height = static_cast<int16_t>(hv);
    return true;
}

// 0 when the arguments are good, else the exit status after a message.
int ParseOpenArgs(const CommandArgs &a, OpenArgs *o) {
    o->db = a.operands[0];
    uint64_t version = o->host.version, flags = o->host.flags;
    int status = 0;
    if (!OptionNumber(a, "engine-version", 0, 0xFFFFFFFFu, &version, &status) ||
        !OptionNumber(a, "engine-flags", 0, 0xFFFFFFFFu, &flags, &status))
        return status;
    o->host.version = static_cast<uint32_t>(version);
    o->host.flags = static_cast<uint32_t>(flags);
    if (a.Get("screen") && !ParseScreen(a.Get("screen"), &o->width, &o->height))
        return UsageError(a, std::string("--screen wants WxH from 320x240 to 4096x4096, not \"") + a.Get("screen") +
                                 "\"");
    o->headless = a.Has("headless");
    if (a.Get("script")) o->script = a.Get("script");
    if (a.Get("transcript")) o->transcript = a.Get("transcript");
    // Headless, only a script can give input: without one the run would wait forever.
    if (o->headless && o->script.empty()) return UsageError(a, "--headless needs --script FILE");
    // A transcript replaces its file: one that is there already is the user's, unless
    // they say otherwise.
    struct stat st;
    if (!o->transcript.empty() && !a.Has("force") && stat(o->transcript.c_str(), &st) == 0)
        return Failure(a, o->transcript + " already exists; give --force to replace it");
    if (a.Get("module")) o->module = a.Get("module");
    if (a.Get("work-dir")) {
        o->workDir = a.Get("work-dir");
        if (stat(o->workDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Failure(a, "--work-dir " + o->workDir + ": not a folder");
    }
    o->launch = a.Has("launch");
    if (o->launch) o->host.flags |= kInfoLaunchedByEngine;
    // A module told it was launched starts its run by itself: there is nothing to click.
    if (o->host.flags & kInfoLaunchedByEngine) o->launch = true;
    o->host.verbose = a.Has("verbose");
    return 0;
}

bool StartBackend(const OpenArgs &o, std::string *why) {
    if (o.headless) {
        if (StartHeadlessBackend(o.width, o.height, o.script.c_str(),
                                 o.transcript.empty() ? nullptr : o.transcript.c_str())) return true;
        *why = "the headless screen cannot start (see above)";
        return false;
    }
    // Without a display SDL falls back to a window that is drawn nowhere and gets no
    // input, and the run would wait forever; a driver asked for by name is trusted.
    if (SdlBackendAvailable() && StartSdlBackend(o.width, o.height)) {
        // A script drives the real window as it drives the headless screen.
        if (o.script.empty() && o.transcript.empty()) return true;
        if (StartOperatorScript(o.script.empty() ? nullptr : o.script.c_str(),
                                o.transcript.empty() ? nullptr : o.transcript.c_str()))
            return true;
        StopBackend();
        *why = "the operator script or the transcript cannot be used (see above)";
        return false;
    }
    *why = "no window can be shown here (is there a display?); use --headless --script FILE, "
           "or run under Xvfb (xvfb-run zyengine open ...)";
    return false;
}

// Loads, opens and starts everything in order, performs the run and takes it all
// down again. The exit status.
int Open(const CommandArgs &a, const OpenArgs &o) {
    std::string why;
    int16_t engineRes = -1;
    if (!o.launch && (engineRes = OpenEngineResources(&why)) == -1) {
        return Failure(a, why);
    }
    LoadedModule module;
    if (!LoadModule(o.module, &module, &why)) {
        if (engineRes != -1) CloseResFile(engineRes);
        return Failure(a, why);
    }
    Database *db = OpenDatabase(o.db, kSessionHost, GetDateTime(), &why);
    if (!db) {
        UnloadModule(&module);
        if (engineRes != -1) CloseResFile(engineRes);
        return Failure(a, why);
    }
    if (o.host.verbose && !DbJournalInStep(db))
        std::fprintf(stderr, "zyengine: the journal %s is not in step with the database\n",
                     DbJournalPath(db).c_str());
    // Before the module is initialised: everything it writes in volume 0 goes there.
    const std::string work = o.workDir.empty() ? DbFiles(db).folder : o.workDir;
    if (!SetDefaultFolder(work.c_str())) {
        CloseDatabase(db, GetDateTime(), &why);
        UnloadModule(&module);
        if (engineRes != -1) CloseResFile(engineRes);
        return Failure(a, work + ": cannot be the module's working folder");
    }
    if (o.host.verbose) std::fprintf(stderr, "zyengine: the module works in %s\n", work.c_str());
    // The screen must be up before the module is initialised: it prepares its drawing
    // then, and may start its run at once.
    bool ok = StartBackend(o, &why);
    HostSession *s = ok ? HostBegin(db, o.host, &why) : nullptr;
    ok = s != nullptr;
    if (ok) {
        if (!o.script.empty()) s->watch = NewScriptWatch(ScriptWatchOptions());
        ok = o.launch ? HostRunModule(s, module.zypack, true, &why)
                      : HostRunWithEngineWindow(s, module.zypack, &why);
        DisposeScriptWatch(s->watch);
        s->watch = nullptr;
        std::string ending;
        if (!HostEnd(s, &ending) && ok) {
            why = ending;
            ok = false;
        }
    }
    std::string closing;
    if (!CloseDatabase(db, GetDateTime(), &closing) && ok) {
        why = closing;
        ok = false;
    }
    if (!ok && TranscriptIsOpen()) TranscriptLine(("error: " + why).c_str());
    // A step of the script that failed ended the run early: it did not do what the
    // script said. The transcript names the step already.
    const int failedStep = o.script.empty() ? 0 : OperatorScriptFailedLine();
    StopBackend();
    // Last: windows the module made may still point at its drawing procedures.
    UnloadModule(&module);
    if (engineRes != -1) CloseResFile(engineRes);
    if (!ok) {
        return Failure(a, why);
    }
    if (failedStep != 0)
        return Failure(a, "step " + std::to_string(failedStep) + " of the operator script failed, so the steps after it were not taken");
    return 0;
}

// From the signal handler: the layer takes it up at the module's next event poll.
void StopAsTheOperator(int) { RequestOperatorStop(); }

}  // namespace

int RunOpen(const CommandArgs &a) {
    OpenArgs o;
    if (const int status = ParseOpenArgs(a, &o)) return status;
    CatchStopSignals(StopAsTheOperator);
    RestoreChild child;
    TakeRestoreChild(&child);
    DbHold hold;
    std::string why;
    if (!HoldDatabase(o.db, "open", &hold, &why)) return Failure(a, why);
    int status = Open(a, o);
    if (const int signal = StopSignal()) {
        JournalInfo state;
        std::string journal, ignored;
        const std::string counter =
            ReadJournalState(o.db, &state, &journal, &ignored) ? ", counter " + Thousands((uint64_t)state.counter) : "";
        const std::string cause = RestoreParentGone(child) ? "the restore that started it has gone"
                                                           : std::string("stopped by ") + StopSignalName(signal);
        std::fprintf(stderr,
                     "zyengine open: %s: the run was ended as the operator ends it (the module's work stopped at its "
                     "next safe point, its window closed) and the database closed%s\n",
                     cause.c_str(), counter.c_str());
        status = StopExitStatus(signal);
    }
    // Nobody else is left to remove the restore's files; before the hold goes, so
    // that once the database is free they are gone.
    if (RestoreParentGone(child)) RemoveRestoreScratch(child.scratch);
    ReleaseDatabase(&hold);
    return status;
}

}  // namespace zy
