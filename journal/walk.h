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
#include "journal/journal_format.h"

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
