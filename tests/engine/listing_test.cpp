// The journal command on a journal from the writer, on the odd but valid shapes a
// restore accepts, and on damaged and garbage files, which must end the listing with
// a message and a failure status, never a crash or a hang.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "engine_fixture.h"
#include "journal_writer.h"

namespace {

using enginetest::ReadBytes;
using enginetest::TempDir;
using enginetest::WriteBytes;
using Bytes = std::vector<uint8_t>;

// Overwrites four bytes in place, highest first, so 72 is stored as 00 00 00 48. The vector must
// already reach at + 4, since the index is not checked.
void PutU32(Bytes *b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) (*b)[at + (size_t)i] = (uint8_t)(v >> (24 - 8 * i));
}

// What one run of the command gave back: its return value and the text of both output streams,
// kept apart so that tests can require one of them to be empty.
struct Listing {
    int status;
    std::string out, err;
};

// Runs the command inside the test process. argv holds just the path, with no program name before
// it, and points into a copy because the command takes writable strings. Fetching the captured
// text also ends the capture, so later test output is visible again.
Listing List(const std::string &path) {
    std::string arg = path;
    char *argv[] = {&arg[0]};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Listing r;
    r.status = zy::CmdJournal(1, argv);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// Seconds since 1904 of a UTC calendar moment, worked out by the C library.
uint32_t Stamp(int y, int mo, int d, int h, int mi, int s) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return (uint32_t)(timegm(&t) + 2082844800LL);
}

// positions is in file order, so back() is the last record's header and should equal lastpos.
struct Fixture {
    Bytes bytes;
    std::vector<uint32_t> positions;   // of each record
};

// A wide structure, a transaction of two operations, a lone operation, a close.
Fixture GoodJournal(const std::string &path) {
    std::string error;
    zy::JournalWriter *w = zy::CreateJournal(path, 5, 4242, 10, &error);
    EXPECT_NE(w, nullptr) << error;
    Fixture f;
    zy::Schema s;
    s.tables.push_back({"Clients", {{"Name", zy::kAlpha, -1}, {"Lines", zy::kSubtable, 0}}});
    s.tables.push_back({"Orders", {{"Total", zy::kReal, -1}}});
    s.subtables.push_back({"", {{"Qty", zy::kInteger, -1}}});
    // The position is taken before the append, when the journal's current length is the offset
    // where the next header will go. Kinds 1, 2 and 3 pass counters 11 to 13; the others pass 0,
    // as they don't count as operations.
    auto add = [&](uint8_t kind, int32_t recnum, uint32_t stamp, int64_t counter, Bytes data) {
        f.positions.push_back(zy::JournalLength(w));
        zy::JournalRecord r;
        r.kind = kind;
        r.process = 2;
        r.user = 6;
        r.recnum = recnum;
        r.tablenum = 1;
        r.stamp = stamp;
        r.data = data;
        EXPECT_TRUE(zy::AppendRecord(w, r, counter)) << zy::JournalLastError(w);
    };
    // The structure is appended outside the helper because AppendRecord refuses structure kinds.
    // Its position is noted by hand so that index 0 is the structure and index 1 marks where it
    // ends.
    f.positions.push_back(zy::JournalLength(w));
    EXPECT_TRUE(zy::AppendStructure(w, s, 7, 1, 0));
    add(4, 0, Stamp(2024, 2, 29, 12, 34, 56), 0, {});
    add(1, 17, Stamp(2024, 2, 29, 12, 35, 0), 11, {1, 2, 3, 4});
    add(3, 17, Stamp(2024, 2, 29, 12, 35, 1), 12, {5});
    add(5, 0, Stamp(2024, 2, 29, 12, 35, 2), 0, {});
    // These last two stamps lie close to the top of the unsigned 32-bit range, so a listing that
    // used signed arithmetic would print wrong dates.
    add(2, 18, Stamp(2039, 12, 31, 23, 59, 59), 13, {});
    add(8, 0, Stamp(2040, 1, 1, 0, 0, 0), 0, {});
    zy::CloseJournal(w);
    f.bytes = ReadBytes(path);
    return f;
}

