// Parsing and laying out resource files (layout in resource_format.h).
#include "resource_format.h"

#include <algorithm>
#include <utility>

namespace {

// Built from single bytes, so p needs no alignment and the host's byte order plays no part. The
// first byte is widened before the shift because a value of 0x80 or more, moved up 24 bits, would
// not fit a signed int.
uint32_t Be32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
uint16_t Be16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }

void Put32(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back((uint8_t)(x >> 24));
    v.push_back((uint8_t)(x >> 16));
    v.push_back((uint8_t)(x >> 8));
    v.push_back((uint8_t)x);
}
void Put16(std::vector<uint8_t> &v, uint16_t x) {
    v.push_back((uint8_t)(x >> 8));
    v.push_back((uint8_t)x);
}
// Overwrites four bytes that must already exist; unlike Put32 it does not grow the vector.
void Set32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = (uint8_t)(x >> 24);
    v[at + 1] = (uint8_t)(x >> 16);
    v[at + 2] = (uint8_t)(x >> 8);
    v[at + 3] = (uint8_t)x;
}

}  // namespace

// Works in two passes: the first proves that the type list and all reference lists are in bounds
// and apart, the second follows the references and copies names and data. The result is gathered
// in a local image, so *out is unchanged on any error.
OSErr ParseResourceFile(const uint8_t *bytes, size_t length, ResFileImage *out) {
    if (bytes == nullptr || out == nullptr || length < kResHeaderSize) return mapReadErr;
    // 64-bit sums throughout: no offset plus length may wrap around.
    const uint64_t fileLen = length;
    const uint64_t dataOff = Be32(bytes), mapOff = Be32(bytes + 4);
    const uint64_t dataLen = Be32(bytes + 8), mapLen = Be32(bytes + 12);
    if (dataOff < kResHeaderSize || mapOff < kResHeaderSize) return mapReadErr;
    if (dataOff + dataLen > fileLen || mapOff + mapLen > fileLen) return mapReadErr;
    // Data and map may come in either order and may touch, but not overlap: data at 256 to 300
    // with a map starting at 300 passes, a map at 299 does not.
    if (!(dataOff + dataLen <= mapOff || mapOff + mapLen <= dataOff)) return mapReadErr;
    if (mapLen < kResMapFixedSize) return mapReadErr;

    const uint8_t *map = bytes + mapOff;
    const uint8_t *data = bytes + dataOff;
    const uint64_t typeListOff = Be16(map + 24);
    const uint64_t nameListOff = Be16(map + 26);
    if (typeListOff < kResMapFixedSize || typeListOff + 2 > mapLen) return mapReadErr;
    // An offset equal to mapLen is accepted: it means an empty name list.
    if (nameListOff < kResMapFixedSize || nameListOff > mapLen) return mapReadErr;

    // The mask turns the stored 0xFFFF into 0 types instead of 65536.
    const uint64_t typeCount = (uint64_t)((Be16(map + typeListOff) + 1) & 0xFFFF);
    const uint64_t typeListEnd = typeListOff + 2 + kResTypeEntrySize * typeCount;
    if (typeListEnd > nameListOff) return mapReadErr;

    // Every list of the map must lie before the names and apart from every other.
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.emplace_back(typeListOff, typeListEnd);
    std::vector<OSType> seenTypes;
    uint64_t refTotal = 0;
    for (uint64_t t = 0; t < typeCount; t++) {
        const uint8_t *te = map + typeListOff + 2 + kResTypeEntrySize * t;
        OSType type = Be32(te);
        if (std::find(seenTypes.begin(), seenTypes.end(), type) != seenTypes.end()) return mapReadErr;
        seenTypes.push_back(type);
        // No mask here, unlike the type count: a listed type has at least one resource, and 0xFFFF
        // means 65536.
        uint64_t n = (uint64_t)Be16(te + 4) + 1;
        uint64_t start = typeListOff + Be16(te + 6);
        uint64_t end = start + kResRefEntrySize * n;
        if (start < typeListEnd || end > nameListOff) return mapReadErr;
        spans.emplace_back(start, end);
        refTotal += n;
    }
    // Spans are half-open and sorted by start, so comparing each with the one before it is enough
    // to rule out any overlap. Lists that merely touch pass.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); i++)
        if (spans[i].first < spans[i - 1].second) return mapReadErr;

    ResFileImage image;
    image.fileAttrs = Be16(map + 22);
    image.entries.reserve(refTotal);   // bounded: each reference took 12 bytes of the map
    for (uint64_t t = 0; t < typeCount; t++) {
        const uint8_t *te = map + typeListOff + 2 + kResTypeEntrySize * t;
        uint64_t n = (uint64_t)Be16(te + 4) + 1;
        const uint8_t *refs = map + typeListOff + Be16(te + 6);
        for (uint64_t r = 0; r < n; r++) {
            const uint8_t *re = refs + kResRefEntrySize * r;
            ResFileEntry e;
            e.type = Be32(te);
            e.id = (int16_t)Be16(re);
            uint16_t nameOff = Be16(re + 2);
            e.attrs = re[4];
            uint64_t rel = ((uint64_t)re[5] << 16) | ((uint64_t)re[6] << 8) | re[7];
            if (nameOff != 0xFFFF) {
                uint64_t at = nameListOff + nameOff;
                // The length byte itself must be inside the map before it is read; the next check
                // then covers the text behind it.
                if (at >= mapLen) return mapReadErr;
                uint64_t len = map[at];
                if (at + 1 + len > mapLen) return mapReadErr;
                e.hasName = true;
                e.name.assign((const char *)map + at + 1, (size_t)len);
            }
            // Room for the length word is checked before reading it, then room for the bytes it
            // announces. With dataLen 10 and rel 0, a size of 6 just fits and 7 is refused.
            if (rel + 4 > dataLen) return mapReadErr;
            uint64_t size = Be32(data + rel);
            if (rel + 4 + size > dataLen) return mapReadErr;
            e.data.assign(data + rel + 4, data + rel + 4 + size);
            image.entries.push_back(std::move(e));
        }
    }
    *out = std::move(image);
    return noErr;
}

