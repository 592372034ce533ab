// Open files: 16-bit references, a 32-bit mark per open file, and the one-writer rule.
//
// A file may be open for writing once only, across the whole process: a second open
// for writing gives opWrErr while read-only opens stay allowed. Writers are found by
// device and inode, so another name for the same file (a link, another folder path)
// cannot get around the rule. Each writer also holds an open-file-description lock on
// one byte far beyond any real file length (kWriterLockByte), so a writer in another
// process that follows the same convention is refused too; the byte is chosen well
// away from the ranges that database engines lock.
//
// The mark lives here, not in the descriptor: reads and writes are pread and pwrite at
// the mark, and SetFPos only moves a number. Each reference reads through its own
// window (files_readbuf.h), and each knows a length that the file had when the layer
// last looked (knownEof); a move of the mark within that length needs no system call.
// Writes and SetEOF through any reference update the windows and lengths of every
// reference of the same file (device and inode), so the layer's own changes are seen
// at once. A change made outside the layer (another process, or a descriptor of its
// own such as the engine's journal writer) is seen by the next read that goes to the
// file, that is a read outside the window: bytes appended are found as soon as a read
// passes the window's end, and a move past the known length asks the file again. Bytes
// rewritten or cut outside the layer inside a window stay as the window holds them
// until the window moves on.
#include "files_internal.h"
#include "files_readbuf.h"
#include "zp_fault.h"
#include "zp_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>


// The window half's activity note (ui_screen.cpp).
namespace zpui {
void NoteActivity();
}
namespace {

constexpr off_t kWriterLockByte = (off_t)1 << 62;
constexpr uint32_t kMaxPos = 0xFFFFFFFFu;
constexpr int kMaxFiles = 32767;

struct OpenFile {
    int fd = -1;                 // -1: the entry is free
    bool writable = false;
    int8_t perm = fsRdPerm;      // permission in effect
    uint32_t mark = 0;
    uint32_t knownEof = 0;       // the file was at least this long when the layer last looked
    ReadWindow window;
    int16_t vref = 0;            // folder reference reported by PBGetFCBInfo
    unsigned char name[256];     // counted, Windows-1252
    std::string path;            // platform path, for PathOfFile
    dev_t device = 0;
    ino_t inode = 0;
};

struct FileTable {
    std::recursive_mutex lock;
    std::vector<OpenFile> files{1};   // entry 0 is never handed out
};

FileTable &Table() {
    static FileTable *t = new FileTable;
    return *t;
}

OpenFile *Find(FileTable &t, int16_t ref) {
    if (ref <= 0 || ref >= (int)t.files.size()) return nullptr;
    OpenFile &f = t.files[(size_t)ref];
    return f.fd >= 0 ? &f : nullptr;
}

bool HasWriter(FileTable &t, dev_t device, ino_t inode) {
    for (const OpenFile &f : t.files)
        if (f.fd >= 0 && f.writable && f.device == device && f.inode == inode) return true;
    return false;
}

}  // namespace

// Takes the cross-process writer lock; false when another writer holds it. A file
// system without such locks is not a reason to refuse the open.
bool ClaimWriterLock(int fd) {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kWriterLockByte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    return !(errno == EAGAIN || errno == EACCES);
}

