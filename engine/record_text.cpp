// Field values as text, for scripts and dumps (syntax in record_text.h).
#include "record_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "moments.h"

namespace zy {

namespace {

// Reads and writes field values as NAME=VALUE text. ParseAssignments runs ParseFields, which reads
// a name, finds its field and passes the position on to ParseValue; for a subtable, ParseValue
// calls ParseFields again for each row. All of them share one text and one position, which each
// leaves just after what it consumed. FormatAssignments and FormatValue call each other in the
// same way, and a change to what they write needs a matching change in the parser.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipBlanks(const std::string &t, size_t *pos) {
    while (*pos < t.size() && IsBlank(t[*pos])) ++*pos;
}

// Writes without a null check, so callers here must pass a string for the error.
bool Fail(std::string *error, const std::string &what) {
    *error = what;
    return false;
}

// The caller has already seen the quote at *pos. On success *pos is just after the closing quote;
// line breaks inside the quotes are taken as they are.
bool ReadQuoted(const std::string &t, size_t *pos, std::string *out, std::string *error) {
    ++*pos;  // the opening quote
    out->clear();
    while (*pos < t.size()) {
        char c = t[(*pos)++];
        if (c == '"') return true;
        if (c == '\\') {
            // A backslash as the very last character falls through to the unterminated error.
            if (*pos >= t.size()) break;
            c = t[(*pos)++];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
            else if (c != '"' && c != '\\') return Fail(error, "unknown escape \\" + std::string(1, c));
        }
        *out += c;
    }
    return Fail(error, "unterminated quoted text");
}

// A bare token ends at a blank, at '=' when asked, and at the brackets of rows.
std::string ReadBare(const std::string &t, size_t *pos, bool stopAtEquals) {
    std::string out;
    while (*pos < t.size()) {
        const char c = t[*pos];
        // The stopping character is not consumed, so the caller can still test for it. The result
        // may be empty.
        if (IsBlank(c) || c == '}' || c == ']' || c == '{' || c == '[' ||
            (stopAtEquals && c == '='))
            break;
        out += c;
        ++*pos;
    }
    return out;
}

bool ParseInteger(const std::string &w, int64_t lo, int64_t hi, int64_t *v) {
    if (w.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // look like a failure.
    errno = 0;
    char *end = nullptr;
    const long long n = std::strtoll(w.c_str(), &end, 10);
    // The *end test refuses trailing characters, as in 12x; *v is written only when the number is
    // whole and in range.
    if (errno != 0 || *end != '\0' || n < lo || n > hi) return false;
    *v = n;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Declared ahead because ParseFields and ParseValue call each other for rows.
bool ParseFields(const Schema &schema, const TableDef &table, const std::string &t, size_t *pos,
                 bool inRow, RecordValue *record, std::string *error);

bool ParseValue(const Schema &schema, const FieldDef &f, const std::string &t, size_t *pos,
                FieldValue *v, std::string *error) {
    const std::string bad = "bad value for field \"" + f.name + "\"";
    // Rows are handled before any token is read, since ReadBare would stop at the [ and return
    // nothing.
    if (f.type == kSubtable) {
        if (*pos >= t.size() || t[*pos] != '[')
            return Fail(error, bad + ": rows are written [ {field=value ...} ... ]");
        ++*pos;
        const TableDef &sub = schema.subtables[f.subtable];
        // An assignment replaces the rows the field had; it does not add to them.
        v->rows.clear();
        for (;;) {
            SkipBlanks(t, pos);
            if (*pos >= t.size()) return Fail(error, bad + ": missing ]");
            if (t[*pos] == ']') {
                ++*pos;
                return true;
            }
            if (t[*pos] != '{') return Fail(error, bad + ": a row starts with {");
            ++*pos;
            // Starting from an empty record gives the row its field count and types, which
            // ParseFields relies on, and leaves unnamed fields empty or zero.
            RecordValue row = EmptyRecord(schema, sub);
            if (!ParseFields(schema, sub, t, pos, true, &row, error)) return false;
            v->rows.push_back(std::move(row));
        }
    }
    std::string w;
    if (*pos < t.size() && t[*pos] == '"') {
        if (!ReadQuoted(t, pos, &w, error)) return false;
        // A quoted number such as "5" is refused for an integer field.
        if (f.type != kAlpha && f.type != kText) return Fail(error, bad + ": quotes are for texts");
    } else {
        // An equals sign belongs to a bare value: note=a=b gives the field note the text a=b. An
        // empty token is an empty text, but numbers, booleans and bytes refuse it.
        w = ReadBare(t, pos, false);
    }
    switch (f.type) {
        case kAlpha:
        case kText:
            if (f.type == kAlpha && w.size() > kAlphaMax)
                return Fail(error, bad + ": more than 80 characters");
            v->bytes = w;
            return true;
        case kPicture:
        case kBlob: {
            // 0x alone passes and yields no bytes. The even length guarantees that w[i + 1] exists
            // in the loop below.
            if (w.size() < 2 || w[0] != '0' || (w[1] != 'x' && w[1] != 'X') || w.size() % 2)
                return Fail(error, bad + ": bytes are written 0x and two hex digits each");
            std::string bytes;
            for (size_t i = 2; i < w.size(); i += 2) {
                const int a = HexDigit(w[i]), b = HexDigit(w[i + 1]);
                if (a < 0 || b < 0) return Fail(error, bad + ": not a hex digit");
                // For 4a this is 4 * 16 + 10 = 74.
                bytes += static_cast<char>(a * 16 + b);
            }
            v->bytes = bytes;
            return true;
        }
        case kReal: {
            errno = 0;
            char *end = nullptr;
            const double d = w.empty() ? 0 : std::strtod(w.c_str(), &end);
            // For an empty token end is still null, so emptiness is tested before *end.
            if (w.empty() || *end != '\0' || errno == ERANGE) return Fail(error, bad);
            v->real = d;
            return true;
        }
        case kInteger:
            if (!ParseInteger(w, INT16_MIN, INT16_MAX, &v->integer))
                return Fail(error, bad + ": a 16-bit integer");
            return true;
        case kLongint:
            if (!ParseInteger(w, INT32_MIN, INT32_MAX, &v->integer))
                return Fail(error, bad + ": a 32-bit integer");
            return true;
        case kBoolean:
            if (w == "true" || w == "1") v->integer = 1;
            else if (w == "false" || w == "0") v->integer = 0;
            else return Fail(error, bad + ": true or false");
            return true;
        case kDate: {
            int32_t days;
            if (!ParseDate(w, &days)) return Fail(error, bad + ": a date YYYY-MM-DD");
            v->integer = days;
            return true;
        }
        case kTime: {
            int32_t secs;
            if (!ParseTimeOfDay(w, &secs)) return Fail(error, bad + ": a time HH:MM:SS");
            v->integer = secs;
            return true;
        }
        case kSubtable:
            break;
    }
    return Fail(error, bad);
}

// Handles one assignment per turn. *record must already have an entry for each field of the table;
// a name given twice keeps the later value.
bool ParseFields(const Schema &schema, const TableDef &table, const std::string &t, size_t *pos,
                 bool inRow, RecordValue *record, std::string *error) {
    for (;;) {
        SkipBlanks(t, pos);
        if (*pos >= t.size()) {
            // The end of the text is the normal finish at the top level, but inside a row the
            // closing brace is still owed.
            if (inRow) return Fail(error, "missing } at the end of a row");
            return true;
        }
        if (inRow && t[*pos] == '}') {
            ++*pos;
            return true;
        }
        std::string name;
        if (t[*pos] == '"') {
            if (!ReadQuoted(t, pos, &name, error)) return false;
        } else {
            name = ReadBare(t, pos, true);
        }
        // The = must touch the name: a =1 is refused because the name ends at the blank.
        if (*pos >= t.size() || t[*pos] != '=')
            return Fail(error, "expected field=value, found \"" + name + "\"");
        ++*pos;
        // Names must match exactly, including case.
        size_t index = 0;
        while (index < table.fields.size() && table.fields[index].name != name) ++index;
        if (index == table.fields.size())
            return Fail(error, "table \"" + table.name + "\" has no field \"" + name + "\"");
        if (!ParseValue(schema, table.fields[index], t, pos, &record->fields[index], error))
            return false;
        // Without this check, "a"b=1 after a name would pass as two assignments with nothing
        // between them.
        if (*pos < t.size() && !IsBlank(t[*pos]) && !(inRow && t[*pos] == '}'))
            return Fail(error, "unexpected text after the value of \"" + name + "\"");
    }
}

// Escapes exactly the five characters that ReadQuoted turns back; other bytes pass unchanged.
std::string QuoteText(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out + "\"";
}

std::string FormatValue(const Schema &schema, const FieldDef &f, const FieldValue &v) {
    static const char kHex[] = "0123456789abcdef";
    switch (f.type) {
        case kAlpha:
        case kText:
            return QuoteText(v.bytes);
        case kPicture:
        case kBlob: {
            std::string out = "0x";
            // The unsigned type matters: a signed byte of 0x80 or more could give a negative index
            // after the shift. 0xB7 becomes b7.
            for (unsigned char c : v.bytes) out += kHex[c >> 4], out += kHex[c & 15];
            return out;
        }
        case kSubtable: {
            const TableDef &sub = schema.subtables[f.subtable];
            std::string out = "[";
            for (const RecordValue &row : v.rows)
                out += " {" + FormatAssignments(schema, sub, row) + "}";
            // Two rows print as [ {a=1} {a=2} ].
            return out + (v.rows.empty() ? "]" : " ]");
        }
        default:
            return FieldDisplayText(v);
    }
}

}  // namespace

// Fields are stored as they are read, so after a failure *record keeps the assignments made before
// the error.
bool ParseAssignments(const Schema &schema, const TableDef &table, const std::string &text,
                      size_t *pos, RecordValue *record, std::string *error) {
    return ParseFields(schema, table, text, pos, false, record, error);
}

std::string QuoteName(const std::string &name) {
    // These are the characters that end a bare name in ReadBare, plus the quote that would start a
    // quoted one. A backslash needs no quoting, as ReadBare takes it literally.
    for (char c : name)
        if (IsBlank(c) || c == '=' || c == '"' || c == '{' || c == '}' || c == '[' || c == ']')
            return QuoteText(name);
    return name.empty() ? "\"\"" : name;
}

std::string FormatAssignments(const Schema &schema, const TableDef &table,
                              const RecordValue &record) {
    std::string out;
    // Stops at the shorter list, so a record with too few fields prints those it has.
    for (size_t i = 0; i < table.fields.size() && i < record.fields.size(); ++i) {
        if (i) out += ' ';
        out += QuoteName(table.fields[i].name) + "=" +
               FormatValue(schema, table.fields[i], record.fields[i]);
    }
    return out;
}

bool ReadWord(const std::string &text, size_t *pos, std::string *word, std::string *error) {
    SkipBlanks(text, pos);
    // The end of the text returns false without touching *error, while a bad quoted string sets
    // it; a caller that must tell them apart clears *error first.
    if (*pos >= text.size()) return false;
    if (text[*pos] == '"') return ReadQuoted(text, pos, word, error);
    // Unlike ReadBare, only a blank ends the word, so [a=b] is read whole.
    word->clear();
    while (*pos < text.size() && !IsBlank(text[*pos])) *word += text[(*pos)++];
    return true;
}

}  // namespace zy
