// The operations of the power-cut file system: each is done on the backing folder and
// then told to the model of what the disk holds, under the tree's one lock. Every
// operation first passes the gate, where a frozen tree holds it.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <dirent.h>
#include <unistd.h>

#include "powercut_internal.h"

namespace powercut {

namespace {

using Guard = std::unique_lock<std::mutex>;

// Works only inside a FUSE callback, where the library's context belongs to the request being
// served.
PowerFs *Fs() { return static_cast<PowerFs *>(fuse_get_context()->private_data); }

// FUSE paths start with a slash, so joining needs no separator.
std::string Backing(PowerFs *fs, const char *path) { return fs->backing + path; }

// 0 to go on, or -EIO once the tree stopped. A changing operation that reaches the
// freeze point freezes the tree and waits there; so does every operation after it.
int Gate(PowerFs *fs, Guard &g, bool changes) {
    if (!fs->failing && !fs->frozen && changes) {
        // `freezeAt` is compared with the operations let through so far. With 3, the first three
        // changing operations pass and the fourth freezes the tree, uncounted and not yet done. A
        // negative value does not freeze.
        if (fs->freezeAt >= 0 && (int64_t)fs->operations >= fs->freezeAt) {
            fs->frozen = true;
            fs->changed.notify_all();
        } else {
            // Counted before the operation is tried, so one that then fails counts as well.
            fs->operations++;
        }
    }
    // The wait gives up the lock, so that others can reach the gate and Release can run. It ends
    // only when `failing` is set, and the held operation then returns -EIO without having touched
    // the backing folder or the model.
    if (fs->frozen) fs->changed.wait(g, [fs] { return fs->failing; });
    return fs->failing ? -EIO : 0;
}

// Null means no open handle, and callers that can do so then go by path. The pointer is for use
// under the lock, since Release erases entries.
OpenFile *FileOf(PowerFs *fs, const struct fuse_file_info *fi) {
    if (fi == nullptr) return nullptr;
    auto it = fs->files.find(fi->fh);
    return it == fs->files.end() ? nullptr : &it->second;
}

// Remembers the node with the descriptor, so that work on an open handle reaches the right node
// even after its name was moved or removed. Folders are kept with fd -1. The caller holds the
// lock.
uint64_t Keep(PowerFs *fs, int fd, NodeId node) {
    const uint64_t h = fs->nextHandle++;
    fs->files[h] = OpenFile{fd, node};
    return h;
}

void *Init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
    // The kernel's inode numbers are the backing files', which the layer's one-writer
    // rule compares; nothing is cached, so every look goes to the backing folder; an
    // unlinked open file is unlinked (not hidden under another name, which would be a
    // rename the model sees); and writes come through as they are made.
    cfg->use_ino = 1;
    cfg->hard_remove = 1;
    // Lets the library pass a null path for work on an open handle, hence the checks for null in
    // the operations below.
    cfg->nullpath_ok = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    // The library takes what this returns as the new private_data, so it must hand back the same
    // pointer for Fs() to keep working.
    return fuse_get_context()->private_data;
}

// Answers from the backing folder, so programs see the live size and not the durable one.
int GetAttr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, false)) return e;
    if (OpenFile *f = FileOf(fs, fi)) return fstat(f->fd, st) == 0 ? 0 : -errno;
    if (path == nullptr) return -EBADF;
    return lstat(Backing(fs, path).c_str(), st) == 0 ? 0 : -errno;
}

int OpenDir(const char *path, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, false)) return e;
    const NodeId n = Lookup(fs->model, path);
    if (n == 0 || !fs->model.nodes[n].folder) return -ENOENT;
    // No backing folder is opened: the handle carries just the node, which is all that ReadDir and
    // FsyncDir need.
    fi->fh = Keep(fs, -1, n);
    return 0;
}

