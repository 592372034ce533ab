// Moments of the journal records behind index entries, for the integration history.
#include "backup/last_integration.h"

#include <string.h>

#include "zp_memory.h"
#include "host/context.h"
#include "journal/journal_format.h"
#include "journal/opindex.h"

uint32_t OperationStamp(RestoreContext *ctx, int32_t index)
{
    Handle opindex = ctx->opindex;
    if (opindex == 0 || index < 0 || ((int64_t)index + 1) * kEntrySize > GetHandleSize(opindex))
        return 0;
    OperationEntry e = GetOperationEntry(opindex, index);
    uint32_t position = e.where;
    if (e.kind >= StartTrans && e.kind <= CancelTrans) {
        Handle trans = e.where;
        if (trans == 0 || GetHandleSize(trans) < kTransRecordSize)
            return 0;
        memcpy(&position, HDeref(trans), sizeof position);
    }
    // A header that fails to read is cleared by the reader, so its stamp reads 0 and
    // no half-read bytes pass for a moment.
    headerrec h;
    if (ReadRecordHeader(ctx->logref, position, &h) != noErr)
        return 0;
    return h.stamp;
}
