// Builds the structure description bytes of a journal's structure records from the
// engine's Schema; the layout is documented in structure_desc.h.
#include "structure_desc.h"

#include <deque>

namespace zy {
namespace {

// Windows-1252 bytes 0x80..0x9F and the characters they stand for; 0 marks the five
// bytes that hold no character.
const uint16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool CharTo1252(uint32_t c, unsigned char *b) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *b = (unsigned char)c;
        return true;
    }
    for (int i = 0; i < 32; i++) {
        if (kHigh1252[i] != 0 && kHigh1252[i] == c) {
            *b = (unsigned char)(0x80 + i);
            return true;
        }
    }
    return false;
}

void PutBE16(std::vector<uint8_t> *out, uint16_t v) {
    out->push_back((uint8_t)(v >> 8));
    out->push_back((uint8_t)v);
}

void PutZeros(std::vector<uint8_t> *out, size_t n) { out->insert(out->end(), n, 0); }

struct Layout {
    size_t width;        // N
    size_t headFixed;    // fixed part of a table head or subtable block
    size_t fieldFixed;   // fixed part of a field
};

bool PutName(std::vector<uint8_t> *out, const Layout &lay, const std::string &name,
             const char *what, std::string *error) {
    std::string bytes;
    if (!Utf8ToWindows1252(name, &bytes)) {
        *error = std::string(what) + " name \"" + name + "\" has a character the journal cannot hold";
        return false;
    }
    if (bytes.size() > lay.width - 1) {
        *error = std::string(what) + " name \"" + name + "\" is longer than " +
                 std::to_string(lay.width - 1) + " characters";
        return false;
    }
    out->push_back((uint8_t)bytes.size());
    out->insert(out->end(), bytes.begin(), bytes.end());
    PutZeros(out, lay.width - 1 - bytes.size());
    return true;
}

// Writes the fields of one table or block and queues the subtables they open, each
// one level deeper than the fields that hold it.
bool PutFields(std::vector<uint8_t> *out, const Layout &lay, const Schema &schema,
               const std::vector<FieldDef> &fields, size_t depth,
               std::deque<std::pair<int, size_t>> *queue, std::string *error) {
    if (fields.size() > 0xFFFF) {
        *error = "more than 65535 fields in one table";
        return false;
    }
    PutBE16(out, (uint16_t)fields.size());
    PutZeros(out, lay.headFixed);
    for (const FieldDef &f : fields) {
        if (!PutName(out, lay, f.name, "field", error)) return false;
        out->push_back((uint8_t)f.type);
        out->push_back(0);
        PutZeros(out, lay.fieldFixed);
        if (f.type != kSubtable) continue;
        if (f.subtable < 0 || (size_t)f.subtable >= schema.subtables.size()) {
            *error = "field \"" + f.name + "\" names no subtable";
            return false;
        }
        // A chain deeper than the number of subtables must pass one twice: a cycle.
        if (depth + 1 > schema.subtables.size()) {
            *error = "subtable of field \"" + f.name + "\" contains itself";
            return false;
        }
        queue->push_back({f.subtable, depth + 1});
    }
    return true;
}

}  // namespace

bool Utf8ToWindows1252(const std::string &utf8, std::string *out) {
    std::string result;
    size_t i = 0, n = utf8.size();
    while (i < n) {
        unsigned char c0 = (unsigned char)utf8[i];
        uint32_t c;
        size_t len;
        if (c0 < 0x80) {
            c = c0;
            len = 1;
        } else if (c0 >= 0xC2 && c0 <= 0xDF) {
            c = c0 & 0x1F;
            len = 2;
        } else if (c0 >= 0xE0 && c0 <= 0xEF) {
            c = c0 & 0x0F;
            len = 3;
        } else {
            return false;   // 4-byte forms hold nothing that Windows-1252 has
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; k++) {
            unsigned char ck = (unsigned char)utf8[i + k];
            if ((ck & 0xC0) != 0x80) return false;
            c = (c << 6) | (ck & 0x3F);
        }
        if (len == 3 && c < 0x800) return false;   // overlong
        unsigned char b;
        if (!CharTo1252(c, &b)) return false;
        result.push_back((char)b);
        i += len;
    }
    *out = result;
    return true;
}

bool BuildStructureDescription(const Schema &schema, bool wide, std::vector<uint8_t> *out,
                               std::string *error) {
    const Layout lay = wide ? Layout{kWideNameWidth, 30, 32} : Layout{kNarrowNameWidth, 24, 28};
    std::string scratch;
    if (!error) error = &scratch;
    if (schema.tables.size() > 0xFFFF) {
        *error = "more than 65535 tables";
        return false;
    }
    std::vector<uint8_t> bytes;
    PutBE16(&bytes, (uint16_t)schema.tables.size());
    for (const TableDef &t : schema.tables) {
        if (!PutName(&bytes, lay, t.name, "table", error)) return false;
        std::deque<std::pair<int, size_t>> queue;
        if (!PutFields(&bytes, lay, schema, t.fields, 0, &queue, error)) return false;
        while (!queue.empty()) {
            std::pair<int, size_t> next = queue.front();
            queue.pop_front();
            if (!PutFields(&bytes, lay, schema, schema.subtables[(size_t)next.first].fields,
                           next.second, &queue, error))
                return false;
        }
    }
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

}  // namespace zy
