// The record-chain walk shared by everything that reads a journal from its start.
#include "journal/walk.h"

#include "host/context.h"
#include "host/diagnostics.h"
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

WalkResult WalkRecordChain(RestoreContext *ctx, uint32_t lastpos, RecordVisitProc visit, void *user,
                           RecordWalk *walk)
{
    int16_t ref = ctx->logref;
    walk->result = kWalkEnded;
    walk->status = noErr;
    walk->pos = kFirstRecordPos;
    walk->next = kFirstRecordPos;
    walk->records = 0;

    uint32_t pos = kFirstRecordPos;
    bool first = true;
    while (pos <= lastpos) {
        headerrec h;
        OSErr status;
        if (first) {
            status = FindFirstRecord(ref, &pos, &h);
        } else {
            status = ReadRecordHeader(ref, pos, &h);
        }
        walk->pos = pos;
        if (!CheckOSErr(status, "FileRead"))
            return EndWalk(walk, kWalkReadFailed, status);
        if (!IsValidTag(h.tag)) {
            if (first)
                return EndWalk(walk, kWalkBadFirstTag, noErr);
            DebugText("Tag incorrect !");
            return EndWalk(walk, kWalkBadTag, noErr);
        }
        first = false;

        uint32_t next;
        if (IsStructureKind(h.kind)) {
            // The description's own length decides where the next record starts; the
            // reader leaves that mark in readpos.
            status = ReadStructureStatus(ctx, false, h.tag == kTagWide);
            if (status != noErr)
                return EndWalk(walk, kWalkBadStructure, status);
            next = ctx->readpos;
        } else {
            status = SkipRecordData(ref, h.datalen);
            if (!CheckOSErr(status, "avance"))
                return EndWalk(walk, kWalkSkipFailed, status);
            if (!NextRecordPos(pos, h.datalen, &next))
                return EndWalk(walk, kWalkBadChain, posErr);
        }
        if (next <= pos)
            return EndWalk(walk, kWalkBadChain, posErr);

        walk->next = next;
        walk->records++;
        if (visit != nullptr && !visit(user, walk, &h))
            return EndWalk(walk, kWalkStopped, noErr);
        pos = next;
    }
    return EndWalk(walk, kWalkEnded, noErr);
}
