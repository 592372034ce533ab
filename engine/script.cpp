// The script interpreter of `zyengine apply`: a table of statements (kVerbs), each
// with its handler, in the way the command table names each command's function.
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

// Parses the whole word as a number between lo and hi. Base 0 lets the prefix choose the base:
// "0x10" is 16 and "010" is 8. *v is written only on success, so callers can preset a default.
bool ParseInt(const std::string &w, long long lo, long long hi, long long *v) {
    if (w.empty()) return false;
    errno = 0;
    char *end = nullptr;
    const long long n = std::strtoll(w.c_str(), &end, 0);
    // Overflow shows in errno, which is why it is cleared before the call; a leftover character,
    // as in "12a", shows in *end.
    if (errno || *end || n < lo || n > hi) return false;
    *v = n;
    return true;
}

// Tries names before numbers, so a table named "3" wins over table number 3. A number is not
// checked against the schema here; RecordStatement does that itself.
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

// The number of the first entry in group 1, skipping group names; 0 when the schema has no such
// user. A script starts as this user.
int16_t FirstUser(const Schema &schema) {
    for (size_t i = 0; i < schema.users.size(); ++i)
        if (schema.users[i].group == 1) return UserNumber(schema, i);
    return 0;
}

// Turns "0x0AFF" into the bytes 10 and 255. The prefix is required and the digits must come in
// pairs; "0x" alone gives no bytes.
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

// What lasts from one statement to the next: the open database, the user, process and stamp that
// operations are journaled with, and whether the script has crashed the database.
struct Interp {
    Database *d = nullptr;
    OpContext ctx;
    bool crashed = false;
};

// One statement while its verb runs. A handler returns false when the statement
// itself is wrong (*why says how); otherwise *status is the engine's answer, with its
// text in *error when it refused.
struct Statement {
    // The pointers and references lead to locals of RunLine and its caller, so a Statement must
    // not outlive the line it was built for.
    Interp *in;
    const std::string &line;
    size_t pos;                 // after the verb
    const std::string &verb;
    std::string *why;
    std::vector<std::string> args;   // the words after the verb, once Words read them
    int16_t *status;
    std::string *error;

    // The rest of the line as words, between min and max of them.
    bool Words(size_t min, size_t max) {
        // Works on a copy, so pos itself stays where it was. Reading starts at pos, not always
        // right after the verb: "delete" calls this once the table and record number are consumed.
        size_t p = pos;
        std::string w;
        while (ReadWord(line, &p, &w, why)) args.push_back(w);
        // ReadWord returns false both at the end of the line and on a malformed word; only the
        // second leaves a text in *why. This relies on RunLine clearing *why beforehand.
        if (!why->empty()) return false;
        if (args.size() < min || args.size() > max) {
            *why = "wrong number of words for \"" + verb + "\"";
            return false;
        }
        return true;
    }
};

// Sets the user for the statements that follow. A number is taken as it is, without looking it up,
// and before any name: a user named "12" cannot be chosen by that name.
bool User(Statement &s) {
    if (!s.Words(1, 1)) return false;
    long long n;
    if (ParseInt(s.args[0], -32768, 32767, &n)) {
        s.in->ctx.user = static_cast<int16_t>(n);
        return true;
    }
    const Schema &schema = DbSchema(s.in->d);
    for (size_t i = 0; i < schema.users.size(); ++i) {
        if (schema.users[i].name == s.args[0]) {
            s.in->ctx.user = UserNumber(schema, i);
            return true;
        }
    }
    *s.why = "no user \"" + s.args[0] + "\"";
    return false;
}

// Moves the clock forward by seconds or sets it to a given moment, which may be earlier than the
// current one.
bool Stamp(Statement &s) {
    if (!s.Words(1, 2)) return false;
    OpContext &ctx = s.in->ctx;
    const std::vector<std::string> &args = s.args;
    long long n;
    uint32_t stamp;
    // The sum is computed in 64 bits, so a step that would pass the 32-bit limit is refused and
    // does not wrap round. The lower bound of 0 keeps "+-5" out.
    if (args.size() == 1 && args[0][0] == '+' && ParseInt(args[0].substr(1), 0, 0xFFFFFFFFll, &n) &&
        ctx.stamp + n <= 0xFFFFFFFFll) {
        ctx.stamp += static_cast<uint32_t>(n);
    } else if (args.size() == 2 && ParseStamp(args[0] + " " + args[1], &stamp)) {
        ctx.stamp = stamp;
    } else {
        *s.why = "expected \"stamp YYYY-MM-DD HH:MM:SS\" or \"stamp +SECONDS\"";
        return false;
    }
    // The database's clock is kept in step with the context, so both carry the same time after
    // each stamp statement.
    DbSetClock(s.in->d, ctx.stamp);
    return true;
}

