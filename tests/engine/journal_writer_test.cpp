// The journal writer's bytes, read back by a decoder written here from the format
// alone: header fields, counters, record chain, tags, reopening, crash tails and
// refused appends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "engine_fixture.h"
#include "journal_writer.h"

namespace {

using enginetest::Be16;
using enginetest::Be32;
using enginetest::ReadBytes;
using enginetest::TempDir;
using enginetest::WriteBytes;
using Bytes = std::vector<uint8_t>;

// Widens the first word before shifting it, since shifting a 32-bit value by 32 is undefined.
// Bytes 00 00 00 01 00 00 00 05 give 1 << 32 | 5, which is 0x100000005.
int64_t Pos64(const Bytes &b, size_t at) {
    return (int64_t)((uint64_t)Be32(b, at) << 32 | Be32(b, at + 4));
}

// Members stand in file order, lastop before firstop, because DecodeHeader fills them by position.
// Swapping two here without moving their offsets there would exchange the values silently.
struct Header {
    uint32_t opcount, spare;
    int64_t lastop, firstop;
    uint32_t lognum, baseid, lastpos;
};

// One decoded record. pos is the file offset of its 24-byte header, and data holds only the
// payload after it. process, user and recnum are signed so that values such as -2 and -1 come back
// negative.
struct Rec {
    uint32_t pos, tag, stamp;
    int kind;
    int16_t process, user, tablenum;
    int32_t recnum;
    Bytes data;
};

// The size check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value. A short buffer is therefore reported, but decoding still goes on.
Header DecodeHeader(const Bytes &b) {
    EXPECT_GE(b.size(), 36u);
    return Header{Be32(b, 0),     Be32(b, 4),  Pos64(b, 8), Pos64(b, 16),
                  Be32(b, 24),    Be32(b, 28), Be32(b, 32)};
}

// Length of a structure description by its layout (checked against datalen).
size_t DescriptionLength(const Bytes &b, size_t at, bool wide) {
    // n is the size of a name slot, head the rest of a block header after its field count, field
    // the rest of a field after its name and type. A wide field thus takes 32 + 2 + 32 = 66 bytes
    // and a narrow one 16 + 2 + 28 = 46.
    size_t n = wide ? 32 : 16, head = wide ? 30 : 24, field = wide ? 32 : 28, p = at;
    // The mask undoes sign extension, so a stored FF FF counts as 65535 tables instead of turning
    // into a negative number.
    unsigned tables = (unsigned)Be16(b, p) & 0xFFFF;
    p += 2;
    for (unsigned t = 0; t < tables; t++) {
        p += n;
        // Counts the field blocks still to be read for this table, beginning with its own. A field
        // of type 7 adds one more block later in the bytes: with one such field the count goes 1,
        // 0 on entry, 1 at the field, then 0 again after the second block is entered.
        size_t blocks = 1;
        while (blocks-- > 0) {
            unsigned fields = (unsigned)Be16(b, p) & 0xFFFF;
            p += 2 + head;
            for (unsigned f = 0; f < fields; f++) {
                // The type's low byte is at n + 1 in a big-endian pair, but the value tested here
                // is the byte directly after the name. at() throws when a description runs off the
                // buffer, which fails the test instead of reading stray memory.
                if (b.at(p + n) == 7) blocks++;
                p += n + 2 + field;
            }
        }
    }
    return p - at;
}

// Walks the chain as a restore does: from 36, while the next header starts at or
// before lastpos. Fails the test on a bad tag or a record past the end.
std::vector<Rec> Walk(const Bytes &b) {
    std::vector<Rec> out;
    Header h = DecodeHeader(b);
    size_t pos = 36;
    // The comparison includes equality because lastpos is where the last header starts, not where
    // the data ends; a strict one would lose the last record. Every pass advances by at least 24,
    // so the loop ends even when records carry no data.
    while (pos <= h.lastpos) {
        // Has to come before the fields are decoded, since the kind and the byte after it are read
        // without bounds checks. The records gathered so far are still returned.
        if (pos + 24 > b.size()) {
            ADD_FAILURE() << "header at " << pos << " past the end of " << b.size();
            break;
        }
        Rec r;
        r.pos = (uint32_t)pos;
        r.tag = Be32(b, pos);
        if (r.tag != 0x04049988u && r.tag != 0x04049999u) {
            ADD_FAILURE() << "bad tag at " << pos;
            break;
        }
        r.stamp = Be32(b, pos + 4);
        r.kind = b[pos + 8];
        EXPECT_EQ(b[pos + 9], 0);
        r.process = Be16(b, pos + 10);
        r.user = Be16(b, pos + 12);
        r.recnum = (int32_t)Be32(b, pos + 14);
        r.tablenum = Be16(b, pos + 18);
        uint32_t datalen = Be32(b, pos + 20);
        if (pos + 24 + datalen > b.size()) {
            ADD_FAILURE() << "data of " << pos << " past the end";
            break;
        }
        r.data.assign(b.begin() + (long)pos + 24, b.begin() + (long)(pos + 24 + datalen));
        // These kinds carry a structure description, so its length is measured a second way, from
        // its own counts. The record's tag decides between wide and narrow slots.
        if (r.kind == 7 || (r.kind >= 11 && r.kind <= 13)) {
            EXPECT_EQ(DescriptionLength(b, pos + 24, r.tag == 0x04049999u), datalen);
        }
        pos += 24 + datalen;
        out.push_back(r);
    }
    return out;
}

// The smallest schema with both a text and a number field. Its description takes 198 bytes when
// wide and 136 when narrow, the sizes that later tests expect.
zy::Schema OneTable(bool wide) {
    zy::Schema s;
    s.wide = wide;
    s.tables.push_back({"Clients", {{"Name", zy::kAlpha, -1}, {"Age", zy::kInteger, -1}}});
    return s;
}

// Builds a record with fixed user and table. The stamps lie above 2147483647, so treating them as
// signed anywhere would show. With recnum -1 the unsigned sum wraps to 3899999999, which is well
// defined.
zy::JournalRecord Op(uint8_t kind, int16_t process, int32_t recnum, Bytes data = {}) {
    zy::JournalRecord r;
    r.kind = kind;
    r.process = process;
    r.user = 3;
    r.recnum = recnum;
    r.tablenum = 1;
    r.stamp = 3900000000u + (uint32_t)recnum;
    r.data = data;
    return r;
}

// With no operation logged, lastop equals firstop. The starting counter 41 is thus the one before
// the first operation, which would be logged as 42.
TEST(JournalWriter, NewJournalIsAHeaderThatVouchesForNoRecord) {
    TempDir dir;
    std::string error;
    zy::JournalWriter *w = zy::CreateJournal(dir / "a.journal", 7, 0xCAFEF00D, 41, &error);
    ASSERT_NE(w, nullptr) << error;
    zy::CloseJournal(w);
    Bytes b = ReadBytes(dir / "a.journal");
    ASSERT_EQ(b.size(), 36u);
    Header h = DecodeHeader(b);
    EXPECT_EQ(h.opcount, 0u);
    EXPECT_EQ(h.firstop, 41);
    EXPECT_EQ(h.lastop, 41);
    EXPECT_EQ(h.lognum, 7u);
    EXPECT_EQ(h.baseid, 0xCAFEF00Du);
    // Below 36, so a walk from 36 reads nothing rather than a header at the end.
    EXPECT_LT(h.lastpos, 36u);
    EXPECT_TRUE(Walk(b).empty());
}

TEST(JournalWriter, RecordsAndCountersReadBackExactly) {
    TempDir dir;
    std::string error;
    const int64_t firstop = 0x100000005LL;   // needs the high half
    zy::JournalWriter *w = zy::CreateJournal(dir / "a.journal", 2, 99, firstop, &error);
    ASSERT_NE(w, nullptr) << error;
    ASSERT_TRUE(zy::AppendStructure(w, OneTable(true), 7, 1, 3900000000u));
    // The flag tells whether a step is an operation that moves the counter. Four steps are
    // flagged, of kinds 1, 2 and 3, which is where the opcount of 4 and the lastop distance of 4
    // come from.
    std::vector<std::pair<zy::JournalRecord, bool>> script = {
        {Op(4, 2, 0), false},
        {Op(1, 2, 10, {1, 2, 3}), true},
        {Op(3, 2, 10, {4, 5}), true},
        {Op(5, 2, 0), false},
        {Op(2, 1, 11), true},
        {Op(1, -2, -1, {9}), true},   // negative numbers, the end-marker shape
        {Op(8, 1, 0), false},
        {Op(42, 1, 0, {7, 7}), false},   // a kind nobody knows is still carried
    };
    int64_t counter = firstop;
    for (auto &step : script) {
        // The counter is raised before the append because an operation is logged under its own new
        // number. The steps that don't count are handed the number reached so far.
        if (step.second) counter++;
        ASSERT_TRUE(zy::AppendRecord(w, step.first, counter)) << zy::JournalLastError(w);
    }
    ASSERT_TRUE(zy::FlushJournal(w, true));
    Bytes b = ReadBytes(dir / "a.journal");
    // Compared while the writer is still open: after a flush, the length it tracks must match what
    // is really in the file.
    EXPECT_EQ(zy::JournalLength(w), b.size());
    zy::CloseJournal(w);

    Header h = DecodeHeader(b);
    EXPECT_EQ(h.opcount, 4u);
    EXPECT_EQ(h.firstop, firstop);
    EXPECT_EQ(h.lastop - h.firstop, 4);
    // firstop sits at offsets 16 to 23 as 00 00 00 01 00 00 00 05, so the 1 has to land in byte
    // 19. Checking raw bytes catches a byte-order mistake made alike by writer and decoder.
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[19], 1);   // high half of firstop, big-endian
    std::vector<Rec> recs = Walk(b);
    // An ASSERT, because the loop below indexes recs. The extra record is the structure at index
    // 0, which shifts the script's records by one.
    ASSERT_EQ(recs.size(), script.size() + 1);
    EXPECT_EQ(recs[0].kind, 7);
    // Two bytes of table count, a 32-byte name, 2 + 30 bytes of block header and two fields of 66
    // make 198.
    EXPECT_EQ(recs[0].data.size(), 198u);
    EXPECT_EQ(recs[0].process, 1);
    for (size_t i = 0; i < script.size(); i++) {
        const zy::JournalRecord &want = script[i].first;
        const Rec &got = recs[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.tag, 0x04049999u);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.process, want.process);
        EXPECT_EQ(got.user, want.user);
        EXPECT_EQ(got.recnum, want.recnum);
        EXPECT_EQ(got.tablenum, want.tablenum);
        EXPECT_EQ(got.stamp, want.stamp);
        EXPECT_EQ(got.data, want.data);
    }
    // lastpos is the last record's own header, and nothing follows that record.
    EXPECT_EQ(h.lastpos, recs.back().pos);
    EXPECT_EQ(recs.back().pos + 24 + recs.back().data.size(), b.size());
}

