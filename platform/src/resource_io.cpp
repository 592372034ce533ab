// Whole-file reads and crash-safe whole-file writes for resource files (see
// resource_io.h). Plain POSIX: this is the platform side of the layer.
#include "resource_io.h"
#include "zp_fault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Upper limit of one read or write request, and so the spacing of the fault injector's checks:
// 150,000 bytes moved without short transfers take three requests of 65,536, 65,536 and 18,928
// bytes.
constexpr size_t kChunk = 64 * 1024;

// Pass errno before any cleanup call, since close or unlink may overwrite it. Codes without a case
// of their own become ioErr.
OSErr FromErrno(int e) {
    switch (e) {
    case ENOENT: return fnfErr;
    case EEXIST: return dupFNErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case EACCES:
    case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENAMETOOLONG: return bdNamErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
    }
}

// "a/b" gives "a" and "b" gives ".". "/b" needs its own case, because cutting at position 0 would
// leave an empty name.
std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// write may accept fewer bytes than asked, so done advances by what was really taken. Empty input
// skips the loop but is still flushed.
OSErr WriteAll(int fd, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        OSErr injected = FaultNext(kFaultWrite);
        if (injected != noErr) return injected;
        size_t n = bytes.size() - done < kChunk ? bytes.size() - done : kChunk;
        ssize_t w = write(fd, bytes.data() + done, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno);
        }
        done += (size_t)w;
    }
    // The flush must come before the caller gives the file its final name; otherwise a crash could
    // leave that name on incomplete data.
    if (fsync(fd) != 0) return FromErrno(errno);
    return noErr;
}

// Type and creator live in user.* attributes; a rewritten file keeps them.
void CopyUserAttributes(const char *from, int toFd) {
    ssize_t len = listxattr(from, nullptr, 0);
    if (len <= 0) return;
    std::vector<char> names((size_t)len);
    len = listxattr(from, names.data(), names.size());
    if (len <= 0) return;
    // The names lie end to end, each closed by a NUL: for "user.a" and "user.bc" i goes 0, 7, 15,
    // and 15 is the length.
    for (ssize_t i = 0; i < len; i += (ssize_t)strlen(names.data() + i) + 1) {
        const char *name = names.data() + i;
        if (strncmp(name, "user.", 5) != 0) continue;
        ssize_t vlen = getxattr(from, name, nullptr, 0);
        if (vlen < 0) continue;
        std::vector<char> value((size_t)vlen + 1);
        vlen = getxattr(from, name, value.data(), (size_t)vlen);
        if (vlen < 0) continue;
        fsetxattr(toFd, name, value.data(), (size_t)vlen, 0);
    }
}

// Flushes the folder entry itself, which a flush of the file does not cover. Failure is not
// reported, because the new file is already in place by then.
void SyncFolder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes bytes to a fresh temporary file beside path; its name comes back in tmp.
OSErr WriteTemporary(const std::string &path, const std::vector<uint8_t> &bytes,
                     const char *modelPath, std::string *tmp) {
    // The temporary file shares the target's folder because rename and link cannot cross file
    // systems.
    std::string pattern = path + ".new-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return FromErrno(errno);
    *tmp = name.data();
    struct stat st;
    if (modelPath != nullptr && stat(modelPath, &st) == 0) {
        // mkstemp creates the file with owner-only access, so both branches set the mode
        // explicitly.
        fchmod(fd, st.st_mode & 07777);
        CopyUserAttributes(modelPath, fd);
    } else {
        // The mask can be read only by setting it, hence the second call to put it back. A mask of
        // 022 yields mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    OSErr err = WriteAll(fd, bytes);
    // close can report a late write error; it counts only when no earlier error is held.
    if (close(fd) != 0 && err == noErr) err = FromErrno(errno);
    // The caller has a temporary file to rename or remove only after noErr.
    if (err != noErr) unlink(tmp->c_str());
    return err;
}

}  // namespace

// *out is assigned only on success, so a failed read leaves the caller's vector as it was.
OSErr ResReadWholeFile(const char *path, std::vector<uint8_t> *out) {
    if (path == nullptr || out == nullptr) return paramErr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        OSErr err = FromErrno(errno);
        close(fd);
        return err;
    }
    // A folder is reported as a missing file, other special files as an I/O error.
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? fnfErr : ioErr;
    }
    if ((uint64_t)st.st_size > 0xFFFFFFFFull) {
        close(fd);
        return mapReadErr;
    }
    std::vector<uint8_t> bytes((size_t)st.st_size);
    size_t done = 0;
    OSErr err = noErr;
    while (done < bytes.size()) {
        err = FaultNext(kFaultRead);
        if (err != noErr) break;
        size_t n = bytes.size() - done < kChunk ? bytes.size() - done : kChunk;
        ssize_t r = read(fd, bytes.data() + done, n);
        if (r < 0) {
            if (errno == EINTR) continue;
            err = FromErrno(errno);
            break;
        }
        if (r == 0) break;   // shrank while we read: what we have is what there is
        done += (size_t)r;
    }
    close(fd);
    if (err != noErr) return err;
    bytes.resize(done);
    *out = std::move(bytes);
    return noErr;
}

OSErr ResReplaceFile(const char *path, const std::vector<uint8_t> &bytes) {
    if (path == nullptr || *path == '\0') return paramErr;
    std::string target = path;
    struct stat st;
    bool exists = stat(path, &st) == 0;
    std::string tmp;
    OSErr err = WriteTemporary(target, bytes, exists ? path : nullptr, &tmp);
    if (err != noErr) return err;
    if (rename(tmp.c_str(), path) != 0) {
        err = FromErrno(errno);
        unlink(tmp.c_str());
        return err;
    }
    SyncFolder(FolderOf(target));
    return noErr;
}

OSErr ResCreateFile(const char *path, const std::vector<uint8_t> &bytes) {
    if (path == nullptr || *path == '\0') return paramErr;
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as an existing name.
    if (lstat(path, &st) == 0) return dupFNErr;
    std::string target = path;
    std::string tmp;
    OSErr err = WriteTemporary(target, bytes, nullptr, &tmp);
    if (err != noErr) return err;
    // link() refuses an existing name, so a file that appeared meanwhile is not
    // replaced; the whole file appears at once or not at all.
    if (link(tmp.c_str(), path) == 0) {
        unlink(tmp.c_str());
    } else if ((errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) &&
               lstat(path, &st) != 0 && errno == ENOENT) {
        // A file system without hard links: rename, after one more look for the name.
        if (rename(tmp.c_str(), path) != 0) {
            err = FromErrno(errno);
            unlink(tmp.c_str());
            return err;
        }
    } else {
        err = FromErrno(errno);
        unlink(tmp.c_str());
        return err;
    }
    SyncFolder(FolderOf(target));
    return noErr;
}

// stat follows links, so different paths to one file give the same pair. The outputs are written
// only when the result is true.
bool ResFileIdentity(const char *path, uint64_t *device, uint64_t *inode) {
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) return false;
    *device = (uint64_t)st.st_dev;
    *inode = (uint64_t)st.st_ino;
    return true;
}

bool ResFileWritable(const char *path) {
    return path != nullptr && access(path, W_OK) == 0;
}
