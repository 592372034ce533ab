// A FUSE file system for power-cut tests: it passes everything through to a backing
// folder and keeps, beside it, what a disk would hold (durable_model.h): the data and
// names that fsync and fdatasync of files and folders made durable. A cut throws the
// rest away (or keeps a random part of it), rewrites the backing folder with what
// survives, and the folder can be mounted again, as a disk after the power came back.
//
// The file system is served by a thread of the calling process, so a test holds it in
// hand: it counts the operations that change something (writes, truncations, syncs,
// creates, links, renames, unlinks, folders made and removed) and can freeze at the Nth.
// Frozen, the operation that came in waits, and so does every later one, as if the
// machine stopped there; the test then kills what runs on it and cuts the power.
//
// Plain files and folders only (no symbolic links, devices or extended attributes);
// locks are left to the kernel, which keeps them for the mount.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "durable_model.h"

namespace powercut {

struct PowerFs;   // a mounted tree; opaque

// Mounts `backing` at `mountpoint` (both folders that exist), its content taken as
// durable. nullptr, with the reason, when FUSE is not to be had here (no /dev/fuse, or
// the mount is refused): a test then skips.
PowerFs *Mount(const std::string &backing, const std::string &mountpoint, std::string *why);

// Freezes the tree at the operation after the first `ops` changing operations (0: at
// the next one); a negative count never freezes, the default.
void FreezeAfter(PowerFs *fs, int64_t ops);
bool Frozen(PowerFs *fs);
// Changing operations served so far (the frozen one not included).
uint64_t Operations(PowerFs *fs);
// Lets the frozen operation and every later one fail with EIO, none of them recorded:
// called once whatever ran on the tree is being killed, so that its processes can end.
void Unfreeze(PowerFs *fs);

// Everything written so far made durable, as sync(1) does.
void SyncAll(PowerFs *fs);

// The power goes: the mount ends (processes still inside get errors), the backing
// folder is rewritten with what the cut leaves, and `fs` is freed. False, with the
// reason, when the backing folder could not be rewritten.
bool CutPower(PowerFs *fs, const CutOptions &options, std::string *why);
// A clean unmount: everything written is kept. `fs` is freed.
void Unmount(PowerFs *fs);

}  // namespace powercut
