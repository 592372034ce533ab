// The integration: the entries of an analysed journal replayed into the open database
// through the engine's perform-action call, each transaction as a unit, and the
// engine's journal state brought up to date afterwards.
#pragma once
#include "zp_types.h"
#include "journal/journal_format.h"

struct RestoreContext;

// Alerts of list 10831 that the integration shows (number = index + 200).
enum {
    kAlertNotThisDatabase = 14,
    kAlertCounterDiffers = 16,
    kAlertPerformShort = 20,     // the engine ran short of memory or disk: entry, code
    kAlertPerformRefused = 24,   // any other refusal: code
};

// Codes of the module's own, beside the layer's.
enum : int16_t { kBadTagStatus = 8001 };

// Integrates entries lastdone + 1 to last inclusive, after a successful analysis, and
// returns the index of the last entry that the database now holds (lastdone when none
// was integrated). The integration stops early after a stop press on integratebutton,
// after an end marker (tablenum -1, recnum -1), or when an entry fails; a failed entry
// is reported and is not counted: the result and dbcounter stop before it, so that
// integrating again starts with it. A record refused inside a transaction cancels that
// transaction as a unit (it counts as treated, all its record operations in dbcounter)
// and the integration goes on. A transaction whose journal close was performed is held
// even when the module's own closing action after it fails; that only stops the run.
// Leaves integlast and the engine's JournalInfoRecord (counter, integrated and, at the
// end of the journal, lognum) set; the caller sets selection and lastdone.
int32_t IntegrateJournal(RestoreContext *ctx, int32_t last);

// Shows a failed action of entry `entry`: alert 20 with the entry, item 35 of list 10830
// and the code's absolute value when the engine ran short of memory or disk (34, 108,
// 9995 to 9997, 9999), alert 24 with item 35 and the code otherwise.
void ReportPerformError(RestoreContext *ctx, int32_t entry, int16_t code);

// ---- The steps of one entry (perform.cpp) -----------------------------------------

// One action read from the journal: the header in native order and, for kinds 1 and 3,
// the record image in a block of exactly datalen bytes (0 otherwise).
struct JournalAction {
    headerrec header;
    Handle image;
};

// Reads the header at position and, for kinds 1 and 3, its image. The status is that of
// the header read, kBadTagStatus for an invalid tag, eofErr for an image that would run
// past eof (the file's length) without allocating it, memFullErr when its block cannot
// be had, or that of the image read. On failure no block is left in action->image.
OSErr ReadJournalAction(int16_t ref, uint32_t position, uint32_t eof, JournalAction *action);

// Sends the header with its image (or none) to EX_PerformAction and releases the image
// block afterwards: the engine only reads it during the call. A failure also goes to the
// debug output as "MyPerformZyAction".
OSErr SendAction(JournalAction *action);

// The header turned into a start or closing action: kind, and no record.
void MakeBracketAction(headerrec *h, uint8_t kind);

// True for the integration's end marker.
inline bool IsEndMarker(const headerrec *h) { return h->tablenum == -1 && h->recnum == -1; }
