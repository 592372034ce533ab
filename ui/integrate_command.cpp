// The integrate command and what follows a complete integration: the cut back to
// where the database's counter stopped, the journal's own name for a restored working
// file, the last-integration record, and the hand-over to the engine.
#include "ui/integrate_command.h"

#include <string.h>

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_dates.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "base/diagnostics.h"
#include "base/journal_format.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "journal/walk.h"
#include "integrate/integrate.h"
#include "backup/last_integration.h"
#include "backup/restore_journal.h"
#include "ui/alerts.h"
#include "ui/journal_commands.h"
#include "ui/module_window.h"
#include "ui/status_row.h"
#include "ui/transcript_lines.h"

enum {
    kLogflagHandedOver = 0x01,
    // Of kWindowStrings: the pieces of what an integration did.
    kSummaryCounter = 50,     // the counter follows
    kSummaryHandedOver = 51,
    kSummaryStillOpen = 52,
    kMissingVolume = 63,      // the missing continuation, its number follows
    kSummaryEntries = 74,     // "#" the entries integrated
    kSummaryOneEntry = 75,
    kSummaryOperations = 76,  // "#" the record operations they held
    kSummaryOneOperation = 77,
    kSummaryUpTo = 78,        // the moment of the last entry held follows
    kSummaryNothing = 79,     // instead of 74 to 77
    kSummaryOperatorStop = 80,   // the entry, 81, the list's entries and 82 follow
    kSummaryOf = 81,
    kSummaryColon = 82,
    kSummaryFailedAt = 83,    // the entry that is not in the database, and 82, follow
    kSummaryNoneAfterStop = 94,   // instead of 74 to 77 after 80 or 83
};

// ---- The cut back -----------------------------------------------------------------

struct CutSearch {
    uint32_t cutpos;
    uint32_t found;   // start of the record that ends at cutpos, 0 while none
};

static bool FindRecordEndingAt(void *user, const RecordWalk *walk, const headerrec *h)
{
    CutSearch *s = static_cast<CutSearch *>(user);
    if (walk->next == s->cutpos && !IsStructureKind(h->kind))
        s->found = walk->pos;
    return walk->next < s->cutpos;
}

// What the walk's structure reader changes in the context; the journal's list and its
// field choice go on using the descriptions the analysis read.
struct StructureFields {
    int16_t tablecount;
    uint32_t structpos;
    uint32_t readpos;
    Handle names;   // a copy of tablenames' bytes, 0 when there were none
};

static bool SaveStructureFields(const RestoreContext *ctx, StructureFields *saved)
{
    saved->tablecount = ctx->tablecount;
    saved->structpos = ctx->structpos;
    saved->readpos = ctx->readpos;
    saved->names = 0;
    if (ctx->tablenames == 0)
        return true;
    int32_t size = GetHandleSize(ctx->tablenames);
    saved->names = NewHandle(size > 0 ? size : 1);
    if (saved->names == 0)
        return false;
    if (size > 0)
        memcpy(HDeref(saved->names), HDeref(ctx->tablenames), (size_t)size);
    return true;
}

static void RestoreStructureFields(RestoreContext *ctx, StructureFields *saved)
{
    ctx->tablecount = saved->tablecount;
    ctx->structpos = saved->structpos;
    ctx->readpos = saved->readpos;
    if (saved->names == 0)
        return;
    int32_t size = GetHandleSize(saved->names);
    SetHandleSize(ctx->tablenames, size);
    if (MemError() == noErr && GetHandleSize(ctx->tablenames) == size)
        memcpy(HDeref(ctx->tablenames), HDeref(saved->names), (size_t)size);
    DisposeHandle(saved->names);
    saved->names = 0;
}

// The start of the record that ends exactly at cutpos, found along the same chain the
// analysis walked; 0 when no record of the chain ends there.
static uint32_t RecordEndingAt(RestoreContext *ctx, uint32_t cutpos)
{
    StructureFields saved;
    if (!SaveStructureFields(ctx, &saved))
        return 0;
    CutSearch search{cutpos, 0};
    RecordWalk walk;
    memset(&walk, 0, sizeof walk);
    WalkRecordChain(ctx, ctx->headerlog.lastpos, FindRecordEndingAt, &search, &walk);
    RestoreStructureFields(ctx, &saved);
    return search.found;
}

