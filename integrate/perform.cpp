// One action of the integration: a record header and its image read back from the
// journal, handed to the engine, and a refused action shown to the operator.
#include "integrate/integrate.h"

#include <string.h>

#include "zp_memory.h"
#include "zp_resources.h"
#include "host/context.h"
#include "host/diagnostics.h"
#include "host/engine.h"
#include "backup/fileio.h"
#include "backup/strings.h"
#include "ui/alerts.h"

enum { kWindowTexts = 10830, kEngineCodeText = 35 };

OSErr ReadJournalAction(int16_t ref, uint32_t position, uint32_t eof, JournalAction *action)
{
    action->image = 0;
    OSErr status = ReadRecordHeader(ref, position, &action->header);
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
    if (eof != 0 && (start < position || start > eof || datalen > eof - start))
        return eofErr;
    if (datalen > (uint32_t)INT32_MAX)
        return memFullErr;
    Handle image = NewHandle((int32_t)datalen);
    if (image == 0)
        return memFullErr;
    int8_t state = HGetState(image);
    HLock(image);
    status = MyFSRead(ref, (int32_t)datalen, HDeref(image));
    HSetState(image, state);
    if (!CheckOSErr(status, "FileRead")) {
        DisposeHandle(image);
        return status;
    }
    action->image = image;
    return noErr;
}

OSErr SendAction(JournalAction *action)
{
    EngineParamBlock pb;
    memset(&pb, 0, sizeof pb);
    // A result the engine never wrote must not read as done.
    pb.result = paramErr;
    OSErr status = EX_PerformAction(&pb, action->image, &action->header);
    CheckOSErr(status, "MyPerformZyAction");
    // Our engine reads the image during the call and keeps nothing of it; the block is
    // ours, and released here exactly once.
    if (action->image != 0) {
        DisposeHandle(action->image);
        action->image = 0;
    }
    return status;
}

void MakeBracketAction(headerrec *h, uint8_t kind)
{
    h->kind = kind;
    h->recnum = 0;
    h->tablenum = 0;
    h->datalen = 0;
}

void ReportPerformError(RestoreContext *ctx, int32_t entry, int16_t code)
{
    (void)ctx;
    int32_t m = code < 0 ? -(int32_t)code : code;
    bool shortOfRoom = m == 34 || m == 108 || m == 9995 || m == 9996 || m == 9997 || m == 9999;

    Str255 text;
    text[0] = 0;
    unsigned char number[16];
    if (shortOfRoom) {
        NumToCountedString(entry, number);
        AppendCountedString(text, number);
    }
    Str255 item;
    GetIndString(item, kWindowTexts, kEngineCodeText);
    AppendCountedString(text, item);
    NumToCountedString(m, number);
    AppendCountedString(text, number);
    ShowAlert(kAlertList, shortOfRoom ? kAlertPerformShort : kAlertPerformRefused, text);
}