// Sets the process number for the following statements; until the first one it is 1.
bool Process(Statement &s) {
    long long n;
    if (!s.Words(1, 1)) return false;
    if (!ParseInt(s.args[0], -32768, 32767, &n)) {
        *s.why = "bad process number";
        return false;
    }
    s.in->ctx.process = static_cast<int16_t>(n);
    return true;
}

// begin, commit, cancel, endmark: no words, one engine call.
typedef int16_t (*TransactionProc)(Database *d, const OpContext &c, std::string *error);
// A refusal by the engine comes back as a non-zero status with true returned here; RunLine turns
// it into a failed line.
bool Transaction(Statement &s, TransactionProc proc) {
    if (!s.Words(0, 0)) return false;
    *s.status = proc(s.in->d, s.in->ctx, s.error);
    return true;
}
bool Begin(Statement &s) { return Transaction(s, DbBegin); }
bool Commit(Statement &s) { return Transaction(s, DbCommit); }
bool Cancel(Statement &s) { return Transaction(s, DbCancel); }
bool EndMark(Statement &s) { return Transaction(s, DbEndMarker); }

// create, modify, delete: a table, a record number (create may leave it out), then
// for create and modify the field assignments.
bool RecordStatement(Statement &s) {
    const Schema &schema = DbSchema(s.in->d);
    std::string tw, rw;
    int16_t table;
    if (!ReadWord(s.line, &s.pos, &tw, s.why) || !FindTable(schema, tw, &table)) {
        if (s.why->empty()) *s.why = "no table \"" + tw + "\"";
        return false;
    }
    // FindTable also accepts bare numbers such as 0 or -4, so the range must be checked before
    // tables[table - 1] is used.
    if (table < 1 || static_cast<size_t>(table) > schema.tables.size()) {
        *s.why = "no table " + tw;
        return false;
    }
    // -1 is what DbCreate receives when the script names no record. Written numbers start at 0, so
    // the two cannot be confused.
    long long recnum = -1;
    const size_t afterTable = s.pos;
    if (ReadWord(s.line, &s.pos, &rw, s.why) && ParseInt(rw, 0, INT32_MAX, &recnum)) {
    } else if (s.verb != "create") {
        *s.why = "expected a record number after the table";
        return false;
    } else {
        // The word just read may be the first assignment, so the position goes back to right after
        // the table and ParseAssignments sees it again.
        s.pos = afterTable;
        recnum = -1;
    }
    const TableDef &def = schema.tables[table - 1];
    Database *d = s.in->d;
    const OpContext &ctx = s.in->ctx;
    if (s.verb == "delete") {
        // Anything after the record number makes the statement wrong.
        if (!s.Words(0, 0)) return false;
        *s.status = DbDelete(d, ctx, table, static_cast<int32_t>(recnum), s.error);
        return true;
    }
    // A create starts from an empty record. A modify loads the stored one over it, so fields the
    // line does not mention keep their values.
    RecordValue rec = EmptyRecord(schema, def);
    // A record that cannot be read fails the statement through *why, before any operation is
    // attempted.
    if (s.verb == "modify" && !DbReadRecord(d, table, static_cast<int32_t>(recnum), &rec, s.why)) return false;
    if (!ParseAssignments(schema, def, s.line, &s.pos, &rec, s.why)) return false;
    *s.status = s.verb == "create" ? DbCreate(d, ctx, table, static_cast<int32_t>(recnum), rec, nullptr, s.error)
                                   : DbModify(d, ctx, table, static_cast<int32_t>(recnum), rec, s.error);
    return true;
}

// raw KIND [process=P] [user=U] [table=T] [record=R] [data=0xHEX]
bool Raw(Statement &s) {
    // The kind plus at most the five settings.
    if (!s.Words(1, 6)) return false;
    long long kind;
    if (!ParseInt(s.args[0], 0, 255, &kind)) {
        *s.why = "raw needs a kind from 0 to 255";
        return false;
    }
    // A copy, so process= and user= apply to this statement alone and the script's own context
    // stays as it was.
    OpContext c = s.in->ctx;
    long long table = 0, recnum = 0, n;
    std::vector<uint8_t> data;
    for (size_t i = 1; i < s.args.size(); ++i) {
        const std::string &a = s.args[i];
        const size_t eq = a.find('=');
        // A word without "=" gets an empty key, matches no setting and is refused below.
        const std::string key = a.substr(0, eq == std::string::npos ? 0 : eq);
        const std::string val = eq == std::string::npos ? std::string() : a.substr(eq + 1);
        bool ok = true;
        // When the number is bad, ok becomes false and the chain runs on to the last else, which
        // keeps it false. If a key is repeated, the later value wins.
        if (key == "process" && (ok = ParseInt(val, -32768, 32767, &n))) c.process = static_cast<int16_t>(n);
        else if (key == "user" && (ok = ParseInt(val, -32768, 32767, &n))) c.user = static_cast<int16_t>(n);
        else if (key == "table") ok = ParseInt(val, -32768, 32767, &table);
        else if (key == "record") ok = ParseInt(val, INT32_MIN, INT32_MAX, &recnum);
        else if (key == "data") ok = HexBytes(val, &data);
        else ok = false;
        if (!ok) {
            *s.why = "bad raw setting \"" + a + "\"";
            return false;
        }
    }
    *s.status = DbRaw(s.in->d, c, static_cast<uint8_t>(kind), static_cast<int16_t>(table),
                      static_cast<int32_t>(recnum), data, s.error);
    return true;
}

