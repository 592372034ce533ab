// What the mount (mount.cpp) and the operations it serves (fuse_ops.cpp) share.
#pragma once
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "durable_model.h"

namespace powercut {

struct OpenFile {
    int fd = -1;
    NodeId node = 0;
};

struct PowerFs {
    std::string backing, mountpoint;
    struct fuse *fuse = nullptr;
    std::thread loop;
    std::atomic<bool> stop{false};

    // Everything below is guarded by `lock`; the operations hold it from start to end.
    std::mutex lock;
    std::condition_variable changed;   // frozen, or let go
    Model model;
    std::map<uint64_t, OpenFile> files;   // by the handle given to the kernel
    uint64_t nextHandle = 1;
    int64_t freezeAt = -1;
    uint64_t operations = 0;
    bool frozen = false;
    bool failing = false;   // after Unfreeze: every operation fails
};

const struct fuse_operations *Operations();

}  // namespace powercut
