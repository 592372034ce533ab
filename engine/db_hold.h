// One run at a time on a database. Every command that works on a database for a while
// (open, restore, run, apply, backup-journal) holds it for its whole length: an
// exclusive flock(2) on the lock file B.lock in the database folder, taken before the
// command reads or changes anything. A second run is refused at once, with the
// holder's process id and command, which the holder writes into the lock file. A
// lock dies with the last process that holds it, so a killed run never leaves the
// database held. A run may hand its hold to a command it starts (the restore's
// `zyengine open`): the child inherits the locked descriptor and is told its number
// in ZYENGINE_HOLD_FD.
#pragma once
#include <string>

namespace zy {

// The hold of one run; released when it goes (or by ReleaseDatabase).
struct DbHold {
    int fd = -1;              // the locked lock file, -1 when nothing is held
    bool inherited = false;   // handed over by the run that started this one
    std::string lockPath;
    DbHold() = default;
    DbHold(const DbHold &) = delete;
    DbHold &operator=(const DbHold &) = delete;
    ~DbHold();
};

// The lock file of the database folder DB (DB/B.lock); empty when DB is no valid name.
std::string DatabaseLockPath(const std::string &db);

// Holds DB for this run, `command` ("run", "restore", ...) being what the lock file
// names with this process's id. True when held, and also when DB is not a database
// (a bad name, no data file): there is nothing to hold then, and the command's own
// checks say what is wrong. False, with *error naming the database and the process
// and command that hold it, when another run has it; or when the lock file cannot be
// made. A descriptor of this database's lock file named in ZYENGINE_HOLD_FD is taken
// as this run's hold when its lock is (or can be) this process's; the variable is
// cleared either way, so nothing this run starts inherits it unasked.
bool HoldDatabase(const std::string &db, const char *command, DbHold *hold, std::string *error);

// Lets go of the hold (the lock goes once no process that inherited it still runs).
void ReleaseDatabase(DbHold *hold);

// For a command this run starts: a descriptor of the hold that the child inherits
// (not closed at exec) and "ZYENGINE_HOLD_FD=N" for its environment. The caller closes
// *fd once the child has started; the hold stays this run's too. False (errno) when
// no descriptor can be made, or nothing is held.
bool ShareHold(const DbHold &hold, int *fd, std::string *environment);

}  // namespace zy
