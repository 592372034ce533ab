// The resource file's bytes: parse a whole file into a list of resources, and build a
// whole file from one. No handles, no files: the chain (resources.cpp) and the build
// tool both sit on top of this.
//
// All integers big-endian.
//
//   where            size  content
//   0                16    header: data offset, map offset, data length, map length
//   16               240   reserved, zero
//   data offset      ...   each resource's data, preceded by its own 4-byte length
//   map + 0          16    copy of the header (or zeros)
//   map + 16         6     reserved (next map, file reference)
//   map + 22         2     file attributes
//   map + 24         2     offset from the map's start to the type list
//   map + 26         2     offset from the map's start to the name list
//   type list + 0    2     number of types - 1 (0xFFFF: none)
//   type list + 2+8t 8     type, number of its resources - 1, offset from the type
//                          list's start to its reference list
//   ref list + 12r   12    id (i16), offset from the name list's start to the name
//                          (-1: none), attributes (1 byte), offset from the data's
//                          start to the length word (3 bytes), 4 reserved bytes
//   name list        ...   names as counted strings
//
// The parser trusts nothing: every offset, count and length is checked against the
// region it must lie in before it is followed, so a damaged file gives mapReadErr and
// never a read out of bounds or an allocation larger than the file.
#pragma once
#include "zp_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum {
    kResHeaderSize = 16,
    kResDataStart = 256,          // where our writer puts the data
    kResMapFixedSize = 28,        // map header up to the type list
    kResTypeEntrySize = 8,
    kResRefEntrySize = 12,
    kResMaxDataOffset = 0xFFFFFF, // the 3-byte offset in a reference
};

struct ResFileEntry {
    OSType type = 0;
    int16_t id = 0;
    uint8_t attrs = 0;
    bool hasName = false;
    std::string name;             // bytes of the name, at most 255
    std::vector<uint8_t> data;    // in file order
};

struct ResFileImage {
    uint16_t fileAttrs = 0;
    std::vector<ResFileEntry> entries;   // types in order of first appearance
};

// noErr, or mapReadErr when the bytes are not a sound resource file. A type listed
// twice in the type list counts as damage; the same id twice in one type does not
// (the first one is the one found).
OSErr ParseResourceFile(const uint8_t *bytes, size_t length, ResFileImage *out);

// Lays out the whole file. Resources are grouped by type in order of first
// appearance, and within a type kept in the order given; data goes in the same order.
// addResFailed when the contents cannot be expressed in the format (data past the
// 3-byte offset, a map past its 16-bit offsets, a name over 255 bytes).
OSErr BuildResourceFile(const ResFileImage &image, std::vector<uint8_t> *out);
