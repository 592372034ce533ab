// The chain of open resource files, one of them current, and the resources fetched
// from them.
//
// A file is read and checked whole when it is opened and kept in memory in file
// order; a resource becomes a handle (converted to native order) the first time it is
// fetched. Changes stay in memory until the file is updated or closed, when the whole
// file is rewritten in one step (resource_io.h), so a failed write never leaves a
// half file behind.
//
// The chain runs from the newest file (front) to the oldest. GetResource searches
// from the current file towards the older ones; a file opened after the current one
// is not searched.
#include "layer_state.h"
#include "zp_resources.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "resource_format.h"
#include "resource_io.h"
#include "resource_types.h"

#include <cstring>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const OSType kStringList = FOURCC('S', 'T', 'R', '#');

int FileIndex(int16_t ref) {
    if (ref <= 0) return -1;
    for (size_t i = 0; i < Layer().resources.chain.size(); i++)
        if (Layer().resources.chain[i]->ref == ref) return (int)i;
    return -1;
}

OpenResFile *FindFile(int16_t ref) {
    int i = FileIndex(ref);
    return i < 0 ? nullptr : Layer().resources.chain[i].get();
}

// Looks a handle up; stale entries (a handle disposed behind the layer's back) are
// dropped on the way.
bool FindOwner(Handle h, ResourceOwner *o) {
    auto it = Layer().resources.byHandle.find(h);
    if (it == Layer().resources.byHandle.end()) return false;
    if (!IsValidHandle(h)) {
        it->second.res->h = 0;
        it->second.res->changed = false;
        Layer().resources.byHandle.erase(it);
        return false;
    }
    *o = it->second;
    return true;
}

void Convert(const OpenResFile *f, OSType type, int16_t direction, std::vector<uint8_t> &bytes) {
    if (bytes.empty()) return;
    ResourceFlipProc proc = nullptr;
    if (!FindStandardResourceFlipper(type, &proc)) proc = f->flip;
    if (proc != nullptr) proc(direction, type, (int32_t)bytes.size(), bytes.data());
}

// The bytes a resource will be written with: the handle's contents converted back to
// file order (a copy: memory stays native), or what the file holds.
std::vector<uint8_t> StoredForm(const OpenResFile *f, const LiveResource *r) {
    if (r->changed && r->h != 0 && IsValidHandle(r->h)) {
        int32_t size = GetHandleSize(r->h);
        const uint8_t *p = (const uint8_t *)HDeref(r->h);
        std::vector<uint8_t> bytes;
        if (size > 0 && p != nullptr) bytes.assign(p, p + size);
        Convert(f, r->stored.type, 0, bytes);
        return bytes;
    }
    return r->stored.data;
}

// A pending change must survive the handle going away (release or detach).
void KeepPendingChange(OpenResFile *f, LiveResource *r) {
    if (!r->changed) return;
    r->stored.data = StoredForm(f, r);
    r->changed = false;
}

Handle Load(OpenResFile *f, LiveResource *r) {
    if (r->h != 0) {
        if (IsValidHandle(r->h)) return r->h;
        Layer().resources.byHandle.erase(r->h);
        r->h = 0;
        r->changed = false;
    }
    std::vector<uint8_t> bytes = r->stored.data;
    Convert(f, r->stored.type, 1, bytes);
    Handle h = NewHandle((int32_t)bytes.size());
    if (h == 0) {
        Layer().resources.error = memFullErr;
        return 0;
    }
    if (!bytes.empty()) memcpy(HDeref(h), bytes.data(), bytes.size());
    r->h = h;
    Layer().resources.byHandle[h] = ResourceOwner{f, r};
    Layer().resources.error = noErr;
    return h;
}

LiveResource *FindIn(OpenResFile *f, OSType type, int16_t id) {
    for (auto &r : f->resources)
        if (r->stored.type == type && r->stored.id == id) return r.get();
    return nullptr;
}

// The files GetResource searches: the current one, then those opened before it.
int SearchStart() { return FileIndex(Layer().resources.current); }

OSErr Flush(OpenResFile *f) {
    if (!f->dirty) return noErr;
    ResFileImage image;
    image.fileAttrs = f->fileAttrs;
    image.entries.reserve(f->resources.size());
    for (auto &r : f->resources) {
        ResFileEntry e = r->stored;
        e.data = StoredForm(f, r.get());
        image.entries.push_back(std::move(e));
    }
    std::vector<uint8_t> bytes;
    OSErr err = BuildResourceFile(image, &bytes);
    if (err == noErr) err = ResReplaceFile(f->path.c_str(), bytes);
    if (err != noErr) return err;   // still dirty: a later update may succeed
    for (size_t i = 0; i < f->resources.size(); i++) {
        f->resources[i]->stored.data = std::move(image.entries[i].data);
        f->resources[i]->changed = false;
    }
    f->dirty = false;
    return noErr;
}

