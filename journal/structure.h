// Reading a structure description: the tables of the database with their fields and
// the fields of their subtables, carried by records of kinds 7, 11, 12 and 13.
//
// All integers big-endian; N, the name width, is 16 (narrow tag) or 32 (wide tag):
//
//   part                  narrow  wide  content
//   table count           2       2     u16
//   per table: head       42      64    name (N bytes), u16 field count, fixed part (24 / 30)
//     its fields          46      66    each: name (N), type byte, unread byte, fixed part (28 / 32)
//     its subtable blocks               one per type-7 field, breadth-first:
//       block head        26      32    u16 field count, fixed part (24 / 30)
//       block fields      46      66    as above; each type-7 field queues one more block
//
// A name is a counted string in its N bytes. The record's datalen is not used: the
// next record starts where the parse stops.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// Parses the description that starts at the mark of ctx->logref (without lists: the
// analysis's form). Keeps the mark in structpos and the table count and names in
// tablecount and tablenames (32-byte slots, resized to count x 32 when the count
// changes; the table names read before a failure stay), and leaves the mark where
// the parse stopped in readpos. wide: names of 32 bytes (the wide tag).
// A failed parse writes "structure description bad" to the debug output and gives
// false. A count that cannot fit in what is left of the file, or a table count beyond
// what tablecount holds, is refused before anything is allocated for it.
//
// The form with lists (the field choice's tables and fields lists) needs the window
// layer's cell lists and is not built yet: withLists is refused with paramErr.
bool ReadStructure(RestoreContext *ctx, bool withLists, bool wide);

// The same, giving the status of the step that stopped the parse (0 when it parsed):
// the file layer's status, memFullErr and the like from resizing tablenames, eofErr
// for a count that cannot fit in the file, paramErr for a table count above 32767.
OSErr ReadStructureStatus(RestoreContext *ctx, bool withLists, bool wide);
