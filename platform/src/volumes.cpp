// Volume references: small numbers that stand for folders, so that a folder can
// travel in the 16-bit slots where the module keeps a "volume".
//
// 0 is the default folder: the one SetDefaultFolder named, or else the current
// directory, looked up afresh each time. Other folders get negative
// references from -101 downwards, one per canonical path, kept for the life of the
// process: a reference once handed out always names the same folder.
#include "files_internal.h"
#include "layer_state.h"
#include "zp_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFirstVolume = -101;


bool CurrentFolder(std::string *out) {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) return false;
    *out = buf;
    return true;
}

// The folder of volume 0.
bool DefaultFolder(std::string *out) {
    {
        VolumeState &t = Layer().volumes;
        std::lock_guard<std::mutex> guard(t.lock);
        if (!t.folder0.empty()) {
            *out = t.folder0;
            return true;
        }
    }
    return CurrentFolder(out);
}

bool Canonical(const char *path, std::string *out) {
    char buf[PATH_MAX];
    if (realpath(path, buf) == nullptr) return false;
    struct stat st;
    if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *out = buf;
    return true;
}

bool FolderOf(int16_t vref, std::string *out) {
    if (vref == 0) return DefaultFolder(out);
    int index = kFirstVolume - vref;
    VolumeState &t = Layer().volumes;
    std::lock_guard<std::mutex> guard(t.lock);
    if (index < 0 || index >= (int)t.folders.size()) return false;
    *out = t.folders[(size_t)index];
    return true;
}

}  // namespace

OSErr ResolveFolder(int16_t vref, int32_t dirID, std::string *folder) {
    if (dirID != 0) {
        if (dirID < INT16_MIN || dirID > INT16_MAX || !FolderOf((int16_t)dirID, folder)) return dirNFErr;
        return noErr;
    }
    return FolderOf(vref, folder) ? (OSErr)noErr : (OSErr)nsvErr;
}

int16_t VolumeForFolder(const char *path) {
    std::string canon, folder0;
    if (path == nullptr || path[0] == '\0' || !Canonical(path, &canon)) return INT16_MIN;
    if (DefaultFolder(&folder0) && Canonical(folder0.c_str(), &folder0) && folder0 == canon) return 0;
    VolumeState &t = Layer().volumes;
    std::lock_guard<std::mutex> guard(t.lock);
    for (size_t i = 0; i < t.folders.size(); i++)
        if (t.folders[i] == canon) return (int16_t)(kFirstVolume - (int)i);
    if (kFirstVolume - (int)t.folders.size() <= INT16_MIN) return INT16_MIN;   // all used
    t.folders.push_back(canon);
    return (int16_t)(kFirstVolume - (int)(t.folders.size() - 1));
}

bool SetDefaultFolder(const char *path) {
    std::string canon;
    if (path != nullptr && (path[0] == '\0' || !Canonical(path, &canon))) return false;
    VolumeState &t = Layer().volumes;
    std::lock_guard<std::mutex> guard(t.lock);
    t.folder0 = canon;
    return true;
}

bool FolderOfVolume(int16_t vref, char *path, int32_t size) {
    std::string folder;
    if (path == nullptr || size <= 0 || !FolderOf(vref, &folder)) return false;
    if ((int64_t)folder.size() + 1 > size) return false;
    memcpy(path, folder.c_str(), folder.size() + 1);
    return true;
}

OSErr GetVolumeInfo(int16_t vref, VolumeInfo *info) {
    if (info == nullptr) return paramErr;
    std::string folder;
    if (!FolderOf(vref, &folder)) return nsvErr;
    struct statvfs vfs;
    if (statvfs(folder.c_str(), &vfs) != 0) return StatusFromErrno(errno);
    memset(info, 0, sizeof *info);
    size_t slash = folder.find_last_of('/');
    std::string last = (slash == std::string::npos) ? folder : folder.substr(slash + 1);
    if (last.empty()) last = "/";
    CToCountedString(last.c_str(), info->name, 31);
    uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    info->freeBytes64 = (uint64_t)vfs.f_bavail * unit;
    info->freeBytes = info->freeBytes64 > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)info->freeBytes64;
    info->blockSize = (uint32_t)(vfs.f_bsize != 0 ? vfs.f_bsize : unit);
    return noErr;
}

void EjectVolume(int16_t) {}