// A record written before any structure gets the wide tag. The switch to narrow begins with the
// structure's own record, and later records inherit it.
TEST(JournalWriter, NarrowStructureGivesNarrowTagsFromThenOn) {
    TempDir dir;
    std::string error;
    zy::JournalWriter *w = zy::CreateJournal(dir / "n.journal", 1, 1, 0, &error);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(zy::AppendRecord(w, Op(4, 1, 0), 0));
    ASSERT_TRUE(zy::AppendStructure(w, OneTable(false), 11, 1, 5));
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 1, {1}), 1));
    zy::CloseJournal(w);
    std::vector<Rec> recs = Walk(ReadBytes(dir / "n.journal"));
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].tag, 0x04049999u);
    EXPECT_EQ(recs[1].tag, 0x04049988u);
    EXPECT_EQ(recs[1].kind, 11);
    // In narrow form the sum is 2 + 16 + 2 + 24 + 2 * 46 = 136.
    EXPECT_EQ(recs[1].data.size(), 136u);
    EXPECT_EQ(recs[2].tag, 0x04049988u);
}

TEST(JournalWriter, RefusedAppendsChangeNothing) {
    TempDir dir;
    std::string error;
    zy::JournalWriter *w = zy::CreateJournal(dir / "r.journal", 1, 1, 10, &error);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 1, {1}), 11));
    ASSERT_TRUE(zy::FlushJournal(w, false));
    // The flush before this puts the accepted record on disk, so the snapshot holds the complete
    // journal that the refusals must leave alone.
    Bytes before = ReadBytes(dir / "r.journal");
    // The attempts are lambdas without captures, which convert to plain function pointers;
    // whatever they need must arrive through the two parameters. They run in turn on one writer,
    // so a change made by one would also show in the checks after the next.
    struct Case {
        const char *what;
        bool (*attempt)(zy::JournalWriter *, const zy::Schema &);
    } cases[] = {
        {"counter does not move", [](zy::JournalWriter *writer, const zy::Schema &) {
             return zy::AppendRecord(writer, Op(3, 1, 1, {2}), 11);
         }},
        {"counter skips one", [](zy::JournalWriter *writer, const zy::Schema &) {
             return zy::AppendRecord(writer, Op(2, 1, 1), 13);
         }},
        {"structure kind through AppendRecord", [](zy::JournalWriter *writer, const zy::Schema &) {
             return zy::AppendRecord(writer, Op(7, 1, 0, {0, 0}), 0);
         }},
        {"kind 8 with a structure", [](zy::JournalWriter *writer, const zy::Schema &s) {
             return zy::AppendStructure(writer, s, 8, 1, 0);
         }},
        {"name too long for narrow", [](zy::JournalWriter *writer, const zy::Schema &) {
             zy::Schema bad = OneTable(false);
             // The name has 16 characters, exactly the size of the narrow slot, and is refused all
             // the same.
             bad.tables[0].fields[0].name = "SixteenCharsLong";
             return zy::AppendStructure(writer, bad, 7, 1, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.attempt(w, OneTable(true)));
        EXPECT_FALSE(zy::JournalLastError(w).empty());
        EXPECT_EQ(zy::JournalHeader(w).lastop, 11);
        EXPECT_EQ(zy::JournalHeader(w).opcount, 1u);
    }
    // Flushing again pushes out anything a refused append might have left in the buffer. Without
    // it the comparison could pass while stray bytes were still waiting in memory.
    ASSERT_TRUE(zy::FlushJournal(w, false));
    EXPECT_EQ(ReadBytes(dir / "r.journal"), before);
    // The refused narrow structure did not change the tag of what follows.
    ASSERT_TRUE(zy::AppendRecord(w, Op(2, 1, 1), 12));
    zy::CloseJournal(w);
    std::vector<Rec> recs = Walk(ReadBytes(dir / "r.journal"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].tag, 0x04049999u);
}

// The old bytes are compared as well as the result, so a version that truncated the file first and
// then refused would fail.
TEST(JournalWriter, CreateRefusesAnExistingFile) {
    TempDir dir;
    WriteBytes(dir / "old.journal", Bytes(100, 0xAB));
    std::string error;
    EXPECT_EQ(zy::CreateJournal(dir / "old.journal", 1, 1, 0, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(dir / "old.journal"), Bytes(100, 0xAB));
}

TEST(JournalWriter, HeaderOnDiskNeverVouchesForMissingBytes) {
    TempDir dir;
    std::string error;
    std::string path = dir / "c.journal";
    zy::JournalWriter *w = zy::CreateJournal(path, 1, 1, 0, &error);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 1, {1, 2}), 1));
    ASSERT_TRUE(zy::FlushJournal(w, false));
    Bytes flushed = ReadBytes(path);
    // Enough unflushed data to force the buffer out to the file, then no flush.
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 2, Bytes(3u << 20, 0x5A)), 2));
    ASSERT_TRUE(zy::AppendRecord(w, Op(3, 1, 2, {3}), 3));
    Bytes crashed = ReadBytes(path);   // what a crash now would leave
    // Shows that unflushed bytes did reach the file. If they had all stayed in memory, the checks
    // on the header below would prove nothing about a torn tail.
    EXPECT_GT(crashed.size(), flushed.size());
    Header h = DecodeHeader(crashed);
    EXPECT_EQ(h.lastop, 1);
    std::vector<Rec> recs = Walk(crashed);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].data, (Bytes{1, 2}));
    zy::CloseJournal(w);

    // Reopening the crashed copy drops the tail the header never vouched for, so
    // the next record follows the last vouched one directly.
    WriteBytes(dir / "copy.journal", crashed);
    w = zy::OpenJournalForAppend(dir / "copy.journal", &error);
    ASSERT_NE(w, nullptr) << error;
    EXPECT_EQ(zy::JournalHeader(w).lastop, 1);
    // The length starts again from the flushed size, 36 + 24 + 2 = 62, not from the larger size of
    // the crashed copy.
    EXPECT_EQ(zy::JournalLength(w), flushed.size());
    // Counter 2 was used by a record in the dropped tail. It is free again because the header on
    // disk still says 1.
    ASSERT_TRUE(zy::AppendRecord(w, Op(2, 1, 1), 2));
    zy::CloseJournal(w);
    recs = Walk(ReadBytes(dir / "copy.journal"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].pos, flushed.size());
    EXPECT_EQ(recs[1].kind, 2);
    EXPECT_EQ(DecodeHeader(ReadBytes(dir / "copy.journal")).opcount, 2u);
}

