// Whole resource files written in one go from data already in file order: the build
// tool's way in, sharing the layout and the crash-safe write with the chain.
#include "zp_resources.h"
#include "resource_format.h"
#include "resource_io.h"

#include <utility>

OSErr WriteResourceImage(const char *path, const ResourceImageEntry *entries, int32_t count) {
    if (path == nullptr || *path == '\0' || count < 0 || (count > 0 && entries == nullptr))
        return paramErr;
    ResFileImage image;
    image.entries.reserve((size_t)count);
    for (int32_t i = 0; i < count; i++) {
        const ResourceImageEntry &in = entries[i];
        if (in.size < 0 || (in.size > 0 && in.data == nullptr)) return paramErr;
        for (const ResFileEntry &e : image.entries)
            if (e.type == in.type && e.id == in.id) return addResFailed;
        ResFileEntry e;
        e.type = in.type;
        e.id = in.id;
        e.attrs = in.attrs;
        if (in.name != nullptr && in.name[0] > 0) {
            e.hasName = true;
            e.name.assign((const char *)in.name + 1, in.name[0]);
        }
        const uint8_t *p = (const uint8_t *)in.data;
        if (in.size > 0) e.data.assign(p, p + in.size);
        image.entries.push_back(std::move(e));
    }
    std::vector<uint8_t> bytes;
    OSErr err = BuildResourceFile(image, &bytes);
    if (err != noErr) return err;
    return ResReplaceFile(path, bytes);
}
