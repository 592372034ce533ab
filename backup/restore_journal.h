// Restoring the journal that a journal backup holds into the working journal file,
// which is then analysed like any journal.
#pragma once
#include "zp_types.h"
#include "host/context.h"

enum {
    kWorkingFileString = 5,   // of kWindowStrings: the working journal file's name
    kJournalCreator = FOURCC('Z', 'y', '0', '6'),
    kAlertNameTaken = 31,     // of kAlertStrings: the journal's name is taken in the default folder, its path
};

// True when something (a file, a folder, a link) in the default folder has the name,
// or when the folder cannot be looked at: a working file restored there could not
// take it. False for a free name, and for one that names no file (a rename refuses
// that itself). where (room for 256 bytes) gets the platform path of that name, or
// the name alone when the path does not fit a counted string.
bool NameTakenInDefaultFolder(ConstStringPtr name, StringPtr where);

// Restores the journal from the archive file open in archiveref (the first of the
// backup) into the working file, in the default folder, type ZLOG, recreated empty.
// mode is what the open command passes (1); it changes nothing.
//
// The journal takes its own name in the default folder at the finish, so a name
// already taken there is refused before anything is restored: alert 231 with the
// path of what has it, result false, no working file made. Anything else of that name
// could be another database's journal, and must never be handed over in its place.
//
// true: the working file is open for reading and writing in logref, its mark after
// the last byte written, restored is set, filevol is 0 (the working file's folder, and
// the one its new name goes to), and logname holds the name the journal had
// when it was backed up, also after continuation volumes were chosen (empty when that
// name is longer than logname holds: a cut name could name another file). A
// restoration whose next volume the operator declined is one of these: the working
// file holds what was restored so far, incomplete is set, and volume is the number of
// the continuation that was asked for and not given.
// false: nothing usable was restored and logref is 0. When the working file could not
// be opened nothing was shown; otherwise alert 201 was shown, and the working file
// was deleted (the alert's text says so, or names the file when it could not be).
// In both cases the archive file is closed and archiveref is 0. repaired, damaged,
// incomplete and the volume counter start afresh at every call, and firstarchive and
// firstarchivevol name the archive file it started from (for the next-volume dialog).
// A restoration that gave a journal says so in the transcript, with what the
// journal's header holds (ui/transcript_lines.h).
bool RestoreJournal(RestoreContext *ctx, int16_t mode = 1);
