// Finding the continuation files of a journal backup (see restore_volumes.h).
#include "restore_volumes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

#include "backup_writer.h"
#include "file_bytes.h"

namespace zy {

namespace {

// What the restoration reads of an archive file's header.
struct Header {
    // Number a continuation says it has in its set. FindBackupVolumes refuses negative ones and
    // asks for 0, 1, 2 and so on in turn.
    int16_t volnum = 0;
    // Where a continuation's readable part ends. BlocksBefore turns it into a block count, whereas
    // the first file is measured by its real size.
    uint32_t seglength = 0;
    uint32_t setstamp = 0;
    uint32_t loglength = 0;
    // Zero marks a continuation; any other value marks the first file of a set.
    int16_t setcheck = 0;
    std::string logname;   // the counted string's bytes
};

// Fills *h from the fixed offsets of the big-endian header. False when the file cannot be opened
// or is shorter than a header, and *h is then untouched.
bool ReadHeader(const std::string &path, Header *h) {
    std::ifstream in(path, std::ios::binary);
    uint8_t b[kBackupHeaderSize];
    if (!in.read(reinterpret_cast<char *>(b), sizeof b)) return false;
    h->volnum = (int16_t)GetBE16(b + 10);
    h->seglength = GetBE32(b + 12);
    h->setstamp = GetBE32(b + 16);
    h->loglength = GetBE32(b + 32);
    h->setcheck = (int16_t)GetBE16(b + 36);
    // The length byte comes from the file, so it is capped at 41: a stored 200 yields 41 bytes, a
    // stored 12 yields 12.
    const size_t n = b[212] <= 41 ? b[212] : 41;
    h->logname.assign(reinterpret_cast<const char *>(b + 213), n);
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

}  // namespace

// Checks the first file, works out how many blocks the journal takes, then adds continuations in
// volume order until the files cover them. *out is filled along the way, so it can hold a partial
// list when the result is false.
bool FindBackupVolumes(const std::string &first, BackupVolumes *out, std::string *error) {
    struct stat st;
    if (stat(first.c_str(), &st) != 0) {
        *error = first + ": " + std::strerror(errno);
        return false;
    }
    Header h;
    // The file type is tested first, so a folder or a pipe is never opened for reading.
    if (!S_ISREG(st.st_mode) || !ReadHeader(first, &h)) {
        *error = first + ": not a journal backup (it holds no archive header)";
        return false;
    }
    if (h.setcheck == 0) {
        *error = first + ": this is continuation no. " + std::to_string(h.volnum) +
                 " of a journal backup, not its first file";
        return false;
    }
    out->files = {first};
    out->loglength = h.loglength;
    // Rounded up: a journal one byte longer than a full block needs two blocks.
    const uint64_t needed = (h.loglength + kBlockDataSize - 1) / kBlockDataSize;
    // The first file is read to its real end.
    uint64_t blocks = BlocksBefore((uint64_t)st.st_size);
    // The first file alone holds the whole journal, so the folder is not even opened.
    if (blocks >= needed) return true;

    // Every continuation of this set in the folder, by the volume it says it is.
    const std::string folder = Folder(first);
    // Each volume number keeps a list, so that two files claiming the same volume can be told
    // apart from one. Folder order is arbitrary, hence collecting first and ordering afterwards.
    std::map<int16_t, std::vector<std::pair<std::string, Header>>> found;
    DIR *d = opendir(folder.c_str());
    if (!d) {
        *error = folder + ": " + std::strerror(errno);
        return false;
    }
    while (dirent *e = readdir(d)) {
        // For the root folder the prefix is dropped, which gives "/name" and not "//name".
        const std::string path = (folder == "/" ? "" : folder) + "/" + e->d_name;
        struct stat cs;
        if (stat(path.c_str(), &cs) != 0 || !S_ISREG(cs.st_mode) || cs.st_size < (off_t)kBackupHeaderSize) continue;
        // Device and inode identify the first file itself, even when the folder holds it under
        // another name or link.
        if (cs.st_dev == st.st_dev && cs.st_ino == st.st_ino) continue;
        Header c;
        // Stamp, length and journal name must all agree, since continuations of other backups may
        // lie in the same folder.
        if (!ReadHeader(path, &c) || c.setcheck != 0 || c.volnum < 0 || c.setstamp != h.setstamp ||
            c.loglength != h.loglength || c.logname != h.logname)
            continue;
        found[c.volnum].push_back({path, c});
    }
    closedir(d);
    // Stops as soon as the blocks suffice. If 25 are needed and each file holds 10, volumes 0 and
    // 1 are taken, and a missing or doubled volume 2 goes unreported.
    for (int v = 0; blocks < needed; v++) {
        // Beyond INT16_MAX the cast would wrap to a negative number, so such a volume counts as
        // missing.
        auto it = v <= INT16_MAX ? found.find((int16_t)v) : found.end();
        if (it == found.end()) {
            *error = "continuation no. " + std::to_string(v) + " of the journal backup " + first +
                     " is missing: no file beside it in " + folder + " is that volume of this backup";
            return false;
        }
        if (it->second.size() > 1) {
            *error = "continuation no. " + std::to_string(v) + " of the journal backup " + first + " is in " +
                     it->second[0].first + " and in " + it->second[1].first + ": keep only one of them beside it";
            return false;
        }
        out->files.push_back(it->second[0].first);
        blocks += BlocksBefore(it->second[0].second.seglength);
    }
    return true;
}

}  // namespace zy
