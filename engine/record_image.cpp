// Encoding and decoding of record images (format in record_image.h) and the display
// text of one field.
#include "record_image.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_bytes.h"
#include "moments.h"

namespace zy {

namespace {

// A cursor over bytes it does not own: the caller's buffer must outlive it and the pointers Take
// hands out. The reads all go through Take, the one place that checks bounds. A failed Take moves
// nothing, but U64 may have consumed its first half, so a reader is abandoned after a failure.
struct Reader {
    const uint8_t *p;
    size_t left;
    bool Take(size_t n, const uint8_t **at) {
        // n is compared with what is left, not p + n with an end, so a huge length from the image
        // cannot overflow the pointer.
        if (n > left) return false;
        *at = p;
        p += n;
        left -= n;
        return true;
    }
    bool U8(uint8_t *v) {
        const uint8_t *a;
        if (!Take(1, &a)) return false;
        *v = a[0];
        return true;
    }
    bool U16(uint16_t *v) {
        const uint8_t *a;
        if (!Take(2, &a)) return false;
        *v = GetBE16(a);
        return true;
    }
    bool U32(uint32_t *v) {
        const uint8_t *a;
        if (!Take(4, &a)) return false;
        *v = GetBE32(a);
        return true;
    }
    bool U64(uint64_t *v) {
        uint32_t hi, lo;
        if (!U32(&hi) || !U32(&lo)) return false;
        *v = static_cast<uint64_t>(hi) << 32 | lo;
        return true;
    }
};

// Returns false so that a refusal is one return statement; error may be null when the caller wants
// no text.
bool Fail(std::string *error, const std::string &what) {
    if (error) *error = what;
    return false;
}

bool EncodeInto(const Schema &schema, const TableDef &table, const RecordValue &record,
                std::vector<uint8_t> *out, std::string *error) {
    // The loop below indexes record.fields by the table's count, so the two sizes must agree
    // first.
    if (record.fields.size() != table.fields.size())
        return Fail(error, "record has " + std::to_string(record.fields.size()) +
                               " fields, table \"" + table.name + "\" has " +
                               std::to_string(table.fields.size()));
    AppendBE16(out, static_cast<uint16_t>(table.fields.size()));
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const FieldDef &f = table.fields[i];
        const FieldValue &v = record.fields[i];
        if (v.type != f.type) return Fail(error, "field \"" + f.name + "\" has the wrong type");
        // The type byte in front of each value lets a decoder with another table definition refuse
        // the image instead of misreading it.
        out->push_back(static_cast<uint8_t>(f.type));
        switch (f.type) {
            case kAlpha:
            case kText:
            case kPicture:
            case kBlob:
                // The limit counts bytes, so a character stored as several bytes uses up several
                // of them.
                if (f.type == kAlpha && v.bytes.size() > kAlphaMax)
                    return Fail(error, "field \"" + f.name + "\" holds more than 80 characters");
                // The length is stored in four bytes; the cast below would silently cut a larger
                // one, and a reader would then lose its place.
                if (v.bytes.size() > 0xFFFFFFFFu)
                    return Fail(error, "field \"" + f.name + "\" is too long");
                AppendBE32(out, static_cast<uint32_t>(v.bytes.size()));
                out->insert(out->end(), v.bytes.begin(), v.bytes.end());
                break;
            case kReal: {
                uint64_t bits;
                // The bits are copied, not converted, so negative zero and NaN come back exactly
                // as they went in.
                std::memcpy(&bits, &v.real, 8);
                AppendBE64(out, bits);
                break;
            }
            case kDate:
            case kLongint:
                // A date may be negative (a day before 1904), so it shares the full signed range
                // of a longint. -1 is stored as FF FF FF FF.
                if (v.integer < INT32_MIN || v.integer > INT32_MAX)
                    return Fail(error, "field \"" + f.name + "\" is out of range");
                AppendBE32(out, static_cast<uint32_t>(static_cast<int32_t>(v.integer)));
                break;
            case kTime:
                // Times run from 0 to 86399. DecodeFrom and Fits apply the same limit, so a time
                // written here is also accepted by them.
                if (v.integer < 0 || v.integer >= 86400)
                    return Fail(error, "field \"" + f.name + "\" is not a time of day");
                AppendBE32(out, static_cast<uint32_t>(v.integer));
                break;
            case kBoolean:
                if (v.integer != 0 && v.integer != 1)
                    return Fail(error, "field \"" + f.name + "\" is not a boolean");
                out->push_back(static_cast<uint8_t>(v.integer));
                break;
            case kInteger:
                if (v.integer < INT16_MIN || v.integer > INT16_MAX)
                    return Fail(error, "field \"" + f.name + "\" is out of 16-bit range");
                // The value goes through int16_t so that negatives keep their two's complement
                // form: -2 is stored as FF FE, and DecodeFrom undoes it with the same cast.
                AppendBE16(out, static_cast<uint16_t>(static_cast<int16_t>(v.integer)));
                break;
            case kSubtable: {
                if (f.subtable < 0 || f.subtable >= static_cast<int>(schema.subtables.size()))
                    return Fail(error, "field \"" + f.name + "\" names no subtable");
                const TableDef &sub = schema.subtables[f.subtable];
                AppendBE32(out, static_cast<uint32_t>(v.rows.size()));
                // Each row is a whole image of the subtable, with its own field count, so
                // subtables may nest. A bad row ends the encoding with part of the image already
                // appended; EncodeRecord keeps that away from its caller.
                for (const RecordValue &row : v.rows)
                    if (!EncodeInto(schema, sub, row, out, error)) return false;
                break;
            }
        }
    }
    return true;
}

// Reads one image of `table` into *record, or, with record nullptr, only checks it:
// the same checks, nothing built and nothing allocated (texts of refusals aside).
bool DecodeFrom(const Schema &schema, const TableDef &table, Reader *in, RecordValue *record,
                std::string *error) {
    uint16_t count;
    if (!in->U16(&count)) return Fail(error, "image ends before its field count");
    if (count != table.fields.size())
        return Fail(error, "image has " + std::to_string(count) + " fields, table \"" +
                               table.name + "\" has " + std::to_string(table.fields.size()));
    if (record) record->fields.assign(count, FieldValue());
    // When only checking, v refers to this one scratch value for every field. The number cases can
    // then write to it without a test, while the bytes and rows, which would allocate, are built
    // only when there is a record.
    FieldValue unused;
    for (size_t i = 0; i < count; ++i) {
        const FieldDef &f = table.fields[i];
        FieldValue &v = record ? record->fields[i] : unused;
        v.type = f.type;
        uint8_t type;
        if (!in->U8(&type)) return Fail(error, "image ends in field \"" + f.name + "\"");
        if (type != f.type)
            return Fail(error, "field \"" + f.name + "\" has type " + std::to_string(type) +
                                   " in the image, " + std::to_string(f.type) + " in the table");
        // Named only for a refusal: most images are whole.
        auto cut = [&]() { return Fail(error, "image ends in field \"" + f.name + "\""); };
        switch (f.type) {
            case kAlpha:
            case kText:
            case kPicture:
            case kBlob: {
                uint32_t len;
                const uint8_t *at;
                // Take compares the length with the bytes that are left before anything is copied,
                // so a false length of four billion costs no memory.
                if (!in->U32(&len) || !in->Take(len, &at)) return cut();
                if (f.type == kAlpha && len > kAlphaMax)
                    return Fail(error, "field \"" + f.name + "\" holds more than 80 characters");
                if (record) v.bytes.assign(reinterpret_cast<const char *>(at), len);
                break;
            }
            case kReal: {
                uint64_t bits;
                if (!in->U64(&bits)) return cut();
                std::memcpy(&v.real, &bits, 8);
                break;
            }
            case kDate:
            case kLongint:
            case kTime: {
                uint32_t raw;
                if (!in->U32(&raw)) return cut();
                // The cast through int32_t restores the sign: FF FF FF FF becomes -1, which is a
                // valid date or longint, but which the next test refuses as a time.
                v.integer = static_cast<int32_t>(raw);
                if (f.type == kTime && (v.integer < 0 || v.integer >= 86400))
                    return Fail(error, "field \"" + f.name + "\" is not a time of day");
                break;
            }
            case kBoolean: {
                uint8_t b;
                if (!in->U8(&b)) return cut();
                if (b > 1) return Fail(error, "field \"" + f.name + "\" is not a boolean");
                v.integer = b;
                break;
            }
            case kInteger: {
                uint16_t raw;
                if (!in->U16(&raw)) return cut();
                v.integer = static_cast<int16_t>(raw);
                break;
            }
            case kSubtable: {
                if (f.subtable < 0 || f.subtable >= static_cast<int>(schema.subtables.size()))
                    return Fail(error, "field \"" + f.name + "\" names no subtable");
                const TableDef &sub = schema.subtables[f.subtable];
                uint32_t rows;
                if (!in->U32(&rows)) return cut();
                // Every row takes at least its two count bytes: a count beyond that
                // is a lie, and must not make us reserve memory for it.
                if (rows > in->left / 2) return cut();
                // All rows are made before the loop, so the address passed for each one stays
                // valid. With 10 bytes left after the count, at most 5 rows get this far.
                if (record) v.rows.resize(rows);
                for (uint32_t r = 0; r < rows; ++r)
                    if (!DecodeFrom(schema, sub, in, record ? &v.rows[r] : nullptr, error)) return false;
                break;
            }
            // The image's type byte already equals the table's here, so this is reached when the
            // table itself holds a type that no case handles.
            default:
                return Fail(error, "field \"" + f.name + "\" has an unknown type");
        }
    }
    return true;
}

// Whether DecodeFrom would take the image of `table` at *in, and *in moved past it when
// it would: the same checks in a walk over the bytes alone, with no value or text made
// (the module's every action is checked this way; a refusal's text comes from
// DecodeFrom).
bool Fits(const Schema &schema, const TableDef &table, Reader *in) {
    // The size test comes first because GetBE16 reads two bytes without knowing where the data
    // ends.
    if (in->left < 2 || static_cast<size_t>(GetBE16(in->p)) != table.fields.size()) return false;
    // The walk uses its own pointer and writes it back to *in only at the end, so a refusal leaves
    // *in where it was.
    const uint8_t *p = in->p + 2;
    const uint8_t *const end = in->p + in->left;
    for (const FieldDef &f : table.fields) {
        // The end is tested before the type byte is read; an image cut off exactly between two
        // fields is refused here.
        if (p == end || *p != f.type) return false;
        ++p;
        const size_t left = static_cast<size_t>(end - p);
        switch (f.type) {
            case kAlpha:
            case kText:
            case kPicture:
            case kBlob: {
                if (left < 4) return false;
                const uint32_t len = GetBE32(p);
                // left is at least 4 by now, so left - 4 cannot wrap. With left = 10, a length of
                // 6 fits and 7 is refused.
                if (len > left - 4 || (f.type == kAlpha && len > kAlphaMax)) return false;
                p += 4 + static_cast<size_t>(len);
                break;
            }
            // Any eight bytes will do, as in DecodeFrom: no bit pattern of a real is refused.
            case kReal:
                if (left < 8) return false;
                p += 8;
                break;
            case kDate:
            case kLongint:
                if (left < 4) return false;
                p += 4;
                break;
            case kTime: {
                if (left < 4) return false;
                const int32_t seconds = static_cast<int32_t>(GetBE32(p));
                if (seconds < 0 || seconds >= 86400) return false;
                p += 4;
                break;
            }
            case kBoolean:
                if (left < 1 || *p > 1) return false;
                p += 1;
                break;
            case kInteger:
                if (left < 2) return false;
                p += 2;
                break;
            case kSubtable: {
                if (f.subtable < 0 || f.subtable >= static_cast<int>(schema.subtables.size()) || left < 4)
                    return false;
                const TableDef &sub = schema.subtables[f.subtable];
                const uint32_t rows = GetBE32(p);
                // The rows are walked with a reader of their own that starts after the row count.
                // Each accepted row moves it on, and p then continues from where the last row
                // ended; with no rows that is just past the count.
                Reader rest{p + 4, left - 4};
                if (rows > rest.left / 2) return false;
                for (uint32_t r = 0; r < rows; ++r)
                    if (!Fits(schema, sub, &rest)) return false;
                p = rest.p;
                break;
            }
            default:
                return false;
        }
    }
    in->p = p;
    in->left = static_cast<size_t>(end - p);
    return true;
}

}  // namespace

