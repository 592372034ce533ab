// Record images and their text forms: round trips over every type, refusal of every
// damaged image, display texts, and the script value syntax.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"
#include "moments.h"
#include "record_image.h"
#include "record_text.h"
#include "structure_file.h"

namespace {

using namespace zy;

// Turns assignment texts into records, records into byte images and back, and compares what comes
// out at each end. Demo loads the fixture's structure and Parse fills a record for one of its
// tables; the image tests then pass the record to EncodeRecord and the bytes to DecodeRecord or
// CheckRecord, whole or damaged. Tables and fields are picked by position, so their order in the
// fixture's structure matters: table 0 serves as customers, table 2 as orders. Both helpers report
// with EXPECT, because gtest's ASSERT macros need a function returning void. The calendar test at
// the end uses no schema.
Schema Demo() {
    Schema s;
    std::string error;
    EXPECT_TRUE(LoadStructureFile(enginetest::DemoStructure(), &s, &error)) << error;
    return s;
}

// The record starts out as EmptyRecord gives it, so a field the text leaves out stays as it was
// there. A text that fails to parse marks the test as failed, but the record is still returned and
// the caller runs on.
RecordValue Parse(const Schema &s, const TableDef &t, const std::string &text) {
    RecordValue r = EmptyRecord(s, t);
    size_t pos = 0;
    std::string error;
    EXPECT_TRUE(ParseAssignments(s, t, text, &pos, &r, &error)) << error;
    return r;
}

TEST(RecordImage, EveryTypeRoundTripsThroughImageAndText) {
    const Schema s = Demo();
    const TableDef &customers = s.tables[0];
    const TableDef &orders = s.tables[2];
    // Several values sit at an edge: -32768 is the lowest 16-bit integer, 2147483647 the highest
    // 32-bit one, and February 29 exists because 2024 is a leap year. Name and Notes carry escaped
    // quotes and a newline, which the text form must write so that it can read them again.
    const RecordValue c = Parse(s, customers,
                                "Name=\"Ann \\\"A\\\" Lee\" City=Lyon Balance=-12.75 Notes=\"two\\nlines\" "
                                "Since=2024-02-29 Active=true Visits=-32768 Number=2147483647 Photo=0x00ff10");
    // The second row names Product alone, so the round trip also covers columns left empty.
    // 23:59:59 is the last second of a day, and 1904-01-01 is day 0, as DisplayTexts shows.
    const RecordValue o = Parse(s, orders,
                                "Customer=7 Placed=1904-01-01 At=23:59:59 Paid=false "
                                "Lines=[ {Product=1 Quantity=2 UnitPrice=0.1 Note=\"a b\"} {Product=3} ]");
    // The first pair spells out its type so that the bare braces of the second can be taken as the
    // same type.
    for (const auto &[table, rec] : {std::pair<const TableDef *, RecordValue>{&customers, c}, {&orders, o}}) {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(EncodeRecord(s, *table, rec, &image, &error)) << error;
        RecordValue back;
        ASSERT_TRUE(DecodeRecord(s, *table, image.data(), image.size(), &back, &error)) << error;
        const std::string text = FormatAssignments(s, *table, rec);
        // The records are compared through their text forms. A difference the text does not show
        // would slip through here, which is why the bytes are compared as well further down.
        EXPECT_EQ(FormatAssignments(s, *table, back), text);
        // The text form reads back into the same image.
        std::vector<uint8_t> again;
        ASSERT_TRUE(EncodeRecord(s, *table, Parse(s, *table, text), &again, &error)) << error;
        EXPECT_EQ(again, image) << text;
    }
    // Field 4 is the subtable Lines, counting Customer, Placed, At and Paid before it. Its display
    // text gives the number of rows and nothing of their content.
    EXPECT_EQ(o.fields[4].rows.size(), 2u);
    EXPECT_EQ(FieldDisplayText(o.fields[4]), "<2 rows>");
}

TEST(RecordImage, RefusesEveryTruncationTrailingBytesAndLies) {
    const Schema s = Demo();
    const TableDef &orders = s.tables[2];
    const RecordValue o = Parse(s, orders, "Customer=7 Lines=[ {Product=1 Note=xy} {Quantity=4} ]");
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(EncodeRecord(s, orders, o, &image, &error));
    RecordValue r;
    // Runs from an empty image up to one byte short of the whole, so the intact image is not among
    // the refused ones.
    for (size_t n = 0; n < image.size(); ++n)
        EXPECT_FALSE(DecodeRecord(s, orders, image.data(), n, &r, &error)) << "length " << n;
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    EXPECT_FALSE(DecodeRecord(s, orders, longer.data(), longer.size(), &r, &error));
    // The words are checked too, so that the refusal is known to come from the extra byte and not
    // from some other test of the image.
    EXPECT_NE(error.find("after the end"), std::string::npos) << error;

    // Field 1 of Orders is a longint: its type byte sits right after the count.
    std::vector<uint8_t> wrongType = image;
    // The field count takes bytes 0 and 1, so the first type byte is at index 2.
    wrongType[2] = kReal;
    EXPECT_FALSE(DecodeRecord(s, orders, wrongType.data(), wrongType.size(), &r, &error));
    // A row count far beyond the bytes that follow must fail fast, not allocate.
    std::vector<uint8_t> rows = image;
    // A longint, a date and a time take a type byte and four bytes of value, a boolean a type byte
    // and one. The sum is 20: byte 19 holds the subtable's type, which the next line confirms, and
    // bytes 20 to 23 its row count.
    const size_t countAt = 2 + 5 + 5 + 5 + 2 + 1;  // count, longint, date, time, boolean, subtable type
    ASSERT_EQ(rows[countAt - 1], kSubtable);
    // With all four bytes at 0xFF the count is the same in either byte order, 4294967295 if read
    // as unsigned.
    rows[countAt] = rows[countAt + 1] = rows[countAt + 2] = rows[countAt + 3] = 0xFF;
    EXPECT_FALSE(DecodeRecord(s, orders, rows.data(), rows.size(), &r, &error));
    // A table with another field count.
    EXPECT_FALSE(DecodeRecord(s, s.tables[0], image.data(), image.size(), &r, &error));
}

// The check the engine makes of every image the module sends must take exactly what
// decoding takes, and refuse with the same words: every cut, every byte changed to a
// few telling values (a type byte, a length or count made huge or small, a time or a
// boolean out of range), of an image of every table.
TEST(RecordImage, CheckAgreesWithDecodingOnEveryDamagedImage) {
    const Schema s = Demo();
    // One text for each table, looked up by the table's position in the schema. A table added to
    // the fixture's structure needs its text added here at the same position.
    const char *texts[] = {
        "Name=Ann City=Lyon Balance=1.5 Notes=\"n\" Since=2024-02-29 Active=true Visits=-3 Number=9 Photo=0x0102",
        "Title=Lamp Price=12.5 Stock=4 Weight=0.25 Added=2020-01-01 Label=0xff",
        "Customer=7 Placed=1999-12-31 At=23:59:59 Paid=true "
        "Lines=[ {Product=1 Quantity=2 UnitPrice=0.1 Note=\"a b\"} {Product=3 Note=z} ]",
        "Order=2 Total=3.25 Issued=2001-02-03 Printed=00:00:01 Scan=0x00 Remarks=\"r\"",
    };
    const uint8_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFF};
    size_t refused = 0;
    for (size_t t = 0; t < s.tables.size(); ++t) {
        const TableDef &table = s.tables[t];
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(EncodeRecord(s, table, Parse(s, table, texts[t]), &image, &error)) << error;
        // Both messages start as the same word, so on an image that both accept, the comparison
        // also shows that neither wrote a message the other did not. EXPECT lets the run go on
        // after a disagreement and name the others; the verdict counted is the decoder's.
        auto agree = [&](const std::vector<uint8_t> &bytes, size_t n, const std::string &what) {
            RecordValue r;
            std::string decoded = "untouched", checked = "untouched";
            const bool decodes = DecodeRecord(s, table, bytes.data(), n, &r, &decoded);
            const bool checks = CheckRecord(s, table, bytes.data(), n, &checked);
            EXPECT_EQ(checks, decodes) << table.name << ": " << what;
            EXPECT_EQ(checked, decoded) << table.name << ": " << what;
            refused += !decodes;
        };
        agree(image, image.size(), "whole");
        for (size_t n = 0; n < image.size(); ++n) agree(image, n, "cut at " + std::to_string(n));
        std::vector<uint8_t> longer = image;
        longer.push_back(0);
        agree(longer, longer.size(), "one byte more");
        for (size_t at = 0; at < image.size(); ++at)
            for (uint8_t v : values) {
                // Each change is made on a fresh copy, so one byte at most differs from the good
                // image. Where the byte already had that value the image stays whole, and both
                // functions must accept it.
                std::vector<uint8_t> changed = image;
                changed[at] = v;
                agree(changed, changed.size(), "byte " + std::to_string(at) + " = " + std::to_string(v));
            }
    }
    // The damage reached the checks: most of those images are refused.
    EXPECT_GT(refused, 100u);
}

