// The sub-commands of zyengine. Each runs a command line that the parser of
// cli_args.h has checked against the command's entry in command_table.cpp, and returns
// the exit status (0 success, 1 failure with a message on standard error, 2 bad
// usage). main.cpp only hands the command line over.
#pragma once

#include "cli_args.h"

namespace zy {

// Each in the file named for its command: RunBackupJournal in cmd_backup_journal.cpp.
int RunNew(const CommandArgs &a);
int RunOpen(const CommandArgs &a);
int RunRestore(const CommandArgs &a);
int RunVerify(const CommandArgs &a);
int RunRun(const CommandArgs &a);
int RunApply(const CommandArgs &a);
int RunDump(const CommandArgs &a);
int RunCopy(const CommandArgs &a);
int RunBackupJournal(const CommandArgs &a);
int RunDamage(const CommandArgs &a);
int RunJournal(const CommandArgs &a);

// A command with the words after its name, parsed as on the command line.
inline int CmdBackupJournal(int argc, char **argv) { return RunCommand("backup-journal", argc, argv); }
inline int CmdDamage(int argc, char **argv) { return RunCommand("damage", argc, argv); }
inline int CmdJournal(int argc, char **argv) { return RunCommand("journal", argc, argv); }

}  // namespace zy
