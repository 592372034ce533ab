// The text form of field values that scripts write and dumps print, so that a dump's
// record lines can be fed back to a script:
//
//   alpha, text       "quoted" (\" \\ \n \r \t inside), or a bare word without blanks
//   real              a decimal number (dumps print the shortest exact form)
//   integer, longint  a decimal number within 16 or 32 bits
//   boolean           true or false (1 or 0 also read)
//   date              YYYY-MM-DD
//   time              HH:MM:SS
//   picture, blob     0x followed by hexadecimal digits, two per byte (0x alone: empty)
//   subtable          [ {field=value ...} {field=value ...} ]; [] for no rows
//
// An assignment is NAME=VALUE; a field name holding blanks is quoted: "Unit price"=2.
#pragma once
#include <string>
#include "record_image.h"
#include "schema.h"

namespace zy {

// Reads assignments from text[*pos] to the end of the text into *record (fields not
// named keep their value). False with *error on a syntax error, an unknown field or
// a value that does not fit its field.
bool ParseAssignments(const Schema &schema, const TableDef &table, const std::string &text,
                      size_t *pos, RecordValue *record, std::string *error);

// "name=value name=value ..." for every field, in field order.
std::string FormatAssignments(const Schema &schema, const TableDef &table,
                              const RecordValue &record);

// A name as the assignments write it: bare when it can be, quoted otherwise.
std::string QuoteName(const std::string &name);

// Reads one word or quoted string at text[*pos] (after blanks); false at the end of
// the text or on an unterminated quote. Words end at blanks.
bool ReadWord(const std::string &text, size_t *pos, std::string *word, std::string *error);

}  // namespace zy
