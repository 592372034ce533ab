// The engine's side of a plug-in module's calls: one host session per open database,
// the entry routine the module calls (HostEngineEntry), and the run loop that
// initialises the module, starts its run and performs that run as a task of the
// engine, after the module's own call has returned. Whenever the module gives the
// engine time (EX_Yield, EX_Pause) the engine redraws its own window and watches for
// the end of an operator script.
#pragma once
#include <cstdint>
#include <string>

#include "database.h"
#include "param_block.h"
#include "zp_plugin.h"
#include "zp_types.h"
#include "zp_uitypes.h"

namespace zy {

struct HostOptions {
    uint32_t flags = 0;                         // EX_Get_infos 272
    uint32_t version = kDefaultEngineVersion;   // EX_Get_infos 276
    bool verbose = false;                       // tell what happens on stderr
};

struct EngineWindow;   // area_window.h
struct ScriptWatch;    // script_watch.h

struct HostSession {
    Database *db = nullptr;
    HostOptions options;
    int16_t structref = 0;          // the structure file, open read-only through the layer
    Handle engineRecord = 0;        // EX_Get_infos 4
    Handle loginfo = 0;             // EX_Get_loginfo 266, stable for the session
    uint32_t entryToken = 0;        // token of HostEngineEntry in the initialisation record
    RunRoutineProc pendingRun = nullptr;
    bool inRun = false;
    bool endRunSeen = false;
    int runs = 0;                   // runs performed
    bool performed = false;         // an action was performed, or a journal handed over
    int32_t lastCall = 0;           // the last selector received (a session's calls are not
                                    // kept: an integration makes millions)
    ZyPackProc zypack = nullptr;    // the module's entry point, once initialised
    EngineWindow *window = nullptr; // the engine window, while it is shown
    ScriptWatch *watch = nullptr;   // the end of an operator script, when one drives the run
};

// Opens the structure file through the layer and prepares the records. The database
// stays the caller's.
HostSession *HostBegin(Database *db, const HostOptions &options, std::string *error);
// Takes over the journal state record after a run that integrated something (its
// counter never: that is the database's), closes the structure file, frees the records.
bool HostEnd(HostSession *s, std::string *error);

// The routine whose token the module receives; serves the session of HostBegin.
extern "C" void HostEngineEntry(int32_t selector, void *block);

// Initialises the module (-1, then -200), then either lets the module launch itself
// (launch) or delivers a start request (area event 16, when -1), and performs every
// run the module asks for until none is pending. False when the module never got
// going (no entry point).
bool HostRunModule(HostSession *s, ZyPackProc zypack, bool launch, std::string *error);

// The pieces of HostRunModule, for the engine window's loop (area_window.h).
// Initialises the module (-1, then -200); false without an entry point.
bool HostInitialise(HostSession *s, ZyPackProc zypack, std::string *error);
// Delivers one area event (selector 1) for the area `area` of the current port and
// returns the event's message as the module left it (102: the module drew its area).
int32_t HostAreaEvent(HostSession *s, int16_t what, int32_t when, const Rect &area,
                      Point where, uint16_t modifiers);
// Performs the runs the module asked for, one after the other, each after the call
// that asked for it has returned. Returns the number performed.
int HostPerformRuns(HostSession *s);

// Text of the journal state record for the module (tests read it).
JournalInfo ReadLogInfo(Handle loginfo);
void WriteLogInfo(Handle loginfo, const JournalInfo &info);

}  // namespace zy
