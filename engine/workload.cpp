// The random workload (see workload.h).
#include "workload.h"

#include "database.h"
#include "record_image.h"
#include "structure_file.h"

namespace zy {

namespace {

// splitmix64: tiny, fast, and the same on every platform.
struct Rng {
    // The seed is the first state. Each draw adds an odd constant, so the state passes through all
    // 2^64 values before it repeats.
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, so the sequence does not advance.
    uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(Next() % n) : 0; }
};

// Words draws an index with Below(12), so the length of this array and that number must change
// together.
const char *const kWords[] = {"amber", "birch", "cobalt", "delta", "ember", "fjord",
                              "garnet", "harbor", "indigo", "juniper", "kestrel", "lumen"};

std::string Words(Rng *rng, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += kWords[rng->Below(12)];
    }
    return out;
}

// Draws are made in field order and their count depends on the types, so a change to one case
// shifts every later value of the same seed.
void RandomRecord(const Schema &schema, const TableDef &table, Rng *rng, int depth,
                  RecordValue *rec) {
    *rec = EmptyRecord(schema, table);
    for (size_t i = 0; i < table.fields.size(); ++i) {
        FieldValue &v = rec->fields[i];
        switch (table.fields[i].type) {
            // At its longest, three 7-letter words, three blanks and three digits make 27
            // characters, within the 80 of an alpha.
            case kAlpha: v.bytes = Words(rng, 1 + static_cast<int>(rng->Below(3))) + " " + std::to_string(rng->Below(1000)); break;
            case kText: v.bytes = Words(rng, 3 + static_cast<int>(rng->Below(10))); break;
            case kPicture:
            case kBlob:
                v.bytes.resize(rng->Below(24));
                for (char &c : v.bytes) c = static_cast<char>(rng->Below(256));
                break;
            case kReal: v.real = static_cast<double>(rng->Below(10000000)) / 100.0; break;
            case kDate: v.integer = 40000 + rng->Below(12000); break;
            case kTime: v.integer = rng->Below(86400); break;
            case kBoolean: v.integer = rng->Below(2); break;
            // The cast comes before the subtraction because a draw of 0 minus 10000 would wrap
            // around in uint32_t. The range, -10000 to 10000, fits 16 bits.
            case kInteger: v.integer = static_cast<int64_t>(rng->Below(20001)) - 10000; break;
            case kLongint: v.integer = static_cast<int64_t>(rng->Below(2000001)) - 1000000; break;
            case kSubtable: {
                // Ends the recursion: records at depth 0 to 3 get up to three rows per subtable
                // field, those at depth 4 get none and draw nothing.
                const int rows = depth > 3 ? 0 : static_cast<int>(rng->Below(4));
                v.rows.resize(rows);
                for (RecordValue &row : v.rows)
                    RandomRecord(schema, schema.subtables[table.fields[i].subtable], rng, depth + 1, &row);
                break;
            }
        }
    }
}

// A record of `table` that no other process's transaction holds, or -1.
int32_t PickRecord(Database *d, int16_t table, int16_t process, Rng *rng) {
    const RecnumSet &set = DbRecords(d, table);
    if (set.items.empty()) return -1;
    // The tries are bounded because other processes may hold nearly every record; on -1 the caller
    // creates a record instead.
    for (int tries = 0; tries < 6; ++tries) {
        const int32_t r = set.items[rng->Below(static_cast<uint32_t>(set.items.size()))];
        const int16_t owner = DbLockOwner(d, table, r);
        if (owner == 0 || owner == process) return r;
    }
    return -1;
}

}  // namespace

bool RunWorkload(const std::string &db, const WorkloadOptions &o, WorkloadCounts *counts,
                 std::string *error) {
    if (o.processes < 1 || o.processes > 32767 || o.txnPercent < 0 || o.txnPercent > 100 ||
        o.cancelPercent < 0 || o.cancelPercent > 100 || o.batch == 0) {
        *error = "processes must be 1 to 32767, percentages 0 to 100";
        return false;
    }
    Database *d = OpenDatabase(db, kSessionOwn, 0, error);
    if (!d) return false;
    const Schema &schema = DbSchema(d);
    std::vector<int16_t> users;
    for (size_t i = 0; i < schema.users.size(); ++i) users.push_back(UserNumber(schema, i));
    if (users.empty()) users.push_back(0);
    Rng rng{o.seed};
    OpContext ctx;
    ctx.stamp = DbClock(d);
    WorkloadCounts n;
    std::string why;
    bool ok = DbBeginBatch(d, &why);
    uint64_t done = 0;
    int16_t status = 0;

    auto close = [&](int16_t process) {
        ctx.process = process;
        const bool cancel = static_cast<int>(rng.Below(100)) < o.cancelPercent;
        status = cancel ? DbCancel(d, ctx, &why) : DbCommit(d, ctx, &why);
        (cancel ? n.cancels : n.commits)++;
    };

    while (ok && done < o.ops) {
        ctx.stamp += 1 + rng.Below(3);
        ctx.process = static_cast<int16_t>(1 + rng.Below(static_cast<uint32_t>(o.processes)));
        ctx.user = users[rng.Below(static_cast<uint32_t>(users.size()))];
        status = 0;
        bool recordOp = false;
        if (!DbHasTransaction(d, ctx.process) && static_cast<int>(rng.Below(100)) < o.txnPercent) {
            status = DbBegin(d, ctx, &why);
            n.begins++;
        } else if (DbHasTransaction(d, ctx.process) && rng.Below(8) == 0) {
            close(ctx.process);
        } else {
            const int16_t table = static_cast<int16_t>(1 + rng.Below(static_cast<uint32_t>(schema.tables.size())));
            const uint32_t what = rng.Below(100);
            const int32_t target = what < 45 ? -1 : PickRecord(d, table, ctx.process, &rng);
            RecordValue rec;
            if (target < 0 || what < 80) RandomRecord(schema, schema.tables[table - 1], &rng, 0, &rec);
            if (target < 0) {
                status = DbCreate(d, ctx, table, -1, rec, nullptr, &why);
                n.creates++;
            } else if (what < 80) {
                status = DbModify(d, ctx, table, target, rec, &why);
                n.modifies++;
            } else {
                status = DbDelete(d, ctx, table, target, &why);
                n.deletes++;
            }
            ++done;
            recordOp = true;
            if (o.progress && done % 256 == 0) o.progress(done, o.progressArg);
            if (status == 0 && done % o.batch == 0) {
                DbSetClock(d, ctx.stamp);
                ok = DbFlush(d, ctx.stamp, &why) && (done == o.ops || DbBeginBatch(d, &why));
            }
        }
        if (status != 0) ok = false;
        // A stop comes right after a record operation, so that the run ends as one of
        // that many operations ends: flushed, its transactions closed by the rule.
        else if (o.stop && *o.stop && recordOp) break;
    }
    n.stopped = ok && done < o.ops;
    // Every transaction ends before the database closes, by the same rule.
    for (int p = 1; ok && p <= o.processes; ++p) {
        if (!DbHasTransaction(d, static_cast<int16_t>(p))) continue;
        ctx.stamp += 1;
        close(static_cast<int16_t>(p));
        if (status != 0) ok = false;
    }
    if (o.progress) o.progress(done, o.progressArg);
    DbSetClock(d, ctx.stamp);
    n.counter = DbJournalInfo(d).counter;
    std::string closing;
    if (!CloseDatabase(d, ctx.stamp, &closing) && ok) {
        why = closing;
        ok = false;
    }
    if (!ok) *error = why;
    if (counts) *counts = n;
    return ok;
}

}  // namespace zy