TEST(RecordImage, RefusesValuesTheFormatCannotHold) {
    const Schema s = Demo();
    const TableDef &customers = s.tables[0];
    // The values are built by hand because the parser would stop some of them first, as it does
    // with Visits=40000; here the encoder itself must refuse. 40000 is beyond the 32767 of a
    // signed 16-bit integer, and the last case puts an alpha into a field of another type.
    struct Case { const char *what; int field; FieldValue v; } cases[] = {
        {"alpha of 81", 0, [] { FieldValue v; v.type = kAlpha; v.bytes.assign(81, 'a'); return v; }()},
        {"integer of 40000", 6, [] { FieldValue v; v.type = kInteger; v.integer = 40000; return v; }()},
        {"boolean 2", 5, [] { FieldValue v; v.type = kBoolean; v.integer = 2; return v; }()},
        {"wrong type", 2, [] { FieldValue v; v.type = kAlpha; return v; }()},
    };
    for (const Case &c : cases) {
        RecordValue r = EmptyRecord(s, customers);
        // The rest of the record stays empty, so this one field is what the refusal is about.
        r.fields[c.field] = c.v;
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(EncodeRecord(s, customers, r, &image, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(RecordImage, DisplayTexts) {
    // Fills all the value members whatever the type; the type decides which of them the display
    // text is made from. A time counts seconds: 3600 * 9 + 5 reads as 09:00:05.
    auto value = [](FieldType t, int64_t i, double d, std::string b) {
        FieldValue v;
        v.type = t;
        v.integer = i;
        v.real = d;
        v.bytes = b;
        return v;
    };
    struct Case { FieldValue v; const char *text; } cases[] = {
        {value(kReal, 0, 0.1, ""), "0.1"},
        {value(kReal, 0, 1.0 / 3.0, ""), "0.3333333333333333"},
        {value(kReal, 0, -2.5e20, ""), "-2.5e+20"},
        {value(kDate, DaysFromCivil(2026, 12, 20), 0, ""), "2026-12-20"},
        {value(kDate, 0, 0, ""), "1904-01-01"},
        {value(kTime, 3600 * 9 + 5, 0, ""), "09:00:05"},
        {value(kBoolean, 1, 0, ""), "true"},
        {value(kPicture, 0, 0, "abc"), "<3 bytes>"},
        {value(kBlob, 0, 0, ""), "<0 bytes>"},
        {value(kInteger, -7, 0, ""), "-7"},
        {value(kAlpha, 0, 0, "Lyon"), "Lyon"},
    };
    for (const Case &c : cases) EXPECT_EQ(FieldDisplayText(c.v), c.text);
    // The text of a real must keep enough digits to read back as exactly the same double, hence
    // the plain equality.
    EXPECT_EQ(std::strtod(FormatReal(1.0 / 3.0).c_str(), nullptr), 1.0 / 3.0);
}

TEST(RecordText, RefusesBadAssignments) {
    const Schema s = Demo();
    const TableDef &customers = s.tables[0];
    const char *bad[] = {
        "Nobody=1",                // no such field
        "Since=2023-02-29",        // not a day of 2023
        "Since=2024-13-01",
        "Visits=40000",            // beyond 16 bits
        "Number=2147483648",       // beyond 32 bits
        "Active=maybe",
        "Photo=0xabc",             // odd digit count
        "Photo=0xzz",
        "Balance=12abc",
        "Name=\"open",             // unterminated
        "Name",                    // no value
        "Balance=\"1\"",           // quotes are for texts
    };
    for (const char *text : bad) {
        RecordValue r = EmptyRecord(s, customers);
        size_t pos = 0;
        std::string error;
        EXPECT_FALSE(ParseAssignments(s, customers, text, &pos, &r, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    const TableDef &orders = s.tables[2];
    // In turn: a list that is not closed, a row without the list's brackets, and a row that is not
    // closed.
    for (const char *text : {"Lines=[ {Product=1}", "Lines={Product=1}", "Lines=[ {Product=1 ]"}) {
        RecordValue r = EmptyRecord(s, orders);
        size_t pos = 0;
        std::string error;
        EXPECT_FALSE(ParseAssignments(s, orders, text, &pos, &r, &error)) << text;
    }
}

TEST(Moments, StampsAndCalendarRoundTrip) {
    uint32_t stamp = 0;
    ASSERT_TRUE(ParseStamp("1904-01-01 00:00:00", &stamp));
    EXPECT_EQ(stamp, 0u);
    ASSERT_TRUE(ParseStamp("1993-11-12 23:49:05", &stamp));
    // 32823 days of 86400 seconds make 2835907200, and 23:49:05 adds 85745.
    EXPECT_EQ(stamp, 2835992945u);  // a moment whose count is known
    EXPECT_EQ(FormatStamp(stamp), "1993-11-12 23:49:05");
    EXPECT_TRUE(ParseStamp("2040-02-06 06:28:15", &stamp));
    // The last second that 32 bits can hold: 49710 days make 4294944000, and 06:28:15 adds 23295.
    // One second more would wrap to 0, so it must be refused, like a moment before the origin.
    EXPECT_EQ(stamp, 0xFFFFFFFFu);
    EXPECT_FALSE(ParseStamp("2040-02-06 06:28:16", &stamp));
    EXPECT_FALSE(ParseStamp("1903-12-31 23:59:59", &stamp));
    EXPECT_FALSE(ParseStamp("2026-01-05 24:00:00", &stamp));
    // Day numbers are signed and go well beyond the range of stamps. Counted from 1904-01-01, day
    // 59 is February 29 of that leap year, day 60 March 1, and day 36524 is 2003-12-31. The loop
    // shows that the two functions undo each other; it does not pin the origin.
    for (int64_t days : {-1000000ll, -1ll, 0ll, 59ll, 60ll, 36524ll, 1000000ll}) {
        int y, m, d;
        CivilFromDays(days, &y, &m, &d);
        EXPECT_EQ(DaysFromCivil(y, m, d), days);
    }
}

}  // namespace
