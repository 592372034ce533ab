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

// ---- The steps of WriteJournalBackup ----------------------------------------------

// The journal to back up, open, and how the backup lays it out over archive files.
struct BackupPlan {
    int in = -1;               // the journal, open for reading
    struct stat st;            // as it stood when opened
    uint64_t length = 0;       // its bytes
    std::string logname;       // its name as the archive headers carry it (Windows-1252)
    uint64_t perFile = 0;      // blocks an archive file holds
    uint64_t blocks = 0;       // blocks of the whole journal
    uint64_t fileCount = 0;
    uint32_t setstamp = 0;

    // The blocks of archive file i.
    uint64_t BlocksOf(uint64_t i) const { return blocks - i * perFile < perFile ? blocks - i * perFile : perFile; }
};

// Blocks per archive file for volumes of volumeSize bytes: at least one, and never a
// file longer than its header's 32-bit length can say.
bool PlanVolumes(uint64_t volumeSize, BackupPlan *plan, std::string *error) {
    if (volumeSize < kBackupHeaderSize + kBlockSize) {
        *error = "volume size " + std::to_string(volumeSize) + " holds no header and block (" +
                 std::to_string(kBackupHeaderSize + kBlockSize) + " bytes at least)";
        return false;
    }
    uint64_t perFile = (volumeSize - kBackupHeaderSize) / kBlockSize;
    uint64_t perFileMax = (kMaxFileLength - kBackupHeaderSize) / kBlockSize;
    plan->perFile = perFile > perFileMax ? perFileMax : perFile;
    return true;
}

// The journal's name as the headers carry it: Windows-1252, 1 to 41 characters.
bool PlanName(const std::string &journalPath, BackupPlan *plan, std::string *error) {
    std::string name = BaseName(journalPath);
    if (!Utf8ToWindows1252(name, &plan->logname)) {
        *error = "journal name \"" + name + "\" has a character a backup cannot hold";
        return false;
    }
    if (plan->logname.empty() || plan->logname.size() > kMaxLogName) {
        *error = "journal name \"" + name + "\" must have 1 to 41 characters";
        return false;
    }
    return true;
}

// The journal opened and measured, and the number of archive files it takes; none of
// them may be the journal itself, nor (unless replace) a file that exists. The journal
// is closed again when the backup cannot be made.
bool PlanFiles(const std::string &journalPath, const std::string &out, bool replace, BackupPlan *plan,
               std::string *error) {
    plan->in = open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (plan->in < 0) {
        *error = SysError("cannot open journal", journalPath);
        return false;
    }
    bool ok = fstat(plan->in, &plan->st) == 0;
    if (!ok) *error = SysError("cannot stat", journalPath);
    plan->length = ok ? (uint64_t)plan->st.st_size : 0;
    if (ok && (plan->length < 36 || plan->length > kMaxFileLength)) {
        *error = journalPath + ": " + std::to_string(plan->length) + " bytes is no journal length";
        ok = false;
    }
    plan->blocks = (plan->length + kBlockDataSize - 1) / kBlockDataSize;
    plan->fileCount = (plan->blocks + plan->perFile - 1) / plan->perFile;
    // volnum is 16-bit and the last continuation carries fileCount - 2.
    if (ok && plan->fileCount - 1 > 0x7FFF) {
        *error = "volume size too small: the backup would need " + std::to_string(plan->fileCount) +
                 " archive files";
        ok = false;
    }
    for (uint64_t i = 0; ok && i < plan->fileCount; i++) {
        if (SameFile(plan->st, ArchiveFileName(out, (uint32_t)i))) {
            *error = ArchiveFileName(out, (uint32_t)i) + " is the journal itself";
            ok = false;
        }
    }
    // Like new and copy, a backup never replaces a file unless told to: an archive
    // file of another set taken for this one's would be lost.
    for (uint64_t i = 0; ok && !replace && i < plan->fileCount; i++) {
        struct stat existing;
        std::string path = ArchiveFileName(out, (uint32_t)i);
        if (lstat(path.c_str(), &existing) == 0) {
            *error = path + " already exists (--force replaces it)";
            ok = false;
        }
    }
    if (!ok) {
        close(plan->in);
        plan->in = -1;
    }
    return ok;
}

// The runs of blocks in the order they are written: each file's blocks in runs of at
// most kRunBlocks.
std::vector<uint32_t> RunsOf(const BackupPlan &plan) {
    std::vector<uint32_t> runBlocks;
    for (uint64_t i = 0; i < plan.fileCount; i++) {
        uint64_t here = plan.BlocksOf(i);
        for (uint64_t k = 0; k < here; k += kRunBlocks)
            runBlocks.push_back(here - k < kRunBlocks ? (uint32_t)(here - k) : (uint32_t)kRunBlocks);
    }
    return runBlocks;
}

