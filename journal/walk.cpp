// The record-chain walk shared by everything that reads a journal from its start.
#include "journal/walk.h"

#include <string.h>

#include "zp_files.h"
#include "zp_memory.h"
#include "host/context.h"
#include "host/diagnostics.h"
#include "backup/fileio.h"
#include "journal/structure.h"

OSErr FindFirstRecord(int16_t ref, uint32_t *pos, headerrec *h)
{
    *pos = kFirstRecordPos;
    OSErr status = ReadRecordHeader(ref, kFirstRecordPos, h);
    if (status != noErr || IsValidTag(h->tag))
        return status;
    // Some journals carry 36 more bytes before their first record.
    *pos = kSecondChancePos;
    return ReadRecordHeader(ref, kSecondChancePos, h);
}

bool NextRecordPos(uint32_t pos, uint32_t datalen, uint32_t *next)
{
    uint64_t end = (uint64_t)pos + kRecordHeaderSize + datalen;
    if (end > UINT32_MAX)
        return false;
    *next = (uint32_t)end;
    return true;
}

static WalkResult EndWalk(RecordWalk *walk, WalkResult result, OSErr status)
{
    walk->result = result;
    walk->status = status;
    return result;
}

// ---- Reading the chain through a buffer of the walk's own --------------------------

enum : uint32_t {
    kWalkBufferSize = 1u << 20,   // one read per mebibyte of journal
    kSmallestBuffer = 4096,
};

// A stretch of the journal in memory: the walk reads it a mebibyte at a time rather
// than header by header, and skips record data by arithmetic. Without the memory for
// a buffer the headers are read one by one, as the layer gives them.
struct ChainReader {
    int16_t ref;
    Handle block;             // 0: no buffer
    const unsigned char *bytes;
    uint32_t size;            // bytes the block holds
    uint32_t start;           // file offset of bytes[0]
    uint32_t valid;           // bytes read into it
    uint32_t eof;             // the file's length as last asked
};

static void OpenReader(ChainReader *r, int16_t ref)
{
    memset(r, 0, sizeof *r);
    r->ref = ref;
    if (GetEOF(ref, &r->eof) != noErr)
        r->eof = 0;
    // No more than the journal holds, so a short journal costs a short block.
    uint32_t size = r->eof < kWalkBufferSize ? r->eof : kWalkBufferSize;
    if (size < kSmallestBuffer)
        size = kSmallestBuffer;
    for (; size >= kSmallestBuffer && r->block == 0; size /= 4) {
        r->block = NewHandle((int32_t)size);
        r->size = size;
    }
    if (r->block == 0)
        return;
    HLock(r->block);
    r->bytes = static_cast<const unsigned char *>(HDeref(r->block));
}

static void CloseReader(ChainReader *r)
{
    if (r->block != 0)
        DisposeHandle(r->block);
    r->block = 0;
}

static uint32_t BE32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static int16_t BE16(const unsigned char *p) { return (int16_t)((uint16_t)(p[0] << 8 | p[1])); }

// The 24 bytes of a record header, big-endian, as SwapHeaderrec leaves them.
static inline __attribute__((always_inline)) void DecodeHeader(const unsigned char *b, headerrec *h)
{
    h->tag = BE32(b);
    h->stamp = BE32(b + 4);
    h->kind = b[8];
    h->spare = b[9];
    h->process = BE16(b + 10);
    h->user = BE16(b + 12);
    h->recnum = (int32_t)BE32(b + 14);
    h->tablenum = BE16(b + 18);
    h->datalen = BE32(b + 20);
}

// The header at pos, from the buffer, which is filled again from pos when it does not
// hold the whole header. A header that cannot be read whole gives the read's status
// (eofErr at the end of the file), as a read of the header alone would, and is cleared.
static inline bool HeaderInBuffer(const ChainReader *r, uint32_t pos)
{
    return pos >= r->start && (uint64_t)pos + kRecordHeaderSize <= (uint64_t)r->start + r->valid;
}

