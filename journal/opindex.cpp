// Growing and rearranging the operation index, and building the per-transaction
// records that its transaction entries point to.
#include "journal/opindex.h"

#include <string.h>

#include "zp_memory.h"

// Stores fixed-size operation entries in one growing block, and keeps the transaction records they
// point to in a separate arena made of equal chunks. An arena is a small directory block, the head
// followed by the chunk handles, so it grows by adding chunks while the written bytes stay where
// they are. An appender holds that directory locked between appends and must be closed to unlock
// it. Each append yields a place, the record's offset plus one, and the readers take that place to
// fetch the record or to walk its positions with a cursor.
OSErr StoreOperationEntry(Handle opindex, int32_t index, const OperationEntry *entry)
{
    if (index < 0)
        return paramErr;
    // The need is worked out in 64 bits, since an index near the top of int32_t times the entry
    // size would overflow 32.
    int64_t need = ((int64_t)index + 1) * kEntrySize;
    int32_t size = GetHandleSize(opindex);
    // A size of 0 can mean an empty block or a failed call; MemError tells them apart, and an
    // empty block simply goes on to grow.
    if (size == 0 && MemError() != noErr)
        return MemError();
    // Growing past the need spares a resize on each of the following stores. The block therefore
    // usually holds more than the entries in use, so its size says nothing about their count.
    if (need > size) {
        int64_t grown = need + kIndexGrowth;
        if (grown > INT32_MAX)
            return memFullErr;
        SetHandleSize(opindex, (int32_t)grown);
        OSErr status = MemError();
        if (status != noErr)
            return status;
    }
    // Addressed only now, because SetHandleSize may have moved the block.
    unsigned char *base = static_cast<unsigned char *>(HDeref(opindex));
    memcpy(base + (size_t)index * kEntrySize, entry, kEntrySize);
    return noErr;
}

// Hands back a copy, so the result stays good when the block later moves or is rearranged. The
// index must lie within the block.
OperationEntry GetOperationEntry(Handle opindex, int32_t index)
{
    return OperationEntryAt(static_cast<const unsigned char *>(HDeref(opindex)), index);
}

// Rotates one entry to the last place and closes the gap, keeping the others in order: with A B C
// D and index 1 the result is A C D B. An index that is already last, or out of range, changes
// nothing.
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

// Closes the gap over one entry. The block keeps its size and the old last slot its bytes, so the
// caller must lower its own count by one. For the last entry the move is of zero bytes.
void RemoveEntry(Handle opindex, int32_t index, int32_t count)
{
    if (index < 0 || index >= count)
        return;
    unsigned char *base = static_cast<unsigned char *>(HDeref(opindex));
    memmove(base + (size_t)index * kEntrySize, base + ((size_t)index + 1) * kEntrySize,
            (size_t)(count - 1 - index) * kEntrySize);
}

// ---- The transactions arena -----------------------------------------------------

