// Journal restoration: the journal a backup holds is copied, block by block and
// volume by volume, into the working journal file.
#include "backup/restore_journal.h"

#include <stdio.h>
#include <string.h>

#include "zp_backend.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_resources.h"
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "base/journal_format.h"
#include "base/strings.h"
#include "host/resource_ids.h"
#include "journal/walk.h"
#include "backup/archive.h"
#include "backup/backup_header.h"
#include "backup/choose_file.h"
#include "backup/flip.h"
#include "ui/alerts.h"

enum {
    kNotRestoredAlert = 1,
    kWorkingFileDeleted = 61,     // of kWindowStrings: ^1 of alert 1 once the working file is gone
    kWorkingFileKept = 62,        // of kWindowStrings: ^1 of alert 1 when it could not be deleted
};

// The working file, recreated empty in the default folder and opened in logref.
static bool OpenWorkingFile(RestoreContext *ctx)
{
    Str255 name;
    GetIndString(name, kWindowStrings, kWorkingFileString);
    OSErr deleted = FSDelete(name, 0);
    Create(name, 0, kJournalCreator, kJournalType);
    int16_t ref = 0;
    // Never through a link: one put in the working file's place would have the
    // restored journal written over whatever it points to.
    OSErr err = HOpen(0, 0, name, fsCurPerm | fsNoFollow, &ref);
    if (err != noErr) {
        RefusedLink(err, name);
        ctx->logref = 0;
        return false;
    }
    ctx->logref = ref;
    // A file that could not be deleted still holds its old bytes; left there, a
    // shorter journal would come out with the tail of the earlier one.
    if (deleted != noErr && deleted != fnfErr && SetEOF(ref, 0) != noErr)
        ctx->damaged = true;
    return true;
}

// The journal's name from the header, or empty when it does not fit in logname (or the
// header's length byte overruns its 42-byte field): a name cut to 31 characters could
// be the name of some other file, which the journal would later be renamed to.
static void JournalNameOfHeader(const BackupHeader *header, StringPtr name, int32_t size)
{
    name[0] = 0;
    if (header->logname[0] < kBackupLognameSize)
        CopyNameToField(header->logname, name, size);
}

bool NameTakenInDefaultFolder(ConstStringPtr name, StringPtr where)
{
    CopyCountedString(name, where);
    OSErr status = HNameInUse(0, 0, name);
    // A name that is no file name at all is refused by the rename itself.
    if (status == fnfErr || status == bdNamErr)
        return false;
    CheckOSErr(status, "HNameInUse");
    char path[1024];
    if (BuildPath(0, 0, name, path, (int32_t)sizeof path) == noErr) {
        Str255 text;
        CToCountedString(path, text, 255);
        // A path cut at 255 characters would name some other file.
        if (text[0] < 255)
            CopyCountedString(text, where);
    }
    return true;
}

// A restoration that failed leaves no working file behind that could be taken for a
// journal: it is closed and deleted, and the alert says so (or names the file when it
// could not be deleted).
static void DiscardWorkingFile(RestoreContext *ctx)
{
    Str255 name;
    GetIndString(name, kWindowStrings, kWorkingFileString);
    if (ctx->logref != 0)
        FSClose(ctx->logref);
    ctx->logref = 0;
    ctx->destref = 0;
    Str255 text;
    OSErr err = FSDelete(name, 0);
    if (err == noErr || err == fnfErr) {
        GetIndString(text, kWindowStrings, kWorkingFileDeleted);
    } else {
        CheckOSErr(err, "FSDelete work file");
        GetIndString(text, kWindowStrings, kWorkingFileKept);
        AppendCountedString(text, name);
    }
    ShowAlert(kAlertStrings, kNotRestoredAlert, text);
}

// A power cut in the middle of a restoration may keep any part of what was written, in
// any order: the journal's header could reach the disk before the records it vouches
// for, or not at all while later pages do (and a header of zeros reads as an empty
// journal, which a database at counter 0 would take). So the working file starts with
// a header no analysis takes, put on the device before anything else, and the
// journal's own header goes in last, once everything after it is on the device. The
// held header (big-endian, as on disk) starts after every counter a database can have
// and belongs to no database's base id; its last position lies past any end.
static const unsigned char kHeldHeader[kJournalHeaderSize] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                 // opcount, spare
    0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                 // lastop
    0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                 // firstop
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,   // lognum, baseid, lastpos
};