// The header's lastpos is the start of the last kept record, not cutpos itself: the
// chain is read up to a record that starts at lastpos, and nothing starts at the new
// end of the file. The engine takes over a journal whose last record so vouched for
// ends at the end of the file. True when the journal now ends at cutpos.
static bool CutJournalBack(RestoreContext *ctx)
{
    uint32_t last = RecordEndingAt(ctx, ctx->cutpos);
    if (last == 0) {
        DebugText("cutpos: no record of the journal ends there");
        return false;
    }
    headerlog header = ctx->headerlog;
    header.lastpos = last;
    OSErr status = WriteHeaderlog(ctx->logref, &header);
    CheckOSErr(status, "WriteHeaderlog");
    // The header that vouches for less reaches the device before the records it no
    // longer vouches for are cut: a disk that kept the cut and not the header would
    // leave a header vouching for bytes past the end of the file.
    if (status == noErr) {
        status = FlushFile(ctx->logref);
        CheckOSErr(status, "FlushFile");
    }
    if (status != noErr)
        return false;
    ctx->headerlog.lastpos = last;
    status = SetEOF(ctx->logref, ctx->cutpos);
    CheckOSErr(status, "SetEOF");
    return status == noErr;
}

// ---- The restored journal's name --------------------------------------------------

// The working file was restored in the default folder, so it takes the journal's name
// there: the archive's folder is the backup medium, the last volume chosen, which the
// operator takes away, and a journal the engine goes on writing to must not live on it
// (nor can a rename move a file between folders). filevol follows the file. An
// existing file of that name is never replaced, nor taken in the journal's place: a
// rename that fails leaves restored set, so that the finish taken again names the
// working file again and hands over nothing else. The alert says why it failed.
static bool NameRestoredJournal(RestoreContext *ctx)
{
    Str255 work;
    GetIndString(work, kWindowStrings, kWorkingFileString);
    OSErr status = bdNamErr;
    if (ctx->logname[0] != 0)
        status = Rename(work, 0, ctx->logname);
    CheckOSErr(status, "Rename");
    if (status != noErr) {
        Str255 taken;
        if (status == dupFNErr && NameTakenInDefaultFolder(ctx->logname, taken))
            ShowAlert(kAlertStrings, kAlertNameTakenAtFinish, taken);
        else
            ShowAlert(kAlertStrings, kAlertNotTakenBack, ctx->logname);
        return false;
    }
    ctx->restored = false;
    ctx->filevol = 0;
    return true;
}

// ---- The hand-over -----------------------------------------------------------------

// The module keeps the journal open, for reading only, while the engine takes it: the
// engine's writer would be refused beside a writer of ours, and the record and the
// history that follow the hand-over still read the journal.
static bool KeepJournalForReading(RestoreContext *ctx)
{
    if (ctx->logref != 0)
        FSClose(ctx->logref);
    ctx->logref = 0;
    int16_t ref = 0;
    OSErr status = HOpen(ctx->filevol, 0, ctx->logname, fsRdPerm, &ref);
    CheckOSErr(status, "HOpen");
    if (status != noErr)
        return false;
    ctx->logref = ref;
    return true;
}

// True when the engine took the journal as its current journal.
static bool HandJournalToEngine(RestoreContext *ctx)
{
    EngineParamBlock pb;
    memset(&pb, 0, sizeof pb);
    // EX_OpenLog writes its own failure to the debug output.
    if (EX_OpenLog(&pb, ctx->logname, ctx->filevol) != noErr)
        return false;
    Handle info = EX_Get_loginfo(&pb);
    if (info != 0 && IsValidHandle(info) && GetHandleSize(info) >= (int32_t)sizeof(JournalInfoRecord)) {
        JournalInfoRecord *record = static_cast<JournalInfoRecord *>(HDeref(info));
        record->baseid = ctx->headerlog.baseid;
        record->logflags |= kLogflagHandedOver;
        EX_Save_loginfo(&pb);
    } else {
        CheckOSErr(nilHandleErr, "EX_Get_loginfo");
    }
    return true;
}