RecordValue EmptyRecord(const Schema &schema, const TableDef &table) {
    (void)schema;
    // Only the types are set; the values stay as FieldValue's defaults. The types are needed
    // because EncodeInto refuses a field whose type differs from the table's.
    RecordValue r;
    r.fields.resize(table.fields.size());
    for (size_t i = 0; i < table.fields.size(); ++i) r.fields[i].type = table.fields[i].type;
    return r;
}

bool EncodeRecord(const Schema &schema, const TableDef &table, const RecordValue &record,
                  std::vector<uint8_t> *out, std::string *error) {
    // The image is built aside and swapped in on success: *out is replaced, not appended to, and a
    // refused record leaves its old contents alone.
    std::vector<uint8_t> bytes;
    if (!EncodeInto(schema, table, record, &bytes, error)) return false;
    out->swap(bytes);
    return true;
}

bool DecodeRecord(const Schema &schema, const TableDef &table, const uint8_t *data, size_t size,
                  RecordValue *record, std::string *error) {
    Reader in{data, size};
    // Decoding goes into a local record, so *record keeps its old value when the image is refused,
    // even if that shows only in the last field or in bytes left over.
    RecordValue r;
    if (!DecodeFrom(schema, table, &in, &r, error)) return false;
    if (in.left != 0)
        return Fail(error, std::to_string(in.left) + " bytes after the end of the image");
    *record = std::move(r);
    return true;
}

