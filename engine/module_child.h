// The module's run as a child process, for the commands that drive the module's window
// unattended (restore, verify): `zyengine open DB --launch --headless` with the
// operator script they wrote, its transcript read back as it grows. The child is given
// the database's hold (db_hold.h), is told the parent's process id and scratch folder
// (restore_child.h), and gets every stop signal the parent catches, so that it stops
// the module's work as an operator would; a parent killed outright has the child stop
// the same way and remove the scratch folder.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "db_hold.h"
#include "restore_script.h"

namespace zy {

struct ModuleChild {
    std::string db;           // the database the child opens (absolute)
    std::string workDir;      // its --work-dir (absolute)
    std::string script;       // the operator script
    std::string transcript;   // where the child writes what the module showed
    std::string errPath;      // the child's standard error goes there
    std::string scratch;      // the parent's scratch folder, which the child removes if the parent dies
};

// Starts the child, reads the transcript through `in` (opened on child.transcript by
// FreshTranscript) into *facts as it grows, calls `poll` (if any) after each look, and
// waits for the child's end. Stop signals caught meanwhile go on to the child. The
// child's exit status; -1 when it could not be started (*why says why) or did not
// exit by itself.
int RunModuleChild(const ModuleChild &child, FILE *in, const DbHold &hold, RestoreFacts *facts,
                   const std::function<void()> &poll, std::string *why);

// The transcript file made anew and empty for this run (one there is replaced: the
// caller has checked it may be), open for reading: the caller reads only what this
// run's module writes into it. nullptr with *why when it cannot be made.
FILE *FreshTranscript(const std::string &path, std::string *why);

// Whether the module can be given `path` as a journal (backup false) or a journal
// backup's file (backup true) in its file dialog: there, readable, of that type, with a
// path the dialog's field can take and a name it can hand back. False with *why.
bool ModuleCanOpen(const std::string &path, bool backup, std::string *why);

// Why an operator could not type the text in the module's file dialog, nullptr when
// one could.
const char *Untypable(const std::string &text);

// The path from the current directory when it is relative.
std::string Absolute(const std::string &path);
// The running program.
std::string SelfPath();
// A whole file written, or read ("" when it cannot be).
bool WriteFile(const std::string &path, const std::string &text);
std::string ReadWhole(const std::string &path);

}  // namespace zy
