// The structure description that opens a journal (kinds 7, 11, 12, 13): the bytes
// that tell a reader of the journal which tables and fields the database has.
//
// All integers big-endian. N, the name width, is 16 (narrow) or 32 (wide):
//
//   part                  narrow  wide   content
//   table count           2       2      u16
//   per table: head       42      64     name (N), u16 field count, fixed part (24 / 30)
//     its fields          46      66     each: name (N), type byte, zero byte, fixed part (28 / 32)
//     its subtable blocks                one per subtable field, breadth-first (below)
//   subtable block        2 + 24  2 + 30 u16 field count, fixed part, then its fields
//
// A name is a counted string in its N bytes: a length byte, the characters in the
// module's 8-bit set (Windows-1252), zeros after them. The fixed parts are all zero:
// nothing downstream reads them, and zeros keep two descriptions of one structure
// byte-identical.
//
// Subtable blocks: after a table's own fields come one block per subtable field of
// that table, in field order; each subtable field met inside a block queues one more
// block at the end, so blocks follow breadth-first until the queue is empty. Blocks
// carry no name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "schema.h"

namespace zy {

enum {
    kNarrowNameWidth = 16,
    kWideNameWidth = 32,
};

// Appends the description of `schema` in the narrow or wide layout to *out.
// Refuses (false, *error set, *out unchanged) a name that does not fit its N bytes
// (more than N - 1 characters once in Windows-1252), a name with a character that
// Windows-1252 cannot hold, more than 65535 tables or fields in one table, a subtable
// field whose index names no subtable, and subtables that contain themselves (the
// description would never end).
bool BuildStructureDescription(const Schema &schema, bool wide, std::vector<uint8_t> *out,
                               std::string *error);

// UTF-8 text to Windows-1252 bytes. False, with *out unchanged, for text that is not
// UTF-8 or holds a character Windows-1252 has no byte for: a name is never changed
// into another name on the way.
bool Utf8ToWindows1252(const std::string &utf8, std::string *out);

}  // namespace zy