namespace {

// Opens without blocking (a FIFO could hang a read-only open), then insists on a
// regular file and restores blocking I/O.
int OpenRegular(const std::string &path, int flags, int *err) {
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *err = ENOENT;   // a folder or device is no file of that name
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

uint32_t LengthOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
    return st.st_size > (off_t)kMaxPos ? kMaxPos : (uint32_t)st.st_size;
}

// The file's length now, which also becomes the reference's known length.
uint32_t RefreshEof(OpenFile *f) {
    f->knownEof = LengthOf(f->fd);
    return f->knownEof;
}

OSErr OpenIn(int16_t vref, int32_t dirID, ConstStringPtr name, int8_t perm, int16_t *ref) {
    if (ref == nullptr) return paramErr;
    *ref = 0;
    int nofollow = (perm & fsNoFollow) != 0 ? O_NOFOLLOW : 0;
    perm = (int8_t)(perm & ~fsNoFollow);
    if (perm < fsCurPerm || perm > fsRdWrPerm) return paramErr;
    std::string folder, platformName;
    OSErr status = ResolveFolder(vref, dirID, &folder);
    if (status == noErr) status = NameToPlatform(name, &platformName);
    if (status != noErr) return status;
    std::string path = JoinPath(folder, platformName);

    int err = 0;
    bool writable = perm != fsRdPerm;
    int fd = OpenRegular(path, (writable ? O_RDWR : O_RDONLY) | nofollow, &err);
    if (fd < 0 && perm == fsCurPerm && (err == EACCES || err == EPERM || err == EROFS)) {
        writable = false;   // "read and write when allowed, else read only"
        fd = OpenRegular(path, O_RDONLY | nofollow, &err);
    }
    if (fd < 0) return nofollow != 0 && err == ELOOP ? (OSErr)linkErr : StatusFromErrno(err);

    struct stat st;
    fstat(fd, &st);
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    if (writable && (HasWriter(t, st.st_dev, st.st_ino) || !ClaimWriterLock(fd))) {
        close(fd);
        return opWrErr;
    }
    size_t slot = 1;
    while (slot < t.files.size() && t.files[slot].fd >= 0) slot++;
    if (slot >= (size_t)kMaxFiles) {
        close(fd);
        return tmfoErr;
    }
    if (slot == t.files.size()) t.files.emplace_back();
    OpenFile &f = t.files[slot];
    f.fd = fd;
    f.writable = writable;
    f.perm = perm == fsCurPerm ? (writable ? (int8_t)fsRdWrPerm : (int8_t)fsRdPerm) : perm;
    f.mark = 0;
    f.knownEof = st.st_size < 0 ? 0 : st.st_size > (off_t)kMaxPos ? kMaxPos : (uint32_t)st.st_size;
    FreeWindow(&f.window);
    // A folder named by dirID is reported as that folder's own reference.
    f.vref = dirID != 0 ? (int16_t)dirID : vref;
    memcpy(f.name, name, (size_t)name[0] + 1);
    f.path = path;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    *ref = (int16_t)slot;
    return noErr;
}

}  // namespace

OSErr HOpen(int16_t vref, int32_t dirID, ConstStringPtr name, int8_t perm, int16_t *ref) {
    return OpenIn(vref, dirID, name, perm, ref);
}

OSErr FSOpen(ConstStringPtr name, int16_t vref, int16_t *ref) { return OpenIn(vref, 0, name, fsCurPerm, ref); }

OSErr FSClose(int16_t ref) {
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    int rc = close(f->fd);   // also drops the writer lock
    f->fd = -1;
    FreeWindow(&f->window);
    f->path.clear();
    return rc == 0 ? (OSErr)noErr : (OSErr)ioErr;
}

OSErr FSRead(int16_t ref, int32_t *count, void *buffer) {
    // A caller reading or writing files is working, not idle: its next event wait must
    // not sleep, and an operator script's `wait` must not pass in the middle of it.
    zpui::NoteActivity();
    if (count == nullptr) return paramErr;
    int32_t asked = *count;
    *count = 0;
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    if (asked < 0 || (asked > 0 && buffer == nullptr)) return paramErr;
    OSErr injected = FaultNext(kFaultRead);
    if (injected != noErr) return injected;
    // Positions stop at 4 GiB: what lies beyond reads as the end of the file.
    uint32_t room = kMaxPos - f->mark;
    uint32_t want = (uint32_t)asked > room ? room : (uint32_t)asked;
    uint32_t done = 0;
    int err = ReadThroughWindow(&f->window, f->fd, f->mark, buffer, want, &done);
    f->mark += done;
    *count = (int32_t)done;
    // The bytes just read exist, and so do the window's; a mark left past the end by
    // a shorter file proves nothing.
    uint64_t seen = std::max<uint64_t>(done > 0 ? f->mark : 0, std::min<uint64_t>(WindowEnd(&f->window), kMaxPos));
    if (seen > f->knownEof) f->knownEof = (uint32_t)seen;
    if (err != 0) return ioErr;
    return (int32_t)done < asked ? (OSErr)eofErr : (OSErr)noErr;
}

