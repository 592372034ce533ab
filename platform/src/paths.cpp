// Names and paths: checking a counted name, turning it into a platform path, and
// turning a platform name back into a counted one.
#include "files_internal.h"
#include "zp_files.h"
#include "zp_text.h"

#include <cerrno>
#include <cstring>

OSErr NameToPlatform(ConstStringPtr name, std::string *out) {
    if (name == nullptr || name[0] == 0) return bdNamErr;
    int len = name[0];
    const unsigned char *bytes = name + 1;
    // One path component and nothing else: no name may reach outside its folder.
    for (int i = 0; i < len; i++)
        if (bytes[i] == '/' || bytes[i] == 0) return bdNamErr;
    if ((len == 1 && bytes[0] == '.') || (len == 2 && bytes[0] == '.' && bytes[1] == '.')) return bdNamErr;
    unsigned char utf8[255 * 3];
    int32_t n = ConvertText(bytes, len, utf8, (int32_t)sizeof utf8, kTextToFile);
    if (n <= 0 || n > 255) return bdNamErr;   // beyond what the file system takes
    out->assign((const char *)utf8, (size_t)n);
    return noErr;
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

OSErr PathOfName(int16_t vref, int32_t dirID, ConstStringPtr name, std::string *path) {
    std::string folder, platformName;
    OSErr err = ResolveFolder(vref, dirID, &folder);
    if (err != noErr) return err;
    err = NameToPlatform(name, &platformName);
    if (err != noErr) return err;
    *path = JoinPath(folder, platformName);
    return noErr;
}

OSErr StatusFromErrno(int err) {
    switch (err) {
        case ENOENT: return fnfErr;
        case ENOTDIR: return dirNFErr;
        case EEXIST: return dupFNErr;
        case EACCES:
        case EPERM: return permErr;
        case EROFS: return wPrErr;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return dskFulErr;
        case EMFILE:
        case ENFILE: return tmfoErr;
        case ENAMETOOLONG: return bdNamErr;
        case EBUSY:
        case ETXTBSY: return fBsyErr;
        default: return ioErr;
    }
}

OSErr BuildPath(int16_t vref, int32_t dirID, ConstStringPtr name, char *path, int32_t size) {
    if (path == nullptr || size <= 0) return paramErr;
    std::string full;
    OSErr err;
    if (name == nullptr || name[0] == 0) {
        err = ResolveFolder(vref, dirID, &full);   // no name: the folder itself
    } else {
        err = PathOfName(vref, dirID, name, &full);
    }
    if (err != noErr) return err;
    if ((int64_t)full.size() + 1 > size) return bdNamErr;
    memcpy(path, full.c_str(), full.size() + 1);
    return noErr;
}

void CToCountedString(const char *text, unsigned char *out, int max) {
    if (out == nullptr) return;
    out[0] = 0;
    if (text == nullptr || max <= 0) return;
    if (max > 255) max = 255;
    // Platform names are UTF-8; the conversion never grows a text, so a buffer of the
    // source's length always suffices.
    size_t len = strlen(text);
    if (len > 4096) len = 4096;   // only the first max characters are kept anyway
    unsigned char converted[4096];
    int32_t n = ConvertText((const unsigned char *)text, (int32_t)len, converted, (int32_t)sizeof converted,
                            kTextFromFile);
    if (n < 0) n = 0;
    if (n > max) n = max;
    memcpy(out + 1, converted, (size_t)n);
    out[0] = (unsigned char)n;
}
