// The analysis' whole outcome on a set of varied journals, pinned: every entry of the
// index block (kinds, stamps, positions, each transaction's record and positions),
// the trailing entries the block keeps, lastdone, cutpos, the corrected header, the
// alerts with their texts, the debug output, the trace, and the engine's record after
// it. The walk may be made faster in any way, but not one of these may change.
//
// The journals are of two sorts: the engine's own workload (seeded, so its bytes never
// change) cut and patched in a few ways, and journals laid byte by byte from a seeded
// generator that mixes what a workload never writes: closes of process 0, closes
// without a transaction, records of process 0, events and unknown kinds, structure
// descriptions narrow and wide along the way, data across the walk's buffer, the
// second-chance start at 72, and damage of several kinds.
//
// Each case's outcome is written as text and fingerprinted. A case that fails prints
// its summary line beside the one expected; ZY_OUTCOME_DIR=FOLDER writes every case's
// full text there, to compare the outcome before and after a change line by line.
#include "analyse_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "database.h"
#include "ui/list_view.h"
#include "workload.h"

using namespace an;
using namespace jt;

namespace {

// ---- A seeded generator of journals ------------------------------------------------

struct SplitMix {
    // The whole state is this one word, so a seed alone fixes every later draw. The standard
    // library's distributions may differ between implementations; this arithmetic does not, and
    // the pinned fingerprints depend on that.
    uint64_t s;
    uint64_t Next()
    {
        // The state only moves by a fixed odd step, with unsigned wraparound, so it visits all
        // 2^64 values before repeating. The shifts and multiplications below scramble the copy in
        // z and never feed back into s.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n == 0 it returns 0 without taking a draw; any other call takes
    // exactly one. Adding, removing or reordering a draw anywhere in the generator shifts all the
    // draws after it, and with them the journal's bytes and its fingerprints.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : (uint32_t)(Next() % n); }
    // Percent(0) is always false and Percent(100) always true, yet both still take a draw, so
    // changing a percentage does not by itself shift the stream at that call.
    bool Percent(uint32_t p) { return Below(100) < p; }
};

// A journal gets one damage at most. Generate applies it after all records are laid and before the
// header's fields are filled in, so the header can disagree with the records in the way the case
// wants.
enum Damage {
    kIntact,
    kBadTagLate,        // a record two thirds in has a tag of neither kind
    kTruncated,         // the file ends inside the last record's data
    kBusyStart,         // a process with an open transaction starts another
    kLastposBeyond,     // lastpos past the end of the file
    kLastposEarly,      // lastpos at a record halfway: the rest is not read
    kWrappingLength,    // a datalen that would carry the chain past 4 GiB
    kBadStructureLast,  // a structure description that runs past the end
};

// The rates are not independent shares of all records. Generate tries them in a fixed order, and
// each applies only to records that no earlier one took. With an event rate of 3 and a zero rate
// of 5 per thousand, events are 3 percent of the remaining 99.5 percent.
struct Shape {
    uint64_t seed;
    uint32_t records;
    // Must be at least 1: the process drawn is 1 plus a number below this, and it indexes a vector
    // of this many flags plus one.
    int processes;               // records come from processes 1 to this
    uint32_t txnPercent;         // a process without a transaction opens one
    // Tried each time a record falls to a process whose transaction is open, so a lower rate makes
    // transactions longer: at 15 roughly one such record in seven closes, at 5 one in twenty.
    uint32_t closePercent;       // an open transaction closes at this record
    uint32_t cancelPercent;      // a close is a cancel
    uint32_t strayPercent;       // a close from a process without a transaction
    // Shares one roll of 0 to 999 with globalPermille, so the two together must not pass 1000.
    // With 8 global and 20 zero, rolls 0 to 7 close process 0, 8 to 27 are records of process 0,
    // and the rest go on to the percentages.
    uint32_t zeroPermille;       // a record of process 0 (an operation, a start)
    uint32_t globalPermille;     // a close of process 0
    uint32_t eventPercent;       // kinds 8, 9, 10 and unknown ones, data skipped
    // The description takes the place of a record and counts towards records. At 97 it falls on i
    // = 96, 193, 290 and so on.
    uint32_t structureEvery;     // a structure description every so many records (0: at the start only)
    uint32_t maxData;            // data of a record operation: 0 to this many bytes
    uint32_t bigEvery;           // every so many records one of 200 KiB to 1.5 MiB (0: none)
    bool at72;                   // 36 bytes before the first record
    bool leaveOpen;              // transactions open at the end stay open (else they commit)
    Damage damage;
    int64_t firstop;
    // At -40 the header's last operation lies 40 before the last one really laid; at 12 the header
    // promises 12 operations that are not there.
    int64_t lastopShift;         // added to the counted lastop (below 0: trailing entries)
    int64_t opcount;             // the header's opcount; -1: the operations counted
};

// The two counters are kept beside the bytes so that a test can derive the engine counters of its
// runs without reading the header back.
struct Made {
    Bytes bytes;
    int64_t firstop = 0;
    int64_t lastop = 0;
};

// Appends one structure description with 1 to 4 tables named T0 to T999, where a name may occur
// twice. The draws come in a fixed order: width, kind, table count, names, and last the number
// handed to AddSimpleDescription.
void AddStructure(Bytes &b, SplitMix &rng, uint32_t stamp, int16_t process)
{
    // One draw decides both the record's tag and the width of the description below, so the two
    // agree.
    bool wide = rng.Percent(50);
    Rec r;
    r.tag = wide ? kTagWide : kTagNarrow;
    r.stamp = stamp;
    static const uint8_t kStructureKinds[4] = {7, 11, 12, 13};
    r.kind = kStructureKinds[rng.Below(4)];
    r.process = process;
    r.datalen = 12345;   // not used: the description's own length decides
    AddRecordHeader(b, r);
    std::vector<std::string> names;
    uint32_t tables = 1 + rng.Below(4);
    for (uint32_t t = 0; t < tables; t++)
        names.push_back("T" + std::to_string(rng.Below(1000)));
    AddSimpleDescription(b, names, (uint16_t)(1 + rng.Below(3)), wide);
}

// Lays the journal in file order: a header as placeholder, the optional gap, one structure
// description, the records, the closing commits, then the damage. The header's counts and
// positions are patched in last, because they are known only then. Equal shapes give equal bytes.
Made Generate(const Shape &s)
{
    SplitMix rng{s.seed};
    Made m;
    m.firstop = s.firstop;
    // Reserves the header's 36 bytes at offset 0; with the gap of another 36 the first record
    // starts at 72. The fields that depend on the records are overwritten at the end.
    AddHeaderlog(m.bytes, Header());
    if (s.at72)
        AddZeros(m.bytes, 36);
    // Seed 21 starts at 2900021000. These stamps lie above 2^31, so reading one as a signed 32-bit
    // number would turn it negative, while the largest seed and record count used here still stay
    // below 2^32.
    uint32_t stamp = 2900000000u + (uint32_t)(s.seed % 1000) * 1000;
    // This first description is not noted in the list of starts below, so no damage is placed on
    // it.
    AddStructure(m.bytes, rng, stamp, 1);
    // Whether each process has a transaction open, indexed by process number. Slot 0 is never set:
    // process 0 has no transaction of its own here.
    std::vector<bool> open((size_t)s.processes + 1, false);
    // Header offsets of everything laid after the opening description, in file order. Most damages
    // pick their place from it by a fraction of its size, so a shape with such a damage needs at
    // least one record.
    std::vector<uint32_t> at;
    // Counts only operations of kinds 1 to 3 from processes other than 0. Starts, closes, events
    // and descriptions do not move it.
    int64_t ops = 0;
    uint32_t lastStart = 0;
    for (uint32_t i = 0; i < s.records; i++) {
        // Steps of 0, 1 or 2 give neighbours with equal stamps too, but a stamp never goes back.
        stamp += rng.Below(3);
        if (s.structureEvery != 0 && i % s.structureEvery == s.structureEvery - 1) {
            lastStart = (uint32_t)m.bytes.size();
            at.push_back(lastStart);
            AddStructure(m.bytes, rng, stamp, (int16_t)(rng.Below((uint32_t)s.processes) + 1));
            continue;
        }
        Rec r;
        // The tag is drawn for each record by itself, so wide and narrow records mix whatever the
        // width of the last structure description was.
        r.tag = rng.Percent(50) ? kTagWide : kTagNarrow;
        r.stamp = stamp;
        r.user = (int16_t)rng.Below(5);
        r.recnum = (int32_t)rng.Below(100000);
        r.tablenum = (int16_t)(1 + rng.Below(4));
        // The process is drawn even when a branch below replaces it by 0. The branches that test
        // for an open transaction use p, not the record's field.
        int p = 1 + (int)rng.Below((uint32_t)s.processes);
        r.process = (int16_t)p;
        // The chain from here on gives the record its kind. Its order matters twice: it sets the
        // real rates, and through the short-circuited tests the number of draws depends on whether
        // p has a transaction open.
        uint32_t roll = rng.Below(1000);
        // A close of process 0 ends every process's transaction, so all flags are cleared. If they
        // stayed set, the generator would go on laying closes for transactions that no longer
        // exist, beyond what strayPercent asks for.
        if (roll < s.globalPermille) {
            r.kind = rng.Percent(50) ? 5 : 6;
            r.process = 0;
            std::fill(open.begin(), open.end(), false);
        } else if (roll < s.globalPermille + s.zeroPermille) {
            // A start by process 0 sets no flag, and its operations get data like others but are
            // left out of the count further down.
            static const uint8_t kZeroKinds[4] = {1, 2, 3, 4};
            r.kind = kZeroKinds[rng.Below(4)];
            r.process = 0;
        } else if (rng.Percent(s.eventPercent)) {
            // Kinds 0 and 200 stand for the unknown ones. About a third of these records carry
            // data, up to 63 bytes, which the walk has to step over by length alone.
            static const uint8_t kEvents[5] = {8, 9, 10, 0, 200};
            r.kind = kEvents[rng.Below(5)];
            r.datalen = rng.Percent(30) ? rng.Below(64) : 0;
        } else if (open[(size_t)p] && rng.Percent(s.closePercent)) {
            // Kind 6 is the cancel and 5 the commit. At the base shape's rate of 25, one close in
            // four is a cancel.
            r.kind = rng.Percent(s.cancelPercent) ? 6 : 5;
            open[(size_t)p] = false;
        } else if (!open[(size_t)p] && rng.Percent(s.strayPercent)) {
            // A stray close leaves the flag as it is, so the same process can open a real
            // transaction later.
            r.kind = rng.Percent(50) ? 5 : 6;
        } else if (!open[(size_t)p] && rng.Percent(s.txnPercent)) {
            r.kind = 4;
            open[(size_t)p] = true;
        } else {
            // Of 100 values 45 give kind 1, 35 give kind 3 and 20 give kind 2: 44 is a 1, 45 and
            // 79 are 3s, 80 is a 2.
            uint32_t k = rng.Below(100);
            r.kind = k < 45 ? 1 : k < 80 ? 3 : 2;
        }
        // Only record operations get their length here; an event drew its own above, and starts
        // and closes keep the default.
        if (r.kind >= 1 && r.kind <= 3) {
            // Operations of process 0 stay out of the count, so the header's lastop and opcount do
            // not include them.
            if (r.process != 0)
                ops++;
            // Kind 2 normally carries no data, but one in twenty gets up to 15 bytes, so a reader
            // that assumes an empty record of this kind would lose the chain.
            if (r.kind != 2)
                r.datalen = rng.Below(s.maxData + 1);
            else if (rng.Percent(5))
                r.datalen = rng.Below(16);
            // Replaces the length just drawn, for kind 2 as well. With bigEvery at 700 it hits i =
            // 350, 1050, 1750 and 2450, as far as these are operations. The largest length is
            // 204800 + 1331199 = 1535999 bytes.
            if (s.bigEvery != 0 && i % s.bigEvery == s.bigEvery / 2)
                r.datalen = 200 * 1024 + rng.Below(1300 * 1024);
        }
        // Taken before the record is appended: lastpos and the damages address a record by the
        // start of its header, not by its end.
        lastStart = (uint32_t)m.bytes.size();
        at.push_back(lastStart);
        AddRecord(m.bytes, r);
    }
    // Commits whatever is still open, in order of process number. These closes are noted like
    // other records, so the last of them becomes the journal's last record.
    for (int p = 1; p <= s.processes && !s.leaveOpen; p++) {
        if (!open[(size_t)p])
            continue;
        Rec r;
        r.stamp = ++stamp;
        r.process = (int16_t)p;
        r.kind = 5;
        lastStart = (uint32_t)m.bytes.size();
        at.push_back(lastStart);
        AddRecord(m.bytes, r);
    }
    // The sum is in 64 bits and may cross 2^32. With firstop 1000, 2400 counted operations and a
    // shift of -40 it would be 3360, and the last 40 operations would lie beyond it.
    m.lastop = s.firstop + ops + s.lastopShift;

    // An intact header names the start of the last record. Some damages below change this local
    // value instead of the bytes, and it is written only after the switch.
    uint32_t lastpos = lastStart;
    switch (s.damage) {
    case kIntact:
        break;
    case kBadTagLate:
        // The tag is the first field of the record header, so this spoils the tag and nothing
        // else; the records before it and the lengths after it stay whole.
        PutBE32(m.bytes, at[at.size() * 2 / 3], 0xDEADBEEF);
        break;
    case kTruncated: {
        // One more record with data, and the file ends inside it.
        Rec r;
        r.stamp = stamp + 1;
        r.datalen = 50;
        // AddRecord gives the offset of the new header, so lastpos is right and the header can be
        // read in full. Only 40 of its 50 data bytes are left after the cut.
        lastpos = AddRecord(m.bytes, r);
        m.bytes.resize(m.bytes.size() - 10);
        break;
    }
    // Three bare headers of process 7000 go in: a start, an operation, a second start. No
    // generated process has that number, so the second start surely meets a transaction that is
    // open. The inserted operation is not added to the count.
    case kBusyStart: {
        Rec r;
        r.stamp = stamp + 1;
        r.process = 7000;
        r.kind = 4;
        // Inserted a third in: the chain after it is laid again.
        size_t cut = at[at.size() / 3];
        // The tail has to be copied before the resize below throws it away.
        Bytes tail(m.bytes.begin() + (long)cut, m.bytes.end());
        m.bytes.resize(cut);
        AddRecordHeader(m.bytes, r);
        r.kind = 1;
        AddRecordHeader(m.bytes, r);
        r.kind = 4;
        AddRecordHeader(m.bytes, r);
        m.bytes.insert(m.bytes.end(), tail.begin(), tail.end());
        // Everything from the cut onwards moved back by the three inserted headers. The last
        // record is never before the cut, so its position always needs this shift.
        lastpos += 3 * kRecordHeaderSize;
        break;
    }
    case kLastposBeyond:
        // Points where no record and no byte exists, while the chain of records itself is whole.
        lastpos = (uint32_t)m.bytes.size() + 1000;
        break;
    case kLastposEarly:
        // The records behind this point stay in the file, and the header's lastop still counts
        // their operations.
        lastpos = at[at.size() / 2];
        break;
    case kWrappingLength:
        // The length is at offset 20 of the 24-byte record header. In 32-bit arithmetic pos + 24 +
        // 0xFFFFFFF0 comes to pos + 8, inside the same record, so a walk that wraps would go
        // astray or loop instead of noticing the end of the file.
        PutBE32(m.bytes, at[at.size() * 3 / 4] + 20, 0xFFFFFFF0u);
        break;
    case kBadStructureLast: {
        Rec r;
        r.kind = 7;
        r.stamp = stamp + 1;
        // Only the header is laid by this call, and the broken description follows by hand.
        // lastpos names it, so the walk has to try to read it.
        lastpos = AddRecordHeader(m.bytes, r);
        AddBE16(m.bytes, 40);   // forty tables, and the file ends after one name
        AddName(m.bytes, "Cut", true);
        break;
    }
    }
    // These offsets lie in front of all records, so records inserted or cut by the damage do not
    // move them. Numbers are big-endian, and the 64-bit ones have their high half first.
    PutBE32(m.bytes, 0, (uint32_t)(s.opcount >= 0 ? s.opcount : ops));
    // With firstop at 0xFFFFFF00, the high half becomes 1 from 256 counted operations on while
    // firstop's stays 0, so both halves have to be read.
    PutBE32(m.bytes, 8, (uint32_t)(m.lastop >> 32));
    PutBE32(m.bytes, 12, (uint32_t)m.lastop);
    PutBE32(m.bytes, 16, (uint32_t)(m.firstop >> 32));
    PutBE32(m.bytes, 20, (uint32_t)m.firstop);
    // Must come after the switch, which may have moved lastpos.
    SetLastpos(m.bytes, lastpos);
    return m;
}

// ---- The engine's workload, seeded -------------------------------------------------

Bytes WorkloadJournal(const TempDir &dir, const std::string &name, uint64_t seed, uint64_t ops, int processes,
                      int txnPercent, int cancelPercent)
{
    // The name must be new within the test, since a database is created at this path.
    const std::string db = dir.File(name);
    // Check hands the same number to Analyse as part of the engine's record, so the journal and
    // the record belong to one database. Change both together.
    const uint32_t baseid = 0xBA5E;
    std::string error, path;
    zy::WorkloadOptions o;
    o.ops = ops;
    o.seed = seed;
    o.processes = processes;
    o.txnPercent = txnPercent;
    o.cancelPercent = cancelPercent;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
    // function that returns bytes. After a failure the following steps still run, and their errors
    // are reported too.
    EXPECT_TRUE(zy::CreateDatabase(db, ZY_SOURCE_DIR "/examples/demo.structure", &baseid, &error)) << error;
    EXPECT_TRUE(zy::RunWorkload(db, o, nullptr, &error)) << error;
    EXPECT_TRUE(zy::CurrentJournalPath(db, &path, &error)) << error;
    return ReadFile(path);
}

// Reads four bytes, high byte first: 00 00 01 2C gives 300. Each byte is made unsigned before its
// shift, so a first byte of 0x80 or more does not run into the sign bit. The caller makes sure
// that at + 3 is inside the vector.
uint32_t BE32At(const Bytes &b, size_t at)
{
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

// Header positions of a journal's records, walked from 36 to lastpos.
std::vector<uint32_t> RecordStarts(const Bytes &b)
{
    // Meant for the engine's own journals. In generated ones a structure description carries a
    // length that does not lead to the next record, and this walk would lose its way.
    std::vector<uint32_t> at;
    uint32_t lastpos = BE32At(b, 32);
    // The position is 64 bits wide, so a large length cannot wrap it. Each step is at least 24 and
    // the loop stops where a whole header no longer fits, so it ends on any bytes. The record at
    // lastpos itself is included.
    for (uint64_t pos = 36; pos <= lastpos && pos + 24 <= b.size();) {
        at.push_back((uint32_t)pos);
        // The engine writes a structure description's datalen true: every record is
        // followed by the next at 24 + datalen.
        pos += 24 + (uint64_t)BE32At(b, pos + 20);
    }
    return at;
}

// ---- The outcome as text -----------------------------------------------------------

// What each run of each journal gave (the table is at the end of this file).
struct Expected {
    // The case's name, a slash and the index of the run: "trailing/2" is the third run of that
    // case.
    const char *id;
    // Part of the fingerprinted text as well. It is kept readable so that a failure shows at once
    // whether entries, positions or alerts moved, or only something deeper.
    const char *summary;
    uint64_t fingerprint;
};
// Declared here because Check calls it, while the table it searches stands at the end.
const Expected *ExpectedOutcome(const std::string &id);

// The 64-bit FNV-1a hash: each byte is mixed in before the multiplication, so the order of the
// bytes counts. Taking them as unsigned char keeps bytes from 0x80 up from being sign-extended,
// which would make the result depend on the platform.
uint64_t Fingerprint(const std::string &s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Joins the halves into one signed number: hi 1 and lo 5 give 4294967301, and hi -1 with lo
// 0xFFFFFFFF gives -1. hi goes through an unsigned 32-bit cast first, so its sign does not spread
// over the upper bits before the shift.
std::string Pos64Text(const FilePos64 &p)
{
    return std::to_string((int64_t)((uint64_t)(uint32_t)p.hi << 32 | p.lo));
}

// Check drives the rest. For each run it resets the fixture, writes the journal, analyses it,
// turns the context into text through Outcome, and compares that text's summary and hash with the
// table.
class AnalyseOutcome : public AnalyseTest {
protected:
    // GoogleTest sets a fixture up once per test, but one test here makes many runs. Repeating the
    // pair by hand gives each run a new context, and seen is cleared so that alerts and debug
    // lines of the run before do not reach the next text.
    void Reset()
    {
        TearDown();
        SetUp();
        seen = Seen();
    }

    // The line that a failing case prints: what the eye checks first.
    std::string Summary(bool ok) const
    {
        // This line is compared with the table and is also the first line of the full text, so
        // changing its format changes every summary and every fingerprint.
        std::ostringstream o;
        o << (ok ? "ok" : "refused") << " entries=" << ctx.entrycount << " lastdone=" << ctx.lastdone
          << " cutpos=" << ctx.cutpos << " dropped=" << (int)ctx.txndropped << " alerts=";
        for (int a : seen.Alerts())
            o << a << ",";
        return o.str();
    }

    // Writes everything that the fingerprint covers. Wording, spacing and order are all part of
    // it: a change here, however small, makes every row of the table stale even when the analysis
    // is the same.
    std::string Outcome(bool ok, bool traced) const
    {
        std::ostringstream o;
        o << Summary(ok) << "\n";
        // Read from the context after the analysis, not from the file, so corrections made in
        // memory show.
        const headerlog &h = ctx.headerlog;
        o << "header " << h.opcount << " " << h.spare << " " << Pos64Text(h.lastop) << " " << Pos64Text(h.firstop)
          << " " << h.lognum << " " << h.baseid << " " << h.lastpos << "\n";
        o << "dbcounter " << Pos64Text(ctx.dbcounter) << " selection " << ctx.selection << " integ "
          << ctx.integfirst << " " << ctx.integlast << " readpos " << ctx.readpos << " damaged "
          << (int)ctx.damaged << "\n";
        o << "tables " << ctx.tablecount << " structpos " << ctx.structpos << " names";
        // Without a handle the line just ends after its label, which keeps "none" apart from a
        // list of bytes. Bytes are written as numbers, so unprintable ones show too.
        if (ctx.tablenames != 0) {
            const unsigned char *n = static_cast<const unsigned char *>(HDeref(ctx.tablenames));
            for (int32_t i = 0; i < GetHandleSize(ctx.tablenames); i++)
                o << " " << (int)n[i];
        }
        o << "\nshown";
        if (ctx.shownfields != 0) {
            const unsigned char *n = static_cast<const unsigned char *>(HDeref(ctx.shownfields));
            for (int32_t i = 0; i < GetHandleSize(ctx.shownfields); i++)
                o << " " << (int)n[i];
        }
        o << "\n";
        // Pairs the alert numbers with the texts by index, so it relies on Alerts() giving one
        // number for each entry of shown, in the same order.
        const std::vector<int> alerts = seen.Alerts();
        for (size_t i = 0; i < alerts.size(); i++)
            o << "alert " << alerts[i] << " [" << seen.shown[i].text << "]\n";
        for (const std::string &d : seen.debug)
            o << "debug " << d << "\n";
        // The engine's own record is read after the run, so any change the analysis makes to it is
        // pinned.
        LogInfo li = GetLogInfo(Engine().loginfo);
        o << "loginfo " << li.baseid << " " << li.counter << " " << li.lognum << "\n";
        // Only a run with the option set has its trace read. The text gets its size and hash, not
        // its lines, so a changed trace shows up as a changed number only.
        if (traced) {
            Bytes t = ReadFile(dir.File("Analyse"));
            // std::hex stays in force on a stream, hence the switch back to decimal for the
            // numbers that follow.
            o << "trace " << t.size() << " " << std::hex << Fingerprint(std::string(t.begin(), t.end()))
              << std::dec << "\n";
        }
        // A run that ends without an index is still pinned by everything written above.
        if (ctx.opindex == 0) {
            o << "no index\n";
            return o.str();
        }
        // Taken from the block's size and not from entrycount, so entries that the block holds
        // beyond the count are written as well.
        int32_t held = GetHandleSize(ctx.opindex) / kEntrySize;
        o << "block " << GetHandleSize(ctx.opindex) << "\n";
        // The operations listed, counted afresh.
        RestoreContext copy = ctx;
        // Clearing the stored count makes ListedOperations count again. It is done on a copy, so
        // that the context under test keeps the value the analysis left in it.
        copy.countedindex = 0;
        o << "listed " << ListedOperations(&copy) << "\n";
        // Runs of empty entries are folded into one line with their number. The index printed with
        // each real entry is its true place in the block, so the folding hides no shift.
        int32_t zeros = 0;
        for (int32_t i = 0; i < held; i++) {
            OperationEntry e = Entry(i);
            if (e.kind == 0 && e.stamp == 0 && e.where == 0) {
                zeros++;
                continue;
            }
            // The pending run is written before the entry that ends it, which keeps the lines in
            // block order.
            if (zeros != 0)
                o << "zeros " << zeros << "\n";
            zeros = 0;
            o << i << " " << e.kind << " " << e.stamp;
            // For these kinds a where other than 0 is the key of a transaction's record and not a
            // file position. A close without a transaction has 0 there and takes the other branch,
            // as "@0".
            if (e.kind >= StartTrans && e.kind <= CancelTrans && e.where != 0) {
                TransRecord tr;
                // A record that cannot be fetched is written into the text instead of failing the
                // test, so this outcome would be pinned too. The line is already ended here, hence
                // the continue.
                if (!GetTransRecord(ctx.transactions, e.where, &tr)) {
                    o << " no record\n";
                    continue;
                }
                o << " T " << tr.pos << " " << tr.stamp << " " << tr.count1 << " " << tr.count2 << " " << tr.count3
                  << " " << tr.npos << ":";
                // The positions are written in the order the iterator gives them, so a change of
                // order alters the fingerprint even when the set of positions is the same.
                TransPositions c;
                uint32_t at = 0;
                if (TransPositionsBegin(ctx.transactions, e.where, &c))
                    while (NextTransPosition(&c, &at))
                        o << " " << at;
            } else {
                o << " @" << e.where;
            }
            o << "\n";
        }
        // Writes the run of empty entries that reaches the end of the block, which no later entry
        // would flush.
        if (zeros != 0)
            o << "zeros " << zeros << "\n";
        return o.str();
    }

public:
    // The tests fill this with brace lists, so the order of the members matters: {c, false, true}
    // is an incomplete run without the option.
    struct Run {
        // How far the engine's own record says the database has come, against the journal's
        // firstop and lastop.
        int64_t counter;
        // Holds the option through the analysis. It turns on the trace and lets a damaged journal
        // pass: "bad-tag/0" is refused, while "bad-tag/6", with the same counter and the option,
        // is accepted.
        bool option = false;
        bool incomplete = false;
        // The runs in this file all leave it at 1.
        uint32_t lognum = 1;
    };

protected:

    // Analyses the bytes once per run and checks each outcome against its fingerprint.
    void Check(const std::string &name, const Bytes &bytes, const std::vector<Run> &runs)
    {
        for (size_t k = 0; k < runs.size(); k++) {
            const Run &run = runs[k];
            // The index is part of the id, so inserting or reordering runs in a test ties later
            // rows of the table to the wrong runs. New runs belong at the end.
            std::string id = name + "/" + std::to_string(k);
            SCOPED_TRACE(id);
            Reset();
            // Written anew for each run, so whatever an analysis does to the file cannot reach the
            // next one.
            WriteFile(File(), bytes);
            if (run.option)
                HoldOption(true);
            ctx.incomplete = run.incomplete;
            bool ok = Analyse(File(), {0xBA5E, run.counter, run.lognum});
            // The text is taken before ListedOperations is called on the context below, so that
            // call cannot influence what is fingerprinted.
            std::string text = Outcome(ok, run.option);
            if (ctx.opindex != 0) {
                // The count the list shows, as the analysis left it, is the count afresh.
                RestoreContext copy = ctx;
                copy.countedindex = 0;
                EXPECT_EQ(ListedOperations(&ctx), ListedOperations(&copy));
            }
            // Let go before the comparison, because the path for a missing row leaves the loop
            // body early and the option would stay held for the next run.
            if (run.option)
                HoldOption(false);
            uint64_t got = Fingerprint(text);
            // Done before the lookup and whatever the result, so passing cases and those without a
            // row are written too. The file name uses a dash, because the slash in the id would be
            // taken as a folder.
            if (const char *folder = getenv("ZY_OUTCOME_DIR")) {
                std::filesystem::create_directories(folder);
                std::ofstream(std::string(folder) + "/" + name + "-" + std::to_string(k) + ".txt") << text;
            }
            // Room enough: the text is 2 + 16 + 3 characters and the closing zero, 22 in all. The
            // zeros in front keep each fingerprint at 16 digits, in the form of the table's rows.
            char hex[32];
            snprintf(hex, sizeof hex, "0x%016llxull", (unsigned long long)got);
            const Expected *want = ExpectedOutcome(id);
            // A new case has no row yet. The message is a complete row for the table, and the loop
            // goes on so that one test run yields all of them.
            if (want == nullptr) {
                ADD_FAILURE() << "no expected outcome: {\"" << id << "\", \"" << Summary(ok) << "\", " << hex << "},";
                continue;
            }
            EXPECT_EQ(Summary(ok), want->summary);
            // On a mismatch the message holds the row as it would have to read now. If the summary
            // agreed and only this fails, the difference lies deeper, and the full texts have to
            // be compared.
            EXPECT_EQ(got, want->fingerprint) << "got {\"" << id << "\", \"" << Summary(ok) << "\", " << hex << "},";
        }
    }
};

// Counters of the engine's record at the places that matter: none held, part held
// (wherever that falls, inside a transaction too), all held, ahead, a new database.
std::vector<AnalyseOutcome::Run> CounterRuns(int64_t firstop, int64_t lastop)
{
    // With firstop 0 and lastop 300 the counters are 0, 100, 151, 300, 307 and 0. The order fixes
    // the run numbers 0 to 5 in the table. When firstop is 0 the last run equals the first, so
    // "new-database/5" has the fingerprint of "new-database/0"; otherwise a counter of 0 is
    // refused with alert 206.
    return {{firstop}, {firstop + (lastop - firstop) / 3}, {firstop + (lastop - firstop) / 2 + 1},
            {lastop},  {lastop + 7},                       {0}};
}

// Filled by position, so a member added to or moved within Shape must be matched here. Each
// generated case is a copy of this with a few members changed; editing a value changes the bytes
// of every case that does not set it.
const Shape kBase = {
    /*seed*/ 1, /*records*/ 3000, /*processes*/ 3, /*txn*/ 30, /*close*/ 15, /*cancel*/ 25, /*stray*/ 2,
    /*zero*/ 5, /*global*/ 0, /*event*/ 3, /*structureEvery*/ 0, /*maxData*/ 200, /*bigEvery*/ 0,
    /*at72*/ false, /*leaveOpen*/ false, kIntact, /*firstop*/ 1000, /*lastopShift*/ 0, /*opcount*/ -1,
};

TEST_F(AnalyseOutcome, GeneratedJournals)
{
    struct Case {
        const char *name;
        Shape shape;
    };
    std::vector<Case> cases;
    // Changes a copy, so one case's settings never reach the next. Each case also has its own
    // seed, so its journal differs from the others throughout and not just where its setting
    // bites.
    auto add = [&](const char *name, std::function<void(Shape &)> change) {
        Shape s = kBase;
        change(s);
        cases.push_back({name, s});
    };
    add("interleaved", [](Shape &) {});
    add("open-at-the-end", [](Shape &s) { s.seed = 21; s.leaveOpen = true; });
    add("new-database", [](Shape &s) { s.seed = 22; s.firstop = 0; });
    // Opening at 60 and closing at 5 among 40 processes keeps many transactions open side by side.
    // Most operations end up inside them, which is why only 292 entries come of 3000 records.
    add("many-processes", [](Shape &s) { s.seed = 2; s.processes = 40; s.txnPercent = 60; s.closePercent = 5; });
    // Transactions are left open as in "open-at-the-end", but the outcome differs: there they are
    // dropped with alert 223, here dropped is 0 and no alert appears.
    add("global-closes", [](Shape &s) { s.seed = 3; s.globalPermille = 8; s.zeroPermille = 20; s.leaveOpen = true; });
    add("stray-and-events", [](Shape &s) { s.seed = 4; s.strayPercent = 20; s.eventPercent = 25; });
    add("structures-along", [](Shape &s) { s.seed = 5; s.structureEvery = 97; s.leaveOpen = true; });
    add("start-at-72", [](Shape &s) { s.seed = 6; s.at72 = true; s.firstop = 0; });
    // The header ends 40 operations early, which gives alert 219 and a cutpos other than 0 in the
    // accepted runs.
    add("trailing", [](Shape &s) { s.seed = 7; s.lastopShift = -40; });
    add("trailing-open", [](Shape &s) { s.seed = 8; s.lastopShift = -25; s.globalPermille = 3; s.leaveOpen = true; });
    // The one generated case where the incomplete run (7) has another fingerprint than run 0: the
    // header promises operations that the journal does not hold.
    add("lastop-beyond", [](Shape &s) { s.seed = 9; s.lastopShift = 12; });
    add("big-data", [](Shape &s) { s.seed = 10; s.bigEvery = 700; });
    add("bad-tag", [](Shape &s) { s.seed = 11; s.damage = kBadTagLate; });
    add("truncated", [](Shape &s) { s.seed = 12; s.damage = kTruncated; s.leaveOpen = true; });
    add("busy-start", [](Shape &s) { s.seed = 13; s.damage = kBusyStart; });
    add("lastpos-beyond", [](Shape &s) { s.seed = 14; s.damage = kLastposBeyond; });
    // Accepted and not refused: the walk ends at the early lastpos, and transactions open at that
    // point are dropped with alert 223.
    add("lastpos-early", [](Shape &s) { s.seed = 15; s.damage = kLastposEarly; });
    add("wrapping", [](Shape &s) { s.seed = 16; s.damage = kWrappingLength; });
    add("bad-structure", [](Shape &s) { s.seed = 17; s.damage = kBadStructureLast; });
    // The header says 0 operations for a journal of 30000 records, so an index sized from opcount
    // alone would have no room; it has to grow with what is found.
    add("opcount-zero", [](Shape &s) { s.seed = 18; s.records = 30000; s.opcount = 0; s.processes = 5; });
    // firstop lies 256 below 2^32, so the operation numbers cross that border early in the
    // journal.
    add("high-firstop", [](Shape &s) { s.seed = 19; s.firstop = 0xFFFFFF00ll; s.records = 2000; });
    // The process opens a transaction as soon as it can and closes it only with the commit laid at
    // the end, so the whole journal comes to a single entry. A counter part of the way in falls
    // inside that transaction and is refused with alert 233.
    add("one-long-transaction", [](Shape &s) { s.seed = 20; s.processes = 1; s.txnPercent = 100; s.closePercent = 0; s.zeroPermille = 0; s.firstop = 0; });

    for (const Case &c : cases) {
        Made m = Generate(c.shape);
        std::vector<Run> runs = CounterRuns(m.firstop, m.lastop);
        // Appended after the six counter runs, so in every generated case run 6 is the one with
        // the option and run 7 the incomplete one.
        runs.push_back({m.firstop, true});           // the trace, and the override of a failure
        runs.push_back({m.firstop, false, true});    // a journal restored without its last volumes
        Check(c.name, m.bytes, runs);
    }
}

// Many transactions, across the arena's chunks and the index's growth.
TEST_F(AnalyseOutcome, LargeGeneratedJournal)
{
    Shape s = kBase;
    s.seed = 99;
    s.records = 400000;
    s.processes = 6;
    s.txnPercent = 50;
    s.closePercent = 30;
    s.maxData = 120;
    // Far below the number of operations laid, so the index has to grow many times past a size
    // taken from the header.
    s.opcount = 1000;
    s.lastopShift = -100;
    s.globalPermille = 1;
    Made m = Generate(s);
    Check("large", m.bytes, {{m.firstop}, {m.firstop + (m.lastop - m.firstop) / 2}});
}

TEST_F(AnalyseOutcome, WorkloadJournals)
{
    // Both journals are made and read into memory before the first Check, whose Reset tears the
    // fixture down and sets it up again.
    Bytes a = WorkloadJournal(dir, "a", 5, 20000, 4, 40, 20);
    Bytes b = WorkloadJournal(dir, "b", 6, 5000, 3, 30, 0);
    // The same header offsets that Generate patches: lastop at 8 and 12, firstop at 16 and 20,
    // high half first.
    auto lastopOf = [](const Bytes &j) { return (int64_t)((uint64_t)BE32At(j, 8) << 32 | BE32At(j, 12)); };
    auto firstopOf = [](const Bytes &j) { return (int64_t)((uint64_t)BE32At(j, 16) << 32 | BE32At(j, 20)); };

    Check("workload-a", a, CounterRuns(firstopOf(a), lastopOf(a)));
    Check("workload-b", b, CounterRuns(firstopOf(b), lastopOf(b)));

    // Cut where transactions are open: they are dropped (or, with a close of process
    // 0 somewhere, abandoned); the header still names the whole journal's end.
    std::vector<uint32_t> at = RecordStarts(a);
    Bytes cut = a;
    // Cuts exactly where a record starts, so the file ends with a whole record and there is no
    // torn data. lastpos is then set to the record before the cut, which is now the last one.
    cut.resize(at[at.size() * 2 / 3]);
    PutBE32(cut, 32, at[at.size() * 2 / 3 - 1]);
    Check("workload-cut", cut, {{firstopOf(a)}, {firstopOf(a) + 5000}, {firstopOf(a), false, true}});

    // The header vouches for fewer operations than the journal holds: trailing entries.
    Bytes trailing = a;
    // Only the header changes; the records stay whole. The two later runs put the engine's counter
    // right at this new end and 10 beyond it, among the trailing operations, and both are refused
    // with alert 233.
    int64_t less = lastopOf(a) - 3000;
    PutBE32(trailing, 8, (uint32_t)(less >> 32));
    PutBE32(trailing, 12, (uint32_t)less);
    Check("workload-trailing", trailing, {{firstopOf(a)}, {less}, {less + 10}});
}

// ---- The outcomes, as the analysis gave them ---------------------------------------

const Expected kExpected[] = {
    {"interleaved/0", "ok entries=1066 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x0147eaebef592083ull},
    {"interleaved/1", "ok entries=1066 lastdone=377 cutpos=0 dropped=0 alerts=", 0x5f1f89b6fdf0bb74ull},
    {"interleaved/2", "ok entries=1066 lastdone=585 cutpos=0 dropped=0 alerts=", 0x9e4d0284d53ac2a9ull},
    {"interleaved/3", "ok entries=1066 lastdone=1065 cutpos=0 dropped=0 alerts=", 0x42b3bd1a0b245d1bull},
    {"interleaved/4", "ok entries=1066 lastdone=1065 cutpos=0 dropped=0 alerts=", 0xf235811c0195667bull},
    {"interleaved/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x6e1dd2203b6cbb87ull},
    {"interleaved/6", "ok entries=1066 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xc0cc9a17dd067ad1ull},
    {"interleaved/7", "ok entries=1066 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x0147eaebef592083ull},
    {"open-at-the-end/0", "ok entries=980 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0xab77fa9baa385df0ull},
    {"open-at-the-end/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=223,233,", 0x00b44c1913430ddcull},
    {"open-at-the-end/2", "ok entries=980 lastdone=527 cutpos=0 dropped=1 alerts=223,", 0x7ded4104f220d936ull},
    {"open-at-the-end/3", "ok entries=980 lastdone=979 cutpos=0 dropped=1 alerts=223,", 0x670edb5c36a7a7edull},
    {"open-at-the-end/4", "ok entries=980 lastdone=979 cutpos=0 dropped=1 alerts=223,", 0x531a56c3c2b260e1ull},
    {"open-at-the-end/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x0ae59ae3915155c6ull},
    {"open-at-the-end/6", "ok entries=980 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0x3d1c1f7a39e9ae06ull},
    {"open-at-the-end/7", "ok entries=980 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0xab77fa9baa385df0ull},
    {"new-database/0", "ok entries=888 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x00ab17113c1f7ff8ull},
    {"new-database/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x47a1b7dec33888e0ull},
    {"new-database/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0xd962eb67e45e2d4aull},
    {"new-database/3", "ok entries=888 lastdone=887 cutpos=0 dropped=0 alerts=", 0x748e3975e0cd12d5ull},
    {"new-database/4", "ok entries=888 lastdone=887 cutpos=0 dropped=0 alerts=", 0x68990dc4050fa0fbull},
    {"new-database/5", "ok entries=888 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x00ab17113c1f7ff8ull},
    {"new-database/6", "ok entries=888 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x0036bece677bd087ull},
    {"new-database/7", "ok entries=888 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x00ab17113c1f7ff8ull},
    {"many-processes/0", "ok entries=292 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xae307be6befb1f99ull},
    {"many-processes/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0xa1e7fbd2933c0f04ull},
    {"many-processes/2", "ok entries=292 lastdone=189 cutpos=0 dropped=0 alerts=", 0x318c1a07811eec8bull},
    {"many-processes/3", "ok entries=292 lastdone=291 cutpos=0 dropped=0 alerts=", 0x55e58d6a45d8f253ull},
    {"many-processes/4", "ok entries=292 lastdone=291 cutpos=0 dropped=0 alerts=", 0x0003080c7ba716e3ull},
    {"many-processes/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x7a9a000d2dd0f3deull},
    {"many-processes/6", "ok entries=292 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x6a41f56c631592c9ull},
    {"many-processes/7", "ok entries=292 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xae307be6befb1f99ull},
    {"global-closes/0", "ok entries=1042 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xb141271437e3dfc3ull},
    {"global-closes/1", "ok entries=1042 lastdone=369 cutpos=0 dropped=0 alerts=", 0x9e0826b353345c5bull},
    {"global-closes/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x5239132c458a7363ull},
    {"global-closes/3", "ok entries=1042 lastdone=1041 cutpos=0 dropped=0 alerts=", 0xc83116a6f98207d1ull},
    {"global-closes/4", "ok entries=1042 lastdone=1041 cutpos=0 dropped=0 alerts=", 0xe66e27995b0fd8b1ull},
    {"global-closes/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0xa95cfed870ed5482ull},
    {"global-closes/6", "ok entries=1042 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x2e26cc806759a5d2ull},
    {"global-closes/7", "ok entries=1042 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xb141271437e3dfc3ull},
    {"stray-and-events/0", "ok entries=888 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x36b8a82286ac509cull},
    {"stray-and-events/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x2889cb4720611e5cull},
    {"stray-and-events/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x46824dd667680550ull},
    {"stray-and-events/3", "ok entries=888 lastdone=886 cutpos=0 dropped=0 alerts=", 0x0ce41f22155723eaull},
    {"stray-and-events/4", "ok entries=888 lastdone=887 cutpos=0 dropped=0 alerts=", 0x9bd3001ba23172f9ull},
    {"stray-and-events/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x459010bf7e2bbf1aull},
    {"stray-and-events/6", "ok entries=888 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x6b8fded5e26adbb2ull},
    {"stray-and-events/7", "ok entries=888 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x36b8a82286ac509cull},
    {"structures-along/0", "ok entries=1055 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0x1dc333ba3ced33b4ull},
    {"structures-along/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=223,233,", 0x98556369bec230e8ull},
    {"structures-along/2", "ok entries=1055 lastdone=562 cutpos=0 dropped=1 alerts=223,", 0x0275cd9042539b5dull},
    {"structures-along/3", "ok entries=1055 lastdone=1054 cutpos=0 dropped=1 alerts=223,", 0x77be219ed4940914ull},
    {"structures-along/4", "ok entries=1055 lastdone=1054 cutpos=0 dropped=1 alerts=223,", 0x674d5d3166b046ecull},
    {"structures-along/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x3e1cf5d4df3cdc41ull},
    {"structures-along/6", "ok entries=1055 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0xbbc901a38e2b0026ull},
    {"structures-along/7", "ok entries=1055 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0x1dc333ba3ced33b4ull},
    {"start-at-72/0", "ok entries=953 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x09f493c683b2c2acull},
    {"start-at-72/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x4b2b31a23233af59ull},
    {"start-at-72/2", "ok entries=953 lastdone=474 cutpos=0 dropped=0 alerts=", 0xdc31eb75cc5d3bd3ull},
    {"start-at-72/3", "ok entries=953 lastdone=952 cutpos=0 dropped=0 alerts=", 0x5524b95db37245beull},
    {"start-at-72/4", "ok entries=953 lastdone=952 cutpos=0 dropped=0 alerts=", 0x213d6d0b8be285f6ull},
    {"start-at-72/5", "ok entries=953 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x09f493c683b2c2acull},
    {"start-at-72/6", "ok entries=953 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xf1bf1e7463001932ull},
    {"start-at-72/7", "ok entries=953 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x09f493c683b2c2acull},
    {"trailing/0", "ok entries=951 lastdone=-1 cutpos=258919 dropped=0 alerts=219,", 0x2f933424e0421365ull},
    {"trailing/1", "refused entries=0 lastdone=-1 cutpos=258919 dropped=0 alerts=233,", 0x1f86582b4ca86918ull},
    {"trailing/2", "refused entries=0 lastdone=-1 cutpos=258919 dropped=0 alerts=233,", 0xc62b29afb405797dull},
    {"trailing/3", "refused entries=0 lastdone=-1 cutpos=258919 dropped=0 alerts=233,", 0xae4f362d049ee6f8ull},
    {"trailing/4", "refused entries=0 lastdone=-1 cutpos=258919 dropped=0 alerts=233,", 0x59a3cc982ab3c14bull},
    {"trailing/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0xf1cda72f2a2ffb11ull},
    {"trailing/6", "ok entries=951 lastdone=-1 cutpos=258919 dropped=0 alerts=219,", 0xeb7233be04bd145full},
    {"trailing/7", "ok entries=951 lastdone=-1 cutpos=258919 dropped=0 alerts=219,", 0x2f933424e0421365ull},
    {"trailing-open/0", "ok entries=1011 lastdone=-1 cutpos=249017 dropped=0 alerts=219,", 0xeaa7ef8509cdec72ull},
    {"trailing-open/1", "refused entries=0 lastdone=-1 cutpos=249017 dropped=0 alerts=233,", 0x4b508d1be1ed7301ull},
    {"trailing-open/2", "ok entries=1011 lastdone=520 cutpos=249017 dropped=0 alerts=219,", 0xe320fa4023b110f3ull},
    {"trailing-open/3", "refused entries=0 lastdone=-1 cutpos=249017 dropped=0 alerts=233,", 0xedcac3ed348173b9ull},
    {"trailing-open/4", "ok entries=1011 lastdone=1008 cutpos=249017 dropped=0 alerts=219,", 0x4ca4e1b7a09a7adbull},
    {"trailing-open/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x08667ff24c2ffe18ull},
    {"trailing-open/6", "ok entries=1011 lastdone=-1 cutpos=249017 dropped=0 alerts=219,", 0x1d15ec4fdf55aa43ull},
    {"trailing-open/7", "ok entries=1011 lastdone=-1 cutpos=249017 dropped=0 alerts=219,", 0xeaa7ef8509cdec72ull},
    {"lastop-beyond/0", "ok entries=1038 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x8538980963b3a7b3ull},
    {"lastop-beyond/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x126d5da12a9ac92cull},
    {"lastop-beyond/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x2bc5a687cb6050b3ull},
    {"lastop-beyond/3", "ok entries=1038 lastdone=1037 cutpos=0 dropped=0 alerts=", 0x6d01e59df644e54eull},
    {"lastop-beyond/4", "ok entries=1038 lastdone=1037 cutpos=0 dropped=0 alerts=", 0xebdaaf108218e3ceull},
    {"lastop-beyond/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0xb6c9ef5b5a80f2efull},
    {"lastop-beyond/6", "ok entries=1038 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x1eae939d457143e0ull},
    {"lastop-beyond/7", "ok entries=1038 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x3e2f98acc7b26a87ull},
    {"big-data/0", "ok entries=965 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x0bab3835e3205322ull},
    {"big-data/1", "ok entries=965 lastdone=343 cutpos=0 dropped=0 alerts=", 0x7751394949622384ull},
    {"big-data/2", "ok entries=965 lastdone=502 cutpos=0 dropped=0 alerts=", 0x90de17c0a4a710cdull},
    {"big-data/3", "ok entries=965 lastdone=963 cutpos=0 dropped=0 alerts=", 0x0dadd3a9b76c624cull},
    {"big-data/4", "ok entries=965 lastdone=964 cutpos=0 dropped=0 alerts=", 0x7526d6adad1635e5ull},
    {"big-data/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0xa60f7c694ed99939ull},
    {"big-data/6", "ok entries=965 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x17175745e3630e99ull},
    {"big-data/7", "ok entries=965 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x0bab3835e3205322ull},
    {"bad-tag/0", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0xc183685b2ccb94beull},
    {"bad-tag/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x39f0218efb2a668aull},
    {"bad-tag/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x5f592409ea280736ull},
    {"bad-tag/3", "refused entries=0 lastdone=660 cutpos=0 dropped=1 alerts=202,", 0x22d084d59391cec6ull},
    {"bad-tag/4", "refused entries=0 lastdone=660 cutpos=0 dropped=1 alerts=202,", 0x5ca888c599ee97b2ull},
    {"bad-tag/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x1191589cea75ba63ull},
    {"bad-tag/6", "ok entries=661 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x8d7f023dfeabb498ull},
    {"bad-tag/7", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0xc183685b2ccb94beull},
    {"truncated/0", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x70b4127f6c1bdefdull},
    {"truncated/1", "refused entries=0 lastdone=360 cutpos=0 dropped=1 alerts=202,", 0x7af9f459613bcdd8ull},
    {"truncated/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0xeceec5078de2b715ull},
    {"truncated/3", "refused entries=0 lastdone=1055 cutpos=0 dropped=1 alerts=202,", 0x5703fa21b1356b72ull},
    {"truncated/4", "refused entries=0 lastdone=1055 cutpos=0 dropped=1 alerts=202,", 0x58f4f59b83e4030eull},
    {"truncated/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x6bcd70bead960601ull},
    {"truncated/6", "ok entries=1056 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0xc0b41b48e9e20784ull},
    {"truncated/7", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x70b4127f6c1bdefdull},
    {"busy-start/0", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x8f5c1e38c5ea2af1ull},
    {"busy-start/1", "refused entries=0 lastdone=337 cutpos=0 dropped=1 alerts=202,", 0x5266511dba94ff14ull},
    {"busy-start/2", "refused entries=0 lastdone=337 cutpos=0 dropped=1 alerts=202,", 0xe8a4c1c2279db910ull},
    {"busy-start/3", "refused entries=0 lastdone=337 cutpos=0 dropped=1 alerts=202,", 0x41e5b85bab562624ull},
    {"busy-start/4", "refused entries=0 lastdone=337 cutpos=0 dropped=1 alerts=202,", 0x1f0cfe2bd5e34b68ull},
    {"busy-start/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x2cd67c5546c0e7f4ull},
    {"busy-start/6", "ok entries=338 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x11c7004d639f129bull},
    {"busy-start/7", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x8f5c1e38c5ea2af1ull},
    {"lastpos-beyond/0", "ok entries=932 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xcaab94c4df468fa0ull},
    {"lastpos-beyond/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x7ca03e468eb7b321ull},
    {"lastpos-beyond/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0xb41432d94448b24dull},
    {"lastpos-beyond/3", "ok entries=932 lastdone=931 cutpos=0 dropped=0 alerts=", 0xfa4018a5b7a91275ull},
    {"lastpos-beyond/4", "ok entries=932 lastdone=931 cutpos=0 dropped=0 alerts=", 0xaa196d7729445935ull},
    {"lastpos-beyond/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x0ea973767f9b8a44ull},
    {"lastpos-beyond/6", "ok entries=932 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xb671efd34c39285cull},
    {"lastpos-beyond/7", "ok entries=932 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xcaab94c4df468fa0ull},
    {"lastpos-early/0", "ok entries=471 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0x70473f5c445b37bdull},
    {"lastpos-early/1", "ok entries=471 lastdone=337 cutpos=0 dropped=1 alerts=223,", 0xa4387b624867e4fcull},
    {"lastpos-early/2", "ok entries=471 lastdone=470 cutpos=0 dropped=1 alerts=223,", 0x6bf2193459f6a9c0ull},
    {"lastpos-early/3", "ok entries=471 lastdone=470 cutpos=0 dropped=1 alerts=223,", 0x1cb9b4efc0660380ull},
    {"lastpos-early/4", "ok entries=471 lastdone=470 cutpos=0 dropped=1 alerts=223,", 0xa9a8efb333f03764ull},
    {"lastpos-early/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0xa8d83a0f5f65963bull},
    {"lastpos-early/6", "ok entries=471 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0x49395dde7ea89e2full},
    {"lastpos-early/7", "ok entries=471 lastdone=-1 cutpos=0 dropped=1 alerts=223,", 0x70473f5c445b37bdull},
    {"wrapping/0", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0xd81b306c08779048ull},
    {"wrapping/1", "refused entries=0 lastdone=322 cutpos=0 dropped=1 alerts=202,", 0x53a0582d99cf83ebull},
    {"wrapping/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0x5769530ed20bb1c0ull},
    {"wrapping/3", "refused entries=0 lastdone=703 cutpos=0 dropped=1 alerts=202,", 0xcd4683267d0d21b8ull},
    {"wrapping/4", "refused entries=0 lastdone=703 cutpos=0 dropped=1 alerts=202,", 0xe5bbc1d2d3e2873cull},
    {"wrapping/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0xf7b8e3ca5b6ffe39ull},
    {"wrapping/6", "ok entries=704 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0xdb8ea40d61473baaull},
    {"wrapping/7", "refused entries=0 lastdone=-1 cutpos=0 dropped=1 alerts=202,", 0xd81b306c08779048ull},
    {"bad-structure/0", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=202,", 0x2affb5739577d828ull},
    {"bad-structure/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=202,", 0xf93dd62a324b8920ull},
    {"bad-structure/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=202,", 0x960446b8431ade1cull},
    {"bad-structure/3", "refused entries=0 lastdone=913 cutpos=0 dropped=0 alerts=202,", 0x7e3404a5c5ccfbe1ull},
    {"bad-structure/4", "refused entries=0 lastdone=913 cutpos=0 dropped=0 alerts=202,", 0x3695196e2e08c66dull},
    {"bad-structure/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x67212570b7eab7e9ull},
    {"bad-structure/6", "ok entries=914 lastdone=-1 cutpos=0 dropped=0 alerts=202,", 0x0de44a38a3dd3a0full},
    {"bad-structure/7", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=202,", 0x2affb5739577d828ull},
    {"opcount-zero/0", "ok entries=9881 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x40b6c3ddf5f085b5ull},
    {"opcount-zero/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0xf082e64acd1969c9ull},
    {"opcount-zero/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x8987bd6b9ac99604ull},
    {"opcount-zero/3", "ok entries=9881 lastdone=9880 cutpos=0 dropped=0 alerts=", 0xdeccbf22d5547bdcull},
    {"opcount-zero/4", "ok entries=9881 lastdone=9880 cutpos=0 dropped=0 alerts=", 0x1142b63803064530ull},
    {"opcount-zero/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0x7403237b56af9b9bull},
    {"opcount-zero/6", "ok entries=9881 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xac14459e3c35dd58ull},
    {"opcount-zero/7", "ok entries=9881 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x40b6c3ddf5f085b5ull},
    {"high-firstop/0", "ok entries=656 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x297dcd91cc9ccdfeull},
    {"high-firstop/1", "ok entries=656 lastdone=271 cutpos=0 dropped=0 alerts=", 0xa578c6765e964990ull},
    {"high-firstop/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x9a97337a45b91868ull},
    {"high-firstop/3", "ok entries=656 lastdone=655 cutpos=0 dropped=0 alerts=", 0xb6bacb531313cb66ull},
    {"high-firstop/4", "ok entries=656 lastdone=655 cutpos=0 dropped=0 alerts=", 0xe33707cf933db182ull},
    {"high-firstop/5", "refused entries=0 lastdone=0 cutpos=0 dropped=0 alerts=206,", 0xf17c9927df6f8df9ull},
    {"high-firstop/6", "ok entries=656 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xfd17286b0bd5c4ecull},
    {"high-firstop/7", "ok entries=656 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x297dcd91cc9ccdfeull},
    {"one-long-transaction/0", "ok entries=1 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x711393243d603656ull},
    {"one-long-transaction/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x1d21e7405c1ee393ull},
    {"one-long-transaction/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x4eb91851983fe792ull},
    {"one-long-transaction/3", "ok entries=1 lastdone=0 cutpos=0 dropped=0 alerts=", 0xde1f5c6698d25900ull},
    {"one-long-transaction/4", "ok entries=1 lastdone=0 cutpos=0 dropped=0 alerts=", 0x2857badce11201f4ull},
    {"one-long-transaction/5", "ok entries=1 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x711393243d603656ull},
    {"one-long-transaction/6", "ok entries=1 lastdone=-1 cutpos=0 dropped=0 alerts=", 0xfef415b4e1baaf91ull},
    {"one-long-transaction/7", "ok entries=1 lastdone=-1 cutpos=0 dropped=0 alerts=", 0x711393243d603656ull},
    {"large/0", "ok entries=148339 lastdone=-1 cutpos=21211436 dropped=0 alerts=219,", 0xe98611a89840029full},
    {"large/1", "ok entries=148339 lastdone=74557 cutpos=21211436 dropped=0 alerts=219,", 0x21a22f437ca01973ull},
    {"workload-a/0", "ok entries=5938 lastdone=0 cutpos=0 dropped=0 alerts=", 0x208686ef90a0c728ull},
    {"workload-a/1", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x44b0a05492787862ull},
    {"workload-a/2", "ok entries=5938 lastdone=2902 cutpos=0 dropped=0 alerts=", 0xe81d0ff2f27a4519ull},
    {"workload-a/3", "ok entries=5938 lastdone=5937 cutpos=0 dropped=0 alerts=", 0x9c9ec3806532d33aull},
    {"workload-a/4", "ok entries=5938 lastdone=5937 cutpos=0 dropped=0 alerts=", 0xf97c89386488aefcull},
    {"workload-a/5", "ok entries=5938 lastdone=0 cutpos=0 dropped=0 alerts=", 0x208686ef90a0c728ull},
    {"workload-b/0", "ok entries=1930 lastdone=0 cutpos=0 dropped=0 alerts=", 0xa3064e52d70db5f0ull},
    {"workload-b/1", "ok entries=1930 lastdone=641 cutpos=0 dropped=0 alerts=", 0x16179e7a0ccd968bull},
    {"workload-b/2", "refused entries=0 lastdone=-1 cutpos=0 dropped=0 alerts=233,", 0x860b542eab9a041dull},
    {"workload-b/3", "ok entries=1930 lastdone=1929 cutpos=0 dropped=0 alerts=", 0x5d42e8c14a2c82dbull},
    {"workload-b/4", "ok entries=1930 lastdone=1929 cutpos=0 dropped=0 alerts=", 0x4d22429de61eb0c5ull},
    {"workload-b/5", "ok entries=1930 lastdone=0 cutpos=0 dropped=0 alerts=", 0xa3064e52d70db5f0ull},
    {"workload-cut/0", "ok entries=3906 lastdone=0 cutpos=0 dropped=1 alerts=223,", 0x56bd407c029cce82ull},
    {"workload-cut/1", "ok entries=3906 lastdone=1527 cutpos=0 dropped=1 alerts=223,", 0x9311e04caa553919ull},
    {"workload-cut/2", "ok entries=3906 lastdone=0 cutpos=0 dropped=1 alerts=223,", 0x56bd407c029cce82ull},
    {"workload-trailing/0", "ok entries=5140 lastdone=0 cutpos=1825244 dropped=0 alerts=219,", 0xd4b014d57261ebdcull},
    {"workload-trailing/1", "refused entries=0 lastdone=-1 cutpos=1825244 dropped=0 alerts=233,", 0x111fca7fa0b2a970ull},
    {"workload-trailing/2", "refused entries=0 lastdone=-1 cutpos=1825244 dropped=0 alerts=233,", 0x623db408479eccfdull},
};

// A linear search in which the first match wins, so ids must be unique. The comparison is by
// content, since one side is a std::string. Without a match it returns null, which Check reports
// as a missing row.
const Expected *ExpectedOutcome(const std::string &id)
{
    for (const Expected &e : kExpected)
        if (id == e.id)
            return &e;
    return nullptr;
}

}  // namespace
