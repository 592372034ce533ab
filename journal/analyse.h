// The journal analysis: decides whether the open journal may be integrated into the
// open database, then walks it from its first record to lastpos into the operation
// index, following each process's transactions, finding the entries the database
// already holds (lastdone) and where the part of the journal that its header vouches
// for ends (cutpos).
#pragma once
#include "zp_types.h"
#include "base/journal_format.h"

struct RestoreContext;

// The engine's journal state of the open database, reached through EX_Get_loginfo
// (selector 113) and changed in place, native order. Bytes not named are the
// engine's and are left alone.
//   offset  size  field
//   8       4     baseid      identity of the database's journal
//   14      8     counter     FilePos64: last journalled operation the database holds
//   22      4     lognum      the database's journal number
//   26      1     integrated  set and cleared by the integration
//   27      1     logflags    bit 0: the journal was handed to the engine
#pragma pack(push, 1)
struct JournalInfoRecord {
    uint8_t spare0[8];
    uint32_t baseid;
    uint8_t spare1[2];
    FilePos64 counter;   // unaligned here: copy it out before passing its address
    uint32_t lognum;
    uint8_t integrated;
    uint8_t logflags;
};
#pragma pack(pop)
static_assert(sizeof(JournalInfoRecord) == 28, "JournalInfoRecord is read up to byte 27");
static_assert(offsetof(JournalInfoRecord, baseid) == 8 && offsetof(JournalInfoRecord, counter) == 14 &&
                  offsetof(JournalInfoRecord, lognum) == 22 && offsetof(JournalInfoRecord, integrated) == 26 &&
                  offsetof(JournalInfoRecord, logflags) == 27,
              "JournalInfoRecord layout");

// Alerts of kAlertStrings that the analysis shows (number = index + 200).
enum {
    kAlertAnalysisFailed = 2,
    kAlertOtherDatabase = 3,
    kAlertOtherJournalAfter = 4,
    kAlertOtherJournal = 5,
    kAlertStartsAfter = 6,
    kAlertUnreadable = 7,
    kAlertNoMemory = 15,
    kAlertLeftOut = 19,
    kAlertDropped = 23,
    kAlertCounterInsideEntry = 33,
};

// Runs once after a journal was opened (ctx->logref), with the module window shown
// (ctx->window; without one nothing is drawn and no press can stop the walk). Returns
// true when the journal was accepted and indexed, or when the option key is held at
// the end and an index was built (the diagnostic override). Fills the context: the
// header (lastpos corrected to the end of file - 10 when it lies beyond it; lastop
// replaced by the walked counter when open transactions are dropped, and when the
// journal is known to be incomplete (ctx->incomplete) and ends before it), dbcounter,
// opindex, entrycount, selection, lastdone, integfirst, integlast, cutpos, txndropped,
// readpos, shownfields and the structure fields.
// The index is first reserved for opcount entries, or for as many as the file can
// hold when that is fewer (one per 24 bytes after the journal header), and grows by
// 10,240 entries beyond the need whenever the walk outgrows it.
// On false the index is gone: the block and the transactions arena are released,
// opindex and transactions are 0 and entrycount 0; the caller closes the journal. On
// true, entries beyond entrycount (completed after the header's lastop) stay in the
// block, and their transactions in the arena.
bool AnalyseJournal(RestoreContext *ctx);

// The database holds every entry of the open journal, and as many operations as its
// header vouches for, and the journal is whole (not one restored without a volume): all that is left is the finish (the cut, the record, the
// hand-over), which may be offered again for as long as the journal is open, so that
// a finish declined, failed or interrupted can be done later.
bool JournalWhollyHeld(const RestoreContext *ctx);

// Whether the integrate button has something to do: entries after lastdone up to the
// selection, or the finish of a journal wholly held.
bool IntegrateOffered(const RestoreContext *ctx);

// The memory needed for an index of opcount entries, in kilobytes, as alert 15 shows
// it: opcount x 10 bytes plus an allowance of p x (opcount x 10 / 100), p being the
// int16 at byte 6 of the engine's resource 'Cach' kEngineCache (or kEngineCacheFallback), or 600,000 bytes
// without either. Capped at 0xFFFFFFFF kilobytes, never below 0.
uint32_t EstimateIndexKilobytes(uint32_t opcount);

// Releases the operation index and its transactions arena, and clears both fields.
void ReleaseOperationIndex(RestoreContext *ctx);
