// File type and creator: kept in the extended attributes user.zy.type and
// user.zy.creator (four ASCII bytes each) where the file system has them, otherwise
// read from the name's extension. The extension decides also when an attribute is
// missing or malformed, so a journal copied by a tool that drops attributes is still
// recognised as one.
#include "files_internal.h"
#include "layer_state.h"
#include "zp_files.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

const char kTypeAttr[] = "user.zy.type";
const char kCreatorAttr[] = "user.zy.creator";
const OSType kUnknown = FOURCC('?', '?', '?', '?');

struct Extension {
    const char *ext;
    OSType type;
};
const Extension kExtensions[] = {
    {".journal", FOURCC('Z', 'L', 'O', 'G')},
    {".zyib", FOURCC('Z', 'y', 'i', 'b')},
    {".txt", FOURCC('T', 'E', 'X', 'T')},
    {".rsrc", FOURCC('r', 's', 'r', 'c')},
};

OSType TypeFromName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const Extension &e : kExtensions) {
        size_t n = strlen(e.ext);
        // Names made by the module carry upper-case extensions ("KELVARIN.TXT").
        if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, e.ext) == 0) return e.type;
    }
    return kUnknown;
}

bool ReadCode(const std::string &path, const char *attr, OSType *code) {
    if (!Layer().filetypes.attributesOn) return false;
    unsigned char b[8];
    ssize_t n = getxattr(path.c_str(), attr, b, sizeof b);
    if (n != 4) return false;
    *code = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
    return true;
}

// noErr also when the file system keeps no attributes: the extension then answers.
OSErr WriteCode(const std::string &path, const char *attr, OSType code) {
    if (!Layer().filetypes.attributesOn) return noErr;
    unsigned char b[4] = {(unsigned char)(code >> 24), (unsigned char)(code >> 16), (unsigned char)(code >> 8),
                          (unsigned char)code};
    if (setxattr(path.c_str(), attr, b, 4, 0) == 0) return noErr;
    if (errno == ENOTSUP || errno == EOPNOTSUPP) return noErr;
    return StatusFromErrno(errno);
}

OSErr RegularFile(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
    return S_ISREG(st.st_mode) ? (OSErr)noErr : (OSErr)fnfErr;
}

}  // namespace

void WriteTypeCreator(const std::string &path, OSType type, OSType creator) {
    WriteCode(path, kTypeAttr, type);
    WriteCode(path, kCreatorAttr, creator);
}

OSErr GetFileTypeCreator(ConstStringPtr name, int16_t vref, OSType *type, OSType *creator) {
    std::string path;
    OSErr err = PathOfName(vref, 0, name, &path);
    if (err == noErr) err = RegularFile(path);
    if (err != noErr) return err;
    ReadTypeCreator(path, type, creator);
    return noErr;
}

void ReadTypeCreator(const std::string &path, OSType *type, OSType *creator) {
    OSType t, c;
    if (!ReadCode(path, kTypeAttr, &t)) t = TypeFromName(path);
    if (!ReadCode(path, kCreatorAttr, &c)) c = kUnknown;
    if (type != nullptr) *type = t;
    if (creator != nullptr) *creator = c;
}

OSErr SetFileTypeCreator(ConstStringPtr name, int16_t vref, OSType type, OSType creator) {
    std::string path;
    OSErr err = PathOfName(vref, 0, name, &path);
    if (err == noErr) err = RegularFile(path);
    if (err == noErr) err = WriteCode(path, kTypeAttr, type);
    if (err == noErr) err = WriteCode(path, kCreatorAttr, creator);
    return err;
}

void SetTypeAttributesEnabled(bool on) { Layer().filetypes.attributesOn = on; }
