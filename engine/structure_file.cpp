// The structure file: a database's tables, fields, subtables and users, as text.
//
// One statement per line; '#' starts a comment (outside quotes); words are separated
// by blanks; a name holding blanks is written in double quotes ("\"" and "\\" inside).
// Names are UTF-8 and are compared exactly.
//
//   names wide|narrow          width of the names in the journal's structure
//                              descriptions: wide allows 31 characters, narrow 15
//                              (Windows-1252 characters). Before any table; default wide.
//   table NAME                 starts a table; the tables are numbered 1, 2, ... in order
//   subtable NAME              starts a subtable (a table nested in a field)
//   field NAME TYPE            a field of the table or subtable started last
//   field NAME subtable SUB    a field whose value is a list of rows of subtable SUB
//                              (SUB may be defined further down)
//   user NAME                  a user of the first group (numbers 1, 2, ...)
//   group NAME                 a name of the second group (numbers -11, -12, ...)
//
// TYPE is a name or the number that goes into structure descriptions:
//   alpha 0 (text of at most 80 characters), real 1, text 2, picture 3, date 4,
//   boolean 6, subtable 7, integer 8 (16-bit), longint 9 (32-bit), time 11, blob 30.
//
// Refused, with "file:line: what": unknown statements and types, a name that does not
// fit the chosen width (or a 31-character user slot), a name with a character that
// Windows-1252 cannot hold, duplicate table, subtable, field or user names, a field
// before any table, a subtable never defined, a subtable that contains itself (its
// description and its records would never end), a table or subtable without fields,
// "names" after the first table, no table at all.
#include "structure_file.h"

#include <map>
#include <set>
#include <sstream>

#include "file_bytes.h"
#include "structure_desc.h"

namespace zy {

namespace {

struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// Splits one line into words; false with *what set on an unterminated quote.
bool SplitWords(const std::string &text, std::vector<std::string> *words, std::string *what) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < text.size()) d = text[i++];
                word += d;
            }
            if (!closed) {
                *what = "unterminated quoted name";
                return false;
            }
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
                   text[i] != '#')
                word += text[i++];
        }
        words->push_back(word);
    }
    return true;
}

