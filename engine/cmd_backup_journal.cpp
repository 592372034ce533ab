// zyengine backup-journal: the database's journal (or another) written as a journal
// backup over archive files (backup_writer.h), with the database held for the whole
// run (db_hold.h), so that no other run writes its journal meanwhile.
#include "commands.h"

#include <cstdio>

#include "backup_writer.h"
#include "database.h"
#include "db_hold.h"

namespace zy {

int RunBackupJournal(const CommandArgs &a) {
    const char *text = a.Get("volume-size");
    uint64_t volumeSize = 0;
    if (!ParseCount(text, UINT64_MAX, &volumeSize))
        return UsageError(a, std::string("--volume-size wants a whole number of bytes, not \"") + text + "\"");
    const std::string &db = a.operands[0], &out = a.operands[1];
    std::vector<std::string> files;
    std::string error;
    std::string journalPath;
    DbHold hold;
    if (!HoldDatabase(db, "backup-journal", &hold, &error)) return Failure(a, error);
    if (a.Get("journal")) {
        journalPath = a.Get("journal");
    } else if (!CurrentJournalPath(db, &journalPath, &error)) {
        return Failure(a, error);
    } else if (journalPath.empty()) {
        return Failure(a, "database " + db + " has no journal yet");
    }
    if (!WriteJournalBackup(journalPath, out, volumeSize, &files, &error, a.Has("force")))
        return Failure(a, error);
    for (const std::string &f : files) printf("%s\n", f.c_str());
    return kExitOk;
}

}  // namespace zy