static OSErr WriteAtStart(int16_t ref, const unsigned char *bytes, int32_t count)
{
    uint32_t mark = 0;
    OSErr err = GetFPos(ref, &mark);
    if (err == noErr)
        err = SetFPos(ref, fsFromStart, 0);
    if (err == noErr)
        err = MyFSWrite(ref, count, bytes);
    if (err == noErr)
        err = SetFPos(ref, fsFromStart, static_cast<int32_t>(mark));
    return err;
}

static bool HoldHeaderBack(int16_t ref)
{
    return WriteAtStart(ref, kHeldHeader, kJournalHeaderSize) == noErr && CheckOSErr(FlushFile(ref), "FlushFile work file") &&
           SetFPos(ref, fsFromStart, 0) == noErr;
}

// After the first run of blocks: the journal's header, just written, is kept aside and
// the held one put back over it.
static bool TakeHeaderAside(int16_t ref, unsigned char *header, int32_t *count)
{
    uint32_t mark = 0;
    if (GetFPos(ref, &mark) != noErr)
        return false;
    *count = mark < kJournalHeaderSize ? static_cast<int32_t>(mark) : kJournalHeaderSize;
    int32_t got = *count;
    if (SetFPos(ref, fsFromStart, 0) != noErr || FSRead(ref, &got, header) != noErr || got != *count ||
        SetFPos(ref, fsFromStart, static_cast<int32_t>(mark)) != noErr)
        return false;
    return WriteAtStart(ref, kHeldHeader, *count) == noErr;
}

// Everything after the header on the device, then the header.
static bool PutHeaderBack(int16_t ref, const unsigned char *header, int32_t count)
{
    return CheckOSErr(FlushFile(ref), "FlushFile work file") && WriteAtStart(ref, header, count) == noErr &&
           CheckOSErr(FlushFile(ref), "FlushFile work file");
}

static bool NoteWholeRecord(void *user, const RecordWalk *walk, const headerrec *)
{
    *static_cast<uint32_t *>(user) = walk->next;
    return true;
}

// A journal cut short by a missing volume ends, as a rule, inside a record. The
// working file is cut back to the end of the last record it holds whole, so that it
// reads as a journal that simply ends there: its whole records can be analysed and
// integrated, and nothing of the record that was cut is taken for one.
static void EndAtLastWholeRecord(RestoreContext *ctx, uint32_t written)
{
    uint32_t end = kFirstRecordPos;
    RecordWalk walk;
    WalkRecordChain(ctx, written, NoteWholeRecord, &end, &walk);
    // Should the cut fail, the analysis meets the cut record and refuses the journal.
    if (end < written)
        CheckOSErr(SetEOF(ctx->logref, end), "SetEOF work file");
    SetFPos(ctx->logref, fsFromLEOF, 0);
}

// The backup's first archive file, open in archiveref: its name and folder, which the
// next-volume dialog starts from. Empty when the layer cannot tell them.
static void KeepFirstArchive(RestoreContext *ctx)
{
    FCBInfo info;
    ctx->firstarchive[0] = 0;
    ctx->firstarchivevol = 0;
    if (PBGetFCBInfo(ctx->archiveref, &info) != noErr)
        return;
    CopyCountedString(info.name, ctx->firstarchive);
    ctx->firstarchivevol = info.vref;
}

static uint64_t Count64(const FilePos64 *p)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p->hi)) << 32) | p->lo;
}

// The transcript's line of a restoration that gave a journal (ui/transcript_lines.h):
// its name as backed up, the working file's length, and from the journal's own header, when
// those bytes hold one, the database and journal it belongs to and its counter span.
// A program reading the transcript learns so which database the journal continues
// before any analysis judges it. The mark of logref is left where it was.
static void TellRestoredJournal(RestoreContext *ctx, ConstStringPtr name, uint32_t bytes)
{
    if (!TranscriptIsOpen())
        return;
    char line[kQuotedTextRoom + 160] = "restored journal ";
    AppendQuoted(line, sizeof line, name);
    size_t n = strlen(line);
    snprintf(line + n, sizeof line - n, " %lu bytes", static_cast<unsigned long>(bytes));
    uint32_t mark = 0;
    headerlog header;
    if (bytes >= sizeof header && GetFPos(ctx->logref, &mark) == noErr) {
        bool read = MySetFPos(ctx->logref, 0) == noErr &&
                    MyFSRead(ctx->logref, static_cast<int32_t>(sizeof header), &header) == noErr;
        SetFPos(ctx->logref, fsFromStart, static_cast<int32_t>(mark));
        if (read) {
            SwapHeaderlog(&header);
            n = strlen(line);
            snprintf(line + n, sizeof line - n, ", base id 0x%08lX, number %lu, counter %llu to %llu",
                     static_cast<unsigned long>(header.baseid), static_cast<unsigned long>(header.lognum),
                     static_cast<unsigned long long>(Count64(&header.firstop)),
                     static_cast<unsigned long long>(Count64(&header.lastop)));
        }
    }
    TranscriptLine(line);
}