// Lists the model's live names and not the backing folder's. Passing 0 as the offset of every
// entry tells the library that the whole listing comes in one call, so the offset asked for is not
// used.
int ReadDir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info *fi,
            enum fuse_readdir_flags) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, false)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr && path == nullptr) return -EBADF;
    const NodeId n = f ? f->node : Lookup(fs->model, path);
    const auto it = fs->model.nodes.find(n);
    if (it == fs->model.nodes.end() || !it->second.folder) return -ENOENT;
    fill(buf, ".", nullptr, 0, (enum fuse_fill_dir_flags)0);
    fill(buf, "..", nullptr, 0, (enum fuse_fill_dir_flags)0);
    for (const auto &e : it->second.live)
        if (fill(buf, e.first.c_str(), nullptr, 0, (enum fuse_fill_dir_flags)0) != 0) break;
    return 0;
}

// Serves both files and folders. A folder's handle has fd -1, and there is nothing to close.
int Release(const char *, struct fuse_file_info *fi) {
    // Never held at the gate: a killed process's files must close.
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    auto it = fs->files.find(fi->fh);
    if (it == fs->files.end()) return 0;
    if (it->second.fd >= 0) close(it->second.fd);
    fs->files.erase(it);
    return 0;
}

// Counts as a changing operation although no name changes, because it moves the durable state: a
// cut can so fall right before the sync. The backing folder itself is not synced; durability
// exists in the model alone.
int FsyncDir(const char *, int, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr) return -EBADF;
    SyncNames(&fs->model, f->node);
    return 0;
}

int MkDir(const char *path, mode_t mode) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    NodeId parent;
    std::string name;
    // Comes before mkdir, so that the backing folder is not changed when the model has no place to
    // record it.
    if (!SplitPath(fs->model, path, &parent, &name)) return -ENOENT;
    // On failure the model is left alone; it is told only what the backing folder really did.
    if (mkdir(Backing(fs, path).c_str(), mode) != 0) return -errno;
    AddNode(&fs->model, parent, name, true, mode & 07777);
    return 0;
}

// unlink and rmdir.
int RemoveWith(const char *path, int (*remove)(const char *)) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    NodeId parent;
    std::string name;
    if (!SplitPath(fs->model, path, &parent, &name)) return -ENOENT;
    if (remove(Backing(fs, path).c_str()) != 0) return -errno;
    // The node outlives the name, so a cut before the parent is synced can bring the file back
    // with its durable bytes.
    RemoveName(&fs->model, parent, name);
    return 0;
}

int Unlink(const char *path) { return RemoveWith(path, unlink); }
int RmDir(const char *path) { return RemoveWith(path, rmdir); }

int Rename(const char *from, const char *to, unsigned int flags) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    // Flags such as an exchange of two names are refused, since MoveName can only move one name
    // over another.
    if (flags & ~(unsigned)RENAME_NOREPLACE) return -EINVAL;
    NodeId fromParent, toParent;
    std::string fromName, toName;
    if (!SplitPath(fs->model, from, &fromParent, &fromName) || !SplitPath(fs->model, to, &toParent, &toName))
        return -ENOENT;
    // The flags are passed on, so the backing file system itself enforces RENAME_NOREPLACE before
    // the model moves anything.
    if (renameat2(AT_FDCWD, Backing(fs, from).c_str(), AT_FDCWD, Backing(fs, to).c_str(), flags) != 0) return -errno;
    MoveName(&fs->model, fromParent, fromName, toParent, toName);
    return 0;
}

int Link(const char *from, const char *to) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    NodeId parent;
    std::string name;
    const NodeId node = Lookup(fs->model, from);
    if (node == 0 || !SplitPath(fs->model, to, &parent, &name)) return -ENOENT;
    if (link(Backing(fs, from).c_str(), Backing(fs, to).c_str()) != 0) return -errno;
    // The new name leads to the same node, so the links share their unsynced writes, and a sync
    // through one holds for all of them.
    AddLink(&fs->model, node, parent, name);
    return 0;
}

int Chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    // Not a changing operation: it neither counts nor triggers the freeze, though it waits like
    // the others once the tree is frozen.
    if (int e = Gate(fs, g, false)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr && path == nullptr) return -EBADF;
    const int rc = f ? fchmod(f->fd, mode) : chmod(Backing(fs, path).c_str(), mode);
    if (rc != 0) return -errno;
    const NodeId n = f ? f->node : Lookup(fs->model, path);
    // Set at once with nothing pending, so what a cut leaves has the latest mode, synced or not.
    if (n != 0) fs->model.nodes[n].mode = mode & 07777;
    return 0;
}

// Times are passed to the backing file and the model is told nothing, so this does not count as a
// change.
int Utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, false)) return e;
    if (OpenFile *f = FileOf(fs, fi)) return futimens(f->fd, tv) == 0 ? 0 : -errno;
    if (path == nullptr) return -EBADF;
    return utimensat(AT_FDCWD, Backing(fs, path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

// The backing file is opened without O_APPEND: the kernel gives every write its
// offset, and pwrite on an appending descriptor would ignore it.
int OpenFlags(int flags) { return (flags & ~(O_APPEND | O_CREAT | O_EXCL | O_NOCTTY)) | O_CLOEXEC; }

int Open(const char *path, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    // A plain open changes nothing, but one with O_TRUNC empties the file and so has to count and
    // be able to freeze.
    const bool truncates = (fi->flags & O_TRUNC) != 0;
    if (int e = Gate(fs, g, truncates)) return e;
    const NodeId n = Lookup(fs->model, path);
    if (n == 0) return -ENOENT;
    const int fd = open(Backing(fs, path).c_str(), OpenFlags(fi->flags));
    if (fd < 0) return -errno;
    // Recorded only once the open has worked. The old bytes stay durable until the next fsync, so
    // a cut may bring them back.
    if (truncates) RecordTruncate(&fs->model, n, 0);
    fi->fh = Keep(fs, fd, n);
    return 0;
}

int Create(const char *path, mode_t mode, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    NodeId parent;
    std::string name;
    if (!SplitPath(fs->model, path, &parent, &name)) return -ENOENT;
    // The file may already be there, in which case this acts as an open and must not add a second
    // node for it.
    const NodeId existing = Lookup(fs->model, path);
    int flags = OpenFlags(fi->flags);
    // With O_EXCL the backing open fails if a file is there that the model does not know, instead
    // of letting the two drift apart.
    if (existing == 0) flags |= O_CREAT | O_EXCL;
    else if (fi->flags & O_EXCL) return -EEXIST;
    const int fd = open(Backing(fs, path).c_str(), flags, mode);
    if (fd < 0) return -errno;
    NodeId n = existing;
    // A new file starts empty with its name pending in the parent, so it needs no truncation
    // record; an existing one does when O_TRUNC emptied it.
    if (n == 0) n = AddNode(&fs->model, parent, name, false, mode & 07777);
    else if (fi->flags & O_TRUNC) RecordTruncate(&fs->model, n, 0);
    fi->fh = Keep(fs, fd, n);
    return 0;
}

int Read(const char *, char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, false)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr) return -EBADF;
    size_t done = 0;
    // Reads until the request is full or the file ends, because the kernel takes a short answer as
    // the end of the file.
    while (done < size) {
        const ssize_t n = pread(f->fd, buf + done, size - done, offset + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -errno;
        if (n == 0) break;
        done += (size_t)n;
    }
    return (int)done;
}

// One call becomes one pending write in the model and one counted operation. A large write by a
// program may arrive as several calls, so a cut can fall between its parts.
int Write(const char *, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr) return -EBADF;
    size_t done = 0;
    int err = 0;
    while (done < size) {
        const ssize_t n = pwrite(f->fd, buf + done, size - done, offset + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A pwrite that takes nothing sets no errno; calling it a full disk gives the caller
            // an error and ends the loop.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += (size_t)n;
    }
    // Only the bytes that reached the backing file are recorded, so that the model does not hold
    // more than the live file.
    if (done > 0) RecordWrite(&fs->model, f->node, (uint64_t)offset, buf, done);
    // If 4096 of 8192 bytes went in before an error, the answer is 4096 and the error is dropped.
    // An error is returned only when nothing was written.
    return done > 0 || err == 0 ? (int)done : -err;
}

int Truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr && path == nullptr) return -EBADF;
    const NodeId n = f ? f->node : Lookup(fs->model, path);
    if (n == 0) return -ENOENT;
    const int rc = f ? ftruncate(f->fd, size) : truncate(Backing(fs, path).c_str(), size);
    if (rc != 0) return -errno;
    // Growing is recorded as well as shrinking; SyncData later fills the added length with zeros.
    RecordTruncate(&fs->model, n, (uint64_t)size);
    return 0;
}

