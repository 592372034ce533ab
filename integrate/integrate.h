// The integration: the entries of an analysed journal replayed into the open database
// through the engine's perform-action call, each transaction as a unit, and the
// engine's journal state brought up to date afterwards.
#pragma once
#include "zp_types.h"
#include "base/journal_format.h"

struct RestoreContext;
struct ActionChannel;

// Alerts of kAlertStrings that the integration shows (number = index + 200).
enum {
    kAlertNotThisDatabase = 14,
    kAlertCounterDiffers = 16,
    kAlertPerformShort = 20,     // the engine ran short of memory or disk: entry, record, code
    kAlertPerformRefused = 24,   // any other refusal: entry, record, code
    kAlertJournalUnreadable = 25,   // the journal could not be read: entry, status
    kAlertJournalChanged = 26,   // a record no longer matches its entry: entry, position
    kAlertIncompleteIntegrated = 27,   // all of a journal restored without a volume: the one missing
};

// How an integration ended short of the entry it was asked for (the context's
// integstop): it did not, the operator pressed the stop button, or an entry failed
// (and its alert said why). An end marker is no stop.
enum : int8_t { kIntegrationWhole = 0, kIntegrationStoppedByOperator = 1, kIntegrationStoppedByFailure = 2 };

// Codes of the module's own, beside the layer's.
enum : int16_t { kBadTagStatus = 8001 };

// Integrates entries lastdone + 1 to last inclusive, after a successful analysis, and
// returns the index of the last entry that the database now holds (lastdone when none
// was integrated). The integration stops early after a stop press on integratebutton,
// after an end marker (tablenum -1, recnum -1), or when an entry fails. A failed entry
// is reported and is not held: the result and dbcounter stop before it, so that
// integrating again starts with it. That holds for a transaction as a whole: when one
// of its records cannot be read or is refused, nothing more of it is sent, not even a
// closing action, and the engine gives it up (cancels it and puts its counter back)
// when the next action comes or the database closes. A transaction whose journal close
// was performed is held even when the module's own closing action after it fails; that
// only stops the run. Every record replayed must still be the one the analysis listed
// (its kind, stamp and process, and for a transaction the counts of its operations):
// a journal changed since stops the integration before the entry.
// Leaves integlast, integstop and the engine's JournalInfoRecord (counter, integrated and, at the
// end of the journal, lognum) set, and hands the record back (EX_Save_loginfo) when an
// entry was integrated; the caller sets selection and lastdone. An engine that gathers
// actions may lose some it answered as done when it cannot write them (a full disk):
// it then refuses the record and gives back the counter its data file holds, and the
// result and dbcounter are the entries that counter covers. So an engine's refusal is
// told (alert 20 or 24) after that hand-back, naming the entry the database really
// stops before, with the refused record only when that is its entry.
int32_t IntegrateJournal(RestoreContext *ctx, int32_t last);

// The alerts of a failed entry. An action the engine refused: alert 20 when it ran short
// of memory or disk (34, 108, 9995 to 9997, 9999, either sign), alert 24 otherwise, with
// the entry, the record's table and number (when there is a record) and the code as the
// engine gave it. A journal that could not be read there: alert 25 with the entry and the
// status. A record that no longer matches its entry: alert 26 with the entry and the
// record's position.
void ReportPerformError(RestoreContext *ctx, int32_t entry, const headerrec *record, int16_t code);
void ReportJournalError(RestoreContext *ctx, int32_t entry, int16_t status);
void ReportJournalChanged(RestoreContext *ctx, int32_t entry, uint32_t position);

// ---- The steps of one entry (perform.cpp) -----------------------------------------

// One action read from the journal: the header in native order and, for kinds 1 and 3,
// the record image in a block of exactly datalen bytes (0 otherwise), the integration's.
struct JournalAction {
    headerrec header;
    Handle image;
};

// The journal as one integration reads it: a buffer of the run's own, filled by large
// reads from the layer, from which the record headers and images are taken, and the
// one block every image is handed to the engine in. The buffer holds the file's bytes
// as this run read them; it lives for one run only, so the next run reads the file
// again, and it holds no more than kActionBufferSize bytes from a quarter of its size
// before the record being read, so that a journal changed or cut farther on under a
// run (by another program) is met as changed when its record comes. Without the memory
// for a buffer (bytes null) every header and image is read through the layer on its own.
struct ActionReader {
    int16_t ref;
    uint32_t eof;            // the journal's length when the run began, 0 when unknown
    unsigned char *bytes;    // the buffer, size bytes, or null
    uint32_t size;
    uint32_t start;          // file offset of bytes[0]
    uint32_t valid;          // bytes of the buffer that hold the file from start on
    Handle image;            // the block of every image (0 until the first)
};

// Reads of three quarters of it go past the layer's read window, straight to the file.
enum : uint32_t { kActionBufferSize = 128u * 1024 };

// Opens a reader of ref, whose length was eof when the run began (0: unknown), with a
// buffer of size bytes (kActionBufferSize for an integration; 0 for none). The buffer
// is not the layer's memory: a fault armed for the layer's blocks meets the image's.
void OpenActionReader(ActionReader *r, int16_t ref, uint32_t eof, uint32_t size);
// Gives back the buffer and the image block; the reader holds nothing afterwards.
void CloseActionReader(ActionReader *r);

// Reads the header at position and, for kinds 1 and 3, its image into r's image block:
// made on the first image, then resized to each image's datalen. The status is that of
// the header read (eofErr for a header the file no longer holds whole), kBadTagStatus
// for an invalid tag, eofErr for an image that would run past r->eof (the file's length)
// without asking for room, memFullErr when the block cannot be had at that size, or that
// of the image read (eofErr for an image cut short). action->image is the block when an
// image was read, 0 otherwise; the block stays the reader's. A failed read writes
// "FSRead:<status>" (or "SetFPos:<status>") and "FileRead:<status>" to the debug output.
OSErr ReadJournalAction(ActionReader *r, uint32_t position, JournalAction *action);

// Sends the header with its image (or none) to EX_PerformAction through the run's
// channel; the engine only reads the image during the call, and the block is not
// disposed of. A failure also goes to the debug output as "MyPerformZyAction".
OSErr SendAction(ActionChannel *channel, JournalAction *action);

// The header turned into a start or closing action: kind, and no record.
void MakeBracketAction(headerrec *h, uint8_t kind);

// True for the integration's end marker.
inline bool IsEndMarker(const headerrec *h) { return h->tablenum == -1 && h->recnum == -1; }
