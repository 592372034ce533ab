// What a run of the module comes to, for the command that ran it (restore, verify):
// the exit status each alert the module showed stands for, from the table of
// cli_args.h (README.md, "Exit statuses"). The alerts of the module are its own
// (module_ids.h names the ones told apart here).
#pragma once
#include "restore_script.h"

namespace zy {

// The exit status an alert stands for when it is not a mere warning: kExitRefused for
// a journal that is not the database's or a stop outside it, kExitIncomplete for a
// journal that is not whole (a backup beyond repair or short of a volume, a journal
// that cannot be read to its end, transactions left open at its end), kExitEngineRefused
// for an entry the engine refused or had no room for, kExitFailure for any other.
int AlertExitStatus(const RestoreAlert &alert);

}  // namespace zy
