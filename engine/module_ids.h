// The module's resource ids and string numbers that the engine names: in the operator
// script an unattended restore gives the module, and in the transcript lines it reads
// back ("alert 10831/19 219", "question 10830/33", "dialog 10831"). The module's
// resource file defines them and its own header names them (host/resource_ids.h); the
// engine links none of the module, so it keeps the few it needs here, and a test holds
// the two headers alike.
#pragma once
#include <cstdint>
#include <string>

namespace zy {

enum : int16_t {
    kModuleWindowStrings = 10830,   // the string list of the module's window: its questions
    kModuleAlertStrings = 10831,    // the module's alerts; an alert's number is its index + 200
    kModuleGoToDateDialog = 10831,  // the go-to-date command's dialog
};

// Questions of kModuleWindowStrings.
enum : int16_t {
    kFinishQuestion = 33,            // the whole journal integrated: finish it?
    kCutQuestion = 34,               // to finish, cut the journal back?
    kIncompleteBackupQuestion = 66,  // a backup restored without a volume: integrate what is whole?
};

// Alerts of kModuleAlertStrings the restore tells apart (an alert's number is its
// index + 200: kNotRestoredAlert is alert 201).
enum : int16_t {
    kNotRestoredAlert = 1,           // a block beyond repair, or the journal not written
    kAnalysisFailedAlert = 2,        // a record that cannot be read, a journal cut inside a record
    kOtherDatabaseAlert = 3,         // the journal of another database
    kOtherJournalAfterAlert = 4,     // another journal, starting after the database's counter
    kOtherJournalAlert = 5,          // not the journal the database uses now
    kStartsAfterAlert = 6,           // the journal starts after the database's counter
    kBeforeFirstAlert = 12,          // a moment before the journal's first operation
    kAfterLastAlert = 13,            // a moment after its last one
    kNotThisDatabaseAlert = 14,      // the database changed since the analysis
    kSectorsRepairedAlert = 10,
    kUnreadableMomentAlert = 18,
    kDateBeforeFirstAlert = 12,      // the go-to-date's moment is before the first entry
    kDateAfterLastAlert = 13,        // and after the last one
    kOperationsLeftOutAlert = 19,
    kEngineShortAlert = 20,          // the engine ran short of memory or disk at an entry
    kTransactionsDroppedAlert = 23,
    kEngineRefusedAlert = 24,        // the engine refused an entry's operation
    kIncompleteIntegratedAlert = 27, // the whole transactions of a backup short of a volume integrated
    kHeldUnknownAlert = 33,          // the database's counter falls inside an entry
};

// A question as the transcript names it: "10830/33".
inline std::string QuestionId(int16_t index) {
    return std::to_string(kModuleWindowStrings) + "/" + std::to_string(index);
}

// The start of the transcript's line for an alert of kModuleAlertStrings: "alert 10831/13 ".
inline std::string AlertLinePrefix(int16_t index) {
    return "alert " + std::to_string(kModuleAlertStrings) + "/" + std::to_string(index) + " ";
}

// The transcript's line for the go-to-date dialog: "dialog 10831".
inline std::string GoToDateDialogLine() { return "dialog " + std::to_string(kModuleGoToDateDialog); }

}  // namespace zy