int Fallocate(const char *, int mode, off_t offset, off_t length, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr) return -EBADF;
    // Room reserved, with or without a longer file; nothing that moves data.
    if (mode != 0 && mode != FALLOC_FL_KEEP_SIZE) return -EOPNOTSUPP;
    // The size is taken before the call, as afterwards it may already include the added room.
    struct stat st;
    if (fstat(f->fd, &st) != 0) return -errno;
    if (fallocate(f->fd, mode, offset, length) != 0) return -errno;
    // Only growth is told to the model, as a truncation to the new end. For a 1000 byte file, 0 +
    // 4096 records 4096; 0 + 500 records nothing, since a record of 500 would cut bytes the file
    // still has. With FALLOC_FL_KEEP_SIZE the length stays and there is nothing to record.
    if (mode == 0 && offset + length > st.st_size) RecordTruncate(&fs->model, f->node, (uint64_t)(offset + length));
    return 0;
}

// The flag for data only is ignored, as the model treats both syncs alike. Whatever is pending on
// the node becomes durable, including writes made through other handles.
int Fsync(const char *, int, struct fuse_file_info *fi) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, true)) return e;
    OpenFile *f = FileOf(fs, fi);
    if (f == nullptr) return -EBADF;
    SyncData(&fs->model, f->node);
    return 0;
}

// Closing a file makes nothing durable, so there is nothing to record. It skips the gate, so this
// step does not hold up a close on a frozen tree.
int Flush(const char *, struct fuse_file_info *) { return 0; }

int StatFs(const char *, struct statvfs *st) {
    PowerFs *fs = Fs();
    Guard g(fs->lock);
    if (int e = Gate(fs, g, false)) return e;
    // The figures are those of the file system that holds the backing folder.
    return statvfs(fs->backing.c_str(), st) == 0 ? 0 : -errno;
}

struct fuse_operations MakeOperations() {
    struct fuse_operations o;
    // Entries left null are operations the tree does not offer. There is none for symbolic links,
    // which the model could not hold.
    memset(&o, 0, sizeof o);
    o.init = Init;
    o.getattr = GetAttr;
    o.opendir = OpenDir;
    o.readdir = ReadDir;
    o.releasedir = Release;
    o.fsyncdir = FsyncDir;
    o.mkdir = MkDir;
    o.rmdir = RmDir;
    o.unlink = Unlink;
    o.rename = Rename;
    o.link = Link;
    o.chmod = Chmod;
    o.utimens = Utimens;
    o.open = Open;
    o.create = Create;
    o.read = Read;
    o.write = Write;
    o.truncate = Truncate;
    o.fallocate = Fallocate;
    o.fsync = Fsync;
    o.flush = Flush;
    o.release = Release;
    o.statfs = StatFs;
    return o;
}

}  // namespace

const struct fuse_operations *Operations() {
    // Built once, on the first call, and kept for the life of the process, so the pointer stays
    // good.
    static const struct fuse_operations ops = MakeOperations();
    return &ops;
}

}  // namespace powercut
