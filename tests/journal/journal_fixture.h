// Tiny builders for journal bytes in tests: big-endian integers, headers, records and
// structure descriptions, written by hand so the reader is checked against the layout
// itself and not against another writer. Plus a journal file in a temporary folder,
// opened through the porting layer.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/context.h"
#include "base/journal_format.h"
#include "ui/operation_window.h"
#include "zp_debug.h"
#include "zp_files.h"
#include "zp_memory.h"

// Relative, as the benchmarks include this header too.
#include "../support/temp_dir.h"

namespace jt {

typedef std::vector<uint8_t> Bytes;

inline void PutBE16(Bytes &b, size_t at, uint16_t v)
{
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}
inline void PutBE32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}
inline void AddBE16(Bytes &b, uint16_t v)
{
    b.resize(b.size() + 2);
    PutBE16(b, b.size() - 2, v);
}
inline void AddBE32(Bytes &b, uint32_t v)
{
    b.resize(b.size() + 4);
    PutBE32(b, b.size() - 4, v);
}
inline void AddZeros(Bytes &b, size_t n) { b.resize(b.size() + n, 0); }

struct Header {
    uint32_t opcount = 0;
    uint32_t spare = 0;
    int32_t lastophi = 0;
    uint32_t lastoplo = 0;
    int32_t firstophi = 0;
    uint32_t firstoplo = 0;
    uint32_t lognum = 1;
    uint32_t baseid = 0xBA5E;
    uint32_t lastpos = 36;
};

inline void AddHeaderlog(Bytes &b, const Header &h)
{
    AddBE32(b, h.opcount);
    AddBE32(b, h.spare);
    AddBE32(b, (uint32_t)h.lastophi);
    AddBE32(b, h.lastoplo);
    AddBE32(b, (uint32_t)h.firstophi);
    AddBE32(b, h.firstoplo);
    AddBE32(b, h.lognum);
    AddBE32(b, h.baseid);
    AddBE32(b, h.lastpos);
}

struct Rec {
    uint32_t tag = kTagWide;
    uint32_t stamp = 0;
    uint8_t kind = 1;
    uint8_t spare = 0;
    int16_t process = 1;
    int16_t user = 0;
    int32_t recnum = 0;
    int16_t tablenum = 1;
    uint32_t datalen = 0;
};

// Appends a 24-byte record header and returns where it starts.
inline uint32_t AddRecordHeader(Bytes &b, const Rec &r)
{
    uint32_t at = (uint32_t)b.size();
    AddBE32(b, r.tag);
    AddBE32(b, r.stamp);
    b.push_back(r.kind);
    b.push_back(r.spare);
    AddBE16(b, (uint16_t)r.process);
    AddBE16(b, (uint16_t)r.user);
    AddBE32(b, (uint32_t)r.recnum);
    AddBE16(b, (uint16_t)r.tablenum);
    AddBE32(b, r.datalen);
    return at;
}

// A record header followed by datalen data bytes.
inline uint32_t AddRecord(Bytes &b, const Rec &r)
{
    uint32_t at = AddRecordHeader(b, r);
    for (uint32_t i = 0; i < r.datalen; i++)
        b.push_back((uint8_t)(0xA0 + i));
    return at;
}

// Structure description pieces; wide selects N = 32 and the longer fixed parts.
inline void AddName(Bytes &b, const std::string &name, bool wide)
{
    size_t n = wide ? 32 : 16;
    Bytes field(n, 0xEE);   // bytes after the characters are not read: make them noisy
    field[0] = (uint8_t)name.size();
    memcpy(field.data() + 1, name.data(), name.size());
    b.insert(b.end(), field.begin(), field.end());
}
inline void AddTableHead(Bytes &b, const std::string &name, uint16_t fields, bool wide)
{
    AddName(b, name, wide);
    AddBE16(b, fields);
    AddZeros(b, wide ? 30 : 24);
}
inline void AddField(Bytes &b, const std::string &name, uint8_t type, bool wide, uint8_t type2 = 0)
{
    AddName(b, name, wide);
    b.push_back(type);
    b.push_back(type2);
    AddZeros(b, wide ? 32 : 28);
}
inline void AddBlockHead(Bytes &b, uint16_t fields, bool wide)
{
    AddBE16(b, fields);
    AddZeros(b, wide ? 30 : 24);
}

// A description of simple tables: table t is named names[t] and has fieldsPer fields
// of type 0, no subtables.
inline void AddSimpleDescription(Bytes &b, const std::vector<std::string> &names, uint16_t fieldsPer, bool wide)
{
    AddBE16(b, (uint16_t)names.size());
    for (const std::string &n : names) {
        AddTableHead(b, n, fieldsPer, wide);
        for (uint16_t j = 0; j < fieldsPer; j++)
            AddField(b, "f" + std::to_string(j), 0, wide);
    }
}

// The header's lastpos, patched after the records are known.
inline void SetLastpos(Bytes &b, uint32_t lastpos) { PutBE32(b, 32, lastpos); }

using zytest::TempDir;

inline void WriteFile(const std::string &path, const Bytes &b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

inline Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the bytes as a journal file in dir and opens it through the layer; 0 on failure.
inline int16_t OpenJournalBytes(const TempDir &dir, const Bytes &b, const char *name = "test.journal")
{
    WriteFile(dir.File(name), b);
    unsigned char cname[64];
    CToCountedString(name, cname, 63);
    int16_t vref = VolumeForFolder(dir.path.c_str());
    int16_t ref = 0;
    if (FSOpen(cname, vref, &ref) != noErr)
        return 0;
    return ref;
}

// The parts of a run context that the journal readers use.
struct ReaderContext {
    RestoreContext ctx;
    explicit ReaderContext(int16_t ref)
    {
        memset(&ctx, 0, sizeof ctx);
        ctx.logref = ref;
        ctx.tablenames = NewHandle(32);   // one slot, as a new run has
        // A long operation polls as in the module window, without one to draw in.
        ctx.opwindow = &kModuleOperationWindow;
    }
    ~ReaderContext()
    {
        DisposeHandle(ctx.tablenames);
        if (ctx.logref != 0)
            FSClose(ctx.logref);
    }
};

}  // namespace jt
