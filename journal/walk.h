// Walking a journal's chain of records, from the first record to lastpos.
//
// The first record starts at 36; when the bytes there carry no valid tag it is looked
// for at 72 instead (only the first record gets this second chance). Each record is
// followed by the next at pos + 24 + datalen, except after a structure description,
// where the next one starts where the parse of the description stopped. The walk goes
// on while the next start is at or before lastpos.
//
// A next start that does not lie after the current one, or that would lie at or beyond
// 2^32, means a damaged journal: the walk stops there rather than loop or wrap.
#pragma once
#include "zp_types.h"
#include "base/journal_format.h"

struct RestoreContext;

// Reads the header of the journal's first record, at 36 or else at 72. Returns the
// status of the read (a failed read leaves a cleared header); on noErr *pos is where h
// was read, and h's tag may still be invalid: both places hold no record.
OSErr FindFirstRecord(int16_t ref, uint32_t *pos, headerrec *h);

// Start of the record after the one at pos with datalen data bytes: pos + 24 + datalen.
// False when that lies at or beyond 2^32, where no journal position can be.
bool NextRecordPos(uint32_t pos, uint32_t datalen, uint32_t *next);

enum WalkResult : int8_t {
    kWalkEnded = 0,      // the next start lay past lastpos: the whole chain was read
    kWalkReadFailed,     // a header could not be read (debug label "FileRead")
    kWalkBadFirstTag,    // neither 36 nor 72 holds a valid tag
    kWalkBadTag,         // a later record has an invalid tag ("Tag incorrect !")
    kWalkBadStructure,   // a structure description did not parse
    kWalkSkipFailed,     // the record's data could not be skipped (debug label "avance")
    kWalkBadChain,       // the next start does not advance or lies beyond 2^32
    kWalkStopped,        // the visitor asked to stop
};

struct RecordWalk {
    WalkResult result;
    OSErr status;        // status of the failing step; 0 when none failed
    uint32_t pos;        // header position of the last record reached
    uint32_t next;       // where the following record starts (valid after a visit)
    uint32_t records;    // records visited
};

// Called once per record with a valid tag, after its data was skipped or its structure
// description parsed; walk->next is already known. Returning false stops the walk.
typedef bool (*RecordVisitProc)(void *user, const RecordWalk *walk, const headerrec *h);

// Walks ctx->logref from its first record while starts are at or before lastpos.
// Structure descriptions are read into ctx by ReadStructure without lists (wide under
// the wide tag); the data of every other record is skipped. visit may be null.
// Returns the result that is also left in walk->result.
WalkResult WalkRecordChain(RestoreContext *ctx, uint32_t lastpos, RecordVisitProc visit, void *user,
                           RecordWalk *walk);

// ---- The chain a record at a time, for a walk that reads it in a loop of its own ----

// The journal read through a buffer of the walk's own, a mebibyte at a time, with
// record data skipped by arithmetic against the file's length. Without the memory for
// a buffer (block 0) headers are read one by one and data skipped by moving the mark.
struct ChainReader {
    int16_t ref;
    Handle block;             // 0: no buffer
    const unsigned char *bytes;
    uint32_t size;            // bytes the block holds
    uint32_t start;           // file offset of bytes[0]
    uint32_t valid;           // bytes read into it
    uint32_t eof;             // the file's length as last asked
};
void OpenChainReader(ChainReader *r, int16_t ref);
void CloseChainReader(ChainReader *r);

// The 24 header bytes at pos, big-endian, when the buffer holds them whole; else null.
inline const unsigned char *BufferedHeader(const ChainReader *r, uint32_t pos)
{
    if (r->block == 0 || pos < r->start || (uint64_t)pos + kRecordHeaderSize > (uint64_t)r->start + r->valid)
        return nullptr;
    return r->bytes + (pos - r->start);
}

inline uint32_t ChainBE32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
inline int16_t ChainBE16(const unsigned char *p) { return (int16_t)((uint16_t)(p[0] << 8 | p[1])); }

// The 24 bytes of a record header, big-endian, as SwapHeaderrec leaves them.
inline __attribute__((always_inline)) void DecodeChainHeader(const unsigned char *b, headerrec *h)
{
    h->tag = ChainBE32(b);
    h->stamp = ChainBE32(b + 4);
    h->kind = b[8];
    h->spare = b[9];
    h->process = ChainBE16(b + 10);
    h->user = ChainBE16(b + 12);
    h->recnum = (int32_t)ChainBE32(b + 14);
    h->tablenum = ChainBE16(b + 18);
    h->datalen = ChainBE32(b + 20);
}

// The record at walk->pos, read whole, as WalkRecordChain reads each one: its header
// into h, its structure description parsed into ctx (which leaves readpos past it) or
// its data skipped, walk->next set and walk->records counted. For the chain's first
// record (first) a header without a valid tag at 36 is looked for at 72 instead, which
// moves walk->pos. False when the record cannot be read: walk->result and walk->status
// say why, with the same debug labels as WalkRecordChain's.
bool ReadChainRecord(RestoreContext *ctx, ChainReader *r, bool first, RecordWalk *walk, headerrec *h);
