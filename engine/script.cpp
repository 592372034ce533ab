// The script interpreter of `zyengine apply`.
#include "script.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "database.h"
#include "moments.h"
#include "record_text.h"
#include "structure_file.h"

namespace zy {

namespace {

bool ParseInt(const std::string &w, long long lo, long long hi, long long *v) {
    if (w.empty()) return false;
    errno = 0;
    char *end = nullptr;
    const long long n = std::strtoll(w.c_str(), &end, 0);
    if (errno || *end || n < lo || n > hi) return false;
    *v = n;
    return true;
}

bool FindTable(const Schema &schema, const std::string &w, int16_t *table) {
    for (size_t t = 0; t < schema.tables.size(); ++t) {
        if (schema.tables[t].name == w) {
            *table = static_cast<int16_t>(t + 1);
            return true;
        }
    }
    long long n;
    if (ParseInt(w, -32768, 32767, &n)) {
        *table = static_cast<int16_t>(n);
        return true;
    }
    return false;
}

int16_t FirstUser(const Schema &schema) {
    for (size_t i = 0; i < schema.users.size(); ++i)
        if (schema.users[i].group == 1) return UserNumber(schema, i);
    return 0;
}

bool HexBytes(const std::string &w, std::vector<uint8_t> *out) {
    if (w.size() < 2 || w[0] != '0' || (w[1] != 'x' && w[1] != 'X') || w.size() % 2) return false;
    out->clear();
    for (size_t i = 2; i < w.size(); i += 2) {
        char pair[3] = {w[i], w[i + 1], 0};
        char *end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        if (*end) return false;
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

struct Interp {
    Database *d = nullptr;
    OpContext ctx;
    bool crashed = false;

    bool Line(const std::string &line, std::string *why) {
        size_t pos = 0;
        std::string verb;
        why->clear();
        if (!ReadWord(line, &pos, &verb, why)) return why->empty();
        if (verb[0] == '#') return true;
        const Schema &schema = DbSchema(d);
        std::vector<std::string> args;  // for the simple statements
        auto words = [&](size_t min, size_t max) {
            size_t p = pos;
            std::string w;
            while (ReadWord(line, &p, &w, why)) args.push_back(w);
            if (!why->empty()) return false;
            if (args.size() < min || args.size() > max) {
                *why = "wrong number of words for \"" + verb + "\"";
                return false;
            }
            return true;
        };
        std::string error;
        int16_t status = 0;
        if (verb == "user") {
            if (!words(1, 1)) return false;
            long long n;
            if (ParseInt(args[0], -32768, 32767, &n)) {
                ctx.user = static_cast<int16_t>(n);
                return true;
            }
            for (size_t i = 0; i < schema.users.size(); ++i) {
                if (schema.users[i].name == args[0]) {
                    ctx.user = UserNumber(schema, i);
                    return true;
                }
            }
            *why = "no user \"" + args[0] + "\"";
            return false;
        }
        if (verb == "stamp") {
            if (!words(1, 2)) return false;
            long long n;
            uint32_t s;
            if (args.size() == 1 && args[0][0] == '+' && ParseInt(args[0].substr(1), 0, 0xFFFFFFFFll, &n) &&
                ctx.stamp + n <= 0xFFFFFFFFll) {
                ctx.stamp += static_cast<uint32_t>(n);
            } else if (args.size() == 2 && ParseStamp(args[0] + " " + args[1], &s)) {
                ctx.stamp = s;
            } else {
                *why = "expected \"stamp YYYY-MM-DD HH:MM:SS\" or \"stamp +SECONDS\"";
                return false;
            }
            DbSetClock(d, ctx.stamp);
            return true;
        }
        if (verb == "process") {
            long long n;
            if (!words(1, 1)) return false;
            if (!ParseInt(args[0], -32768, 32767, &n)) {
                *why = "bad process number";
                return false;
            }
            ctx.process = static_cast<int16_t>(n);
            return true;
        }
        if (verb == "begin" || verb == "commit" || verb == "cancel" || verb == "endmark") {
            if (!words(0, 0)) return false;
            status = verb == "begin"    ? DbBegin(d, ctx, &error)
                     : verb == "commit" ? DbCommit(d, ctx, &error)
                     : verb == "cancel" ? DbCancel(d, ctx, &error)
                                        : DbEndMarker(d, ctx, &error);
        } else if (verb == "create" || verb == "modify" || verb == "delete") {
            std::string tw, rw;
            int16_t table;
            if (!ReadWord(line, &pos, &tw, why) || !FindTable(schema, tw, &table)) {
                if (why->empty()) *why = "no table \"" + tw + "\"";
                return false;
            }
            if (table < 1 || static_cast<size_t>(table) > schema.tables.size()) {
                *why = "no table " + tw;
                return false;
            }
            long long recnum = -1;
            const size_t afterTable = pos;
            if (ReadWord(line, &pos, &rw, why) && ParseInt(rw, 0, INT32_MAX, &recnum)) {
            } else if (verb != "create") {
                *why = "expected a record number after the table";
                return false;
            } else {
                pos = afterTable;
                recnum = -1;
            }
            const TableDef &def = schema.tables[table - 1];
            if (verb == "delete") {
                if (!words(0, 0)) return false;
                status = DbDelete(d, ctx, table, static_cast<int32_t>(recnum), &error);
            } else {
                RecordValue rec = EmptyRecord(schema, def);
                if (verb == "modify" &&
                    !DbReadRecord(d, table, static_cast<int32_t>(recnum), &rec, why))
                    return false;
                if (!ParseAssignments(schema, def, line, &pos, &rec, why)) return false;
                status = verb == "create"
                             ? DbCreate(d, ctx, table, static_cast<int32_t>(recnum), rec, nullptr, &error)
                             : DbModify(d, ctx, table, static_cast<int32_t>(recnum), rec, &error);
            }
        } else if (verb == "raw") {
            if (!words(1, 6)) return false;
            long long kind;
            if (!ParseInt(args[0], 0, 255, &kind)) {
                *why = "raw needs a kind from 0 to 255";
                return false;
            }
            OpContext c = ctx;
            long long table = 0, recnum = 0, n;
            std::vector<uint8_t> data;
            for (size_t i = 1; i < args.size(); ++i) {
                const std::string &a = args[i];
                const size_t eq = a.find('=');
                const std::string key = a.substr(0, eq == std::string::npos ? 0 : eq);
                const std::string val = eq == std::string::npos ? std::string() : a.substr(eq + 1);
                bool ok = true;
                if (key == "process" && (ok = ParseInt(val, -32768, 32767, &n))) c.process = static_cast<int16_t>(n);
                else if (key == "user" && (ok = ParseInt(val, -32768, 32767, &n))) c.user = static_cast<int16_t>(n);
                else if (key == "table") ok = ParseInt(val, -32768, 32767, &table);
                else if (key == "record") ok = ParseInt(val, INT32_MIN, INT32_MAX, &recnum);
                else if (key == "data") ok = HexBytes(val, &data);
                else ok = false;
                if (!ok) {
                    *why = "bad raw setting \"" + a + "\"";
                    return false;
                }
            }
            status = DbRaw(d, c, static_cast<uint8_t>(kind), static_cast<int16_t>(table),
                           static_cast<int32_t>(recnum), data, &error);
        } else if (verb == "flush" || verb == "close" || verb == "open") {
            if (!words(0, 0)) return false;
            const bool ok = verb == "flush"   ? DbFlush(d, ctx.stamp, &error)
                            : verb == "close" ? DbCloseData(d, ctx.stamp, &error)
                                              : DbOpenData(d, ctx.stamp, &error);
            if (!ok) {
                *why = error;
                return false;
            }
        } else if (verb == "crash") {
            if (!words(0, 0)) return false;
            crashed = true;
        } else {
            *why = "unknown statement \"" + verb + "\"";
            return false;
        }
        if (status != 0) {
            *why = error + " (" + std::to_string(status) + ")";
            return false;
        }
        return true;
    }
};

}  // namespace

bool ApplyScript(const std::string &db, const std::string &text, const std::string &origin,
                 std::string *error) {
    std::string why;
    // Stamps follow a clock kept in the database, so a script run twice on copies of
    // one database writes the same journal.
    Interp in;
    in.d = OpenDatabase(db, kSessionOwn, 0, &why);
    if (!in.d) {
        *error = why;
        return false;
    }
    in.ctx.process = 1;
    in.ctx.user = FirstUser(DbSchema(in.d));
    in.ctx.stamp = DbClock(in.d);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool ok = true;
    while (ok && !in.crashed && std::getline(lines, line)) {
        ++number;
        if (!in.Line(line, &why)) {
            *error = origin + ":" + std::to_string(number) + ": " + why;
            ok = false;
        }
    }
    if (in.crashed) {
        AbandonDatabase(in.d);
        return ok;
    }
    DbSetClock(in.d, in.ctx.stamp);
    std::string closing;
    if (!CloseDatabase(in.d, in.ctx.stamp, &closing) && ok) {
        *error = closing;
        ok = false;
    }
    return ok;
}

}  // namespace zy
