// The structure description reader, in the form without lists that the analysis uses.
#include "journal/structure.h"

#include <string.h>

#include "host/context.h"
#include "backup/fileio.h"
#include "host/diagnostics.h"
#include "zp_byteorder.h"
#include "zp_files.h"
#include "zp_memory.h"

enum { kNameSlot = 32, kMaxNameWidth = 32, kMaxFieldSize = 32 + 2 + 32 };

struct StructLayout {
    int32_t namewidth;   // N
    int32_t headsize;    // table head: name, field count, fixed part
    int32_t blocksize;   // subtable block head: field count, fixed part
    int32_t fieldsize;   // one field: name, two type bytes, fixed part
};

static StructLayout LayoutFor(bool wide)
{
    StructLayout l;
    l.namewidth = wide ? 32 : 16;
    int32_t headfixed = wide ? 30 : 24;
    int32_t fieldfixed = wide ? 32 : 28;
    l.headsize = l.namewidth + 2 + headfixed;
    l.blocksize = 2 + headfixed;
    l.fieldsize = l.namewidth + 2 + fieldfixed;
    return l;
}

// The parse's position in the file: reads go through here so that the bytes still
// left in the file are known, and absurd counts can be refused before they are used.
struct StructReader {
    int16_t ref;
    uint32_t remaining;   // bytes between the mark and the end of file
};

static OSErr ReadBytes(StructReader *r, int32_t count, void *buffer)
{
    OSErr status = MyFSRead(r->ref, count, buffer);
    if (status == noErr)
        r->remaining = (uint32_t)count <= r->remaining ? r->remaining - (uint32_t)count : 0;
    return status;
}

static OSErr ReadCount(StructReader *r, uint16_t *count)
{
    unsigned char b[2];
    OSErr status = ReadBytes(r, 2, b);
    if (status == noErr)
        *count = ReadBE16(b);
    return status;
}

// Refuses `count` items of `size` bytes each when they cannot all lie in the rest of
// the file; the parse would only fail later at the end of file anyway.
static OSErr CheckFits(const StructReader *r, uint64_t count, int32_t size)
{
    return count * (uint64_t)size <= r->remaining ? noErr : eofErr;
}

// Reads `count` fields; each subtable field (type 7, whatever its second type byte)
// adds one block to *pending.
static OSErr ReadFields(StructReader *r, const StructLayout *l, uint16_t count, uint64_t *pending)
{
    OSErr status = CheckFits(r, count, l->fieldsize);
    unsigned char field[kMaxFieldSize];
    for (uint16_t j = 0; status == noErr && j < count; j++) {
        // Name, type bytes and fixed part in one read: without lists the name is not
        // kept, and only the first type byte matters.
        status = ReadBytes(r, l->fieldsize, field);
        if (status == noErr && field[l->namewidth] == 7)
            (*pending)++;
    }
    return status;
}

// Reads the queue of subtable blocks breadth-first until it is empty. The queue only
// holds a count, since blocks carry no name; every block consumes bytes, so a queue
// longer than the rest of the file can hold is refused at once.
static OSErr ReadSubtableBlocks(StructReader *r, const StructLayout *l, uint64_t pending)
{
    OSErr status = noErr;
    unsigned char head[2 + 30];
    while (status == noErr && pending > 0) {
        status = CheckFits(r, pending, l->blocksize);
        if (status == noErr)
            status = ReadBytes(r, l->blocksize, head);
        if (status == noErr) {
            pending--;
            status = ReadFields(r, l, ReadBE16(head), &pending);
        }
    }
    return status;
}

static OSErr StoreTableCount(RestoreContext *ctx, uint16_t count)
{
    // Also when the block is short of the slots, whatever the count says: the names
    // are written into it.
    if (count == (uint16_t)ctx->tablecount && ctx->tablecount >= 0 &&
        GetHandleSize(ctx->tablenames) >= (int32_t)count * kNameSlot)
        return noErr;
    SetHandleSize(ctx->tablenames, (int32_t)count * kNameSlot);
    OSErr status = MemError();
    if (!CheckOSErr(status, "SetHandleSize"))
        return status;
    ctx->tablecount = (int16_t)count;
    return noErr;
}

static void StoreTableName(RestoreContext *ctx, uint16_t t, const unsigned char *name, int32_t width)
{
    int8_t state = HGetState(ctx->tablenames);
    HLock(ctx->tablenames);
    unsigned char *slot = static_cast<unsigned char *>(HDeref(ctx->tablenames)) + (size_t)t * kNameSlot;
    memcpy(slot, name, (size_t)width);
    // A narrow name fills half its slot; clearing the rest keeps no byte of an earlier,
    // wider description behind the name.
    memset(slot + width, 0, (size_t)(kNameSlot - width));
    HSetState(ctx->tablenames, state);
}

static OSErr ReadTables(RestoreContext *ctx, StructReader *r, const StructLayout *l)
{
    uint16_t count;
    OSErr status = ReadCount(r, &count);
    if (status != noErr)
        return status;
    // tablecount is 16-bit signed; a larger count could not be kept or shown.
    if (count > INT16_MAX)
        return paramErr;
    status = CheckFits(r, count, l->headsize);
    if (status == noErr)
        status = StoreTableCount(ctx, count);

    unsigned char name[kMaxNameWidth];
    unsigned char rest[2 + 30];
    for (uint16_t t = 0; status == noErr && t < count; t++) {
        status = ReadBytes(r, l->namewidth, name);
        if (status != noErr)
            break;
        StoreTableName(ctx, t, name, l->namewidth);
        status = ReadBytes(r, l->headsize - l->namewidth, rest);
        if (status != noErr)
            break;
        uint64_t pending = 0;
        status = ReadFields(r, l, ReadBE16(rest), &pending);
        if (status == noErr)
            status = ReadSubtableBlocks(r, l, pending);
    }
    return status;
}

OSErr ReadStructureStatus(RestoreContext *ctx, bool withLists, bool wide)
{
    if (withLists)
        return paramErr;

    StructReader reader;
    reader.ref = ctx->logref;
    reader.remaining = 0;

    uint32_t start = 0;
    OSErr status = GetFPos(reader.ref, &start);
    if (CheckOSErr(status, "GetFPos")) {
        ctx->structpos = start;
        uint32_t eof = 0;
        status = GetEOF(reader.ref, &eof);
        if (CheckOSErr(status, "GetEOF")) {
            reader.remaining = eof > start ? eof - start : 0;
            StructLayout layout = LayoutFor(wide);
            status = ReadTables(ctx, &reader, &layout);
        }
    }

    uint32_t mark = 0;
    OSErr markStatus = GetFPos(reader.ref, &mark);
    if (CheckOSErr(markStatus, "GetFPos"))
        ctx->readpos = mark;
    else if (status == noErr)
        status = markStatus;   // without the mark the next record cannot be found

    if (status != noErr)
        DebugText("structure description bad");
    return status;
}

bool ReadStructure(RestoreContext *ctx, bool withLists, bool wide)
{
    return ReadStructureStatus(ctx, withLists, wide) == noErr;
}