int16_t NewRef() {
    for (int tries = 0; tries < 32767; tries++) {
        Layer().resources.lastRef = (int16_t)(Layer().resources.lastRef >= 32767 ? 1 : Layer().resources.lastRef + 1);
        if (FileIndex(Layer().resources.lastRef) < 0) return Layer().resources.lastRef;
    }
    return 0;
}

int16_t OpenPath(const char *path, int8_t perm) {
    if (perm < fsCurPerm || perm > fsRdWrPerm) {
        Layer().resources.error = paramErr;
        return -1;
    }
    bool wantWrite = perm == fsWrPerm || perm == fsRdWrPerm;
    uint64_t device = 0, inode = 0;
    if (!ResFileIdentity(path, &device, &inode)) {
        Layer().resources.error = fnfErr;
        return -1;
    }
    for (auto &f : Layer().resources.chain) {
        if (f->device == device && f->inode == inode) {
            if (wantWrite && !f->writable) {
                Layer().resources.error = opWrErr;
                return -1;
            }
            Layer().resources.current = f->ref;
            Layer().resources.error = noErr;
            return f->ref;
        }
    }
    bool canWrite = ResFileWritable(path);
    if (wantWrite && !canWrite) {
        Layer().resources.error = permErr;
        return -1;
    }
    std::vector<uint8_t> bytes;
    OSErr err = ResReadWholeFile(path, &bytes);
    if (err != noErr) {
        Layer().resources.error = err;
        return -1;
    }
    ResFileImage image;
    err = ParseResourceFile(bytes.data(), bytes.size(), &image);
    if (err != noErr) {
        Layer().resources.error = err;
        return -1;
    }
    int16_t ref = NewRef();
    if (ref == 0) {
        Layer().resources.error = tmfoErr;
        return -1;
    }
    auto f = std::make_unique<OpenResFile>();
    f->ref = ref;
    f->path = path;
    f->device = device;
    f->inode = inode;
    f->writable = perm == fsRdPerm ? false : canWrite;
    f->fileAttrs = image.fileAttrs;
    f->resources.reserve(image.entries.size());
    for (ResFileEntry &e : image.entries) {
        auto r = std::make_unique<LiveResource>();
        r->stored = std::move(e);
        f->resources.push_back(std::move(r));
    }
    Layer().resources.chain.push_back(std::move(f));
    Layer().resources.current = ref;
    Layer().resources.error = noErr;
    return ref;
}

void CreatePath(const char *path) {
    std::vector<uint8_t> bytes;
    OSErr err = BuildResourceFile(ResFileImage(), &bytes);
    if (err == noErr) err = ResCreateFile(path, bytes);
    Layer().resources.error = err;
}

bool PathOf(int16_t vref, int32_t dirID, ConstStringPtr name, std::string *path) {
    char buffer[4096];
    OSErr err = BuildPath(vref, dirID, name, buffer, (int32_t)sizeof buffer);
    if (err != noErr) {
        Layer().resources.error = err;
        return false;
    }
    *path = buffer;
    return true;
}

}  // namespace

int16_t CurResFile(void) { return Layer().resources.current; }

void UseResFile(int16_t ref) {
    // 0 stands for "no file": a caller that saved CurResFile before anything was
    // open can put that back.
    if (ref != 0 && FileIndex(ref) < 0) {
        Layer().resources.error = resFNotFound;
        return;
    }
    Layer().resources.current = ref;
    Layer().resources.error = noErr;
}

OSErr ResError(void) { return Layer().resources.error; }

int16_t HOpenResFile(int16_t vref, int32_t dirID, ConstStringPtr name, int8_t perm) {
    std::string path;
    if (!PathOf(vref, dirID, name, &path)) return -1;
    if (perm & fsNoFollow) {
        // The file is read whole and written back by replacing it; a link in its
        // place is refused before either.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            Layer().resources.error = linkErr;
            return -1;
        }
        perm = (int8_t)(perm & ~fsNoFollow);
    }
    return OpenPath(path.c_str(), perm);
}

int16_t OpenResFilePath(const char *path, int8_t perm) {
    if (path == nullptr || *path == '\0') {
        Layer().resources.error = paramErr;
        return -1;
    }
    return OpenPath(path, perm);
}

