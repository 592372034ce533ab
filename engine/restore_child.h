// What `zyengine restore` tells the `zyengine open` it runs, besides its command line
// (through the environment, cleared by the child as it takes it): the restore's
// process id, so that the child stops its work (as an operator would stop it) when
// the restore is gone, killed without a chance to pass a signal on; and the restore's
// scratch folder, which the child then removes, since nobody else will. `verify` runs
// its child the same way. The hold on
// the database goes to the child the same way (db_hold.h).
#pragma once
#include <string>
#include <vector>

namespace zy {

// "NAME=VALUE" entries for the environment of the restore's child, whose scratch
// folder is `scratch`.
std::vector<std::string> RestoreChildEnvironment(const std::string &scratch);

struct RestoreChild {
    long parent = 0;        // the restore's process id; 0: not a restore's child
    std::string scratch;    // its scratch folder
};

// At the start of `open`, after CatchStopSignals: takes and clears the variables.
// With them, the parent's death is a stop signal (SIGUSR1, PR_SET_PDEATHSIG), sent at
// once when the parent is already gone. False when this run is no restore's child.
bool TakeRestoreChild(RestoreChild *child);

// Whether the restore that started this run has gone.
bool RestoreParentGone(const RestoreChild &child);

// Whether `dir` is named as a scratch folder of restore or verify
// (zyengine-restore-XXXXXX, zyengine-verify-XXXXXX).
bool IsCommandScratch(const std::string &dir);

// Removes such a scratch folder and what it holds (files, links, which are not
// followed, and folders three levels down); any other folder is left alone.
void RemoveRestoreScratch(const std::string &dir);

}  // namespace zy
