// The records of the operation index: one OperationEntry per single record operation
// or transaction, in replay order, and one TransRecord per transaction.
//
// OperationEntry (packed, native order), entry i at byte 10 * i of the index block:
//   0  i16  kind    1..3 single operation; 4 open transaction; 5, 6 once closed
//   2  u32  stamp   the record's stamp (a transaction: its start, then its close)
//   6  u32  where   kinds 1..3: header position; 4..6: TransRecord handle; 0 for a
//                   close that found no open transaction
//
// TransRecord (native order), a block of 28 bytes while npos is 1, then 28 + 4 * npos:
//   0  u32  pos        start header position; the closing header once closed
//   4  u32  stamp      stamp of the start record
//   8  u32  count1     kind 1 records of the transaction
//   12 u32  count2     kind 2 records
//   16 u32  count3     kind 3 records
//   20 u32  npos       positions that follow
//   24 u32  positions  npos header positions in file order: the start record first,
//                      the closing record last once closed
#pragma once
#include "zp_types.h"

#pragma pack(push, 1)
struct OperationEntry {
    int16_t kind;
    uint32_t stamp;
    uint32_t where;
};
#pragma pack(pop)
static_assert(sizeof(OperationEntry) == 10, "OperationEntry is 10 bytes");
static_assert(offsetof(OperationEntry, stamp) == 2 && offsetof(OperationEntry, where) == 6,
              "OperationEntry layout");

// All fields are 32-bit, so the natural layout is the stored one.
struct TransRecord {
    uint32_t pos;
    uint32_t stamp;
    uint32_t count1;
    uint32_t count2;
    uint32_t count3;
    uint32_t npos;
    uint32_t positions[1];   // npos of them: use TransPositionAt
};
static_assert(sizeof(TransRecord) == 28, "TransRecord starts at 28 bytes");
static_assert(offsetof(TransRecord, count1) == 8 && offsetof(TransRecord, npos) == 20 &&
                  offsetof(TransRecord, positions) == 24,
              "TransRecord layout");

enum { kEntrySize = 10, kIndexGrowth = 102400, kTransRecordSize = 28 };

// Stores *entry as entry `index` of the index block, growing the block first when it
// holds fewer than index + 1 entries: to (index + 1) * 10 + 102,400 bytes, so that a
// growing index is resized only once every 10,240 entries. Returns the memory status
// (the block is unchanged on failure; memFullErr when the size cannot be expressed).
OSErr StoreOperationEntry(Handle opindex, int32_t index, const OperationEntry *entry);
// Entry `index` of the index block (which must hold it).
OperationEntry GetOperationEntry(Handle opindex, int32_t index);

// Moves entry `index` to place count - 1, shifting the entries behind it one place
// forward: a transaction's entry goes to the end when it closes.
void MoveEntryToEnd(Handle opindex, int32_t index, int32_t count);
// Removes entry `index` of count, moving the entries behind it one place forward. The
// block keeps its size.
void RemoveEntry(Handle opindex, int32_t index, int32_t count);

// A new TransRecord of 28 bytes: pos and positions[0] = pos, the stamp, counts 0,
// npos 1. 0 when it cannot be allocated (MemError tells why).
Handle NewTransRecord(uint32_t pos, uint32_t stamp);
// Appends one position, resizing the block to 28 + 4 * npos bytes (npos counted after
// the append). Returns the memory status; the record is unchanged on failure.
OSErr AppendTransPosition(Handle trans, uint32_t position);
// Position i (0-based, below npos) of a TransRecord whose block is addressed.
uint32_t TransPositionAt(const TransRecord *tr, uint32_t i);