TEST(JournalWriter, ReopenAppendsWhereTheJournalEnds) {
    TempDir dir;
    std::string error;
    std::string path = dir / "o.journal";
    zy::JournalWriter *w = zy::CreateJournal(path, 4, 5, 100, &error);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(zy::AppendStructure(w, OneTable(false), 7, 1, 1));
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 1, {1}), 101));
    zy::CloseJournal(w);

    w = zy::OpenJournalForAppend(path, &error);
    ASSERT_NE(w, nullptr) << error;
    zy::JournalState s = zy::JournalHeader(w);
    EXPECT_EQ(s.opcount, 1u);
    EXPECT_EQ(s.firstop, 100);
    EXPECT_EQ(s.lastop, 101);
    EXPECT_EQ(s.lognum, 4u);
    EXPECT_EQ(s.baseid, 5u);
    // The rule that an operation must be exactly one above lastop outlives the reopening: 101 is
    // taken, and 102 is accepted next.
    EXPECT_FALSE(zy::AppendRecord(w, Op(1, 1, 2, {2}), 101));
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 2, {2}), 102));
    zy::CloseJournal(w);
    Bytes b = ReadBytes(path);
    std::vector<Rec> recs = Walk(b);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[2].tag, 0x04049988u);   // still the narrow structure's tag
    EXPECT_EQ(DecodeHeader(b).lastop - DecodeHeader(b).firstop, 2);

    // A cut-back leaves lastpos at the end of the file: appending continues there.
    Bytes cut = b;
    cut.resize(recs[2].pos);
    // Stores the position big-endian, highest byte first. The structure ends at 36 + 24 + 136 =
    // 196 and the first operation at 196 + 25 = 221, so the bytes become 00 00 00 DD and lastpos
    // equals the size of the cut file.
    for (int i = 0; i < 4; i++) cut[32 + i] = (uint8_t)(recs[2].pos >> (24 - 8 * i));
    // Offset 15 is the lowest byte of lastop. Changing it alone is enough because 102 and 101 both
    // fit in one byte and the seven above it are zero.
    cut[8 + 7] = 101 & 0xFF;   // lastop back to 101
    WriteBytes(path, cut);
    w = zy::OpenJournalForAppend(path, &error);
    ASSERT_NE(w, nullptr) << error;
    ASSERT_TRUE(zy::AppendRecord(w, Op(3, 1, 1, {3}), 102));
    zy::CloseJournal(w);
    recs = Walk(ReadBytes(path));
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[2].kind, 3);
    EXPECT_EQ(recs[2].pos, cut.size());
    EXPECT_EQ(recs[2].tag, 0x04049988u);   // taken from the first record this time
}

