// The record-chain walk shared by everything that reads a journal from its start.
#include "journal/walk.h"

#include <string.h>

#include "zp_files.h"
#include "zp_memory.h"
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "host/context.h"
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

// ---- Reading the chain through a buffer of the walk's own --------------------------

enum : uint32_t {
    kWalkBufferSize = 1u << 20,   // one read per mebibyte of journal
    kSmallestBuffer = 4096,
};

void OpenChainReader(ChainReader *r, int16_t ref)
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

void CloseChainReader(ChainReader *r)
{
    if (r->block != 0)
        DisposeHandle(r->block);
    r->block = 0;
    r->bytes = nullptr;
}

// The header at pos, from the buffer, which is filled again from pos when it does not
// hold the whole header. A header that cannot be read whole gives the read's status
// (eofErr at the end of the file), as a read of the header alone would, and is cleared.
static OSErr ReadChainHeader(ChainReader *r, uint32_t pos, headerrec *h)
{
    if (r->block == 0)
        return ReadRecordHeader(r->ref, pos, h);
    const unsigned char *b = BufferedHeader(r, pos);
    if (b == nullptr) {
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
        b = r->bytes;
    }
    DecodeChainHeader(b, h);
    return noErr;
}

// The data after the header at pos, skipped: the next record starts at end, which the
// file must reach (the file's length is asked again before a skip is refused).
static OSErr SkipChainData(ChainReader *r, uint64_t end)
{
    if (end > r->eof && (GetEOF(r->ref, &r->eof) != noErr || end > r->eof))
        return eofErr;
    return noErr;
}

static bool RecordFailed(RecordWalk *walk, WalkResult result, OSErr status)
{
    walk->result = result;
    walk->status = status;
    return false;
}

bool ReadChainRecord(RestoreContext *ctx, ChainReader *r, bool first, RecordWalk *walk, headerrec *h)
{
    uint32_t pos = walk->pos;
    OSErr status = ReadChainHeader(r, pos, h);
    if (first && status == noErr && !IsValidTag(h->tag)) {
        // Some journals carry 36 more bytes before their first record.
        pos = kSecondChancePos;
        status = ReadChainHeader(r, pos, h);
    }
    walk->pos = pos;
    if (status != noErr && !CheckOSErr(status, "FileRead"))
        return RecordFailed(walk, kWalkReadFailed, status);
    if (!IsValidTag(h->tag)) {
        if (!first)
            DebugText("Tag incorrect !");
        return RecordFailed(walk, first ? kWalkBadFirstTag : kWalkBadTag, noErr);
    }

    uint32_t next;
    if (IsStructureKind(h->kind)) {
        // The description's own length decides where the next record starts; the
        // reader starts just past the header and leaves that mark in readpos.
        status = MySetFPos(r->ref, pos + kRecordHeaderSize);
        if (status == noErr)
            status = ReadStructureStatus(ctx, false, h->tag == kTagWide);
        if (status != noErr)
            return RecordFailed(walk, kWalkBadStructure, status);
        next = ctx->readpos;
    } else {
        uint64_t end = (uint64_t)pos + kRecordHeaderSize + h->datalen;
        status = r->block != 0 ? SkipChainData(r, end) : SkipRecordData(r->ref, h->datalen);
        if (status != noErr && !CheckOSErr(status, "avance"))
            return RecordFailed(walk, kWalkSkipFailed, status);
        if (!NextRecordPos(pos, h->datalen, &next))
            return RecordFailed(walk, kWalkBadChain, posErr);
    }
    if (next <= pos)
        return RecordFailed(walk, kWalkBadChain, posErr);
    walk->next = next;
    walk->records++;
    return true;
}

WalkResult WalkRecordChain(RestoreContext *ctx, uint32_t lastpos, RecordVisitProc visit, void *user,
                           RecordWalk *walk)
{
    walk->result = kWalkEnded;
    walk->status = noErr;
    walk->pos = kFirstRecordPos;
    walk->next = kFirstRecordPos;
    walk->records = 0;

    ChainReader reader;
    OpenChainReader(&reader, ctx->logref);
    bool first = true;
    while (walk->pos <= lastpos) {
        headerrec h;
        if (!ReadChainRecord(ctx, &reader, first, walk, &h))
            break;
        first = false;
        // The next header is asked of the memory while this record is visited.
        if (reader.block != 0 && walk->next >= reader.start && walk->next - reader.start < reader.valid)
            __builtin_prefetch(reader.bytes + (walk->next - reader.start));
        if (visit != nullptr && !visit(user, walk, &h)) {
            walk->result = kWalkStopped;
            break;
        }
        walk->pos = walk->next;
    }
    CloseChainReader(&reader);
    return walk->result;
}
