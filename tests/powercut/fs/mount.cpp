// Mounting the power-cut file system on a thread of its own, freezing it, and the cut
// itself: the mount ended, the backing folder rewritten with what survives.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "powercut_fs.h"
#include "powercut_internal.h"

// LeakSanitizer's suppressions for the programs that serve this file system: under
// load, libfuse keeps some of the request records it allocates inside
// fuse_session_process_buf (120 bytes each) past fuse_destroy, so a sanitised test run
// would fail on memory that is libfuse's own and not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
    return "leak:libfuse3.so\n";
}

namespace powercut {

namespace {

// The session's requests, one at a time, until asked to stop: a loop of our own, so
// that a stop needs no request from the kernel to be seen.
void Serve(PowerFs *fs) {
    struct fuse_session *se = fuse_get_session(fs->fuse);
    const int fd = fuse_session_fd(se);
    struct fuse_buf buf;
    memset(&buf, 0, sizeof buf);
    while (!fs->stop && !fuse_session_exited(se)) {
        struct pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, 20);
        if (ready <= 0) continue;
        const int got = fuse_session_receive_buf(se, &buf);
        if (got == -EINTR || got == -EAGAIN) continue;
        if (got <= 0) break;
        fuse_session_process_buf(se, &buf);
    }
    free(buf.mem);
}

// Ends the serving thread and the mount. Closing the device aborts the connection, so
// nothing still inside the tree can hold the unmount up.
void End(PowerFs *fs) {
    {
        std::lock_guard<std::mutex> g(fs->lock);
        fs->failing = true;
        fs->changed.notify_all();
    }
    fs->stop = true;
    if (fs->loop.joinable()) fs->loop.join();
    fuse_unmount(fs->fuse);
    fuse_destroy(fs->fuse);
    for (auto &f : fs->files)
        if (f.second.fd >= 0) close(f.second.fd);
    fs->files.clear();
}

}  // namespace

PowerFs *Mount(const std::string &backing, const std::string &mountpoint, std::string *why) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        *why = std::string("/dev/fuse: ") + strerror(errno);
        return nullptr;
    }
    PowerFs *fs = new PowerFs;
    fs->backing = backing;
    fs->mountpoint = mountpoint;
    if (!ScanFolder(backing, &fs->model, why)) {
        delete fs;
        return nullptr;
    }
    char name[] = "powercutfs";
    char *argv[] = {name, nullptr};
    struct fuse_args args = FUSE_ARGS_INIT(1, argv);
    fs->fuse = fuse_new(&args, Operations(), sizeof(struct fuse_operations), fs);
    fuse_opt_free_args(&args);
    if (fs->fuse == nullptr) {
        *why = "fuse_new failed";
        delete fs;
        return nullptr;
    }
    if (fuse_mount(fs->fuse, mountpoint.c_str()) != 0) {
        *why = "the mount of " + mountpoint + " was refused";
        fuse_destroy(fs->fuse);
        delete fs;
        return nullptr;
    }
    fs->loop = std::thread(Serve, fs);
    return fs;
}

void FreezeAfter(PowerFs *fs, int64_t ops) {
    std::lock_guard<std::mutex> g(fs->lock);
    fs->freezeAt = ops < 0 ? -1 : (int64_t)fs->operations + ops;
}

bool Frozen(PowerFs *fs) {
    std::lock_guard<std::mutex> g(fs->lock);
    return fs->frozen;
}

uint64_t Operations(PowerFs *fs) {
    std::lock_guard<std::mutex> g(fs->lock);
    return fs->operations;
}

void Unfreeze(PowerFs *fs) {
    std::lock_guard<std::mutex> g(fs->lock);
    fs->failing = true;
    fs->changed.notify_all();
}

void SyncAll(PowerFs *fs) {
    std::lock_guard<std::mutex> g(fs->lock);
    SyncEverything(&fs->model);
}

bool CutPower(PowerFs *fs, const CutOptions &options, std::string *why) {
    End(fs);
    bool ok = true;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(fs->backing, ec)) {
        std::filesystem::remove_all(e.path(), ec);
        if (ec) break;
    }
    if (ec) {
        *why = fs->backing + ": " + ec.message();
        ok = false;
    }
    ok = ok && WriteSurvivors(fs->model, options, fs->backing, why);
    delete fs;
    return ok;
}

void Unmount(PowerFs *fs) {
    End(fs);
    delete fs;
}

}  // namespace powercut