TEST(JournalWriter, OpenRefusesHeadersThatDoNotMatchTheFile) {
    TempDir dir;
    std::string error;
    zy::JournalWriter *w = zy::CreateJournal(dir / "g.journal", 1, 1, 0, &error);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 1, Bytes(50, 1)), 1));
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 2, Bytes(50, 2)), 2));
    zy::CloseJournal(w);
    Bytes good = ReadBytes(dir / "g.journal");
    uint32_t last = DecodeHeader(good).lastpos;
    // Returns a changed copy and leaves good intact for the other cases. The records start at 36
    // and 110 and the file ends at 184, so the cases use 185 and 113. A lastpos of exactly 184
    // would be the cut-back form, which opens.
    auto withLastpos = [&](uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; i++) b[32 + i] = (uint8_t)(v >> (24 - 8 * i));
        return b;
    };
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"shorter than a header", Bytes(good.begin(), good.begin() + 20)},
        {"lastpos past the end", withLastpos((uint32_t)good.size() + 1)},
        {"lastpos inside a record", withLastpos(last + 3)},
        {"last record cut short", Bytes(good.begin(), good.end() - 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "bad.journal", c.bytes);
        // Cleared so that a message left by the previous case cannot satisfy the check below.
        error.clear();
        EXPECT_EQ(zy::OpenJournalForAppend(dir / "bad.journal", &error), nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ReadBytes(dir / "bad.journal"), c.bytes);   // left as it was
    }
}