bool TypeFromWord(const std::string &w, FieldType *type) {
    static const std::map<std::string, FieldType> kNames = {
        {"alpha", kAlpha},     {"real", kReal},         {"text", kText},
        {"picture", kPicture}, {"date", kDate},         {"boolean", kBoolean},
        {"subtable", kSubtable}, {"integer", kInteger}, {"longint", kLongint},
        {"time", kTime},       {"blob", kBlob},
    };
    auto it = kNames.find(w);
    if (it != kNames.end()) {
        *type = it->second;
        return true;
    }
    if (w.empty() || w.size() > 3 || w.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::stoi(w);
    for (const auto &kv : kNames) {
        if (kv.second == n) {
            *type = kv.second;
            return true;
        }
    }
    return false;
}

struct Parser {
    std::string origin;
    Schema schema;
    bool sawTable = false;
    // Where the open table is: in tables (false) or subtables (true), and its index.
    bool openIsSub = false;
    int open = -1;
    std::map<std::string, int> tableLines, subtableLines;     // name -> line
    std::vector<int> tableLine, subtableLine;                 // index -> line
    struct Pending { bool inSub; int table; int field; std::string sub; int line; };
    std::vector<Pending> pending;                             // subtable references
    std::set<std::string> userNames;
    std::string error;

    bool Fail(int line, const std::string &what) {
        error = origin + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    // A name for the journal's descriptions or a user slot.
    bool CheckName(int line, const std::string &kind, const std::string &name, size_t max) {
        if (name.empty()) return Fail(line, kind + " name is empty");
        std::string bytes;
        if (!Utf8ToWindows1252(name, &bytes))
            return Fail(line, kind + " name \"" + name +
                                  "\" has a character that Windows-1252 cannot hold");
        if (bytes.size() > max)
            return Fail(line, kind + " name \"" + name + "\" is " +
                                  std::to_string(bytes.size()) + " characters long; at most " +
                                  std::to_string(max) + " fit");
        return true;
    }

    size_t NameMax() const { return schema.wide ? kWideNameWidth - 1 : kNarrowNameWidth - 1; }

    TableDef *OpenTable() {
        if (open < 0) return nullptr;
        return openIsSub ? &schema.subtables[open] : &schema.tables[open];
    }

    bool CloseOpen(int line) {
        (void)line;
        TableDef *t = OpenTable();
        if (t && t->fields.empty()) {
            const int at = openIsSub ? subtableLine[open] : tableLine[open];
            return Fail(at, std::string(openIsSub ? "subtable" : "table") + " \"" + t->name +
                                "\" has no fields");
        }
        return true;
    }

    bool Statement(const Line &l) {
        const std::vector<std::string> &w = l.words;
        const std::string &verb = w[0];
        if (verb == "names") {
            if (w.size() != 2 || (w[1] != "wide" && w[1] != "narrow"))
                return Fail(l.number, "expected \"names wide\" or \"names narrow\"");
            if (sawTable) return Fail(l.number, "\"names\" must come before the first table");
            schema.wide = w[1] == "wide";
            return true;
        }
        if (verb == "table" || verb == "subtable") {
            if (w.size() != 2) return Fail(l.number, "expected \"" + verb + " NAME\"");
            if (!CloseOpen(l.number)) return false;
            sawTable = true;
            const bool sub = verb == "subtable";
            std::map<std::string, int> &names = sub ? subtableLines : tableLines;
            if (!CheckName(l.number, verb, w[1], sub ? kWideNameWidth - 1 : NameMax()))
                return false;
            auto seen = names.find(w[1]);
            if (seen != names.end())
                return Fail(l.number, verb + " \"" + w[1] + "\" is already defined at line " +
                                          std::to_string(seen->second));
            names[w[1]] = l.number;
            TableDef t;
            t.name = w[1];
            if (sub) {
                schema.subtables.push_back(t);
                subtableLine.push_back(l.number);
                open = static_cast<int>(schema.subtables.size()) - 1;
            } else {
                if (schema.tables.size() >= 32767) return Fail(l.number, "too many tables");
                schema.tables.push_back(t);
                tableLine.push_back(l.number);
                open = static_cast<int>(schema.tables.size()) - 1;
            }
            openIsSub = sub;
            return true;
        }
        if (verb == "field") {
            TableDef *t = OpenTable();
            if (!t) return Fail(l.number, "field outside a table");
            FieldType type;
            if (w.size() < 3 || !TypeFromWord(w[2], &type))
                return Fail(l.number, w.size() < 3 ? "expected \"field NAME TYPE\""
                                                   : "unknown field type \"" + w[2] + "\"");
            if (type == kSubtable ? w.size() != 4 : w.size() != 3)
                return Fail(l.number, type == kSubtable ? "expected \"field NAME subtable SUB\""
                                                        : "unexpected words after the type");
            if (!CheckName(l.number, "field", w[1], NameMax())) return false;
            for (const FieldDef &f : t->fields)
                if (f.name == w[1])
                    return Fail(l.number, "field \"" + w[1] + "\" appears twice in \"" +
                                              t->name + "\"");
            if (t->fields.size() >= 32767) return Fail(l.number, "too many fields");
            FieldDef f;
            f.name = w[1];
            f.type = type;
            t->fields.push_back(f);
            if (type == kSubtable)
                pending.push_back({openIsSub, open, static_cast<int>(t->fields.size()) - 1,
                                   w[3], l.number});
            return true;
        }
        if (verb == "user" || verb == "group") {
            if (w.size() != 2) return Fail(l.number, "expected \"" + verb + " NAME\"");
            if (!CheckName(l.number, verb, w[1], 31)) return false;
            if (!userNames.insert(w[1]).second)
                return Fail(l.number, "user or group \"" + w[1] + "\" appears twice");
            UserDef u;
            u.name = w[1];
            u.group = verb == "user" ? 1 : 2;
            schema.users.push_back(u);
            return true;
        }
        return Fail(l.number, "unknown statement \"" + verb + "\"");
    }

    // A subtable reachable from itself would make descriptions and records endless.
    bool FindCycle(int sub, std::vector<int> *state) {
        (*state)[sub] = 1;
        for (const FieldDef &f : schema.subtables[sub].fields) {
            if (f.type != kSubtable) continue;
            if ((*state)[f.subtable] == 1) return true;
            if ((*state)[f.subtable] == 0 && FindCycle(f.subtable, state)) return true;
        }
        (*state)[sub] = 2;
        return false;
    }

    bool Finish(int lastLine) {
        if (!CloseOpen(lastLine)) return false;
        if (schema.tables.empty()) return Fail(lastLine, "no table defined");
        for (const Pending &p : pending) {
            auto it = subtableLines.find(p.sub);
            if (it == subtableLines.end())
                return Fail(p.line, "subtable \"" + p.sub + "\" is never defined");
            int index = 0;
            while (schema.subtables[index].name != p.sub) ++index;
            TableDef &t = p.inSub ? schema.subtables[p.table] : schema.tables[p.table];
            t.fields[p.field].subtable = index;
        }
        std::vector<int> state(schema.subtables.size(), 0);
        for (size_t s = 0; s < schema.subtables.size(); ++s) {
            if (state[s] == 0 && FindCycle(static_cast<int>(s), &state))
                return Fail(subtableLine[s], "subtable \"" + schema.subtables[s].name +
                                                 "\" contains itself");
        }
        return true;
    }
};

}  // namespace

bool ParseStructure(const std::string &text, const std::string &origin, Schema *schema,
                    std::string *error) {
    Parser p;
    p.origin = origin;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        Line l;
        l.number = number;
        std::string what;
        if (!SplitWords(raw, &l.words, &what)) {
            p.Fail(number, what);
            *error = p.error;
            return false;
        }
        if (l.words.empty()) continue;
        if (!p.Statement(l)) {
            *error = p.error;
            return false;
        }
    }
    if (!p.Finish(number)) {
        *error = p.error;
        return false;
    }
    *schema = p.schema;
    return true;
}

bool LoadStructureFile(const std::string &path, Schema *schema, std::string *error) {
    std::string text;
    return ReadWholeFile(path, &text, error) && ParseStructure(text, path, schema, error);
}

int16_t UserNumber(const Schema &schema, size_t userIndex) {
    int first = 0, second = 0;
    for (size_t i = 0; i < schema.users.size(); ++i) {
        const bool isFirst = schema.users[i].group == 1;
        if (i == userIndex) return static_cast<int16_t>(isFirst ? first + 1 : -11 - second);
        (isFirst ? first : second)++;
    }
    return 0;
}

int UserIndex(const Schema &schema, int number) {
    for (size_t i = 0; i < schema.users.size(); ++i)
        if (UserNumber(schema, i) == number) return static_cast<int>(i);
    return -1;
}

}  // namespace zy
