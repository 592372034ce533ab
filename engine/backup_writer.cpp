// Writes a journal backup (layout in backup_writer.h).
#include "backup_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "backup/backup_set.h"
#include "backup_runs.h"
#include "file_bytes.h"
#include "structure_desc.h"

namespace zy {

namespace {

const uint32_t kMaxLogName = 41;
const uint64_t kMaxFileLength = 0xFFFFFFFFull;   // seglength and loglength are 32-bit

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void EncodeBackupHeader(uint8_t *h, uint32_t index, uint32_t seglength, uint32_t loglength,
                        const std::string &logname, uint32_t setstamp) {
    memset(h, 0, kBackupHeaderSize);
    PutBE16(h + 10, (uint16_t)(int16_t)((int32_t)index - 1));
    PutBE32(h + 12, seglength);
    PutBE32(h + kSetStampOffset, setstamp);
    PutBE32(h + 32, loglength);
    PutBE16(h + 36, index == 0 ? 1 : 0);
    h[212] = (uint8_t)logname.size();
    memcpy(h + 213, logname.data(), logname.size());
}

// A stamp no other backup is likely to carry: never 0, which marks a backup made
// before sets were stamped.
uint32_t NewSetStamp() {
    std::random_device random;
    uint32_t stamp = 0;
    while (stamp == 0)
        stamp = (uint32_t)random() ^ (uint32_t)std::chrono::steady_clock::now().time_since_epoch().count() ^
                ((uint32_t)getpid() << 16);
    return stamp;
}

// An archive file written and not yet synced; `started` is how far its write-back
// was asked for.
struct PendingFile {
    int fd;
    std::string path;
    uint64_t started;
};

// Write-back is asked for in stretches of this size (and for the rest at a file's
// end), and at most this many written files wait for their sync.
const uint64_t kWriteBackStretch = 8u << 20;
const size_t kFilesAwaitingSync = 4;

// Starts the device writing what the file has gained since the last call, without
// waiting for it: the sync at the end then has little left to wait for. Only a hint
// (a file system that cannot take it is synced as usual at the end).
void StartWriteBack(PendingFile *f, uint64_t written, bool last) {
    if (written - f->started < kWriteBackStretch && !(last && written > f->started)) return;
    (void)sync_file_range(f->fd, (off_t)f->started, (off_t)(written - f->started), SYNC_FILE_RANGE_WRITE);
    f->started = written;
}

// Room for a file of `length` bytes, its length unchanged; a file system that cannot
// reserve room is no reason to fail.
bool ReserveRoom(int fd, uint64_t length) {
    int rc;
    do {
        rc = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)length);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

bool SyncAndClose(PendingFile *f, std::string *error) {
    bool ok = true;
    if (fsync(f->fd) != 0) {
        *error = SysError("cannot sync", f->path);
        ok = false;
    }
    if (close(f->fd) != 0 && ok) {
        *error = SysError("cannot close", f->path);
        ok = false;
    }
    return ok;
}

// Syncs the folder that holds `path` (its new entries).
bool SyncFolderOf(const std::string &path, std::string *error) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = SysError("cannot open the folder", folder);
        return false;
    }
    // Some file systems cannot sync a folder; that is no failure of the backup.
    bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!ok) *error = SysError("cannot sync the folder", folder);
    close(fd);
    return ok;
}

bool SameFile(const struct stat &a, const std::string &path) {
    struct stat b;
    return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool ParseCount(const char *text, uint64_t max, uint64_t *value) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        uint64_t d = (uint64_t)(*p - '0');
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    *value = v;
    return true;
}

std::string ArchiveFileName(const std::string &out, uint32_t index) {
    // The rule the module's next-volume dialog follows too (backup/backup_set.h).
    const std::string name = BaseName(out);
    std::string made(name.size() + 16, '\0');
    const int32_t n = BackupFileName(name.data(), name.size(), index, &made[0], made.size());
    made.resize(n < 0 ? 0 : (size_t)n);
    return out.substr(0, out.size() - name.size()) + made;
}

void ComputeBlockSectors(const uint8_t *data, uint8_t *parity, uint8_t *checksums) {
    uint32_t par[kSectorSize / 4] = {};
    uint32_t sums[kSectorSize / 4] = {};
    for (uint32_t s = 0; s < kDataSectors; s++) {
        uint32_t sum = 0;
        for (uint32_t j = 0; j < kSectorSize / 4; j++) {
            uint32_t word;
            memcpy(&word, data + s * kSectorSize + j * 4, 4);
            par[j] ^= word;
            sum ^= word;
        }
        sums[s] = sum;
    }
    memcpy(parity, par, kSectorSize);
    memcpy(checksums, sums, kSectorSize);
}