// The finish is a sequence that can be taken again from the start: the cut is made
// once (a journal cut back has nothing left to cut), the working file's new name
// stays, and the engine takes the same journal again. The record and the hand-over
// flag follow the hand-over, so that they never say what did not happen; a finish
// that stops on the way leaves the journal open and the integrate button offering it.
static void FinishIntegration(RestoreContext *ctx)
{
    if (ctx->cutpos != 0) {
        // Only what the header does not vouch for may be cut, and only from a database
        // that holds what it does vouch for.
        if (!Pos64Equal(&ctx->dbcounter, &ctx->headerlog.lastop)) {
            ShowAlert(kAlertStrings, kAlertCounterDiffers, nullptr);
            return;
        }
        if (!AskQuestion(kWindowStrings, kCutQuestion, nullptr))
            return;
        if (!CutJournalBack(ctx)) {
            ShowAlert(kAlertStrings, kAlertNotTakenBack, nullptr);
            return;
        }
        ctx->cutpos = 0;
    }
    // What is handed over must be whole on the device before it gets its name and the
    // engine names it: a power cut after the hand-over must not leave the database
    // naming a journal whose bytes (a restored working file, a cut back) were lost.
    OSErr flushed = FlushFile(ctx->logref);
    CheckOSErr(flushed, "FlushFile");
    if (flushed != noErr) {
        ShowAlert(kAlertStrings, kAlertNotTakenBack, ctx->logname);
        return;
    }
    if (ctx->restored && !NameRestoredJournal(ctx))
        return;
    if (!KeepJournalForReading(ctx) || !HandJournalToEngine(ctx)) {
        ShowAlert(kAlertStrings, kAlertNotTakenBack, ctx->logname);
        return;
    }
    RecordLastIntegration(ctx);
    CloseJournal(ctx);
    ctx->journalopen = false;
    if (!ctx->launchedbyengine && ctx->window != nullptr)
        PostCloseRequest(ctx->window);
}

// ---- What happened ----------------------------------------------------------------

static uint64_t Counter64(const FilePos64 *p)
{
    return ((uint64_t)(uint32_t)p->hi << 32) | p->lo;
}