void HCreateResFile(int16_t vref, int32_t dirID, ConstStringPtr name) {
    std::string path;
    if (!PathOf(vref, dirID, name, &path)) return;
    CreatePath(path.c_str());
}

void CreateResFilePath(const char *path) {
    if (path == nullptr || *path == '\0') {
        Layer().resources.error = paramErr;
        return;
    }
    CreatePath(path);
}

void CloseResFile(int16_t ref) {
    int i = FileIndex(ref);
    if (i < 0) {
        Layer().resources.error = resFNotFound;
        return;
    }
    OpenResFile *f = Layer().resources.chain[i].get();
    // The file closes even when the write fails: the old file stays whole on disk,
    // and the caller learns of the loss from ResError.
    OSErr err = Flush(f);
    for (auto &r : f->resources) {
        if (r->h == 0) continue;
        Layer().resources.byHandle.erase(r->h);
        if (IsValidHandle(r->h)) DisposeHandle(r->h);
        r->h = 0;
    }
    Layer().resources.chain.erase(Layer().resources.chain.begin() + i);
    if (Layer().resources.current == ref) {
        // The next file down the chain becomes current; past the oldest, the newest.
        if (i > 0)
            Layer().resources.current = Layer().resources.chain[i - 1]->ref;
        else
            Layer().resources.current = Layer().resources.chain.empty() ? 0 : Layer().resources.chain.back()->ref;
    }
    Layer().resources.error = err;
}

void UpdateResFile(int16_t ref) {
    OpenResFile *f = FindFile(ref);
    if (f == nullptr) {
        Layer().resources.error = resFNotFound;
        return;
    }
    Layer().resources.error = Flush(f);
}

Handle GetResource(OSType type, int16_t id) {
    for (int i = SearchStart(); i >= 0; i--) {
        LiveResource *r = FindIn(Layer().resources.chain[i].get(), type, id);
        if (r != nullptr) return Load(Layer().resources.chain[i].get(), r);
    }
    Layer().resources.error = resNotFound;
    return 0;
}

Handle Get1Resource(OSType type, int16_t id) {
    OpenResFile *f = FindFile(Layer().resources.current);
    LiveResource *r = f != nullptr ? FindIn(f, type, id) : nullptr;
    if (r == nullptr) {
        Layer().resources.error = resNotFound;
        return 0;
    }
    return Load(f, r);
}

int16_t Count1Resources(OSType type) {
    OpenResFile *f = FindFile(Layer().resources.current);
    int32_t n = 0;
    if (f != nullptr)
        for (auto &r : f->resources) n += r->stored.type == type;
    Layer().resources.error = noErr;
    return (int16_t)(n > 32767 ? 32767 : n);
}

Handle Get1IndResource(OSType type, int16_t index) {
    OpenResFile *f = FindFile(Layer().resources.current);
    if (f != nullptr && index >= 1) {
        int16_t seen = 0;
        for (auto &r : f->resources)
            if (r->stored.type == type && ++seen == index) return Load(f, r.get());
    }
    Layer().resources.error = resNotFound;
    return 0;
}

int16_t CountResources(OSType type) {
    int32_t n = 0;
    for (int i = SearchStart(); i >= 0; i--)
        for (auto &r : Layer().resources.chain[i]->resources) n += r->stored.type == type;
    Layer().resources.error = noErr;
    return (int16_t)(n > 32767 ? 32767 : n);
}

Handle GetIndResource(OSType type, int16_t index) {
    if (index >= 1) {
        int16_t seen = 0;
        for (int i = SearchStart(); i >= 0; i--)
            for (auto &r : Layer().resources.chain[i]->resources)
                if (r->stored.type == type && ++seen == index) return Load(Layer().resources.chain[i].get(), r.get());
    }
    Layer().resources.error = resNotFound;
    return 0;
}

void DetachResource(Handle h) {
    ResourceOwner o;
    if (!FindOwner(h, &o)) {
        Layer().resources.error = resNotFound;
        return;
    }
    KeepPendingChange(o.file, o.res);
    Layer().resources.byHandle.erase(h);
    o.res->h = 0;
    Layer().resources.error = noErr;
}

// Releasing is detaching and then freeing the block the file no longer knows.
void ReleaseResource(Handle h) {
    DetachResource(h);
    if (Layer().resources.error == noErr)
        DisposeHandle(h);
}