// Archive file i written whole: created (never over another unless replace), its room
// reserved, its header, then its runs as the reader seals them, their write-back started
// on the way. The file joins pending (and made) once it exists.
bool WriteArchiveFile(const BackupPlan &plan, const std::string &journalPath, const std::string &out, uint64_t i,
                      bool replace, RunReader *reader, std::vector<PendingFile> *pending,
                      std::vector<std::string> *made, std::string *error) {
    std::string path = ArchiveFileName(out, (uint32_t)i);
    // O_EXCL: a file that appeared since the check before is not overwritten either.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0) {
        *error = SysError(errno == EEXIST ? "will not replace" : "cannot create", path);
        return false;
    }
    made->push_back(path);
    pending->push_back(PendingFile{fd, path, 0});
    PendingFile &file = pending->back();
    (void)fsetxattr(fd, "user.zy.type", "Zyib", 4, 0);
    (void)fsetxattr(fd, "user.zy.creator", "Zy06", 4, 0);
    uint64_t here = plan.BlocksOf(i);
    uint64_t fileLength = kBackupHeaderSize + here * kBlockSize;
    uint8_t header[kBackupHeaderSize];
    EncodeBackupHeader(header, (uint32_t)i, (uint32_t)fileLength, (uint32_t)plan.length, plan.logname,
                       plan.setstamp);
    // The whole file's room first: a volume that cannot hold it fails before it is
    // written, and writes into room already found cost the file system less.
    if (!ReserveRoom(fd, fileLength)) {
        *error = SysError("no room for", path);
        return false;
    }
    if (!WriteAll(fd, header, kBackupHeaderSize)) {
        *error = SysError("cannot write", path);
        return false;
    }
    uint64_t written = kBackupHeaderSize;
    for (uint64_t k = 0; k < here;) {
        uint32_t count = here - k < kRunBlocks ? (uint32_t)(here - k) : kRunBlocks;
        int err = 0;
        const uint8_t *run = NextRun(reader, &err);
        if (run == nullptr) {
            errno = err != 0 ? err : EIO;
            *error = SysError("cannot read", journalPath);
            return false;
        }
        if (!WriteAll(fd, run, (size_t)count * kBlockSize)) {
            *error = SysError("cannot write", path);
            return false;
        }
        written += (uint64_t)count * kBlockSize;
        k += count;
        StartWriteBack(&file, written, k == here);
    }
    return true;
}

// Every file still waiting synced and closed (only closed once something failed);
// false when a sync failed.
bool SyncPendingFiles(std::vector<PendingFile> *pending, bool ok, std::string *error) {
    while (!pending->empty()) {
        if (ok) ok = SyncAndClose(&pending->front(), error);
        else close(pending->front().fd);
        pending->erase(pending->begin());
    }
    return ok;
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
    if (files) files->clear();
    BackupPlan plan;
    if (!PlanVolumes(volumeSize, &plan, error) || !PlanName(journalPath, &plan, error) ||
        !PlanFiles(journalPath, out, replace, &plan, error))
        return false;
    plan.setstamp = setstamp != 0 ? setstamp : NewSetStamp();

    // About 1 MiB goes through each write: the runs of blocks are read and sealed on
    // a thread of their own (backup_runs.h) while the ones before are written.
    //
    // The set is made durable once, at the end, and not file by file: each file's
    // write-back is started while the next runs are written (so the device works
    // while the processor does), and every file is synced before the backup counts
    // as made. A few files at most wait for their sync at a time.
    RunReader *reader = StartRunReader(plan.in, plan.length, RunsOf(plan));
    std::vector<PendingFile> pending;
    std::vector<std::string> made;
    bool ok = true;
    for (uint64_t i = 0; ok && i < plan.fileCount; i++) {
        ok = WriteArchiveFile(plan, journalPath, out, i, replace, reader, &pending, &made, error);
        // The oldest files are synced once enough wait: descriptors stay few however
        // many files the set has.
        while (ok && pending.size() > kFilesAwaitingSync) {
            ok = SyncAndClose(&pending.front(), error);
            pending.erase(pending.begin());
        }
    }
    StopRunReader(reader);
    ok = SyncPendingFiles(&pending, ok, error);
    // The names of new files are durable only once their folder is.
    if (ok) ok = SyncFolderOf(out, error);
    close(plan.in);
    if (!ok) {
        // An incomplete set must not pass for a backup.
        for (const std::string &p : made) unlink(p.c_str());
        return false;
    }
    if (files) *files = made;
    return true;
}

}  // namespace zy
