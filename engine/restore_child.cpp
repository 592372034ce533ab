// The restore's child (restore_child.h): its parent's id and scratch folder through
// the environment, the parent's death as a stop signal, and the scratch folder
// removed by the child that outlived its parent.
#include "restore_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "stop_signals.h"

namespace zy {

namespace {

const char kParentVariable[] = "ZYENGINE_RESTORE_PARENT";
const char kScratchVariable[] = "ZYENGINE_RESTORE_SCRATCH";
// The scratch folders of the commands that run the module as a child; a verify's holds
// a database folder and a working folder, two levels of folders at most.
const char *const kScratchPrefixes[] = {"zyengine-restore-", "zyengine-verify-"};
const int kScratchDepth = 3;
// Not one of the three the terminal or a service manager sends: a hang-up that nohup
// keeps from the restore must not stop its child either.
const int kParentGoneSignal = SIGUSR1;

}  // namespace

std::vector<std::string> RestoreChildEnvironment(const std::string &scratch) {
    return {std::string(kParentVariable) + "=" + std::to_string((long)getpid()),
            std::string(kScratchVariable) + "=" + scratch};
}

bool TakeRestoreChild(RestoreChild *child) {
    *child = RestoreChild{};
    const char *parent = std::getenv(kParentVariable), *scratch = std::getenv(kScratchVariable);
    if (parent && *parent) {
        char *end = nullptr;
        const long pid = std::strtol(parent, &end, 10);
        if (*end == 0 && pid > 1) child->parent = pid;
    }
    if (child->parent && scratch) child->scratch = scratch;
    unsetenv(kParentVariable);
    unsetenv(kScratchVariable);
    if (!child->parent) return false;
    CatchStopSignalAlso(kParentGoneSignal);
    prctl(PR_SET_PDEATHSIG, kParentGoneSignal);
    // Gone before the notice was asked for: it will never come.
    if (RestoreParentGone(*child)) raise(kParentGoneSignal);
    return true;
}

bool RestoreParentGone(const RestoreChild &child) { return child.parent != 0 && (long)getppid() != child.parent; }

namespace {

// Removes what the folder open at `fd` holds: files and links (never followed) at
// once, folders once emptied, down to `depth` levels of folders; a deeper one is left.
void RemoveInside(int fd, int depth) {
    const int listing = dup(fd);
    DIR *d = listing < 0 ? nullptr : fdopendir(listing);
    if (!d) {
        if (listing >= 0) close(listing);
        return;
    }
    while (const dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(fd, e->d_name, 0);
            continue;
        }
        if (depth <= 0) continue;
        const int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        RemoveInside(sub, depth - 1);
        close(sub);
        unlinkat(fd, e->d_name, AT_REMOVEDIR);
    }
    closedir(d);
}

}  // namespace

bool IsCommandScratch(const std::string &dir) {
    const size_t slash = dir.find_last_of('/');
    const std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    for (const char *prefix : kScratchPrefixes)
        if (name.compare(0, std::strlen(prefix), prefix) == 0 && name.size() > std::strlen(prefix)) return true;
    return false;
}

void RemoveRestoreScratch(const std::string &dir) {
    if (!IsCommandScratch(dir)) return;
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    RemoveInside(fd, kScratchDepth);
    close(fd);
    rmdir(dir.c_str());
}

}  // namespace zy
