// Reading the integration's actions back from the journal: record headers and images
// taken from a buffer of the run's own, which large reads through the layer fill, so
// that an action costs no trip through the layer for its bytes.
#include "integrate/integrate.h"

#include <stdlib.h>
#include <string.h>

#include "zp_files.h"
#include "zp_memory.h"
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "journal/walk.h"

enum : uint32_t { kSmallestActionBuffer = 64 };

void OpenActionReader(ActionReader *r, int16_t ref, uint32_t eof, uint32_t size)
{
    memset(r, 0, sizeof *r);
    r->ref = ref;
    r->eof = eof;
    // No more than the journal holds, so a short journal costs a short buffer.
    if (eof != 0 && size > eof)
        size = eof < kSmallestActionBuffer ? kSmallestActionBuffer : eof;
    if (size < kSmallestActionBuffer)
        return;
    // Plain memory, not a block of the layer's: the buffer is never handed to anyone, and
    // the layer's memory faults stay for the blocks the engine is given.
    r->bytes = static_cast<unsigned char *>(malloc(size));
    if (r->bytes != nullptr)
        r->size = size;
}

void CloseActionReader(ActionReader *r)
{
    free(r->bytes);
    r->bytes = nullptr;
    r->size = 0;
    r->valid = 0;
    if (r->image != 0)
        DisposeHandle(r->image);
    r->image = 0;
}

// Whether the buffer holds the count bytes at pos.
static inline bool Holds(const ActionReader *r, uint32_t pos, uint32_t count)
{
    return pos >= r->start && (uint64_t)pos + count <= (uint64_t)r->start + r->valid;
}

// The most a fill brings in after the place it was asked for.
static inline uint32_t FillReach(const ActionReader *r) { return r->size - r->size / 4; }

// Fills the buffer so that it holds the count bytes at pos (count at most FillReach).
// It starts a quarter of its size before pos: a transaction's records are read again
// from its start when it closes, and that start mostly lies a little way back. What it
// held from there on is kept; the rest is read from the file in one read. noErr when it
// holds the bytes afterwards; otherwise the status of the move or the read (eofErr for
// a file that ends before them), written to the debug output as MySetFPos and MyFSRead
// write theirs.
static OSErr Fill(ActionReader *r, uint32_t pos, uint32_t count)
{
    const uint32_t back = r->size / 4;
    const uint32_t from = pos > back ? pos - back : 0;
    uint32_t kept = 0;
    if (r->valid > 0 && from >= r->start && from - r->start < r->valid) {
        kept = r->valid - (from - r->start);
        memmove(r->bytes, r->bytes + (from - r->start), kept);
    }
    r->start = from;
    r->valid = kept;
    if (kept < r->size) {
        OSErr status = MySetFPos(r->ref, from + kept);
        if (status != noErr)
            return status;
        int32_t got = (int32_t)(r->size - kept);
        status = FSRead(r->ref, &got, r->bytes + kept);
        if (got > 0)
            r->valid = kept + (uint32_t)got;
        // A short read at the end of the file is what there is; bytes of a read that
        // failed otherwise are not trusted.
        if (status != noErr && status != eofErr) {
            r->valid = 0;
            CheckOSErr(status, "FSRead");
            return status;
        }
    }
    if (!Holds(r, pos, count)) {
        CheckOSErr(eofErr, "FSRead");
        return eofErr;
    }
    return noErr;
}

// The header at position, in native order; a header that cannot be read whole is
// cleared, so nobody can take it for a record.
static OSErr ReadHeader(ActionReader *r, uint32_t position, headerrec *h)
{
    if (r->bytes == nullptr)
        return ReadRecordHeader(r->ref, position, h);
    OSErr status = Holds(r, position, kRecordHeaderSize) ? (OSErr)noErr : Fill(r, position, kRecordHeaderSize);
    if (status != noErr) {
        memset(h, 0, sizeof *h);
        return status;
    }
    DecodeChainHeader(r->bytes + (position - r->start), h);
    return noErr;
}

// The datalen bytes at start into the image block, datalen bytes long at `to`: from the
// buffer when they fit in it, else straight from the file.
static OSErr ReadImage(ActionReader *r, uint32_t start, uint32_t datalen, unsigned char *to)
{
    if (r->bytes != nullptr && datalen <= FillReach(r)) {
        OSErr status = Holds(r, start, datalen) ? (OSErr)noErr : Fill(r, start, datalen);
        if (status == noErr && datalen > 0)
            memcpy(to, r->bytes + (start - r->start), datalen);
        return status;
    }
    OSErr status = MySetFPos(r->ref, start);
    if (status != noErr)
        return status;
    int8_t state = HGetState(r->image);
    HLock(r->image);
    status = MyFSRead(r->ref, (int32_t)datalen, HDeref(r->image));
    HSetState(r->image, state);
    return status;
}

OSErr ReadJournalAction(ActionReader *r, uint32_t position, JournalAction *action)
{
    action->image = 0;
    OSErr status = ReadHeader(r, position, &action->header);
    if (status != noErr) {
        CheckOSErr(status, "FileRead");
        return status;
    }
    if (!IsValidTag(action->header.tag)) {
        DebugText("Tag incorrect en integration !");
        return kBadTagStatus;
    }
    uint8_t kind = action->header.kind;
    if (kind != RecordOp1 && kind != RecordOp3)
        return noErr;

    // datalen comes from the file: an image that cannot lie within the file is not
    // allocated at all, so a damaged length never asks for a huge block.
    uint32_t datalen = action->header.datalen;
    uint32_t start = position + kRecordHeaderSize;
    const uint32_t eof = r->eof;
    if (eof != 0 && (start < position || start > eof || datalen > eof - start))
        return eofErr;
    if (datalen > (uint32_t)INT32_MAX)
        return memFullErr;
    // One block serves every image of the integration, made exactly datalen bytes long
    // each time: it only grows past its room now and then.
    unsigned char *to;
    if (r->image == 0) {
        r->image = NewHandle((int32_t)datalen);
        if (r->image == 0)
            return memFullErr;
        to = static_cast<unsigned char *>(HDeref(r->image));
    } else {
        to = static_cast<unsigned char *>(SetHandleSizeAndDeref(r->image, (int32_t)datalen));
        if (to == nullptr)
            return memFullErr;
    }
    status = ReadImage(r, start, datalen, to);
    if (!CheckOSErr(status, "FileRead"))
        return status;
    action->image = r->image;
    return noErr;
}
