// A command run on a power-cut tree until the power goes: it runs through the shell in
// a process group of its own; when the tree freezes at the chosen operation the whole
// group is killed before the frozen operation is let go, so no code of it runs after
// the cut, and the caller then cuts the power.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "powercut_fixture.h"

extern char **environ;

namespace powercuttest {

struct CutRun {
    bool cut = false;       // the tree froze while the command ran
    bool finished = false;  // the command ended on its own (status holds its exit status)
    int status = -1;
    uint64_t operations = 0;   // changing operations the command made on the tree
    std::string out, err;
};

// Runs `command` with the tree frozen after `cutAfter` of its changing operations
// (negative: never frozen). `files` is a folder off the tree for its output. A command
// still running after `limit` is killed and reported neither cut nor finished.
inline CutRun RunUntilCut(powercut::PowerFs *fs, const std::string &command, int64_t cutAfter,
                          const std::string &files, std::chrono::seconds limit = std::chrono::seconds(120)) {
    CutRun r;
    const uint64_t before = powercut::Operations(fs);
    powercut::FreezeAfter(fs, cutAfter);
    const std::string out = files + "/.cut-out", err = files + "/.cut-err";
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&io, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char *argv[] = {&shell[0], &dashC[0], &text[0], nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, shell.c_str(), &io, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&io);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        powercut::FreezeAfter(fs, -1);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.finished = true;
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        const bool frozen = powercut::Frozen(fs);
        if (frozen || std::chrono::steady_clock::now() > deadline) {
            r.cut = frozen;
            kill(-pid, SIGKILL);
            powercut::Unfreeze(fs);
            waitpid(pid, &status, 0);
            // Whatever else of the group is still dying has nothing left to do on the tree.
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    r.operations = powercut::Operations(fs) - before;
    powercut::FreezeAfter(fs, -1);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

}  // namespace powercuttest
