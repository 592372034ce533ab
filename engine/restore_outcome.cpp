// The exit statuses of the module's alerts (see restore_outcome.h).
#include "restore_outcome.h"

#include "cli_args.h"
#include "module_ids.h"

namespace zy {

int AlertExitStatus(const RestoreAlert &alert) {
    // An index only has meaning within its own string list, so an alert from another list must not
    // reach the cases below on a matching number.
    if (alert.list != kModuleAlertStrings) return kExitFailure;
    switch (alert.index) {
        case kOtherDatabaseAlert:
        case kOtherJournalAfterAlert:
        case kOtherJournalAlert:
        case kStartsAfterAlert:
        case kNotThisDatabaseAlert:
        case kHeldUnknownAlert:
        case kBeforeFirstAlert:
        case kAfterLastAlert:
        case kUnreadableMomentAlert:
            return kExitRefused;
        case kNotRestoredAlert:
        case kAnalysisFailedAlert:
        case kTransactionsDroppedAlert:
        case kIncompleteIntegratedAlert:
            return kExitIncomplete;
        case kEngineShortAlert:
        case kEngineRefusedAlert:
            return kExitEngineRefused;
    }
    // Problems::Status passes over this general status when another problem carries a more
    // specific one.
    return kExitFailure;
}

// ReadTranscriptLine leaves parts the line lacked empty, and these are skipped: message "M" with
// number 5 alone gives "M (alert 5)".
std::string AlertText(const RestoreAlert &al) {
    std::string s = al.message;
    if (!al.text.empty()) s += " " + al.text;
    s += " (alert " + std::to_string(al.number) + ")";
    if (!al.explanation.empty()) s += "\n  " + al.explanation;
    return s;
}

}  // namespace zy