namespace {

// The block the arena's handle addresses: its length, then the handles of its chunks.
struct ArenaHead {
    uint64_t length;
    uint32_t chunks;
    uint32_t spare;
};
static_assert(sizeof(ArenaHead) == 16, "the arena's head is 16 bytes");

// The most the arena may hold: a place (offset + 1) must fit 32 bits.
const uint64_t kArenaLimit = 0xFFFFFFFEull;

// Accepts the block only if it is long enough for the handles it claims and its length fits in its
// chunks: with 2 chunks the block must have at least 16 + 8 = 24 bytes. Callers rely on this
// before they follow any chunk handle.
bool ReadHead(Handle arena, ArenaHead *head)
{
    const unsigned char *p = static_cast<const unsigned char *>(HDeref(arena));
    int32_t size = GetHandleSize(arena);
    if (p == nullptr || size < (int32_t)sizeof(ArenaHead))
        return false;
    memcpy(head, p, sizeof *head);
    return (int64_t)size >= (int64_t)sizeof(ArenaHead) + 4 * (int64_t)head->chunks &&
           head->length <= (uint64_t)head->chunks * kTransChunkSize;
}

// Handles lie 4 bytes apart after the 16-byte head, so chunk 2 has its handle at byte 24. The copy
// avoids reading a Handle through a byte pointer; i must be below the head's chunk count.
Handle ChunkAt(Handle arena, uint32_t i)
{
    Handle h;
    memcpy(&h, static_cast<const unsigned char *>(HDeref(arena)) + sizeof(ArenaHead) + 4 * (size_t)i, 4);
    return h;
}

// Chunk addresses stay put: a chunk is never resized. Only the directory moves.
unsigned char *ChunkBytes(Handle arena, uint32_t i) { return static_cast<unsigned char *>(HDeref(ChunkAt(arena, i))); }

// Copies n bytes of the arena at `at` (which hold them) into out.
void ReadArena(Handle arena, uint64_t at, void *out, uint32_t n)
{
    unsigned char *to = static_cast<unsigned char *>(out);
    while (n > 0) {
        uint32_t chunk = (uint32_t)(at / kTransChunkSize);
        uint32_t within = (uint32_t)(at % kTransChunkSize);
        // Takes no more than the current chunk still holds: 16 bytes starting 10 before a chunk's
        // end go as 10, then 6 from the start of the next.
        uint32_t take = kTransChunkSize - within < n ? kTransChunkSize - within : n;
        memcpy(to, ChunkBytes(arena, chunk) + within, take);
        to += take;
        at += take;
        n -= take;
    }
}

void WriteArena(Handle arena, uint64_t at, const void *from, uint32_t n)
{
    const unsigned char *src = static_cast<const unsigned char *>(from);
    while (n > 0) {
        uint32_t chunk = (uint32_t)(at / kTransChunkSize);
        uint32_t within = (uint32_t)(at % kTransChunkSize);
        uint32_t take = kTransChunkSize - within < n ? kTransChunkSize - within : n;
        memcpy(ChunkBytes(arena, chunk) + within, src, take);
        src += take;
        at += take;
        n -= take;
    }
}

// Chunks for `length` bytes in all; on failure the arena is as it was.
OSErr ReserveChunks(Handle arena, uint64_t length)
{
    ArenaHead head;
    if (!ReadHead(arena, &head))
        return paramErr;   // not an arena: nothing of it is read or changed
    // Rounds up, so one byte beyond a full chunk asks for a second one.
    uint32_t want = (uint32_t)((length + kTransChunkSize - 1) / kTransChunkSize);
    if (want <= head.chunks)
        return noErr;
    uint32_t had = head.chunks;
    // The directory grows first, so that every new chunk handle has a slot to be written to.
    SetHandleSize(arena, (int32_t)(sizeof(ArenaHead) + 4 * (size_t)want));
    OSErr status = MemError();
    for (uint32_t i = had; status == noErr && i < want; i++) {
        // Untouched pages of a chunk cost nothing until they are written.
        Handle chunk = NewHandle((int32_t)kTransChunkSize);
        if (chunk == 0) {
            status = MemError() != noErr ? MemError() : (OSErr)memFullErr;
            // Releases just the chunks made in this call; those below had are in use by earlier
            // records.
            for (uint32_t k = had; k < i; k++)
                DisposeHandle(ChunkAt(arena, k));
            break;
        }
        memcpy(static_cast<unsigned char *>(HDeref(arena)) + sizeof(ArenaHead) + 4 * (size_t)i, &chunk, 4);
    }
    if (status != noErr) {
        SetHandleSize(arena, (int32_t)(sizeof(ArenaHead) + 4 * (size_t)had));
        return status;
    }
    // The count is raised only after every chunk exists, so a failure before this leaves a head
    // that still describes the old arena.
    head.chunks = want;
    memcpy(HDeref(arena), &head, sizeof head);
    return noErr;
}

}  // namespace

// Keeps the address of the caller's handle variable rather than the handle, because the first
// append may create the arena and store it there. That variable must outlive the appender.
void OpenTransAppender(TransAppender *a, Handle *arena)
{
    memset(a, 0, sizeof *a);
    a->arena = arena;
}

