// What a disk holds of a tree that programs change: for every file the bytes its last
// fsync or fdatasync made durable and the writes since, for every folder the names its
// last fsync made durable and the name changes since. A power cut keeps the durable
// state and, when asked, some of what was not synced, as a disk that wrote back part of
// its cache does.
//
// The model knows no file contents beyond that: the live bytes are in the backing
// folder, which is read as it is. It does know the live names, since every change of a
// name goes through it, and finds nodes by path through them.
//
// Rules a cut follows (the strict ones: only what a program made durable is certain):
// - A file's data and length are durable up to its last fsync or fdatasync (both the
//   same here). Writes and truncations since are lost; with `keepSome`, each 4 KiB page
//   of an unsynced write and each unsynced truncation survives or not at random, in
//   the order they were made (a later write over the same bytes wins when both stay).
// - A name (create, link, rename, unlink, mkdir, rmdir) is durable once its folder was
//   fsynced after the change. A rename between two folders is two changes, one in
//   each. With `keepSome`, a random prefix of each folder's unsynced changes survives
//   (metadata reaches a disk in order); a rename inside one folder is one change.
// - So a file never synced and whose name was never synced vanishes; a file whose name
//   is durable but whose data never was is there with the length it had when durable
//   (empty for a new file).
// - Extended attributes, modes and times are not modelled.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace powercut {

using NodeId = uint64_t;   // 0 is no node

struct CutOptions {
    bool keepSome = false;   // false: everything not synced is lost
    uint32_t seed = 0;       // the choice of what stays, when keepSome
};

struct DataChange {
    bool truncate = false;        // false: a write of `bytes` at `offset`
    uint64_t offset = 0;          // a truncation's new length
    std::vector<uint8_t> bytes;
};

struct NameEdit {
    std::string name;
    NodeId node = 0;   // 0 removes the name
};

// Edits that reach the disk together (a rename inside one folder is two).
using NameChange = std::vector<NameEdit>;

struct Node {
    bool folder = false;
    mode_t mode = 0644;
    // A file:
    std::vector<uint8_t> durable;
    std::vector<DataChange> pending;
    // A folder:
    std::map<std::string, NodeId> live, durableNames;
    std::vector<NameChange> pendingNames;
};

struct Model {
    std::map<NodeId, Node> nodes;
    NodeId root = 0;
    NodeId next = 1;
};

// A model whose durable state is everything in `folder` (a disk just mounted). False,
// with the reason, when the folder cannot be read, or holds something other than plain
// files and folders.
bool ScanFolder(const std::string &folder, Model *m, std::string *why);

// The node a path ("/" or "/a/b") names in the live tree, 0 when none.
NodeId Lookup(const Model &m, const std::string &path);
// The folder of a path and its last component; false when the folder does not exist.
bool SplitPath(const Model &m, const std::string &path, NodeId *parent, std::string *name);

// Live changes, made after the backing folder made them. `parent` is a folder node.
NodeId AddNode(Model *m, NodeId parent, const std::string &name, bool folder, mode_t mode);
void RemoveName(Model *m, NodeId parent, const std::string &name);
void AddLink(Model *m, NodeId node, NodeId parent, const std::string &name);
// Replaces what `to` named, if anything.
void MoveName(Model *m, NodeId fromParent, const std::string &from, NodeId toParent, const std::string &to);
void RecordWrite(Model *m, NodeId node, uint64_t offset, const void *bytes, size_t size);
void RecordTruncate(Model *m, NodeId node, uint64_t length);

// fsync or fdatasync of a file; fsync of a folder.
void SyncData(Model *m, NodeId node);
void SyncNames(Model *m, NodeId folder);
// Everything durable, as sync(1) followed by a clean unmount leaves it.
void SyncEverything(Model *m);

// Writes what survives a cut into `folder`, which must be empty: the folders and files
// reachable from the root through surviving names, each file with its surviving bytes.
// A node reached under two names becomes two links of one file. False, with the
// reason, when the folder cannot be written.
bool WriteSurvivors(const Model &m, const CutOptions &options, const std::string &folder, std::string *why);

}  // namespace powercut
