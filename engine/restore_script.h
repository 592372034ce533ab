// The unattended restore's two sides of the module's window: the operator script it
// gives the module (the same steps an operator would take: open the journal or the
// backup with its volumes, show the list, go to the date or select the entry, export or
// integrate, and the answers to the alerts and questions that may come), and what it
// reads back from the transcript (platform/include/zp_backend.h and
// ui/transcript_lines.h give the lines).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zy {

struct RestorePlan {
    std::vector<std::string> files;   // chosen in this order: the journal, or the backup's volumes
    enum Stop { kAll, kUntil, kEntry } stop = kAll;
    std::string untilDate, untilTime;  // YYYY-MM-DD and HH:MM:SS, for kUntil
    // kUntil given as a date alone: up to the end of that day, so that a journal that
    // ends before then is integrated to its last entry (the go-to-date's "after the
    // last operation" leaves its last entry selected, and ends nothing).
    bool untilDayEnd = false;
    int64_t entry = 0;                 // from 1, as the list numbers it, for kEntry
    int finish = -1;                   // 1 finish, 0 do not, -1 only when the whole journal was integrated
    bool dryRun = false;
    std::string exportPath;            // where the dry run's export goes
    bool allowIncomplete = false;      // a backup restored without a volume is integrated as far as it goes
};

// The script, one step a line.
std::string RestoreScript(const RestorePlan &plan);

// The script of zyengine verify: the backup's files opened in this order, its
// journal listed, and with `integrate` every entry integrated (never finished); then
// the first entry selected, so that the transcript tells its moment. A journal
// refused, empty, or restored short of a volume ends the steps once listed (or not).
std::string VerifyScript(const std::vector<std::string> &files, bool integrate);

// A text in the script's quoted form (zp_script_text.h), "" for one holding a NUL.
std::string ScriptText(const std::string &text);

// What the module showed, as the transcript tells it.
struct RestoreAlert {
    int list = 0, index = 0, number = 0;
    std::string message, text, explanation;
};

struct RestoreQuestion {
    std::string id;              // "10830/33" (QuestionId)
    std::string message, text;   // the question, and the text that goes with it
};

// A data sector of a journal backup that failed its checksum, as the module named it.
struct BackupSector {
    std::string file;                  // the archive file's name, without its folder
    int64_t block = 0, sector = 0;     // from 0: the block in that file, the sector in the block
    bool repaired = false;             // rebuilt from parity (or sound); false: beyond repair
};

// A journal the module restored from a backup, and what its header says.
struct RestoredJournal {
    bool seen = false;                 // the restoration gave a journal
    bool haveHeader = false;           // the fields below the length were told
    std::string name;                  // as it was backed up
    uint64_t bytes = 0;
    uint32_t baseid = 0, lognum = 0;
    int64_t firstop = 0, lastop = 0;
};

struct RestoreFacts {
    int getfiles = 0;                  // file dialogs shown
    int continuationAsked = -1;        // the last continuation a next-volume dialog asked for, -1: none
    std::vector<BackupSector> sectors; // in the order the restoration met them
    RestoredJournal restoredJournal;
    std::vector<RestoreAlert> alerts;
    std::vector<RestoreQuestion> questions;
    bool listed = false;               // a journal was analysed and listed
    // The list, as after the analysis and as last told.
    bool haveList = false;
    int64_t entries = 0, greyedAtOpen = 0, greyed = 0, selected = 0;
    std::string selectedMoment;        // "YYYY-MM-DD HH:MM:SS", empty when none
    std::string firstEntryMoment, lastEntryMoment;   // as told when the first or last entry was selected
    // The selection as it stood when the integration was asked for (the last one told
    // before the integration line).
    int64_t chosen = 0;
    std::string chosenMoment;
    int64_t done = 0, total = 0;       // the integration's progress
    bool integrating = false;
    bool integrated = false;           // the integration line came
    int64_t integratedEntries = 0, operations = 0, counter = 0, lastEntry = 0;
    std::string lastMoment;
    bool handedOver = false;
    // The journal's counter span as its header gives it, and where its records reach.
    bool haveSpan = false;
    int64_t headerFirst = 0, headerLast = 0, recordsTo = 0;
    bool goToDate = false;             // the go-to-date dialog came
    // The moments of the list's first and last entries ("YYYY-MM-DD HH:MM:SS"), empty
    // until the module told them (`journal moments A to B`).
    std::string firstMoment, lastMomentListed;
    // The first entry the integration replayed (from 1) and its moment; 0 and "" when
    // it replayed none.
    int64_t replayFirst = 0;
    std::string replayFirstMoment;
    bool stopped = false;              // the steps ended early (`script stopped`)
    std::vector<std::string> errors;   // `error: ...` lines, without the word
    bool ended = false;                // the `end` line
};

// Reads a transcript as it grows: give it each new piece; complete lines are taken.
struct TranscriptReader {
    std::string partial;
    void Take(const std::string &piece, RestoreFacts *facts);
};

// One transcript line into the facts.
void ReadTranscriptLine(const std::string &line, RestoreFacts *facts);

}  // namespace zy