bool WriteJournalBackup(const std::string &journalPath, const std::string &out,
                        uint64_t volumeSize, std::vector<std::string> *files,
                        std::string *error, bool replace, uint32_t setstamp) {
    std::string scratch;
    if (!error) error = &scratch;
    std::vector<std::string> made;
    if (files) files->clear();
    if (volumeSize < kBackupHeaderSize + kBlockSize) {
        *error = "volume size " + std::to_string(volumeSize) + " holds no header and block (" +
                 std::to_string(kBackupHeaderSize + kBlockSize) + " bytes at least)";
        return false;
    }
    uint64_t perFile = (volumeSize - kBackupHeaderSize) / kBlockSize;
    uint64_t perFileMax = (kMaxFileLength - kBackupHeaderSize) / kBlockSize;
    if (perFile > perFileMax) perFile = perFileMax;

    std::string logname;
    std::string name = BaseName(journalPath);
    if (!Utf8ToWindows1252(name, &logname)) {
        *error = "journal name \"" + name + "\" has a character a backup cannot hold";
        return false;
    }
    if (logname.empty() || logname.size() > kMaxLogName) {
        *error = "journal name \"" + name + "\" must have 1 to 41 characters";
        return false;
    }

    int in = open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = SysError("cannot open journal", journalPath);
        return false;
    }
    struct stat st;
    if (fstat(in, &st) != 0) {
        *error = SysError("cannot stat", journalPath);
        close(in);
        return false;
    }
    uint64_t length = (uint64_t)st.st_size;
    if (length < 36 || length > kMaxFileLength) {
        *error = journalPath + ": " + std::to_string(length) + " bytes is no journal length";
        close(in);
        return false;
    }
    uint64_t blocks = (length + kBlockDataSize - 1) / kBlockDataSize;
    uint64_t fileCount = (blocks + perFile - 1) / perFile;
    // volnum is 16-bit and the last continuation carries fileCount - 2.
    if (fileCount - 1 > 0x7FFF) {
        *error = "volume size too small: the backup would need " + std::to_string(fileCount) +
                 " archive files";
        close(in);
        return false;
    }
    for (uint64_t i = 0; i < fileCount; i++) {
        if (SameFile(st, ArchiveFileName(out, (uint32_t)i))) {
            *error = ArchiveFileName(out, (uint32_t)i) + " is the journal itself";
            close(in);
            return false;
        }
    }

    // Like new and copy, a backup never replaces a file unless told to: an archive
    // file of another set taken for this one's would be lost.
    if (!replace) {
        for (uint64_t i = 0; i < fileCount; i++) {
            struct stat existing;
            std::string path = ArchiveFileName(out, (uint32_t)i);
            if (lstat(path.c_str(), &existing) == 0) {
                *error = path + " already exists (--force replaces it)";
                close(in);
                return false;
            }
        }
    }
    if (setstamp == 0) setstamp = NewSetStamp();

    // About 1 MiB goes through each write: the runs of blocks are read and sealed on
    // a thread of their own (backup_runs.h) while the ones before are written.
    //
    // The set is made durable once, at the end, and not file by file: each file's
    // write-back is started while the next runs are written (so the device works
    // while the processor does), and every file is synced before the backup counts
    // as made. A few files at most wait for their sync at a time.
    std::vector<uint32_t> runBlocks;
    for (uint64_t i = 0; i < fileCount; i++) {
        uint64_t here = blocks - i * perFile < perFile ? blocks - i * perFile : perFile;
        for (uint64_t k = 0; k < here; k += kRunBlocks)
            runBlocks.push_back(here - k < kRunBlocks ? (uint32_t)(here - k) : (uint32_t)kRunBlocks);
    }
    RunReader *reader = StartRunReader(in, length, std::move(runBlocks));
    std::vector<PendingFile> pending;
    bool ok = true;
    for (uint64_t i = 0; ok && i < fileCount; i++) {
        std::string path = ArchiveFileName(out, (uint32_t)i);
        // O_EXCL: a file that appeared since the check above is not overwritten either.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
        if (fd < 0) {
            *error = SysError(errno == EEXIST ? "will not replace" : "cannot create", path);
            ok = false;
            break;
        }
        made.push_back(path);
        pending.push_back(PendingFile{fd, path, 0});
        PendingFile &file = pending.back();
        (void)fsetxattr(fd, "user.zy.type", "Zyib", 4, 0);
        (void)fsetxattr(fd, "user.zy.creator", "Zy06", 4, 0);
        uint64_t here = blocks - i * perFile < perFile ? blocks - i * perFile : perFile;
        uint64_t fileLength = kBackupHeaderSize + here * kBlockSize;
        uint8_t header[kBackupHeaderSize];
        EncodeBackupHeader(header, (uint32_t)i, (uint32_t)fileLength, (uint32_t)length, logname, setstamp);
        uint64_t written = 0;
        // The whole file's room first: a volume that cannot hold it fails before it is
        // written, and writes into room already found cost the file system less.
        if (!ReserveRoom(fd, fileLength)) {
            *error = SysError("no room for", path);
            ok = false;
        } else if (!WriteAll(fd, header, kBackupHeaderSize)) {
            *error = SysError("cannot write", path);
            ok = false;
        }
        written += kBackupHeaderSize;
        for (uint64_t k = 0; ok && k < here;) {
            uint32_t count = here - k < kRunBlocks ? (uint32_t)(here - k) : kRunBlocks;
            int err = 0;
            const uint8_t *run = NextRun(reader, &err);
            if (run == nullptr) {
                errno = err != 0 ? err : EIO;
                *error = SysError("cannot read", journalPath);
                ok = false;
                break;
            }
            if (!WriteAll(fd, run, (size_t)count * kBlockSize)) {
                *error = SysError("cannot write", path);
                ok = false;
            }
            written += (uint64_t)count * kBlockSize;
            k += count;
            StartWriteBack(&file, written, k == here);
        }
        // The oldest files are synced once enough wait: descriptors stay few however
        // many files the set has.
        while (ok && pending.size() > kFilesAwaitingSync) {
            ok = SyncAndClose(&pending.front(), error);
            pending.erase(pending.begin());
        }
    }
    StopRunReader(reader);
    while (!pending.empty()) {
        if (ok) ok = SyncAndClose(&pending.front(), error);
        else close(pending.front().fd);
        pending.erase(pending.begin());
    }
    // The names of new files are durable only once their folder is.
    if (ok) ok = SyncFolderOf(out, error);
    close(in);
    if (!ok) {
        // An incomplete set must not pass for a backup.
        for (const std::string &p : made) unlink(p.c_str());
        return false;
    }
    if (files) *files = made;
    return true;
}

}  // namespace zy
