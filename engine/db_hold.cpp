// The hold of a database for one run (db_hold.h): flock(2) on DB/B.lock, with the
// holders' process ids and commands written in it, one line each ("PID COMMAND"): the
// run that took the lock first, then the commands it handed the hold to.
#include "db_hold.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "database.h"
#include "file_bytes.h"

namespace zy {

namespace {

const char kHoldVariable[] = "ZYENGINE_HOLD_FD";

// The descriptor ZYENGINE_HOLD_FD names, when it is open on the file at lockPath; the
// variable is cleared.
int InheritedHold(const std::string &lockPath) {
    const char *text = std::getenv(kHoldVariable);
    int fd = -1;
    if (text && *text) {
        char *end = nullptr;
        const long n = std::strtol(text, &end, 10);
        struct stat held, file;
        if (*end == 0 && n >= 0 && n <= 65535 && fstat((int)n, &held) == 0 &&
            stat(lockPath.c_str(), &file) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            fd = (int)n;
    }
    unsetenv(kHoldVariable);
    return fd;
}

struct Holder {
    long pid = 0;
    std::string command;
};

std::vector<Holder> ReadHolders(int fd) {
    char buf[512];
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    std::vector<Holder> out;
    if (n <= 0) return out;
    buf[n] = 0;
    std::istringstream in(buf);
    for (std::string line; std::getline(in, line);) {
        Holder h;
        std::istringstream words(line);
        if (words >> h.pid >> h.command && h.pid > 0) out.push_back(h);
    }
    return out;
}

bool Alive(long pid) { return kill((pid_t)pid, 0) == 0 || errno == EPERM; }

// "process 123 (zyengine restore)": the first holder still running (the run that took
// the lock, or once it is gone, the command it handed the hold to). A run writes its
// line right after it took the lock: one just taken is given a moment for it.
std::string HolderText(int fd) {
    std::vector<Holder> holders = ReadHolders(fd);
    for (int i = 0; i < 100 && holders.empty(); i++) {
        usleep(2000);
        holders = ReadHolders(fd);
    }
    if (holders.empty()) return "another process";
    size_t i = 0;
    while (i < holders.size() && !Alive(holders[i].pid)) i++;
    if (i == holders.size()) i = 0;
    std::string text = "process " + std::to_string(holders[i].pid) + " (zyengine " + holders[i].command;
    if (i > 0) text += ", started by zyengine " + holders[0].command + " " + std::to_string(holders[0].pid);
    return text + ")";
}

// The first line replaces what an earlier run left (written over, then cut to its
// length, so that the file never reads empty while the lock is held); a run the hold
// was handed to adds its own.
bool WriteHolderLine(int fd, const char *command, bool append) {
    const std::string line = std::to_string((long)getpid()) + " " + command + "\n";
    struct stat st;
    const uint64_t at = append && fstat(fd, &st) == 0 ? (uint64_t)st.st_size : 0;
    if (!WriteAllAt(fd, reinterpret_cast<const uint8_t *>(line.data()), line.size(), at)) return false;
    return append || ftruncate(fd, (off_t)line.size()) == 0;
}

}  // namespace

DbHold::~DbHold() { ReleaseDatabase(this); }

std::string DatabaseLockPath(const std::string &db) {
    DbPaths p;
    std::string ignored;
    if (!ResolveDatabase(db, &p, &ignored)) return "";
    return p.folder + "/" + p.base + ".lock";
}

bool HoldDatabase(const std::string &db, const char *command, DbHold *hold, std::string *error) {
    ReleaseDatabase(hold);
    DbPaths p;
    std::string ignored;
    struct stat st;
    if (!ResolveDatabase(db, &p, &ignored) || stat(p.data.c_str(), &st) != 0) {
        unsetenv(kHoldVariable);
        return true;
    }
    const std::string lockPath = p.folder + "/" + p.base + ".lock";
    int fd = InheritedHold(lockPath);
    const bool inherited = fd >= 0;
    if (inherited) {
        // Not handed on again unasked.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    } else {
        fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            *error = SysError("cannot hold the database for this run:", lockPath);
            return false;
        }
    }
    // An inherited descriptor shares the lock of the run that handed it over, so it
    // is granted at once; any other is refused while another run holds the database.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            *error = "the database " + p.folder + " is in use: " + HolderText(fd) +
                     " holds it. A database is held by one run at a time; try again once that run has ended";
        } else {
            *error = SysError("cannot hold the database for this run:", lockPath);
        }
        close(fd);
        return false;
    }
    if (!WriteHolderLine(fd, command, inherited)) {
        *error = SysError("cannot hold the database for this run:", lockPath);
        close(fd);
        return false;
    }
    hold->fd = fd;
    hold->inherited = inherited;
    hold->lockPath = lockPath;
    return true;
}

void ReleaseDatabase(DbHold *hold) {
    if (hold->fd < 0) return;
    // The holders' lines stay: the next run to take the lock writes its own over them,
    // and until then nobody is refused who would read them.
    close(hold->fd);
    hold->fd = -1;
    hold->inherited = false;
    hold->lockPath.clear();
}

bool ShareHold(const DbHold &hold, int *fd, std::string *environment) {
    if (hold.fd < 0) {
        errno = EBADF;
        return false;
    }
    const int shared = fcntl(hold.fd, F_DUPFD, 3);
    if (shared < 0) return false;
    *fd = shared;
    *environment = std::string(kHoldVariable) + "=" + std::to_string(shared);
    return true;
}

}  // namespace zy