// A write that fails for want of room (the file-size limit stands in for a full
// disk) refuses the append, keeps the state, and leaves no half record behind.
TEST(JournalWriter, FailedWriteLeavesTheJournalAsItWas) {
    TempDir dir;
    std::string error;
    std::string path = dir / "f.journal";
    zy::JournalWriter *w = zy::CreateJournal(path, 1, 1, 0, &error);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(zy::AppendRecord(w, Op(1, 1, 1, {1}), 1));
    ASSERT_TRUE(zy::FlushJournal(w, false));
    uint32_t length = zy::JournalLength(w);

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails with
    // an error the writer can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, to 1 MiB. The hard limit stays, so the process may raise the
    // soft one again without privileges.
    small.rlim_cur = 1u << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 2 MiB payload cannot fit under the limit. The result is kept and checked only after the
    // limit and the handler are restored, so gtest's own output is not affected by them.
    bool appended = zy::AppendRecord(w, Op(1, 1, 2, Bytes(2u << 20, 7)), 2);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(appended);
    EXPECT_FALSE(zy::JournalLastError(w).empty());
    EXPECT_EQ(zy::JournalHeader(w).lastop, 1);
    EXPECT_EQ(zy::JournalLength(w), length);
    // Counter 2 can be used again, since the failed append did not consume it.
    ASSERT_TRUE(zy::AppendRecord(w, Op(2, 1, 1), 2));
    zy::CloseJournal(w);
    Bytes b = ReadBytes(path);
    std::vector<Rec> recs = Walk(b);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].kind, 2);
    // A record of kind 2 made here has no data, so the file must end 24 bytes after its header
    // starts. Leftovers of the failed write would make the file longer.
    EXPECT_EQ(recs[1].pos + 24u, b.size());
}

}  // namespace
