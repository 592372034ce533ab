// The last-integration record beside the database structure, and the moments of the
// journal records behind the entries of the operation index.
#pragma once
#include "zp_types.h"

struct RestoreContext;

enum {
    kRecordStringId = 13005,   // 'STR ' of the record file: the integrated journal's path
};

// Leaves the path of the journal open in logref (PathOfOpenFile) in 'STR ' 13005 of the
// record file: the structure file's name (structname) with the extension ZYR, in the
// structure file's folder (found through structref). The file is created when it does
// not exist; an existing string is replaced in place, keeping its number and empty
// name. The file is closed again (recordref keeps its reference, -1 when it could not
// be opened) and the resource file that was current stays current. Every failure is
// silent: nothing is written when structref names no open file or the record file
// cannot be opened or made.
void RecordLastIntegration(RestoreContext *ctx);

// The platform path of the open file ref followed by "\", in the module's character
// set. Empty when the path cannot be built, and when it would not fit a counted string
// whole: a cut path would name some other file.
void PathOfOpenFile(int16_t ref, StringPtr path);

// The stamp (seconds since 1904, as the journal has it) of the record behind entry
// index of opindex: a transaction's closing record (or its start while open), a
// single operation's own record. 0 when the entry has no record (a transaction entry
// without its TransRecord, an index outside the block) or its header cannot be read;
// a failed read writes "SetFPos" or "FSRead" with its status to the debug output.
uint32_t OperationStamp(RestoreContext *ctx, int32_t index);
