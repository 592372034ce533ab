// Record images: the bytes of one record as the engine stores it (a blob in the data
// file) and as journals carry it (the data of kinds 1 and 3). The format is ours.
//
// All integers big-endian. An image is:
//
//   size  content
//   2     u16 field count: the number of fields of the record's table
//   ...   per field, in the table's field order:
//         1     type byte (the FieldType number), which must match the table
//         then the value:
//           alpha, text         u32 length, then that many bytes (alpha at most 80)
//           picture, blob       u32 length, then that many bytes
//           real                8 bytes, the IEEE-754 double's bits as a u64
//           date                i32 days since 1904-01-01
//           time                i32 seconds since midnight, 0 to 86399
//           boolean             u8, 0 or 1
//           integer             i16
//           longint             i32
//           subtable            u32 row count, then each row as an image of the
//                               subtable (its own field count and fields)
//
// An image is exactly as long as its contents: decoding refuses trailing bytes, a
// count or length that runs past the end, a type byte that differs from the table's,
// out-of-range values and a field count that is not the table's. Images come from
// journals, so nothing in them is trusted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "schema.h"

namespace zy {

struct RecordValue;

struct FieldValue {
    FieldType type = kAlpha;
    int64_t integer = 0;               // integer, longint, boolean, date, time
    double real = 0;                   // real
    std::string bytes;                 // alpha, text, picture, blob
    std::vector<RecordValue> rows;     // subtable
};

struct RecordValue {
    std::vector<FieldValue> fields;    // one per field of the table, in order
};

enum { kAlphaMax = 80 };

// A record of `table` with every field empty or zero.
RecordValue EmptyRecord(const Schema &schema, const TableDef &table);

// False, with *error set, for values the format cannot hold (a field count or type
// that does not match the table, an alpha longer than 80, a 16-bit integer out of
// range, a bad time or boolean, more rows or bytes than a u32 counts).
bool EncodeRecord(const Schema &schema, const TableDef &table, const RecordValue &record,
                  std::vector<uint8_t> *out, std::string *error);
bool DecodeRecord(const Schema &schema, const TableDef &table, const uint8_t *data, size_t size,
                  RecordValue *record, std::string *error);
// Whether DecodeRecord would take the image, without building its values: the same
// checks and the same *error, and no allocation for an image that passes.
bool CheckRecord(const Schema &schema, const TableDef &table, const uint8_t *data, size_t size,
                 std::string *error);

// The text of one field for a person: texts as they are, reals in their shortest
// exact form, dates as YYYY-MM-DD, times as HH:MM:SS, booleans as true/false,
// pictures and blobs as "<n bytes>", subtables as "<n rows>".
std::string FieldDisplayText(const FieldValue &value);

// The shortest of %.15g, %.16g and %.17g that reads back as the same double.
std::string FormatReal(double v);

}  // namespace zy
