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
#include "zp_uitypes.h"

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
// With lists (the field choice): the journal is put back at structpos - 24, the record
// header read again for its tag (wide is then taken from the tag, whatever the caller
// passed), and the same parse builds in ctx->choicewindow the lists of structlists:
// entry 0 the tables list (view {50, 20, 200, 120}, cell (0, 0) selected), entry t + 1
// the fields list of table t (view {50, 160, 200, 260}); one column, cells 100 x 15,
// drawing off, a vertical scroll bar. A field's cell is its mark, a space and its
// name: the digit of its last place in table t's shownfields entry, else nochoicemark
// for types 2, 3, 7 and 30, else a space. Field numbers and counts of shownfields
// that no field or place matches are ignored, and a shownfields block shorter than
// the tables gives no digits. Lists already in structlists are disposed of first;
// after a failed parse the lists made so far stay there for DisposeStructLists.
// Without choicewindow the list form is refused with paramErr.
bool ReadStructure(RestoreContext *ctx, bool withLists, bool wide);

// The same, giving the status of the step that stopped the parse (0 when it parsed):
// the file layer's status, memFullErr and the like from resizing tablenames or making
// the lists, eofErr for a count that cannot fit in the file, paramErr for a table
// count above 32767.
OSErr ReadStructureStatus(RestoreContext *ctx, bool withLists, bool wide);

// Entry index of structlists (0 the tables list, t + 1 the fields of table t), or
// nullptr when the block holds no such entry.
ListRef StructList(const RestoreContext *ctx, int32_t index);
// Disposes of every list in structlists, then the block itself (structlists is 0
// afterwards). Lists must go before their window: their scroll bars are its controls.
void DisposeStructLists(RestoreContext *ctx);
