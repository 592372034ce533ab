// The engine's side of a plug-in module's calls: one host session per open database,
// the entry routine the module calls (HostEngineEntry), and the run loop that
// initialises the module, starts its run and performs that run as a task of the
// engine, after the module's own call has returned.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "param_block.h"
#include "zp_plugin.h"
#include "zp_types.h"

namespace zy {

struct HostOptions {
    uint32_t flags = 0;                         // EX_Get_infos 272
    uint32_t version = kDefaultEngineVersion;   // EX_Get_infos 276
    bool verbose = false;                       // tell what happens on stderr
};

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
    std::vector<int32_t> calls;     // every selector received, in order
};

// Opens the structure file through the layer and prepares the records. The database
// stays the caller's.
HostSession *HostBegin(Database *db, const HostOptions &options, std::string *error);
// Takes over the journal state record, closes the structure file, frees the records.
bool HostEnd(HostSession *s, std::string *error);

// The routine whose token the module receives; serves the session of HostBegin.
extern "C" void HostEngineEntry(int32_t selector, void *block);

// Initialises the module (-1, then -200), then either lets the module launch itself
// (launch) or delivers a start request (area event 16, when -1), and performs every
// run the module asks for until none is pending. False when the module never got
// going (no entry point).
bool HostRunModule(HostSession *s, ZyPackProc zypack, bool launch, std::string *error);

// Text of the journal state record for the module (tests read it).
JournalInfo ReadLogInfo(Handle loginfo);
void WriteLogInfo(Handle loginfo, const JournalInfo &info);

}  // namespace zy