static OSErr ReadChainHeader(ChainReader *r, uint32_t pos, headerrec *h)
{
    if (r->block == 0)
        return ReadRecordHeader(r->ref, pos, h);
    if (!HeaderInBuffer(r, pos)) {
        r->start = pos;
        r->valid = 0;
        OSErr status = MySetFPos(r->ref, pos);
        if (status != noErr) {
            memset(h, 0, sizeof *h);
            return status;
        }
        int32_t count = (int32_t)r->size;
        status = FSRead(r->ref, &count, const_cast<unsigned char *>(r->bytes));
        r->valid = count > 0 ? (uint32_t)count : 0;
        if (r->valid < kRecordHeaderSize) {
            r->valid = 0;
            if (status == noErr)
                status = eofErr;
            CheckOSErr(status, "FSRead");
            memset(h, 0, sizeof *h);
            return status;
        }
        // A short read at the end of the file is what there is; any other failure of a
        // read that did bring the header still counts.
        if (status != noErr && status != eofErr) {
            CheckOSErr(status, "FSRead");
            memset(h, 0, sizeof *h);
            return status;
        }
    }
    DecodeHeader(r->bytes + (pos - r->start), h);
    return noErr;
}

// The data after the header at pos, skipped: the next record starts at end, which the
// file must reach (the file's length is asked again before a skip is refused).
static OSErr SkipChainData(ChainReader *r, uint64_t end)
{
    if (r->block == 0)
        return noErr;
    if (end > r->eof && (GetEOF(r->ref, &r->eof) != noErr || end > r->eof))
        return eofErr;
    return noErr;
}

WalkResult WalkRecordChain(RestoreContext *ctx, uint32_t lastpos, RecordVisitProc visit, void *user,
                           RecordWalk *walk)
{
    int16_t ref = ctx->logref;
    walk->result = kWalkEnded;
    walk->status = noErr;
    walk->pos = kFirstRecordPos;
    walk->next = kFirstRecordPos;
    walk->records = 0;

    ChainReader reader;
    OpenReader(&reader, ref);
    WalkResult result = kWalkEnded;
    OSErr failure = noErr;

    uint32_t pos = kFirstRecordPos;
    bool first = true;
    while (pos <= lastpos) {
        headerrec h;
        OSErr status = noErr;
        if (reader.block != 0 && HeaderInBuffer(&reader, pos))
            DecodeHeader(reader.bytes + (pos - reader.start), &h);
        else
            status = ReadChainHeader(&reader, pos, &h);
        if (first && status == noErr && !IsValidTag(h.tag)) {
            // Some journals carry 36 more bytes before their first record.
            pos = kSecondChancePos;
            status = ReadChainHeader(&reader, pos, &h);
        }
        walk->pos = pos;
        if (status != noErr && !CheckOSErr(status, "FileRead")) {
            result = kWalkReadFailed;
            failure = status;
            break;
        }
        if (!IsValidTag(h.tag)) {
            if (!first)
                DebugText("Tag incorrect !");
            result = first ? kWalkBadFirstTag : kWalkBadTag;
            break;
        }
        first = false;

        uint32_t next;
        if (IsStructureKind(h.kind)) {
            // The description's own length decides where the next record starts; the
            // reader starts just past the header and leaves that mark in readpos.
            status = MySetFPos(ref, pos + kRecordHeaderSize);
            if (status == noErr)
                status = ReadStructureStatus(ctx, false, h.tag == kTagWide);
            if (status != noErr) {
                result = kWalkBadStructure;
                failure = status;
                break;
            }
            next = ctx->readpos;
        } else {
            uint64_t end = (uint64_t)pos + kRecordHeaderSize + h.datalen;
            status = reader.block != 0 ? SkipChainData(&reader, end) : SkipRecordData(ref, h.datalen);
            if (status != noErr && !CheckOSErr(status, "avance")) {
                result = kWalkSkipFailed;
                failure = status;
                break;
            }
            if (!NextRecordPos(pos, h.datalen, &next)) {
                result = kWalkBadChain;
                failure = posErr;
                break;
            }
        }
        if (next <= pos) {
            result = kWalkBadChain;
            failure = posErr;
            break;
        }

        walk->next = next;
        walk->records++;
        // The next header is asked of the memory while this record is visited.
        if (reader.block != 0 && next >= reader.start && next - reader.start < reader.valid)
            __builtin_prefetch(reader.bytes + (next - reader.start));
        if (visit != nullptr && !visit(user, walk, &h)) {
            result = kWalkStopped;
            break;
        }
        pos = next;
    }
    CloseReader(&reader);
    return EndWalk(walk, result, failure);
}
