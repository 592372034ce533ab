// Structure descriptions decoded by a reader written here from the layout: sizes in
// both widths, counted names, zero fixed parts, subtable blocks breadth-first, and the
// schemas that must be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure_desc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One decoded field, as Decode reads it back from the bytes. The tests build a zy::Schema, let
// BuildStructureDescription turn it into bytes, and compare the blocks Decode returns with the
// schema. Decode shares no code with the writer, so a mistake in the layout shows up as a
// difference rather than cancelling out.
struct Field {
    std::string name;
    int type;
};
// One run of fields in the description: a table's own fields, or those of a subtable reached from
// it. A named block therefore starts a new table, and the unnamed ones after it belong to that
// table.
struct Block {
    std::string name;   // empty for subtable blocks
    std::vector<Field> fields;
};

// Decodes a whole description into its table heads and blocks in file order; fails
// the test when a fixed part or padding byte is not zero or bytes are left over.
std::vector<Block> Decode(const Bytes &b, bool wide, size_t *tables) {
    // Byte sizes that depend on the width: `n` is a whole name slot including its length byte, so
    // names hold at most 15 or 31 characters; `head` is the zero part after a block's field count;
    // `fixed` is the zero part after a field's type and padding byte.
    const size_t n = wide ? 32 : 16, head = wide ? 30 : 24, fixed = wide ? 32 : 28;
    std::vector<Block> out;
    size_t p = 0;
    // Numbers are big-endian. at() throws on an index past the end, so a description that is too
    // short fails the test instead of reading outside the vector.
    auto u16 = [&](size_t at) { return (size_t)(b.at(at) << 8 | b.at(at + 1)); };
    // Reads a counted name: one length byte, the characters, then zeros up to the end of the slot.
    // The length must be below `n`, since the length byte takes one place of the slot itself.
    auto name = [&](size_t at) {
        size_t len = b.at(at);
        EXPECT_LT(len, n);
        for (size_t i = at + 1 + len; i < at + n; i++) EXPECT_EQ(b.at(i), 0) << "padding at " << i;
        return std::string(b.begin() + (long)at + 1, b.begin() + (long)(at + 1 + len));
    };
    auto zeros = [&](size_t at, size_t count) {
        for (size_t i = at; i < at + count; i++) EXPECT_EQ(b.at(i), 0) << "fixed part at " << i;
    };
    *tables = u16(0);
    p = 2;
    for (size_t t = 0; t < *tables; t++) {
        std::string tableName = name(p);
        p += n;
        // Blocks of this table still to be read, starting with its own. A count is enough and no
        // queue of subtables is needed, because the blocks are taken in file order. For table A of
        // the breadth-first test it is 1 at first, 2 after A's own block, 2 after the x block,
        // which adds one for `deep`, then 1 and 0.
        size_t queued = 1;
        bool first = true;
        while (queued-- > 0) {
            Block blk;
            if (first) blk.name = tableName;
            first = false;
            size_t count = u16(p);
            zeros(p + 2, head);
            p += 2 + head;
            for (size_t f = 0; f < count; f++) {
                Field fd{name(p), b.at(p + n)};
                EXPECT_EQ(b.at(p + n + 1), 0);
                zeros(p + n + 2, fixed);
                p += n + 2 + fixed;
                // Type 7 is a subtable field: it promises one more block further on, without
                // saying where.
                if (fd.type == 7) queued++;
                blk.fields.push_back(fd);
            }
            out.push_back(blk);
        }
    }
    // Ending exactly at the last byte proves that the counts and the sizes in use agree with what
    // was written.
    EXPECT_EQ(p, b.size()) << "bytes after the description";
    return out;
}

// The third value of a field is an index into Schema::subtables, and -1 for a field that has no
// subtable.
zy::Schema OneTableTwoFields() {
    zy::Schema s;
    s.tables.push_back({"Clients", {{"Name", zy::kAlpha, -1}, {"Photo", zy::kPicture, -1}}});
    return s;
}

TEST(StructureDescription, OneTableTwoFieldsInBothWidths) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Bytes b;
        std::string error;
        ASSERT_TRUE(zy::BuildStructureDescription(OneTableTwoFields(), wide, &b, &error)) << error;
        // Table count 2, then the name slot, the field count with its head, and two fields.
        // Narrow: 2 + 16 + 26 + 2 * 46 = 136. Wide: 2 + 32 + 32 + 2 * 66 = 198.
        EXPECT_EQ(b.size(), wide ? 198u : 136u);
        size_t tables;
        std::vector<Block> blocks = Decode(b, wide, &tables);
        ASSERT_EQ(tables, 1u);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].name, "Clients");
        ASSERT_EQ(blocks[0].fields.size(), 2u);
        EXPECT_EQ(blocks[0].fields[0].name, "Name");
        EXPECT_EQ(blocks[0].fields[0].type, zy::kAlpha);
        EXPECT_EQ(blocks[0].fields[1].name, "Photo");
        EXPECT_EQ(blocks[0].fields[1].type, zy::kPicture);
    }
}

TEST(StructureDescription, NoTablesIsTwoBytes) {
    Bytes b{0xEE};   // the description is appended after what is there
    // The last argument is null here: a caller that wants no message may leave the error string
    // out.
    ASSERT_TRUE(zy::BuildStructureDescription(zy::Schema{}, true, &b, nullptr));
    EXPECT_EQ(b, (Bytes{0xEE, 0, 0}));
}

