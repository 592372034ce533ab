// Restoring the journal that a journal backup holds into the working journal file,
// which is then analysed like any journal.
#pragma once
#include "zp_types.h"
#include "host/context.h"

enum {
    kWorkingFileString = 5,   // of kWindowStrings: the working journal file's name
    kJournalCreator = FOURCC('Z', 'y', '0', '6'),
};

// Restores the journal from the archive file open in archiveref (the first of the
// backup) into the working file, in the default folder, type ZLOG, recreated empty.
// mode is what the open command passes (1); it changes nothing.
//
// true: the working file is open for reading and writing in logref, its mark after
// the last byte written, restored is set, and logname holds the name the journal had
// when it was backed up, also after continuation volumes were chosen (empty when that
// name is longer than logname holds: a cut name could name another file). A
// restoration whose next volume the operator declined is one of these: the working
// file holds what was restored so far, incomplete is set, and volume is the number of
// the continuation that was asked for and not given.
// false: nothing usable was restored and logref is 0. When the working file could not
// be opened nothing was shown; otherwise alert 201 was shown, and the working file
// was deleted (the alert's text says so, or names the file when it could not be).
// In both cases the archive file is closed and archiveref is 0. repaired, damaged,
// incomplete and the volume counter start afresh at every call.
bool RestoreJournal(RestoreContext *ctx, int16_t mode = 1);