bool RestoreJournal(RestoreContext *ctx, int16_t mode)
{
    (void)mode;
    ctx->repaired = 0;
    ctx->damaged = false;
    ctx->incomplete = false;
    // Continuations are counted from the first file's -1 at every restoration; a
    // counter left over from an earlier one would refuse every continuation file.
    ctx->volume = -1;
    KeepFirstArchive(ctx);

    // A header that cannot be read whole leaves nothing to restore from.
    bool headerread = MySetFPos(ctx->archiveref, 0) == noErr &&
                      MyFSRead(ctx->archiveref, kArchiveHeaderSize, ctx->backuphdr) == noErr;
    FlipBackupHeader(ctx->backuphdr);
    ctx->readpos = kArchiveHeaderSize;
    if (!headerread)
        ctx->damaged = true;

    BackupHeader header;
    memcpy(&header, ctx->backuphdr, sizeof header);
    Str31 journalname;
    JournalNameOfHeader(&header, journalname, sizeof journalname);
    if (headerread)
        CopyCountedString(journalname, ctx->logname);

    bool result = false;
    Str255 taken;
    if (headerread && journalname[0] != 0 && NameTakenInDefaultFolder(journalname, taken)) {
        ctx->restored = false;
        ctx->logref = 0;
        ShowAlert(kAlertStrings, kAlertNameTaken, taken);
    } else if (OpenWorkingFile(ctx)) {
        ctx->destref = ctx->logref;
        ctx->remaining = header.loglength;
        // The first file's readable part ends where the file does.
        uint32_t length = 0;
        if (GetEOF(ctx->archiveref, &length) != noErr)
            ctx->damaged = true;
        header.seglength = length;
        memcpy(ctx->backuphdr, &header, sizeof header);

        unsigned char journalheader[kJournalHeaderSize];
        int32_t headerbytes = 0;
        bool aside = false;
        if (!ctx->damaged && !HoldHeaderBack(ctx->logref))
            ctx->damaged = true;
        while (!ctx->damaged) {
            bool more = ReadArchiveBlock(ctx);
            if (!aside && !ctx->damaged) {
                aside = true;
                if (!TakeHeaderAside(ctx->logref, journalheader, &headerbytes))
                    ctx->damaged = true;
            }
            if (!more)
                break;
            SystemTask();
        }
        if (!ctx->damaged && aside && !PutHeaderBack(ctx->logref, journalheader, headerbytes))
            ctx->damaged = true;
        if (ctx->damaged) {
            ctx->restored = false;
            DiscardWorkingFile(ctx);
        } else {
            // Journal bytes still to come means the operator gave no next volume: the
            // one asked for (volume) is missing, and the journal ends where it stops.
            ctx->incomplete = ctx->remaining != 0;
            if (ctx->incomplete)
                EndAtLastWholeRecord(ctx, header.loglength - ctx->remaining);
            // Each continuation chosen put its own file's name in logname; the journal
            // keeps the name it was backed up under.
            CopyCountedString(journalname, ctx->logname);
            // Each continuation chosen also put its folder in filevol: the journal is
            // the working file, here, and nothing in the backup's folders is it.
            ctx->filevol = 0;
            ctx->restored = true;
            result = true;
            uint32_t restoredlength = 0;
            if (GetEOF(ctx->logref, &restoredlength) == noErr)
                TellRestoredJournal(ctx, journalname, restoredlength);
        }
    }

    if (ctx->archiveref != 0)
        CheckOSErr(FSClose(ctx->archiveref), "FSClose log archive");
    ctx->archiveref = 0;
    return result;
}