// Table A's own subtable fields S1 and S2 come first, then S3 that S1 holds: a
// depth-first writer would put S3 before S2. Table B follows all of A's blocks.
TEST(StructureDescription, SubtableBlocksFollowBreadthFirst) {
    zy::Schema s;
    // Fields name their subtable by position in this list: `deep` leads to entry 2, the one with
    // z1, z2 and z3.
    s.subtables = {
        {"", {{"x", zy::kAlpha, -1}, {"deep", zy::kSubtable, 2}}},
        {"", {{"y", zy::kReal, -1}}},
        {"", {{"z1", zy::kDate, -1}, {"z2", zy::kTime, -1}, {"z3", zy::kLongint, -1}}},
    };
    s.tables.push_back({"A", {{"a", zy::kAlpha, -1}, {"s1", zy::kSubtable, 0}, {"s2", zy::kSubtable, 1}}});
    // Entry 1 is used by both tables. Its block is written out again under B, so a shared subtable
    // is repeated and not referred to.
    s.tables.push_back({"B", {{"shared", zy::kSubtable, 1}}});
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Bytes b;
        std::string error;
        ASSERT_TRUE(zy::BuildStructureDescription(s, wide, &b, &error)) << error;
        size_t tables;
        std::vector<Block> blocks = Decode(b, wide, &tables);
        ASSERT_EQ(tables, 2u);
        std::vector<std::string> order;
        for (const Block &blk : blocks)
            order.push_back(blk.name + ":" + (blk.fields.empty() ? "" : blk.fields[0].name));
        // Each block is shown as its name and its first field. A's two direct subtables, x and y,
        // come before z1, which hangs below x; B starts only after that.
        EXPECT_EQ(order, (std::vector<std::string>{"A:a", ":x", ":y", ":z1", "B:shared", ":y"}));
        EXPECT_EQ(blocks[3].fields.size(), 3u);
    }
}

// Names arrive as UTF-8 and are written as one byte a character. The literal is split after \xAC
// because a hex escape takes every hex digit that follows, and "abcdef" would be swallowed.
TEST(StructureDescription, NamesAreWindows1252CountedStrings) {
    zy::Schema s;
    // 15 characters, 17 bytes in UTF-8: fits the narrow width once converted.
    s.tables.push_back({"Caf\xC3\xA9 \xE2\x82\xAC" "abcdefghi", {{"ok", zy::kAlpha, -1}}});
    Bytes b;
    std::string error;
    ASSERT_TRUE(zy::BuildStructureDescription(s, false, &b, &error)) << error;
    // Byte 2 is the length byte of the table's name, just after the two-byte table count.
    // Characters are counted from 1 behind it, so the accented e is at 2 + 4 and the euro sign at
    // 2 + 6.
    EXPECT_EQ(b[2], 15);
    EXPECT_EQ(b[2 + 4], 0xE9);
    EXPECT_EQ(b[2 + 6], 0x80);
}

TEST(StructureDescription, RefusesWhatCannotBeWrittenFaithfully) {
    auto table = [](std::string tableName, std::string fieldName) {
        zy::Schema s;
        s.tables.push_back({tableName, {{fieldName, zy::kAlpha, -1}}});
        return s;
    };
    // There is one subtable, so 0 is the only valid index and 1 lies just past the end.
    zy::Schema badIndex;
    badIndex.subtables = {{"", {{"v", zy::kAlpha, -1}}}};
    badIndex.tables.push_back({"T", {{"sub", zy::kSubtable, 1}}});
    // Subtable 0 holds 1 and 1 holds 0; writing a block for each subtable field met would never
    // come to an end.
    zy::Schema cycle;
    cycle.subtables = {{"", {{"again", zy::kSubtable, 1}}}, {"", {{"back", zy::kSubtable, 0}}}};
    cycle.tables.push_back({"T", {{"sub", zy::kSubtable, 0}}});
    // The field count has two bytes, so 65535 is the largest it can hold and 65536 would be
    // written as 0.
    zy::Schema tooManyFields;
    tooManyFields.tables.push_back({"T", std::vector<zy::FieldDef>(65536, {"f", zy::kAlpha, -1})});

    struct Case {
        const char *what;
        zy::Schema schema;
        bool wide;
        bool ok;
    } cases[] = {
        {"15 characters narrow", table("ABCDEFGHIJKLMNO", "f"), false, true},
        {"16 characters narrow", table("ABCDEFGHIJKLMNOP", "f"), false, false},
        {"16 characters field narrow", table("T", "ABCDEFGHIJKLMNOP"), false, false},
        {"31 characters wide", table("T", std::string(31, 'w')), true, true},
        {"32 characters wide", table("T", std::string(32, 'w')), true, false},
        {"no Windows-1252 form", table("\xE8\xA1\xA8", "f"), true, false},
        {"not UTF-8", table("T", "\xC3"), true, false},
        {"subtable index out of range", badIndex, true, false},
        {"subtables that hold each other", cycle, true, false},
        {"65536 fields", tooManyFields, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Two bytes stand in the output beforehand, so a refusal that had already appended
        // something, or cleared the vector, would be noticed.
        Bytes b{1, 2};
        std::string error;
        EXPECT_EQ(zy::BuildStructureDescription(c.schema, c.wide, &b, &error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(b, (Bytes{1, 2}));   // nothing half-written
        }
    }
}

}  // namespace
