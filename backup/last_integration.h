// The last-integration record beside the database structure, and the moments of the
// journal records behind the entries of the operation index.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// The stamp (seconds since 1904, as the journal has it) of the record behind entry
// index of opindex: a transaction's closing record (or its start while open), a
// single operation's own record. 0 when the entry has no record (a transaction entry
// without its TransRecord, an index outside the block) or its header cannot be read;
// a failed read writes "SetFPos" or "FSRead" with its status to the debug output.
uint32_t OperationStamp(RestoreContext *ctx, int32_t index);
