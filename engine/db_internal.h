// What database.cpp and db_ops.cpp share: the open database session.
#pragma once
#include <map>
#include <utility>

#include "database.h"
#include "db_store.h"
#include "journal_writer.h"

namespace zy {

struct TxnState {
    int origin = kTxnOwn;
    int64_t startcounter = 0;
    int64_t seq = 0;                                 // undo rows written
    std::vector<std::pair<int16_t, int32_t>> locked; // records it touched
};

struct Database {
    DbPaths paths;
    SessionMode mode = kSessionOwn;
    Schema schema;
    Store *store = nullptr;
    JournalWriter *journal = nullptr;
    std::string journalName;                         // as stored in the data file
    InfoRow info;                                    // counter, identity, clock
    std::vector<RecnumSet> live;                     // per table, index table - 1
    std::vector<int32_t> next;                       // per table, next record number
    std::map<std::pair<int16_t, int32_t>, int16_t> locks;
    std::map<int16_t, TxnState> txns;
    bool dataOpen = false;                           // between kind 7 and kind 8
    bool inBatch = false;
    bool broken = false;                             // a write failed half-way: stop
};

// db_ops.cpp: closing every transaction of a crashed or closing session.
bool CancelLeftovers(Database *d, uint32_t stamp, bool journal, std::string *error);

}  // namespace zy