// Can be called again, or with nothing appended, since a null dir means no lock is held. A later
// append takes the lock anew.
void CloseTransAppender(TransAppender *a)
{
    if (a->dir != nullptr)
        HUnlock(*a->arena);
    a->dir = nullptr;
    a->tail = nullptr;
}

// The directory locked and addressed (after the arena was made or its directory grew).
static void HoldDirectory(TransAppender *a)
{
    HLock(*a->arena);
    a->dir = static_cast<unsigned char *>(HDeref(*a->arena));
    a->tail = nullptr;
}

// Copies bytes into the chunks from offset `at` on; the chunks must be there. A chunk's
// address is taken once: chunks never move.
static void PutArena(TransAppender *a, uint64_t at, const unsigned char *from, uint32_t n)
{
    while (n > 0) {
        uint32_t index = (uint32_t)(at / kTransChunkSize);
        uint32_t within = (uint32_t)(at % kTransChunkSize);
        uint32_t take = kTransChunkSize - within < n ? kTransChunkSize - within : n;
        // Looks the handle up only when the write enters another chunk; the remembered tail also
        // serves the short path of AppendEncodedTransaction.
        if (a->tail == nullptr || a->tailIndex != index) {
            Handle h;
            memcpy(&h, a->dir + sizeof(ArenaHead) + 4 * (size_t)index, 4);
            a->tail = static_cast<unsigned char *>(HDeref(h));
            a->tailIndex = index;
        }
        memcpy(a->tail + within, from, take);
        from += take;
        at += take;
        n -= take;
    }
}

// Room in the arena for `size` more bytes at its end, which is *start.
static OSErr ArenaRoom(TransAppender *a, uint64_t size, uint64_t *start)
{
    bool created = *a->arena == 0;
    if (created) {
        *a->arena = NewHandleClear((int32_t)sizeof(ArenaHead));
        if (*a->arena == 0)
            return MemError() != noErr ? MemError() : (OSErr)memFullErr;
    }
    if (a->dir == nullptr)
        HoldDirectory(a);
    ArenaHead head;
    memcpy(&head, a->dir, sizeof head);
    *start = head.length;
    OSErr status = noErr;
    // With the length held to this limit, a record's start plus one still fits the 32-bit place
    // given to the caller.
    if (head.length + size > kArenaLimit) {
        status = memFullErr;
    } else if (head.length + size > (uint64_t)head.chunks * kTransChunkSize) {
        // The directory must be unlocked to be free to move while it grows. It is held again even
        // after a failure, because dir has to be addressed afresh either way.
        HUnlock(*a->arena);
        status = ReserveChunks(*a->arena, head.length + size);
        HoldDirectory(a);
    }
    // An arena made by this very call is taken away again, so a failed first append leaves the
    // caller's handle at 0. An arena that was there before is kept.
    if (status != noErr && created) {
        CloseTransAppender(a);
        DisposeHandle(*a->arena);
        *a->arena = 0;
    }
    return status;
}

// Setting the length is what makes a record part of the arena: the readers check against it, so it
// is written after the bytes.
static void SetArenaLength(TransAppender *a, uint64_t length)
{
    ArenaHead head;
    memcpy(&head, a->dir, sizeof head);
    head.length = length;
    memcpy(a->dir, &head, sizeof head);
}