static void AppendDecimal(Str255 text, uint64_t v)
{
    unsigned char digits[21];
    int n = 0;
    do {
        digits[n++] = (unsigned char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    Str255 number;
    number[0] = (unsigned char)n;
    for (int i = 0; i < n; i++)
        number[1 + i] = digits[n - 1 - i];
    AppendCountedString(text, number);
}

static void AppendString(Str255 text, int16_t index)
{
    Str255 part;
    GetIndString(part, kWindowStrings, index);
    AppendCountedString(text, part);
}

// String one (for a count of 1) or many of kWindowStrings with its "#" replaced by n.
static void AppendCount(Str255 text, uint64_t n, int16_t one, int16_t many)
{
    Str255 part, number;
    GetIndString(part, kWindowStrings, n == 1 ? one : many);
    number[0] = 0;
    AppendDecimal(number, n);
    ReplaceHashMark(part, number);
    AppendCountedString(text, part);
}

// What an integration did, as the window and the transcript (`integrated "..."`) say
// it: "Stopped by the operator after entry 120 of 887: 32 entries integrated (89
// operations), up to 01/05/26 09:11:46, counter 289; the journal stays open." Before
// the handed-over journal is closed the status row shows it; after, the journal's row.
static void TellIntegration(RestoreContext *ctx, int32_t entries, uint64_t replayed, int32_t last, bool haveMoment,
                            uint32_t moment, bool handedOver)
{
    Str255 text, part;
    text[0] = 0;
    const bool stopped =
        ctx->integstop == kIntegrationStoppedByOperator || ctx->integstop == kIntegrationStoppedByFailure;
    if (stopped) {
        const bool byOperator = ctx->integstop == kIntegrationStoppedByOperator;
        GetIndString(text, kWindowStrings, byOperator ? kSummaryOperatorStop : kSummaryFailedAt);
        // The entries as the list numbers them, from 1: the last one held, or the one
        // that failed.
        AppendDecimal(text, (uint64_t)(int64_t)(last + (byOperator ? 1 : 2)));
        if (byOperator) {
            AppendString(text, kSummaryOf);
            AppendDecimal(text, (uint64_t)(int64_t)ctx->entrycount);
        }
        AppendString(text, kSummaryColon);
    }
    // Entries that held no record operation (empty transactions) changed nothing: with
    // no stop to tell, there was nothing to integrate.
    if (entries > 0 && (replayed > 0 || stopped)) {
        AppendCount(text, (uint64_t)entries, kSummaryOneEntry, kSummaryEntries);
        AppendCount(text, replayed, kSummaryOneOperation, kSummaryOperations);
    } else {
        AppendString(text, stopped ? kSummaryNoneAfterStop : kSummaryNothing);
    }
    // Without an entry held there is no moment to give, nor "up to" before it.
    if (haveMoment) {
        AppendString(text, kSummaryUpTo);
        DateString(moment, part);
        AppendCountedString(text, part);
        AppendCountedString(text, reinterpret_cast<ConstStringPtr>("\x01 "));
        TimeString(moment, true, part);
        AppendCountedString(text, part);
    }
    AppendString(text, kSummaryCounter);
    AppendDecimal(text, Counter64(&ctx->dbcounter));
    AppendString(text, handedOver ? kSummaryHandedOver : kSummaryStillOpen);
    if (!handedOver) {
        SetStatusSummary(ctx, text, "integrated");
        return;
    }
    // The journal is closed: the window tells it on the journal's row.
    if (TranscriptIsOpen()) {
        char line[kQuotedTextRoom + 16] = "integrated ";
        AppendQuoted(line, sizeof line, text);
        TranscriptLine(line);
    }
    CopyCountedString(text, ctx->integsummary);
}

// All that a journal restored without one of its volumes holds is in the database:
// the operator was told before that the rest is missing, and now learns that the
// database stops there, which continuation it lacks, and how to go on.
static void TellIncompleteIntegrated(RestoreContext *ctx)
{
    Str255 text;
    Str255 number;
    GetIndString(text, kWindowStrings, kMissingVolume);
    NumToCountedString(ctx->volume, number);
    AppendCountedString(text, number);
    ShowAlert(kAlertStrings, kAlertIncompleteIntegrated, text);
}

void IntegrateToSelection(RestoreContext *ctx)
{
    // A journal wholly held has only its finish left, whatever entry is selected.
    int32_t target = ctx->selection > ctx->lastdone ? ctx->selection : ctx->lastdone;
    const uint64_t before = Counter64(&ctx->dbcounter);
    const int32_t held = ctx->lastdone;
    int32_t last = IntegrateJournal(ctx, target);
    ctx->selection = last;
    ctx->lastdone = last;
    // The moment of the last entry treated, read while the index is still there.
    bool haveMoment = last >= 0 && ctx->opindex != 0 && (int64_t)(last + 1) * kEntrySize <= GetHandleSize(ctx->opindex);
    uint32_t moment = haveMoment ? GetOperationEntry(ctx->opindex, last).stamp : 0;
    // And of the first one, when this integration replayed any.
    if (haveMoment && last > held)
        TellReplayStart(held + 1, GetOperationEntry(ctx->opindex, held + 1).stamp);
    bool handedOver = false;
    bool atEnd = last + 1 == ctx->entrycount && !ctx->damaged;
    // A journal restored without all its volumes is never handed back as a whole one.
    if (atEnd && !ctx->txndropped && !ctx->incomplete && AskQuestion(kWindowStrings, kFinishQuestion, nullptr)) {
        FinishIntegration(ctx);
        handedOver = !ctx->journalopen;
    }
    const uint64_t after = Counter64(&ctx->dbcounter);
    TellIntegration(ctx, last > held ? last - held : 0, after > before ? after - before : 0, last, haveMoment, moment,
                    handedOver);
    TellIntegrationResult(last > held ? last - held : 0, after > before ? after - before : 0, after, last, haveMoment,
                          moment, handedOver);
    // The closed journal's window holds the summary, on two rows when it needs them.
    if (handedOver && ctx->window != nullptr) {
        Rect port;
        GetPortBounds(GetWindowPort(ctx->window), &port);
        ResizeModuleWindow(ctx, (int16_t)(port.bottom - port.top), (int16_t)(port.right - port.left));
    }
    if (atEnd && ctx->incomplete && Pos64Equal(&ctx->dbcounter, &ctx->headerlog.lastop))
        TellIncompleteIntegrated(ctx);
    if (ctx->journalopen && ctx->integratebutton != nullptr)
        HiliteControl(ctx->integratebutton, IntegrateOffered(ctx) ? 0 : kControlInactive);
    if (ctx->window != nullptr) {
        SetPortWindowPort(ctx->window);
        Rect port;
        GetPortBounds(GetWindowPort(ctx->window), &port);
        InvalRect(&port);
    }
}
