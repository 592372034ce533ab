// The sub-commands of zyengine. Each runs a command line that the parser of
// cli_args.h has checked against the command's entry in command_table.cpp, and returns
// the exit status (0 success, 1 failure with a message on standard error, 2 bad
// usage). main.cpp only hands the command line over.
#pragma once

#include "cli_args.h"

namespace zy {

int RunNew(const CommandArgs &a);             // commands.cpp
int RunRun(const CommandArgs &a);
int RunApply(const CommandArgs &a);
int RunDump(const CommandArgs &a);
int RunCopy(const CommandArgs &a);
int RunOpen(const CommandArgs &a);            // cmd_open.cpp
int RunRestore(const CommandArgs &a);         // cmd_restore.cpp
int RunBackupJournal(const CommandArgs &a);   // backup_writer.cpp
int RunDamage(const CommandArgs &a);          // damage.cpp
int RunJournal(const CommandArgs &a);         // journal_listing.cpp

// A command with the words after its name, parsed as on the command line.
inline int CmdBackupJournal(int argc, char **argv) { return RunCommand("backup-journal", argc, argv); }
inline int CmdDamage(int argc, char **argv) { return RunCommand("damage", argc, argv); }
inline int CmdJournal(int argc, char **argv) { return RunCommand("journal", argc, argv); }

}  // namespace zy
