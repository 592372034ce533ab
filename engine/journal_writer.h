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
// Writes the header, then fsyncs when asked.
bool FlushJournal(JournalWriter *w, bool sync);
const JournalState &JournalHeader(const JournalWriter *w);
void CloseJournal(JournalWriter *w);   // flushes, closes, frees

}  // namespace zy