void AddResource(Handle data, OSType type, int16_t id, ConstStringPtr name) {
    OpenResFile *f = FindFile(Layer().resources.current);
    if (f == nullptr) {
        Layer().resources.error = resFNotFound;
        return;
    }
    ResourceOwner o;
    if (!IsValidHandle(data) || FindOwner(data, &o)) {
        Layer().resources.error = addResFailed;
        return;
    }
    if (!f->writable) {
        Layer().resources.error = wrPermErr;
        return;
    }
    // A second resource with the same type and id could never be fetched: refused,
    // and the handle stays the caller's.
    if (FindIn(f, type, id) != nullptr) {
        Layer().resources.error = addResFailed;
        return;
    }
    auto r = std::make_unique<LiveResource>();
    r->stored.type = type;
    r->stored.id = id;
    if (name != nullptr && name[0] > 0) {
        r->stored.hasName = true;
        r->stored.name.assign((const char *)name + 1, name[0]);
    }
    r->h = data;
    r->changed = true;
    Layer().resources.byHandle[data] = ResourceOwner{f, r.get()};
    f->resources.push_back(std::move(r));
    f->dirty = true;
    Layer().resources.error = noErr;
}

void ChangedResource(Handle h) {
    ResourceOwner o;
    if (!FindOwner(h, &o)) {
        Layer().resources.error = resNotFound;
        return;
    }
    if (!o.file->writable) {
        Layer().resources.error = wrPermErr;
        return;
    }
    o.res->changed = true;
    o.file->dirty = true;
    Layer().resources.error = noErr;
}

void WriteResource(Handle h) {
    ResourceOwner o;
    if (!FindOwner(h, &o)) {
        Layer().resources.error = resNotFound;
        return;
    }
    Layer().resources.error = o.res->changed ? Flush(o.file) : (OSErr)noErr;
}

void RemoveResource(Handle h) {
    ResourceOwner o;
    if (!FindOwner(h, &o)) {
        Layer().resources.error = rmvResFailed;
        return;
    }
    if (!o.file->writable) {
        Layer().resources.error = wrPermErr;
        return;
    }
    // The handle is the caller's from now on, as after DetachResource.
    Layer().resources.byHandle.erase(h);
    auto &list = o.file->resources;
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i].get() == o.res) {
            list.erase(list.begin() + i);
            break;
        }
    }
    o.file->dirty = true;
    Layer().resources.error = noErr;
}

void GetResInfo(Handle h, int16_t *id, OSType *type, unsigned char *name) {
    ResourceOwner o;
    if (!FindOwner(h, &o)) {
        Layer().resources.error = resNotFound;
        return;
    }
    if (id != nullptr) *id = o.res->stored.id;
    if (type != nullptr) *type = o.res->stored.type;
    if (name != nullptr) {
        size_t n = o.res->stored.hasName ? o.res->stored.name.size() : 0;
        if (n > 255) n = 255;
        name[0] = (unsigned char)n;
        if (n > 0) memcpy(name + 1, o.res->stored.name.data(), n);
    }
    Layer().resources.error = noErr;
}

int16_t HomeResFile(Handle h) {
    ResourceOwner o;
    if (!FindOwner(h, &o)) {
        Layer().resources.error = resNotFound;
        return -1;
    }
    Layer().resources.error = noErr;
    return o.file->ref;
}

void SetResourceFlipper(int16_t ref, ResourceFlipProc proc) {
    OpenResFile *f = FindFile(ref);
    if (f == nullptr) {
        Layer().resources.error = resFNotFound;
        return;
    }
    f->flip = proc;
    Layer().resources.error = noErr;
}

void GetIndString(unsigned char *out, int16_t id, int16_t index) {
    if (out == nullptr) return;
    out[0] = 0;
    Handle h = GetResource(kStringList, id);
    if (h == 0 || index < 1) return;
    int32_t size = GetHandleSize(h);
    const uint8_t *p = (const uint8_t *)HDeref(h);
    if (p == nullptr || size < 2) return;
    uint16_t count;
    memcpy(&count, p, 2);   // native since the load
    if (index > count) return;
    // Walk with every length checked against the block: a damaged list yields an
    // empty string, never bytes from beyond it.
    int32_t at = 2;
    for (int16_t i = 1; i <= index; i++) {
        if (at >= size) return;
        int32_t len = p[at];
        if (at + 1 + len > size) return;
        if (i == index) {
            out[0] = (unsigned char)len;
            memcpy(out + 1, p + at + 1, (size_t)len);
            return;
        }
        at += 1 + len;
    }
}