OSErr AppendTransactionWith(TransAppender *a, const TransRecord *tr, const uint32_t *positions, uint32_t *where)
{
    if (tr->npos == 0 || positions == nullptr)
        return paramErr;
    // Positions must rise strictly, because only the unsigned distances between them are stored
    // and a falling pair would wrap around.
    for (uint32_t i = 1; i < tr->npos; i++)
        if (positions[i] <= positions[i - 1])
            return paramErr;
    // Room for the longest the record can be (five digits a distance); it takes less.
    uint64_t start = 0;
    OSErr status = ArenaRoom(a, sizeof(TransRecord) + 4 + 5 * ((uint64_t)tr->npos - 1), &start);
    if (status != noErr)
        return status;

    // Made in a buffer on the stack and copied in a piece at a time.
    unsigned char stage[1024];
    memcpy(stage, tr, sizeof *tr);
    memcpy(stage + sizeof *tr, &positions[0], 4);
    uint32_t staged = sizeof *tr + 4;
    uint64_t at = start;
    for (uint32_t i = 1; i < tr->npos; i++) {
        // Flushes while five bytes are still free, the longest a distance can be: at 1019 staged
        // bytes one more still fits the 1024, at 1020 it might not.
        if (staged > sizeof stage - 5) {
            PutArena(a, at, stage, staged);
            at += staged;
            staged = 0;
        }
        staged += EncodeTransDistance(stage + staged, positions[i] - positions[i - 1]);
    }
    PutArena(a, at, stage, staged);
    // Counts the bytes really written, not the room reserved, so the next record follows directly.
    SetArenaLength(a, at + staged);
    *where = (uint32_t)(start + 1);
    return noErr;
}

// Appends a record whose positions are already encoded: the first in 4 bytes, then the distances.
// The bytes are copied as given, so npos must match what they hold.
OSErr AppendEncodedTransaction(TransAppender *a, const TransRecord *tr, const unsigned char *encoded, uint32_t size,
                               uint32_t *where)
{
    if (tr->npos == 0 || size < 4)
        return paramErr;
    const uint64_t need = sizeof(TransRecord) + (uint64_t)size;
    if (a->tail != nullptr) {
        // Most records fit in the chunk written last: copied there at once, with no
        // look at the directory beyond the length it keeps.
        ArenaHead head;
        memcpy(&head, a->dir, sizeof head);
        uint64_t within = head.length % kTransChunkSize;
        // When the arena ends exactly at a chunk's end, the division gives the next index, the
        // test fails and the longer path below finds or makes that chunk.
        if (head.length / kTransChunkSize == a->tailIndex && within + need <= kTransChunkSize &&
            head.length + need <= kArenaLimit) {
            memcpy(a->tail + within, tr, sizeof *tr);
            memcpy(a->tail + within + sizeof *tr, encoded, size);
            SetArenaLength(a, head.length + need);
            *where = (uint32_t)(head.length + 1);
            return noErr;
        }
    }
    uint64_t start = 0;
    OSErr status = ArenaRoom(a, need, &start);
    if (status != noErr)
        return status;
    unsigned char fixed[sizeof(TransRecord)];
    memcpy(fixed, tr, sizeof fixed);
    PutArena(a, start, fixed, sizeof fixed);
    PutArena(a, start + sizeof fixed, encoded, size);
    SetArenaLength(a, start + sizeof fixed + size);
    *where = (uint32_t)(start + 1);
    return noErr;
}

OSErr AppendTransaction(Handle *arena, const TransRecord *tr, const uint32_t *positions, uint32_t *where)
{
    TransAppender a;
    OpenTransAppender(&a, arena);
    OSErr status = AppendTransactionWith(&a, tr, positions, where);
    CloseTransAppender(&a);
    return status;
}

// Place 0 means no record. The 4 bytes added to the record's size are its first position, which
// every record has.
bool GetTransRecord(Handle arena, uint32_t where, TransRecord *tr)
{
    ArenaHead head;
    if (arena == 0 || where == 0 || !ReadHead(arena, &head) || (uint64_t)where - 1 + sizeof *tr + 4 > head.length)
        return false;
    ReadArena(arena, (uint64_t)where - 1, tr, sizeof *tr);
    return true;
}

bool PutTransRecord(Handle arena, uint32_t where, const TransRecord *tr)
{
    TransRecord held;
    if (!GetTransRecord(arena, where, &held))
        return false;
    TransRecord put = *tr;
    // The stored count is kept whatever the caller passes, since the encoded positions behind the
    // record were written for that many.
    put.npos = held.npos;
    WriteArena(arena, (uint64_t)where - 1, &put, sizeof put);
    return true;
}

