// A power-cut file system for one test: a backing folder and a mount point in a
// temporary folder, mounted at once; the power cut and the tree mounted again. Where
// FUSE is not to be had, Mounted() is false and says why, and the test skips.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "powercut_fs.h"
#include "support/temp_dir.h"

namespace powercuttest {

struct Tree {
    zytest::TempDir dir{"zy-powercut"};
    std::string backing = dir / "backing";
    std::string mount = dir / "mnt";
    powercut::PowerFs *fs = nullptr;
    std::string why;

    Tree() {
        std::filesystem::create_directories(backing);
        std::filesystem::create_directories(mount);
    }
    ~Tree() {
        if (fs) powercut::Unmount(fs);
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    // Mounts the backing folder as it is now; false (with why) when FUSE is missing.
    bool Mount() {
        fs = powercut::Mount(backing, mount, &why);
        return fs != nullptr;
    }
    // Cuts the power and mounts what survived.
    bool CutAndRemount(const powercut::CutOptions &o = powercut::CutOptions()) {
        powercut::PowerFs *was = fs;
        fs = nullptr;
        if (!powercut::CutPower(was, o, &why)) return false;
        return Mount();
    }
    // Cuts the power and leaves the tree unmounted: what survived is in `backing`.
    bool Cut(const powercut::CutOptions &o = powercut::CutOptions()) {
        powercut::PowerFs *was = fs;
        fs = nullptr;
        return powercut::CutPower(was, o, &why);
    }
    std::string operator/(const std::string &name) const { return mount + "/" + name; }
};

inline std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool Exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs `f` in a forked child and gives back the text it returns. The test process serves
// the tree itself, so it must never map a file of the tree into its own memory (SQLite
// maps the data file's shared memory): unmapping waits for the kernel to write the
// mapping back through the serving thread, which may be waiting for the memory-map lock
// the unmapping holds. A child has a memory of its own.
inline std::string InChild(const std::function<std::string()> &f) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text = f();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while (pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return text;
}

}  // namespace powercuttest
