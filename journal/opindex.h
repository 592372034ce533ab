// The records of the operation index: one OperationEntry per single record operation
// or transaction, in replay order, and the transactions' records in one arena.
//
// OperationEntry (packed, native order), entry i at byte 10 * i of the index block:
//   0  i16  kind    1..3 single operation; 4 open transaction; 5, 6 once closed
//   2  u32  stamp   the record's stamp (a transaction: its start, then its close)
//   6  u32  where   kinds 1..3: header position; 4..6: the transaction's place in the
//                   arena (its byte offset + 1); 0 for a close that found no open
//                   transaction
//
// The transactions arena (the context's `transactions`): every transaction's record,
// one after the other in the order they were completed, each written once, whole. A
// relocatable block holds the arena's length and the handles of its chunks, 1 MiB each,
// so that the arena grows without copying what it holds and without a memory block per
// transaction: its only bound is 4 GiB, more than a journal can need. A record is
// (native order, no padding, and it may run on from one chunk into the next):
//   0  u32  pos        the closing record's header position (its start's while open)
//   4  u32  stamp      stamp of the start record
//   8  u32  count1     kind 1 records of the transaction
//   12 u32  count2     kind 2 records
//   16 u32  count3     kind 3 records
//   20 u32  npos       header positions that follow
//   24 u32  position 0 the start record's header position
//   28 ...             positions 1 to npos - 1, in file order, each as the distance from
//                      the one before it: base-128 digits, lowest first, the high bit of
//                      every byte but the last set (two bytes for most distances). Once
//                      closed by its own record, the last position is that record's.
#pragma once
#include <string.h>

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

// The fixed part of a transaction's record in the arena.
struct TransRecord {
    uint32_t pos;
    uint32_t stamp;
    uint32_t count1;
    uint32_t count2;
    uint32_t count3;
    uint32_t npos;
};
static_assert(sizeof(TransRecord) == 24, "a transaction's record starts with 24 bytes");
static_assert(offsetof(TransRecord, count1) == 8 && offsetof(TransRecord, npos) == 20, "TransRecord layout");

enum { kEntrySize = 10, kIndexGrowth = 102400 };

// Stores *entry as entry `index` of the index block, growing the block first when it
// holds fewer than index + 1 entries: to (index + 1) * 10 + 102,400 bytes, so that a
// growing index is resized only once every 10,240 entries. Returns the memory status
// (the block is unchanged on failure; memFullErr when the size cannot be expressed).
OSErr StoreOperationEntry(Handle opindex, int32_t index, const OperationEntry *entry);
// Entry `index` of the index block (which must hold it).
OperationEntry GetOperationEntry(Handle opindex, int32_t index);
// Entry `index` of an index block's bytes (which must hold it), for a walk over many
// entries that addresses a block it keeps locked once.
inline OperationEntry OperationEntryAt(const unsigned char *entries, int32_t index)
{
    OperationEntry e;
    memcpy(&e, entries + (size_t)index * kEntrySize, kEntrySize);
    return e;
}

// Moves entry `index` to place count - 1, shifting the entries behind it one place
// forward: a transaction's entry goes to the end when it closes.
void MoveEntryToEnd(Handle opindex, int32_t index, int32_t count);
// Removes entry `index` of count, moving the entries behind it one place forward. The
// block keeps its size.
void RemoveEntry(Handle opindex, int32_t index, int32_t count);

// ---- The transactions arena -----------------------------------------------------

enum : uint32_t { kTransChunkSize = 1u << 20 };

// Appends a transaction's record with its npos (at least 1) positions, strictly rising,
// creating the arena (*arena 0) on first use; *where receives its place for the entry.
// Returns the memory status: on failure the arena holds what it held before (an arena
// it created is disposed of again); memFullErr also when the arena would pass 4 GiB,
// paramErr for no position or one that does not follow the one before it.
OSErr AppendTransaction(Handle *arena, const TransRecord *tr, const uint32_t *positions, uint32_t *where);

// An arena filled by one writer (the analysis): the addresses of its directory and of
// its last chunk are kept between appends, so that an append costs no trip through the
// memory manager unless it needs a new chunk. The directory stays locked from the first
// append to CloseTransAppender, which must come before anyone else resizes or disposes
// of the arena.
struct TransAppender {
    Handle *arena;
    unsigned char *dir;     // the directory's bytes, once addressed
    unsigned char *tail;    // the chunk written last, or null
    uint32_t tailIndex;
};
void OpenTransAppender(TransAppender *a, Handle *arena);
OSErr AppendTransactionWith(TransAppender *a, const TransRecord *tr, const uint32_t *positions, uint32_t *where);
// The same for positions gathered already in the arena's form: position 0 (4 bytes),
// then tr->npos - 1 distances made by EncodeTransDistance, `size` bytes in all.
OSErr AppendEncodedTransaction(TransAppender *a, const TransRecord *tr, const unsigned char *encoded, uint32_t size,
                               uint32_t *where);
void CloseTransAppender(TransAppender *a);

// A distance between two positions as the arena holds it, at out (room for 5 bytes);
// returns the bytes written.
inline uint32_t EncodeTransDistance(unsigned char *out, uint32_t distance)
{
    uint32_t n = 0;
    while (distance >= 0x80) {
        out[n++] = (unsigned char)(distance | 0x80);
        distance >>= 7;
    }
    out[n++] = (unsigned char)distance;
    return n;
}

// The fixed part of the record at `where`; false when where names no record the arena
// holds (0, or a place past its end).
bool GetTransRecord(Handle arena, uint32_t where, TransRecord *tr);
// Rewrites the fixed part of the record at `where`, npos excepted (the positions stay).
bool PutTransRecord(Handle arena, uint32_t where, const TransRecord *tr);

// The positions of the record at `where`, in file order: TransPositionsBegin, then
// NextTransPosition until it says false. A cursor never reads past the arena's end,
// whatever bytes it meets.
struct TransPositions {
    Handle arena;
    uint64_t at;         // arena offset of the next byte to decode
    uint64_t end;        // the arena's length
    uint32_t left;       // positions still to give
    uint32_t last;       // the position given last
    bool first;
    const unsigned char *chunk;   // the chunk that holds `at` (chunks never move), or null
    uint64_t chunkStart;          // arena offset of its first byte
};
bool TransPositionsBegin(Handle arena, uint32_t where, TransPositions *c);
// The same, with the record's fixed part as GetTransRecord gives it, in one look at the
// arena. False, with the cursor giving nothing, when where names no record.
bool TransPositionsOf(Handle arena, uint32_t where, TransRecord *tr, TransPositions *c);
bool NextTransPosition(TransPositions *c, uint32_t *position);
// Position i (0-based), found by walking the record's positions; 0 when there is none.
uint32_t TransPositionAt(Handle arena, uint32_t where, uint32_t i);

// Bytes the arena holds (its records), and the memory it takes, its chunks included.
uint64_t TransArenaLength(Handle arena);
uint64_t TransArenaFootprint(Handle arena);
// Releases the arena and its chunks (0 does nothing).
void DisposeTransactions(Handle arena);