bool TransPositionsOf(Handle arena, uint32_t where, TransRecord *tr, TransPositions *c)
{
    // Cleared before the checks, so that after a failure left is 0 and NextTransPosition ends at
    // once.
    memset(c, 0, sizeof *c);
    ArenaHead head;
    if (arena == 0 || where == 0 || !ReadHead(arena, &head) || (uint64_t)where - 1 + sizeof *tr + 4 > head.length)
        return false;
    ReadArena(arena, (uint64_t)where - 1, tr, sizeof *tr);
    c->arena = arena;
    c->at = (uint64_t)where - 1 + sizeof *tr;
    c->end = head.length;
    c->left = tr->npos;
    c->first = true;
    return true;
}

bool TransPositionsBegin(Handle arena, uint32_t where, TransPositions *c)
{
    TransRecord tr;
    return TransPositionsOf(arena, where, &tr, c);
}

// The byte at c->at, which the arena holds.
static unsigned char CursorByte(TransPositions *c)
{
    // Finds the chunk again only when the cursor has left the remembered one, which saves a
    // directory lookup for each byte.
    if (c->chunk == nullptr || c->at < c->chunkStart || c->at - c->chunkStart >= kTransChunkSize) {
        uint32_t index = (uint32_t)(c->at / kTransChunkSize);
        c->chunk = ChunkBytes(c->arena, index);
        c->chunkStart = (uint64_t)index * kTransChunkSize;
    }
    return c->chunk[c->at - c->chunkStart];
}

// Gives the positions in order, adding each distance to the last position. When the data ends
// early the cursor is finished for good and *position is left alone.
bool NextTransPosition(TransPositions *c, uint32_t *position)
{
    if (c->left == 0)
        return false;
    if (c->first) {
        if (c->at + 4 > c->end) {
            c->left = 0;
            return false;
        }
        // Through the cursor's chunk, like the distances after it: the four bytes may
        // run on into the next chunk.
        unsigned char bytes[4];
        for (unsigned char &b : bytes) {
            b = CursorByte(c);
            c->at++;
        }
        memcpy(&c->last, bytes, 4);
        c->first = false;
    } else {
        uint32_t d = 0;
        // Seven bits a byte, lowest first, the high bit meaning that more follow: 0xAC 0x02 gives
        // 44 + 2 x 128 = 300, so a last position of 12 becomes 312. A sixth byte is refused.
        for (int shift = 0;; shift += 7) {
            if (c->at >= c->end || shift > 28) {
                c->left = 0;
                return false;
            }
            unsigned char b = CursorByte(c);
            c->at++;
            d |= (uint32_t)(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        c->last += d;
    }
    c->left--;
    *position = c->last;
    return true;
}

// Decodes from the first position up to number i, counted from 0, so reading a whole record this
// way costs far more than one cursor. Gives 0 when the record has no such position.
uint32_t TransPositionAt(Handle arena, uint32_t where, uint32_t i)
{
    TransPositions c;
    uint32_t p = 0;
    if (!TransPositionsBegin(arena, where, &c))
        return 0;
    for (uint32_t k = 0; k <= i; k++)
        if (!NextTransPosition(&c, &p))
            return 0;
    return p;
}

uint64_t TransArenaLength(Handle arena)
{
    ArenaHead head;
    return arena != 0 && ReadHead(arena, &head) ? head.length : 0;
}

// Counts whole chunks, used or not: 3 chunks give 16 + 12 bytes and three times the chunk size.
uint64_t TransArenaFootprint(Handle arena)
{
    ArenaHead head;
    if (arena == 0 || !ReadHead(arena, &head))
        return 0;
    return sizeof head + 4 * (uint64_t)head.chunks + (uint64_t)head.chunks * kTransChunkSize;
}

void DisposeTransactions(Handle arena)
{
    ArenaHead head;
    if (arena == 0)
        return;
    // The chunks go before the directory, which holds the only list of their handles.
    if (ReadHead(arena, &head))
        for (uint32_t i = 0; i < head.chunks; i++)
            DisposeHandle(ChunkAt(arena, i));
    DisposeHandle(arena);
}