// Data, names, references and type list grow in separate buffers, since their offsets count from
// different starting points, and are joined once all sizes are known. *out is written only on
// success.
OSErr BuildResourceFile(const ResFileImage &image, std::vector<uint8_t> *out) {
    if (out == nullptr) return paramErr;
    // Group by type, first appearance first.
    std::vector<OSType> types;
    // Runs parallel to types, with the same index for both. The pointers lead into image.entries,
    // which must not change while they are in use.
    std::vector<std::vector<const ResFileEntry *>> groups;
    for (const ResFileEntry &e : image.entries) {
        size_t g = std::find(types.begin(), types.end(), e.type) - types.begin();
        if (g == types.size()) {
            types.push_back(e.type);
            groups.emplace_back();
        }
        groups[g].push_back(&e);
        if (e.hasName && e.name.size() > 255) return addResFailed;
    }
    if (types.size() > 0x10000) return addResFailed;

    std::vector<uint8_t> data;
    std::vector<uint8_t> names;
    std::vector<uint8_t> refs;
    std::vector<uint8_t> typeList;
    // With no types the subtraction wraps round to 0xFFFF, which ParseResourceFile reads back as
    // zero.
    Put16(typeList, (uint16_t)(types.size() - 1));   // 0xFFFF for no types
    const uint64_t refBase = 2 + kResTypeEntrySize * (uint64_t)types.size();
    for (size_t g = 0; g < types.size(); g++) {
        const std::vector<const ResFileEntry *> &members = groups[g];
        if (members.size() > 0x10000) return addResFailed;
        // Reference lists follow the type list without gaps, so the bytes already in refs give the
        // next start. With two types, refBase is 2 + 16 = 18; if the first has three resources,
        // the second's list starts at 18 + 36 = 54.
        uint64_t refOff = refBase + refs.size();
        if (refOff > 0xFFFF) return addResFailed;
        Put32(typeList, types[g]);
        Put16(typeList, (uint16_t)(members.size() - 1));
        Put16(typeList, (uint16_t)refOff);
        for (const ResFileEntry *e : members) {
            uint64_t rel = data.size();
            // Only the start of a resource must be within reach of the 3-byte offset; the last one
            // may run past it.
            if (rel > kResMaxDataOffset || e->data.size() > 0xFFFFFFFFull - 4) return addResFailed;
            Put32(data, (uint32_t)e->data.size());
            data.insert(data.end(), e->data.begin(), e->data.end());
            uint16_t nameOff = 0xFFFF;
            if (e->hasName) {
                // 0xFFFF marks a resource without a name, so the highest usable name offset is
                // 0xFFFE.
                if (names.size() >= 0xFFFF) return addResFailed;
                nameOff = (uint16_t)names.size();
                names.push_back((uint8_t)e->name.size());
                names.insert(names.end(), e->name.begin(), e->name.end());
            }
            Put16(refs, (uint16_t)e->id);
            Put16(refs, nameOff);
            refs.push_back(e->attrs);
            refs.push_back((uint8_t)(rel >> 16));
            refs.push_back((uint8_t)(rel >> 8));
            refs.push_back((uint8_t)rel);
            Put32(refs, 0);
        }
    }
    // One type with one unnamed resource gives 28 + 10 + 12 = 50.
    const uint64_t nameListOff = kResMapFixedSize + typeList.size() + refs.size();
    if (nameListOff > 0xFFFF) return addResFailed;
    const uint64_t mapLen = nameListOff + names.size();
    const uint64_t total = kResDataStart + data.size() + mapLen;
    // Keeps the 32-bit casts of the offsets and lengths below from losing bits.
    if (total > 0xFFFFFFFFull) return addResFailed;

    std::vector<uint8_t> file;
    file.reserve((size_t)total);
    file.assign(kResDataStart, 0);
    Set32(file, 0, kResDataStart);
    Set32(file, 4, (uint32_t)(kResDataStart + data.size()));
    Set32(file, 8, (uint32_t)data.size());
    Set32(file, 12, (uint32_t)mapLen);
    file.insert(file.end(), data.begin(), data.end());
    // Copied out first because a vector must not be given a range of its own elements to insert.
    std::vector<uint8_t> header(file.begin(), file.begin() + kResHeaderSize);
    file.insert(file.end(), header.begin(), header.end());   // the map's copy of the header
    for (int i = 0; i < 6; i++) file.push_back(0);
    Put16(file, image.fileAttrs);
    Put16(file, kResMapFixedSize);
    Put16(file, (uint16_t)nameListOff);
    // This order must match the offsets computed above: type list right after the fixed part, then
    // references, then names.
    file.insert(file.end(), typeList.begin(), typeList.end());
    file.insert(file.end(), refs.begin(), refs.end());
    file.insert(file.end(), names.begin(), names.end());
    *out = std::move(file);
    return noErr;
}