bool CheckRecord(const Schema &schema, const TableDef &table, const uint8_t *data, size_t size,
                 std::string *error) {
    Reader in{data, size};
    // The two walks must keep the same rules. A check added to DecodeFrom alone would have no
    // effect here, because an image that Fits accepts never reaches it. If Fits alone is stricter,
    // DecodeFrom decides, and the image is still accepted, only more slowly.
    if (Fits(schema, table, &in) && in.left == 0) return true;
    // Refused: the walk that names what is wrong.
    in = Reader{data, size};
    // The null record makes this a check without building values; its purpose is the text in
    // *error.
    if (!DecodeFrom(schema, table, &in, nullptr, error)) return false;
    if (in.left != 0)
        return Fail(error, std::to_string(in.left) + " bytes after the end of the image");
    return true;
}

std::string FieldDisplayText(const FieldValue &value) {
    switch (value.type) {
        case kAlpha:
        case kText:
            return value.bytes;
        case kPicture:
        case kBlob:
            // The content may be binary, so only its size is shown: 1200 bytes read "<1200
            // bytes>".
            return "<" + std::to_string(value.bytes.size()) + " bytes>";
        case kReal:
            return FormatReal(value.real);
        case kDate:
            // The integers DecodeFrom yields for dates and times fit 32 bits, so this cast loses
            // nothing for a decoded record.
            return FormatDate(static_cast<int32_t>(value.integer));
        case kTime:
            return FormatTimeOfDay(static_cast<int32_t>(value.integer));
        case kBoolean:
            return value.integer ? "true" : "false";
        case kInteger:
        case kLongint:
            return std::to_string(value.integer);
        case kSubtable:
            return "<" + std::to_string(value.rows.size()) + " rows>";
    }
    // Reached for a type that none of the cases names; the text is then empty.
    return std::string();
}

std::string FormatReal(double v) {
    char buf[40];
    // Takes the shortest of three precisions that reads back as the same double. 0.1 stops at 15
    // digits as "0.1", while the sum 0.1 + 0.2 needs 17 and gives "0.30000000000000004". 17 digits
    // are enough for any finite double.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        // NaN never equals itself, so it has its own test and stops at the first pass.
        if (std::isnan(v) || std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

}  // namespace zy