// Looks for the prefix at line starts only. A last line without a newline counts too, and empty
// text gives 0. For example, "@36 a\nb\n@60 c" has two lines starting with "@".
size_t CountLines(const std::string &text, const std::string &prefix) {
    size_t n = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) n++;
        at = end + 1;
    }
    return n;
}

TEST(JournalListing, ListsHeaderRecordsAndStructure) {
    TempDir dir;
    Fixture f = GoodJournal(dir / "good.journal");
    Listing r = List(dir / "good.journal");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // The blank after the number is part of the search, so 3 cannot be matched by 30. The values
    // follow from the fixture: it starts at 10 and logs three operations, ending at 13.
    EXPECT_NE(r.out.find("opcount 3 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lastop 13 "), std::string::npos);
    EXPECT_NE(r.out.find("firstop 10 "), std::string::npos);
    EXPECT_NE(r.out.find("lognum 5 "), std::string::npos);
    EXPECT_NE(r.out.find("baseid 4242 "), std::string::npos);
    EXPECT_NE(r.out.find("lastpos " + std::to_string(f.positions.back()) + "\n"), std::string::npos);
    EXPECT_EQ(CountLines(r.out, "@"), f.positions.size());
    // Together with the total above, one line per known position means that no record is missing,
    // repeated or invented. The trailing blank keeps @36 from matching a longer number such as
    // @360.
    for (uint32_t p : f.positions) EXPECT_EQ(CountLines(r.out, "@" + std::to_string(p) + " "), 1u) << p;
    EXPECT_NE(r.out.find("@36  kind 7 OpenData  process 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 tables: \"Clients\" \"Orders\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kind 1 create  process 2  user 6  table 1  record 17  datalen 4  2024-02-29 12:35:00"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2039-12-31 23:59:59"), std::string::npos);
    EXPECT_NE(r.out.find("2040-01-01 00:00:00"), std::string::npos);
    EXPECT_NE(r.out.find("1904-01-01 00:00:00"), std::string::npos);   // the structure's stamp 0
}

// Shapes a restore reads without complaint: the listing reads them too, and says
// what is unusual about them.
TEST(JournalListing, OddButReadableJournals) {
    TempDir dir;
    Fixture f = GoodJournal(dir / "good.journal");
    uint32_t last = f.positions.back();

    // Inserting 36 bytes moves the first record to 72, and lastpos has to move by the same amount
    // or it would no longer point at a record header.
    Bytes shifted = f.bytes;   // junk at 36, the records from 72
    shifted.insert(shifted.begin() + 36, 36, 0xEE);
    PutU32(&shifted, 32, last + 36);
    // The last of seven records is dropped and lastpos is left equal to the file size, so a reader
    // finds no header there and must stop after 6 without an error.
    Bytes cut(f.bytes.begin(), f.bytes.begin() + last);   // cut back: lastpos is the end
    PutU32(&cut, 32, last);
    Bytes tail = f.bytes;   // records written after the last flush
    tail.insert(tail.end(), 60, 0x11);
    // Only the header is left, and a lastpos of 0 lies before the first possible record, so there
    // is nothing to walk.
    Bytes empty(f.bytes.begin(), f.bytes.begin() + 36);
    PutU32(&empty, 32, 0);

    struct Case {
        const char *what;
        Bytes bytes;
        size_t records;
        const char *says;
    } cases[] = {
        {"first record at 72", shifted, f.positions.size(), "first record is at 72"},
        {"cut back", cut, f.positions.size() - 1, "6 records"},
        {"unvouched tail", tail, f.positions.size(), "60 bytes"},
        {"no records", empty, 0, "0 records"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "odd.journal", c.bytes);
        Listing r = List(dir / "odd.journal");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(CountLines(r.out, "@"), c.records) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

TEST(JournalListing, DamagedInputEndsWithAMessage) {
    TempDir dir;
    Fixture f = GoodJournal(dir / "good.journal");
    const Bytes &g = f.bytes;
    uint32_t last = f.positions.back();
    uint32_t structEnd = f.positions[1];

    Bytes badTag = g;
    // Changes the first byte of the fourth record's tag from 0x04 to 0x44. The records before it
    // stay readable.
    badTag[f.positions[3]] ^= 0x40;
    Bytes hugeData = g;
    // The data length is at offset 20 of the header. The value is chosen to catch 32-bit sums:
    // adding 24 wraps round to 8, which would look like a record that fits.
    PutU32(&hugeData, f.positions[2] + 20, 0xFFFFFFF0u);
    Bytes structCut(g.begin(), g.begin() + structEnd - 5);
    // With lastpos at 36 the cut structure is the last record, so the message has to come from the
    // structure and not from a later header lying outside the file.
    PutU32(&structCut, 32, 36);
    Bytes structHuge = g;   // 65535 tables claimed in a description of two
    // The description begins after the 24-byte header, and its first two bytes are the table
    // count.
    structHuge[36 + 24] = 0xFF;
    structHuge[36 + 25] = 0xFF;
    // One table whose fields all open subtable blocks, cut short.
    Bytes allSubtables(g.begin(), g.begin() + 36);
    PutU32(&allSubtables, 32, 36);
    {
        Bytes rec(24, 0);
        PutU32(&rec, 0, 0x04049999u);
        rec[8] = 7;
        Bytes desc = {0, 1};
        desc.insert(desc.end(), 32, 'T');
        desc.push_back(0x10);   // 4096 fields
        desc.push_back(0x00);
        desc.insert(desc.end(), 30, 0);
        for (int i = 0; i < 300; i++) {
            // A wide field takes 66 bytes, with its type after the 32-byte name. Type 7 asks for
            // another block, so the number of blocks owed grows with each of the 300 fields,
            // although the table claims 4096.
            Bytes field(66, 0);
            field[32] = 7;
            desc.insert(desc.end(), field.begin(), field.end());
        }
        // The length is the true one, 66 + 300 * 66 = 19866, so the record itself fits in the file
        // and only reading the description can reveal that it is cut short.
        PutU32(&rec, 20, (uint32_t)desc.size());
        allSubtables.insert(allSubtables.end(), rec.begin(), rec.end());
        allSubtables.insert(allSubtables.end(), desc.begin(), desc.end());
    }
    Bytes garbage(4096);
    // A fixed seed gives the same garbage on each run, so a failure can be repeated. The bytes
    // come from the upper half because the low bits of such a generator repeat after short
    // periods.
    uint32_t x = 12345;
    for (uint8_t &b : garbage) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 16);
    }
    // Puts lastpos far beyond the 4096 bytes, so the listing cannot treat the file as one without
    // records and has to look at the garbage.
    PutU32(&garbage, 32, 0x7FFFFFFF);

    struct Case {
        const char *what;
        Bytes bytes;
        const char *says;
    } cases[] = {
        {"empty file", {}, "fewer than a journal header"},
        {"header cut short", Bytes(g.begin(), g.begin() + 30), "fewer than a journal header"},
        {"last header cut short", Bytes(g.begin(), g.begin() + last + 10), "header runs past the end"},
        {"last record's data cut short", Bytes(g.begin(), g.end() - 1), "past the end of the file"},
        {"bad tag", badTag, "bad tag"},
        {"data length past the end", hugeData, "past the end of the file"},
        {"structure cut short", structCut, "structure description"},
        {"structure claims 65535 tables", structHuge, "structure description"},
        {"structure of subtables cut short", allSubtables, "structure description"},
        {"garbage", garbage, "bad tag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "bad.journal", c.bytes);
        Listing r = List(dir / "bad.journal");
        // Only a nonzero status is required, while the text must name the kind of damage. That way
        // a case cannot pass by failing for some other reason.
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }

    Listing missing = List(dir / "none.journal");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
    // A directory is a path that exists but cannot be read as a journal. The wording is left open
    // here; some message and status 1 are enough.
    Listing folder = List(dir.path);
    EXPECT_EQ(folder.status, 1);
    EXPECT_FALSE(folder.err.empty());
    // Called directly because List passes one argument in every run. The array holds a null since
    // C++ has no empty arrays, and status 2 sets a missing argument apart from the 1 given for a
    // file that can't be opened.
    char *none[] = {nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(zy::CmdJournal(0, none), 2);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

}  // namespace