// flush, close, open: no words; the data file's own steps, which give no status.
typedef bool (*DataProc)(Database *d, uint32_t stamp, std::string *error);
// These steps report only success or failure, so the text goes from *error to *why and the
// statement itself counts as failed.
bool DataStep(Statement &s, DataProc proc) {
    if (!s.Words(0, 0)) return false;
    if (!proc(s.in->d, s.in->ctx.stamp, s.error)) {
        *s.why = *s.error;
        return false;
    }
    return true;
}
bool Flush(Statement &s) { return DataStep(s, DbFlush); }
bool Close(Statement &s) { return DataStep(s, DbCloseData); }
bool Open(Statement &s) { return DataStep(s, DbOpenData); }

// Only sets the flag. ApplyScript then stops reading lines and abandons the database without
// closing it.
bool Crash(Statement &s) {
    if (!s.Words(0, 0)) return false;
    s.in->crashed = true;
    return true;
}

// The statements of a script (README.md lists them with what they do).
struct Verb {
    const char *name;
    bool (*run)(Statement &s);
};
// Searched from the top by exact, case-sensitive name. The three record verbs share one handler,
// which tells them apart by s.verb.
const Verb kVerbs[] = {
    {"user", User},     {"stamp", Stamp},     {"process", Process},
    {"begin", Begin},   {"commit", Commit},   {"cancel", Cancel},   {"endmark", EndMark},
    {"create", RecordStatement}, {"modify", RecordStatement}, {"delete", RecordStatement},
    {"raw", Raw},       {"flush", Flush},     {"close", Close},     {"open", Open},
    {"crash", Crash},
};

// Runs one line; false with *why set when it failed.
bool RunLine(Interp *in, const std::string &line, std::string *why) {
    size_t pos = 0;
    std::string verb;
    why->clear();
    // A blank line gives no word and no text in *why, and counts as success; a malformed first
    // word fails.
    if (!ReadWord(line, &pos, &verb, why)) return why->empty();
    if (verb[0] == '#') return true;
    for (const Verb &v : kVerbs) {
        if (verb != v.name) continue;
        std::string error;
        int16_t status = 0;
        // pos now stands after the verb, and status starts at 0, so handlers that never set it are
        // taken as successful.
        Statement s{in, line, pos, verb, why, {}, &status, &error};
        if (!v.run(s)) return false;
        // The engine understood the statement but refused it; its text is followed by the status
        // number in brackets.
        if (status != 0) {
            *why = error + " (" + std::to_string(status) + ")";
            return false;
        }
        return true;
    }
    *why = "unknown statement \"" + verb + "\"";
    return false;
}

}  // namespace

// Runs the lines in order and stops at the first failure or at a crash. Lines already run are not
// undone by this loop.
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
    // After a crash statement the remaining lines are not read, not even to check their syntax.
    while (ok && !in.crashed && std::getline(lines, line)) {
        ++number;
        if (!RunLine(&in, line, &why)) {
            *error = origin + ":" + std::to_string(number) + ": " + why;
            ok = false;
        }
    }
    // Neither the clock is saved nor the database closed here, as in a real crash. The result is
    // still true, because the crash was asked for.
    if (in.crashed) {
        AbandonDatabase(in.d);
        return ok;
    }
    // Saved before closing, so the next script on this database starts from the time this one
    // reached.
    DbSetClock(in.d, in.ctx.stamp);
    std::string closing;
    // CloseDatabase comes first in the condition so that it runs even after a failed line. Its own
    // error is reported only when no line failed, which keeps the earlier message.
    if (!CloseDatabase(in.d, in.ctx.stamp, &closing) && ok) {
        *error = closing;
        ok = false;
    }
    return ok;
}

}  // namespace zy