OSErr FSWrite(int16_t ref, int32_t *count, const void *buffer) {
    zpui::NoteActivity();
    if (count == nullptr) return paramErr;
    int32_t asked = *count;
    *count = 0;
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    if (!f->writable) return wrPermErr;
    if (asked < 0 || (asked > 0 && buffer == nullptr)) return paramErr;
    OSErr injected = FaultNext(kFaultWrite);
    if (injected != noErr) return injected;
    // A file cannot grow past the 4 GiB a mark can address; nothing is written then.
    if ((uint64_t)f->mark + (uint64_t)asked > kMaxPos) return dskFulErr;
    int32_t done = 0;
    int err = 0;
    while (done < asked) {
        ssize_t n = pwrite(f->fd, (const char *)buffer + done, (size_t)(asked - done), (off_t)f->mark + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += (int32_t)n;
    }
    // What reached the file, even before a failure, is what every reference reads now.
    uint32_t end = f->mark + (uint32_t)done;
    for (OpenFile &g : t.files) {
        if (g.fd < 0 || g.device != f->device || g.inode != f->inode) continue;
        PatchWindow(&g.window, f->mark, buffer, (uint32_t)done);
        if (end > g.knownEof) g.knownEof = end;
    }
    f->mark = end;
    *count = done;
    return err != 0 ? StatusFromErrno(err) : (OSErr)noErr;
}

OSErr GetFPos(int16_t ref, uint32_t *position) {
    if (position == nullptr) return paramErr;
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    *position = f->mark;
    return noErr;
}

OSErr SetFPos(int16_t ref, int16_t mode, int32_t offset) {
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    int64_t target;
    switch (mode) {
        case 0: return noErr;   // at the mark: nothing moves
        case fsFromStart: target = offset; break;
        case fsFromLEOF: target = (int64_t)RefreshEof(f) + offset; break;
        case fsFromMark: target = (int64_t)f->mark + offset; break;
        default: return paramErr;
    }
    if (target < 0) return posErr;
    // Within the known length the move costs nothing; beyond it the file may have
    // grown since, so only its length now can refuse the move.
    if (target > (int64_t)f->knownEof && target > (int64_t)RefreshEof(f)) {
        f->mark = f->knownEof;
        return eofErr;
    }
    f->mark = (uint32_t)target;
    return noErr;
}

OSErr GetEOF(int16_t ref, uint32_t *length) {
    if (length == nullptr) return paramErr;
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    *length = RefreshEof(f);
    return noErr;
}

OSErr SetEOF(int16_t ref, uint32_t length) {
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    if (!f->writable) return wrPermErr;
    OSErr injected = FaultNext(kFaultWrite);
    if (injected != noErr) return injected;
    int rc;
    do {
        rc = ftruncate(f->fd, (off_t)length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return StatusFromErrno(errno);
    for (OpenFile &g : t.files) {
        if (g.fd < 0 || g.device != f->device || g.inode != f->inode) continue;
        CutWindow(&g.window, length);
        g.knownEof = length;
    }
    if (f->mark > length) f->mark = length;
    return noErr;
}

OSErr ReserveFileSpace(int16_t ref, uint32_t length) {
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    if (!f->writable) return wrPermErr;
    OSErr injected = FaultNext(kFaultWrite);
    if (injected != noErr) return injected;
    if (length == 0) return noErr;
    int rc;
    do {
        rc = fallocate(f->fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)length);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return noErr;
    int err = errno;
    // Room found before the volume ran out stays reserved; it is given back, so that
    // a refused reservation leaves the file as it was.
    if (err == ENOSPC || err == EDQUOT) (void)ftruncate(f->fd, (off_t)LengthOf(f->fd));
    return StatusFromErrno(err);
}

OSErr FlushFile(int16_t ref) {
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    int rc;
    do {
        rc = fsync(f->fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? (OSErr)noErr : StatusFromErrno(errno);
}

OSErr HCreate(int16_t vref, int32_t dirID, ConstStringPtr name, OSType creator, OSType type) {
    std::string path;
    OSErr err = PathOfName(vref, dirID, name, &path);
    if (err != noErr) return err;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return StatusFromErrno(errno);
    close(fd);
    WriteTypeCreator(path, type, creator);
    return noErr;
}

OSErr Create(ConstStringPtr name, int16_t vref, OSType creator, OSType type) {
    return HCreate(vref, 0, name, creator, type);
}

OSErr HDelete(int16_t vref, int32_t dirID, ConstStringPtr name) {
    std::string path;
    OSErr err = PathOfName(vref, dirID, name, &path);
    if (err != noErr) return err;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
    if (S_ISDIR(st.st_mode)) return fnfErr;   // folders are not deleted through here
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // An open file stays put, as the module expects of its volumes.
    if (!S_ISLNK(st.st_mode) && IsFileOpen(st.st_dev, st.st_ino)) return fBsyErr;
    if (unlink(path.c_str()) != 0) return StatusFromErrno(errno);
    return noErr;
}

OSErr FSDelete(ConstStringPtr name, int16_t vref) { return HDelete(vref, 0, name); }

OSErr Rename(ConstStringPtr oldName, int16_t vref, ConstStringPtr newName) {
    std::string from, to;
    OSErr err = PathOfName(vref, 0, oldName, &from);
    if (err == noErr) err = PathOfName(vref, 0, newName, &to);
    if (err != noErr) return err;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return StatusFromErrno(errno);
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // Never over an existing file: the check and the move are one step.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return StatusFromErrno(errno);
        struct stat existing;
        if (lstat(to.c_str(), &existing) == 0) return dupFNErr;
        if (rename(from.c_str(), to.c_str()) != 0) return StatusFromErrno(errno);
    }
    RenameOpenFiles(st.st_dev, st.st_ino, from, newName, to);
    // A rename is on the device only once its folder is: until then a power cut may
    // bring the old name back (and lose the new one).
    const size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int rc = dir < 0 ? -1 : fsync(dir);
    if (dir >= 0) close(dir);
    return rc == 0 ? (OSErr)noErr : (OSErr)ioErr;
}

OSErr HNameInUse(int16_t vref, int32_t dirID, ConstStringPtr name) {
    std::string path;
    OSErr err = PathOfName(vref, dirID, name, &path);
    if (err != noErr) return err;
    struct stat st;
    // lstat: a link has the name whatever it leads to.
    if (lstat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
    return noErr;
}

bool IsFileOpen(unsigned long long device, unsigned long long inode) {
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    for (const OpenFile &f : t.files)
        if (f.fd >= 0 && f.device == device && f.inode == inode) return true;
    return false;
}

void RenameOpenFiles(unsigned long long device, unsigned long long inode, const std::string &oldPath,
                     ConstStringPtr newName, const std::string &newPath) {
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    for (OpenFile &f : t.files) {
        // Opened under another name (a link elsewhere), it keeps that name.
        if (f.fd < 0 || f.device != device || f.inode != inode || f.path != oldPath) continue;
        memcpy(f.name, newName, (size_t)newName[0] + 1);
        f.path = newPath;
    }
}

OSErr PBGetFCBInfo(int16_t ref, FCBInfo *info) {
    if (info == nullptr) return paramErr;
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    memset(info, 0, sizeof *info);
    info->vref = f->vref;
    info->parID = 0;
    info->eof = RefreshEof(f);
    info->mark = f->mark;
    info->perm = f->perm;
    // Cutting would give the name of another file; say so instead.
    if (f->name[0] > 63) return bdNamErr;
    memcpy(info->name, f->name, (size_t)f->name[0] + 1);
    return noErr;
}

OSErr PathOfFile(int16_t ref, char *path, int32_t size) {
    if (path == nullptr || size <= 0) return paramErr;
    FileTable &t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    OpenFile *f = Find(t, ref);
    if (f == nullptr) return rfNumErr;
    if ((int64_t)f->path.size() + 1 > size) return bdNamErr;
    memcpy(path, f->path.c_str(), f->path.size() + 1);
    return noErr;
}
