// Builds the structure description bytes of a journal's structure records from the
// engine's Schema; the layout is documented in structure_desc.h.
#include "structure_desc.h"

#include <deque>

#include "file_bytes.h"
#include "zp_text.h"

namespace zy {
namespace {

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
    AppendBE16(out, (uint16_t)fields.size());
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
    std::string result(utf8.size(), '\0');
    int32_t n = ConvertTextExact((const unsigned char *)utf8.data(), (int32_t)utf8.size(),
                                 (unsigned char *)&result[0], (int32_t)result.size(), nullptr);
    if (n < 0) return false;
    result.resize((size_t)n);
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
    AppendBE16(&bytes, (uint16_t)schema.tables.size());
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
