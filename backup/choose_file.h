// Choosing the file to work on in the get-file dialog, and recognising it by its file
// type: a journal (ZLOG) or a journal backup (Zyib). The open command asks for either
// kind, the archive reader for the next volume of a backup.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_stdfile.h"
#include "host/context.h"

// What ChooseFile opened.
typedef int16_t FileKind;
enum : int16_t {
    NoFile = 0,          // nothing is open
    JournalBackup = 2,   // a Zyib file is open, its reference in archiveref
    PlainJournal = 4,    // a ZLOG file is open, its reference in logref
};

// Request flags: which kinds the dialog offers. The open command passes both (6), the
// archive reader backups only (2).
enum : int16_t {
    kOfferBackups = 2,
    kOfferJournals = 4,
};

enum {
    kJournalType = FOURCC('Z', 'L', 'O', 'G'),
    kBackupType = FOURCC('Z', 'y', 'i', 'b'),
};

// Lets the operator choose a file of the kinds in flags, opens it and records it.
// archiveref is 0 at the start of every call. On JournalBackup the file is open in
// archiveref, on PlainJournal in logref (archiveref stays 0); in both cases filevol
// and logname describe it. On NoFile nothing is open and nothing but archiveref was
// changed; the operator has seen alert 208 or 221, unless they cancelled.
// The prompt for backups only ends with the volume counter. The caller closes what
// was opened.
FileKind ChooseFile(RestoreContext *ctx, int16_t flags);

// Steps of ChooseFile after a confirmed dialog: recognises, opens and records the
// file that reply names. A journal whose name is longer than logname holds (31), a
// file of neither type, and a failed open give NoFile with an alert naming the file;
// the open's status goes to the debug output as "FSOpen:<status>". A backup's name may
// be as long as the reply holds (logname is then left empty: the restoration gives it
// the journal's name).
FileKind OpenChosenFile(RestoreContext *ctx, const SFReply *reply);

// The layer's get-file dialog with kGetFileDialog at (100, 100), showing prompt as
// ^0, listing the typeCount types of types that filter lets through (nullptr:
// HideInvisibleFilter). The parameter texts are all empty again on return.
void GetFileDialog(ConstStringPtr prompt, int16_t typeCount, const OSType *types, FileFilterProc filter,
                   SFReply *reply);

// The default file filter: true (not listed) for a file marked invisible.
bool HideInvisibleFilter(const FileCatalogInfo *info);

// The hook GetFileDialog installs: the layer handles every item itself.
int16_t GetFileHook(int16_t item, DialogPtr dialog);
