// Appends records to a database's journal while operations run, keeping its header
// true. Shares no code with the module's journal reader on purpose: each checks the
// other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "schema.h"

namespace zy {

struct JournalState {          // what the header says
    uint32_t opcount = 0;      // record operations written
    int64_t firstop = 0;       // database counter before the first operation
    int64_t lastop = 0;        // database counter after the last operation
    uint32_t lognum = 0;
    uint32_t baseid = 0;
    uint32_t lastpos = 0;      // header position of the last record
};

struct JournalRecord {
    uint8_t kind = 0;          // 1 create, 2 delete, 3 modify, 4 start, 5 commit, 6 cancel, 7..13 events
    int16_t process = 1;
    int16_t user = 0;
    int32_t recnum = 0;
    int16_t tablenum = 0;
    uint32_t stamp = 0;        // seconds since 1904
    std::vector<uint8_t> data; // record image for kinds 1 and 3
};

struct JournalWriter;          // opaque

// Creates a new journal file (header only) and opens it for appending.
JournalWriter *CreateJournal(const std::string &path, uint32_t lognum, uint32_t baseid,
                             int64_t firstop, std::string *error);
// Opens an existing journal for appending, reading its header back.
JournalWriter *OpenJournalForAppend(const std::string &path, std::string *error);
// Appends one record. For kinds 1 to 3 `counterAfter` is the database's counter after
// the operation: it becomes lastop and opcount grows by one. Returns false on I/O error.
bool AppendRecord(JournalWriter *w, const JournalRecord &rec, int64_t counterAfter);
// Kind 7 (or 11..13) with the schema's structure description, narrow or wide tag.
bool AppendStructure(JournalWriter *w, const Schema &schema, uint8_t kind, int16_t process,
                     uint32_t stamp);
// Writes the buffered records, syncs them to the device, then writes the header; with
// `sync` the header is synced as well, so that the whole journal is durable on return.
bool FlushJournal(JournalWriter *w, bool sync);
const JournalState &JournalHeader(const JournalWriter *w);
void CloseJournal(JournalWriter *w);   // flushes, closes, frees

// Contracts of the functions above, as this writer keeps them:
// - A new journal has lastpos 0: the reader walks records whose header starts at or
//   before lastpos, counting from 36, so 0 makes it read none.
// - Every record gets the tag of the last structure description written (wide until
//   one says otherwise); both tags are valid on every record.
// - AppendRecord refuses the structure kinds (7, 11, 12, 13: their data is a parsed
//   description, so AppendStructure writes them), and for kinds 1 to 3 a counterAfter
//   other than lastop + 1, which would make the header's counters lie about the
//   records. A refused or failed append leaves the journal and its state unchanged.
// - Records are buffered; the file holds them after FlushJournal (or when the buffer
//   fills), and the header on disk is rewritten only by FlushJournal, after the data
//   it vouches for is on the device. A crash loses at most the records appended since
//   the last flush; a power cut, at most those since the last flush with `sync` (the
//   header then on the device vouches only for records that are there too).
// - CreateJournal returns once the new file's header and its name are on the device.
// - OpenJournalForAppend drops bytes past the end of the last record the header
//   vouches for (an unflushed tail, or what a cut-back left): records appended later
//   must follow that record directly. A header that vouches for bytes the file does
//   not hold is refused.
// - Files stay below 4 GiB: positions in a journal are 32-bit.

// Why the last append, structure or flush failed (empty after success).
const std::string &JournalLastError(const JournalWriter *w);
// Bytes in the journal, counting the records still buffered.
uint32_t JournalLength(const JournalWriter *w);

}  // namespace zy
