// Growing and rearranging the operation index, and building the per-transaction
// records that its transaction entries point to.
#include "journal/opindex.h"

#include <string.h>

#include "zp_memory.h"

OSErr StoreOperationEntry(Handle opindex, int32_t index, const OperationEntry *entry)
{
    if (index < 0)
        return paramErr;
    int64_t need = ((int64_t)index + 1) * kEntrySize;
    int32_t size = GetHandleSize(opindex);
    if (size == 0 && MemError() != noErr)
        return MemError();
    if (need > size) {
        int64_t grown = need + kIndexGrowth;
        if (grown > INT32_MAX)
            return memFullErr;
        SetHandleSize(opindex, (int32_t)grown);
        OSErr status = MemError();
        if (status != noErr)
            return status;
    }
    unsigned char *base = static_cast<unsigned char *>(HDeref(opindex));
    memcpy(base + (size_t)index * kEntrySize, entry, kEntrySize);
    return noErr;
}

OperationEntry GetOperationEntry(Handle opindex, int32_t index)
{
    OperationEntry e;
    const unsigned char *base = static_cast<const unsigned char *>(HDeref(opindex));
    memcpy(&e, base + (size_t)index * kEntrySize, kEntrySize);
    return e;
}

void MoveEntryToEnd(Handle opindex, int32_t index, int32_t count)
{
    if (index < 0 || index >= count - 1)
        return;
    unsigned char *base = static_cast<unsigned char *>(HDeref(opindex));
    unsigned char saved[kEntrySize];
    memcpy(saved, base + (size_t)index * kEntrySize, kEntrySize);
    memmove(base + (size_t)index * kEntrySize, base + ((size_t)index + 1) * kEntrySize,
            (size_t)(count - 1 - index) * kEntrySize);
    memcpy(base + (size_t)(count - 1) * kEntrySize, saved, kEntrySize);
}

void RemoveEntry(Handle opindex, int32_t index, int32_t count)
{
    if (index < 0 || index >= count)
        return;
    unsigned char *base = static_cast<unsigned char *>(HDeref(opindex));
    memmove(base + (size_t)index * kEntrySize, base + ((size_t)index + 1) * kEntrySize,
            (size_t)(count - 1 - index) * kEntrySize);
}

Handle NewTransRecord(uint32_t pos, uint32_t stamp)
{
    Handle h = NewHandleClear(kTransRecordSize);
    if (h == 0)
        return 0;
    TransRecord *tr = static_cast<TransRecord *>(HDeref(h));
    tr->pos = pos;
    tr->stamp = stamp;
    tr->npos = 1;
    tr->positions[0] = pos;
    return h;
}

static uint32_t *PositionsOf(TransRecord *tr)
{
    // Through the byte address: positions runs past its declared single element.
    return reinterpret_cast<uint32_t *>(reinterpret_cast<unsigned char *>(tr) + offsetof(TransRecord, positions));
}

uint32_t TransPositionAt(const TransRecord *tr, uint32_t i)
{
    return PositionsOf(const_cast<TransRecord *>(tr))[i];
}

OSErr AppendTransPosition(Handle trans, uint32_t position)
{
    TransRecord *tr = static_cast<TransRecord *>(HDeref(trans));
    if (tr == nullptr)
        return nilHandleErr;
    uint32_t npos = tr->npos;
    // 28 + 4 x the new npos: the first position's room is counted twice, as the
    // records have always been sized.
    int64_t size = kTransRecordSize + 4 * ((int64_t)npos + 1);
    if (size > INT32_MAX)
        return memFullErr;
    // Resized while unlocked, so that the block may move; locked only while written.
    SetHandleSize(trans, (int32_t)size);
    OSErr status = MemError();
    if (status != noErr)
        return status;
    int8_t state = HGetState(trans);
    HLock(trans);
    tr = static_cast<TransRecord *>(HDeref(trans));
    PositionsOf(tr)[npos] = position;
    tr->npos = npos + 1;
    HSetState(trans, state);
    return noErr;
}
