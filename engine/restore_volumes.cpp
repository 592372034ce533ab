// Finding the continuation files of a journal backup (see restore_volumes.h).
#include "restore_volumes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

#include "backup/backup_set.h"
#include "backup_writer.h"
#include "file_bytes.h"

namespace zy {

namespace {

// An archive file's header in native order, as the restoration reads it.
bool ReadHeader(const std::string &path, BackupHeader *h) {
    std::ifstream in(path, std::ios::binary);
    uint8_t b[kBackupHeaderSize];
    if (!in.read(reinterpret_cast<char *>(b), sizeof b)) return false;
    std::memset(h, 0, sizeof *h);
    h->volnum = (int16_t)GetBE16(b + offsetof(BackupHeader, volnum));
    h->seglength = GetBE32(b + offsetof(BackupHeader, seglength));
    h->setstamp = GetBE32(b + offsetof(BackupHeader, setstamp));
    h->loglength = GetBE32(b + offsetof(BackupHeader, loglength));
    h->setcheck = (int16_t)GetBE16(b + offsetof(BackupHeader, setcheck));
    std::memcpy(h->logname, b + offsetof(BackupHeader, logname), sizeof h->logname);
    return true;
}

// Blocks the restoration reads from a file whose readable part ends at `end`: it
// reads a block while the position is below the end.
uint64_t BlocksBefore(uint64_t end) { return end <= kBackupHeaderSize ? 0 : (end - kBackupHeaderSize + kBlockSize - 1) / kBlockSize; }

// The folder part of a path: "/a/x" gives "/a", "/x" gives "/", and a bare "x" gives ".".
std::string Folder(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string VolumeText(const std::string &path, size_t volume, size_t total) {
    return Name(path) + " (volume " + std::to_string(volume) + (total > 0 ? " of " + std::to_string(total) : "") + ")";
}

std::string WriterVolumeText(const std::string &first, size_t volume) {
    return "volume " + std::to_string(volume) + " (" +
           Name(ArchiveFileName(first, volume > 0 ? (uint32_t)volume - 1 : 0)) + " as its writer names it)";
}

bool FindBackupVolumes(const std::string &first, BackupVolumes *out, std::string *error) {
    struct stat st;
    if (stat(first.c_str(), &st) != 0) {
        *error = first + ": " + std::strerror(errno);
        return false;
    }
    // The first file is taken as the module takes it: nothing of its header but the
    // journal's length and name is read (a writer may put what it likes in the rest).
    BackupHeader h;
    if (!S_ISREG(st.st_mode) || !ReadHeader(first, &h)) {
        *error = first + ": not a journal backup (it holds no archive header)";
        return false;
    }
    out->files = {first};
    out->loglength = h.loglength;
    const uint64_t needed = (h.loglength + kBlockDataSize - 1) / kBlockDataSize;
    // The first file is read to its real end.
    uint64_t blocks = BlocksBefore((uint64_t)st.st_size);
    if (blocks >= needed) return true;

    // Every continuation of this set in the folder, by the volume it says it is.
    const std::string folder = Folder(first);
    std::map<int16_t, std::vector<std::pair<std::string, BackupHeader>>> found;
    DIR *d = opendir(folder.c_str());
    if (!d) {
        *error = folder + ": " + std::strerror(errno);
        return false;
    }
    std::string realFirst;
    while (dirent *e = readdir(d)) {
        const std::string path = (folder == "/" ? "" : folder) + "/" + e->d_name;
        struct stat cs;
        if (stat(path.c_str(), &cs) != 0 || !S_ISREG(cs.st_mode) || cs.st_size < (off_t)kBackupHeaderSize) continue;
        if (cs.st_dev == st.st_dev && cs.st_ino == st.st_ino) continue;
        BackupHeader c;
        if (!ReadHeader(path, &c)) continue;
        // Each continuation is taken by the module's own rule, against the first file's
        // header: every file of one set carries the same length, name and stamp.
        if (c.volnum >= 0 && ContinuesBackupSet(&c, &h, c.volnum)) found[c.volnum].push_back({path, c});
        // A file of the same set that is no continuation: the real first file, when the
        // one given is a continuation itself.
        BackupHeader asFirst = c;
        asFirst.setcheck = 0;
        if (c.setcheck != 0 && h.setcheck == 0 && ContinuesBackupSet(&h, &asFirst, h.volnum)) realFirst = path;
    }
    closedir(d);
    // Which file is the first is not in its header alone (a writer may leave its setcheck
    // 0, as on the continuations), so a first file is taken as given; but one that is a
    // continuation of a set whose first file lies beside it is named for what it is.
    // Volumes as the operator counts them: continuation v is volume v + 2.
    if (!realFirst.empty()) {
        *error = first + ": this is volume " + std::to_string((long)h.volnum + 2) + " of the journal backup " +
                 realFirst + ", not its first file";
        return false;
    }
    for (int v = 0; blocks < needed; v++) {
        auto it = v <= INT16_MAX ? found.find((int16_t)v) : found.end();
        if (it == found.end()) {
            out->missing = (size_t)v + 2;
            *error = "volume " + std::to_string(out->missing) + " of the journal backup " + first + " (" +
                     Name(ArchiveFileName(first, (uint32_t)v + 1)) +
                     " as its writer names it) is missing: no file beside it in " + folder +
                     " is that volume of this backup";
            return false;
        }
        if (it->second.size() > 1) {
            *error = "volume " + std::to_string(v + 2) + " of the journal backup " + first + " is in " +
                     it->second[0].first + " and in " + it->second[1].first + ": keep only one of them beside it";
            return false;
        }
        out->files.push_back(it->second[0].first);
        blocks += BlocksBefore(it->second[0].second.seglength);
    }
    return true;
}

}  // namespace zy
