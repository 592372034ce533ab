// The last-integration record beside the database structure, and the moments of the
// journal records behind index entries, for the integration history.
#include "backup/last_integration.h"

#include <string.h>

#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "base/fileio.h"
#include "base/journal_format.h"
#include "base/strings.h"
#include "host/context.h"
#include "journal/opindex.h"
#include "ui/alerts.h"

uint32_t OperationStamp(RestoreContext *ctx, int32_t index)
{
    Handle opindex = ctx->opindex;
    if (opindex == 0 || index < 0 || ((int64_t)index + 1) * kEntrySize > GetHandleSize(opindex))
        return 0;
    OperationEntry e = GetOperationEntry(opindex, index);
    uint32_t position = e.where;
    if (e.kind >= StartTrans && e.kind <= CancelTrans) {
        TransRecord tr;
        if (!GetTransRecord(ctx->transactions, e.where, &tr))
            return 0;
        position = tr.pos;
    }
    // A header that fails to read is cleared by the reader, so its stamp reads 0 and
    // no half-read bytes pass for a moment.
    headerrec h;
    if (ReadRecordHeader(ctx->logref, position, &h) != noErr)
        return 0;
    return h.stamp;
}

enum {
    kRecordType = FOURCC('S', 'T', 'R', ' '),
    kPathCapacity = 4096,
    kPathEnd = 0x5C,   // "\" closes the path the record holds
};

void PathOfOpenFile(int16_t ref, StringPtr path)
{
    path[0] = 0;
    FCBInfo info;
    memset(&info, 0, sizeof info);
    // Without the file's own name and folder the layer would build the path of the
    // default folder, which names no journal.
    if (PBGetFCBInfo(ref, &info) != noErr || info.name[0] == 0)
        return;
    char text[kPathCapacity];
    if (BuildPath(info.vref, info.parID, info.name, text, (int32_t)sizeof text) != noErr)
        return;
    Str255 converted;
    CToCountedString(text, converted, 255);
    // A text cut at 255 left no room for the final character, and a cut path names a
    // file that is not the journal.
    if (converted[0] >= 255)
        return;
    converted[converted[0] + 1] = kPathEnd;
    converted[0]++;
    CopyCountedString(converted, path);
}

static void WriteJournalPath(RestoreContext *ctx)
{
    Str255 path;
    PathOfOpenFile(ctx->logref, path);
    int32_t size = path[0] + 1;
    Handle existing = Get1Resource(kRecordType, kRecordStringId);
    if (existing != 0) {
        SetHandleSize(existing, size);
        if (MemError() == noErr) {
            memcpy(HDeref(existing), path, (size_t)size);
            ChangedResource(existing);
            WriteResource(existing);
        }
        return;
    }
    Handle block = NewHandle(size);
    if (block == 0)
        return;
    memcpy(HDeref(block), path, (size_t)size);
    AddResource(block, kRecordType, kRecordStringId, reinterpret_cast<ConstStringPtr>(""));
}

void RecordLastIntegration(RestoreContext *ctx)
{
    int16_t saved = CurResFile();
    ctx->recordref = -1;
    FCBInfo structure;
    memset(&structure, 0, sizeof structure);
    // Without the structure file's folder the record would land wherever the default
    // folder happens to be, beside some other database: then nothing is written.
    Str255 name;
    CopyCountedString(ctx->structname, name);
    if (ctx->structref != 0 && PBGetFCBInfo(ctx->structref, &structure) == noErr && name[0] != 0 &&
        SetExtension(name, "ZYR")) {
        ctx->recordref = HOpenResFile(structure.vref, structure.parID, name, fsRdWrPerm | fsNoFollow);
        if (ctx->recordref == -1 && ResError() == fnfErr) {
            HCreateResFile(structure.vref, structure.parID, name);
            ctx->recordref = HOpenResFile(structure.vref, structure.parID, name, fsRdWrPerm | fsNoFollow);
        }
        if (ctx->recordref == -1)
            RefusedLink(ResError(), name);
        if (ctx->recordref != -1) {
            WriteJournalPath(ctx);
            CloseResFile(ctx->recordref);
        }
    }
    UseResFile(saved);
}
