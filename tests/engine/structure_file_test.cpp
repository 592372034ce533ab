// The structure file parser: the demo structure, every refusal with its line, and
// the user numbering of the two groups.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "structure_file.h"

namespace {

using namespace zy;

// Loads the demo structure from its file and checks that it offers enough variety for tests built
// on it: each listed field type in a table or a subtable, a subtable field that refers forward,
// and users in both groups. An edit to the demo file that drops one of these fails here.
TEST(StructureFile, DemoHasEveryTypeSubtableAndBothUserGroups) {
    Schema s;
    std::string error;
    ASSERT_TRUE(LoadStructureFile(enginetest::DemoStructure(), &s, &error)) << error;
    ASSERT_GE(s.tables.size(), 4u);
    EXPECT_EQ(s.tables[0].name, "Customers");
    EXPECT_TRUE(s.wide);
    // Collects the type numbers from tables and subtables together, so a type that occurs just
    // inside a subtable counts as covered.
    std::set<int> types;
    for (const TableDef &t : s.tables)
        for (const FieldDef &f : t.fields) types.insert(f.type);
    for (const TableDef &t : s.subtables)
        for (const FieldDef &f : t.fields) types.insert(f.type);
    for (int t : {0, 1, 2, 3, 4, 6, 7, 8, 9, 11, 30}) EXPECT_TRUE(types.count(t)) << "type " << t;
    // Orders.Lines refers to the subtable defined after it.
    const TableDef &orders = s.tables[2];
    // Asserted because the next lines rely on the position: the table at index 2 must be Orders,
    // with its subtable field last.
    ASSERT_EQ(orders.name, "Orders");
    const FieldDef &lines = orders.fields.back();
    ASSERT_EQ(lines.type, kSubtable);
    // The index must be resolved before it is used below; a negative one would read outside the
    // list.
    ASSERT_GE(lines.subtable, 0);
    EXPECT_EQ(s.subtables[lines.subtable].name, "OrderLines");
    // Indexed directly by u.group, whose two values are 1 and 2; slot 0 just keeps the index
    // simple.
    int groups[3] = {0, 0, 0};
    for (const UserDef &u : s.users) groups[u.group]++;
    EXPECT_GT(groups[1], 0);
    EXPECT_GT(groups[2], 0);
}

// The text mixes the forms a statement may take: quoted names with spaces, a comment behind a
// statement, an indented field, and a type given by number or by word. "t" is the origin that
// would stand in front of an error message.
TEST(StructureFile, ParsesQuotedNamesNarrowWidthAndTypeNumbers) {
    Schema s;
    std::string error;
    ASSERT_TRUE(ParseStructure("names narrow\ntable \"Two words\"  # comment\n field N 9\n"
                               " field \"Say \\\"hi\\\"\" alpha\nuser \"Ann Lee\"\n",
                               "t", &s, &error))
        << error;
    EXPECT_FALSE(s.wide);
    EXPECT_EQ(s.tables[0].name, "Two words");
    // The type was written as the number 9, which must mean the same as the word for it.
    EXPECT_EQ(s.tables[0].fields[0].type, kLongint);
    // The file text holds a backslash before each inner quote; the parser drops the backslash and
    // keeps the quote.
    EXPECT_EQ(s.tables[0].fields[1].name, "Say \"hi\"");
    EXPECT_EQ(s.users[0].name, "Ann Lee");
}

// Each case is one faulty text with the start of the message it must give. The line named is the
// one to correct: a table without fields is reported where the table is defined, even though this
// is noticed only at the next table or at the end of the text.
TEST(StructureFile, RefusesBadFilesWithTheirLine) {
    // Names on both sides of each limit: 31 and 32 characters for wide names, 15 and 16 for narrow
    // ones.
    const std::string f31(31, 'f'), f32(32, 'f'), f15(15, 'n'), f16(16, 'n');
    struct Case {
        const char *what;
        std::string text;
        std::string expect;  // "origin:line: ..." prefix and a word of the message
    } cases[] = {
        {"wide name of 32", "table T\n field " + f32 + " alpha\n", "s:2: field name"},
        {"narrow name of 16", "names narrow\ntable " + f16 + "\n field a alpha\n", "s:2: table name"},
        {"unknown type", "table T\n field a varchar\n", "s:2: unknown field type \"varchar\""},
        {"unknown type number", "table T\n field a 5\n", "s:2: unknown field type"},
        {"duplicate table", "table T\n field a alpha\ntable T\n field b alpha\n", "s:3: table \"T\" is already defined at line 1"},
        {"duplicate field", "table T\n field a alpha\n field a real\n", "s:3: field \"a\" appears twice"},
        {"duplicate user", "table T\n field a alpha\nuser Ann\ngroup Ann\n", "s:4: user or group \"Ann\" appears twice"},
        {"subtable never defined", "table T\n field a alpha\n field l subtable Lines\n", "s:3: subtable \"Lines\" is never defined"},
        {"table without fields", "table T\ntable U\n field a alpha\n", "s:1: table \"T\" has no fields"},
        {"last table without fields", "table T\n field a alpha\ntable U\n", "s:3: table \"U\" has no fields"},
        {"field outside a table", "field a alpha\n", "s:1: field outside a table"},
        {"names after a table", "table T\n field a alpha\nnames narrow\n", "s:3: \"names\" must come before"},
        {"subtable containing itself", "table T\n field l subtable A\nsubtable A\n field b subtable B\nsubtable B\n field a subtable A\n", "contains itself"},
        {"unknown statement", "table T\n field a alpha\nindex a\n", "s:3: unknown statement \"index\""},
        {"unterminated quote", "table \"T\n", "s:1: unterminated quoted name"},
        {"no table", "# nothing\nuser Ann\n", "s:2: no table defined"},
        {"user name of 32", "table T\n field a alpha\nuser " + f32 + "\n", "s:3: user name"},
        {"subtable field missing its subtable", "table T\n field l subtable\n", "s:2: expected \"field NAME subtable SUB\""},
        {"character outside Windows-1252", "table T\n field \xe2\x82\xac\xe4\xb8\x80 alpha\n", "s:2: field name"},
    };
    for (const Case &c : cases) {
        Schema s;
        // The schema is filled beforehand to show that a failed parse leaves the caller's schema
        // as it was, also when some statements before the faulty one were good.
        s.tables.push_back(TableDef{"untouched", {}});
        std::string error;
        EXPECT_FALSE(ParseStructure(c.text, "s", &s, &error)) << c.what;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
        ASSERT_EQ(s.tables.size(), 1u) << c.what;
        EXPECT_EQ(s.tables[0].name, "untouched") << c.what;
    }
    // The limits themselves are accepted.
    Schema s;
    std::string error;
    EXPECT_TRUE(ParseStructure("table T\n field " + f31 + " alpha\n", "s", &s, &error)) << error;
    EXPECT_TRUE(ParseStructure("names narrow\ntable T\n field " + f15 + " alpha\n", "s", &s, &error)) << error;
}

// Users and groups stand in one list in file order, but each kind is numbered on its own: users
// count 1, 2 and groups -11, -12. The two kinds alternate in the text so that a number taken from
// the shared position would be wrong.
TEST(StructureFile, UserNumbersFollowTheTwoGroups) {
    Schema s;
    std::string error;
    ASSERT_TRUE(ParseStructure("table T\n field a alpha\nuser A\ngroup S\nuser B\ngroup T\n", "s",
                               &s, &error));
    const int expected[] = {1, -11, 2, -12};
    // Goes there and back: position 2 is user B, with number 2, and number 2 must lead back to
    // position 2.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(UserNumber(s, i), expected[i]) << i;
        EXPECT_EQ(UserIndex(s, expected[i]), (int)i);
    }
    // Numbers that nobody has give -1: 0 lies between the two ranges, and -13 would be a third
    // group where the text defines two.
    EXPECT_EQ(UserIndex(s, 0), -1);
    EXPECT_EQ(UserIndex(s, -13), -1);
}

}  // namespace
