// Character-set conversion, Shift-JIS byte classes and the system script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zp_text.h"

namespace {

std::string Convert(const std::string &in, int16_t mode, int32_t room = 4096) {
    std::string out((size_t)room, '\0');
    int32_t n = ConvertText((const unsigned char *)in.data(), (int32_t)in.size(), (unsigned char *)&out[0], room, mode);
    if (n < 0) return "<too small>";
    out.resize((size_t)n);
    return out;
}

TEST(ConvertText, KnownCharacters) {
    struct Case {
        std::string cp1252;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain ASCII\t\r\n", "plain ASCII\t\r\n"},
        {"\x80", "\xE2\x82\xAC"},                         // euro sign
        {"\x85", "\xE2\x80\xA6"},                         // ellipsis
        {"\x8A\x9A\x9F", "\xC5\xA0\xC5\xA1\xC5\xB8"},     // S caron, s caron, Y diaeresis
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},       // curly quotes
        {"\x99", "\xE2\x84\xA2"},                         // trade mark
        {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},     // Latin-1 range
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: C1
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Convert(c.cp1252, kTextToFile), c.utf8) << c.cp1252;
        EXPECT_EQ(Convert(c.utf8, kTextFromFile), c.cp1252) << c.cp1252;
    }
}

TEST(ConvertText, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; b++) all += (char)b;
    std::string utf8 = Convert(all, kTextToFile);
    EXPECT_EQ(Convert(utf8, kTextFromFile), all);
}

TEST(ConvertText, NoEightBitFormBecomesQuestionMark) {
    struct Case {
        std::string utf8;
        std::string cp1252;
    };
    const Case cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},     // two CJK characters
        {"a\xF0\x9F\x98\x80z", "a?z"},           // outside the first plane
        {"\xC2\x80", "?"},                       // C1 control with no byte of its own
        {"\xC3", "?"},                           // cut sequence
        {"\xC3(", "?("},                         // broken sequence
        {"\xC0\xAF", "??"},                      // overlong '/'
        {"\xED\xA0\x80", "???"},                 // surrogate
        {"\xFF\xFE", "??"},
    };
    for (const Case &c : cases) EXPECT_EQ(Convert(c.utf8, kTextFromFile), c.cp1252);
}

TEST(ConvertText, TooSmallIsRefusedNotCut) {
    EXPECT_EQ(Convert("\xE9\xE9", kTextToFile, 3), "<too small>");
    EXPECT_EQ(Convert("\xE9\xE9", kTextToFile, 4), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(Convert("\x80", kTextToFile, 2), "<too small>");
    EXPECT_EQ(Convert("abc", kTextFromFile, 2), "<too small>");
    std::string longest(255, '\x80');
    EXPECT_EQ(Convert(longest, kTextToFile, 765).size(), 765u);
    unsigned char b[4];
    EXPECT_EQ(ConvertText((const unsigned char *)"a", -1, b, 4, kTextToFile), -1);
    EXPECT_EQ(ConvertText((const unsigned char *)"a", 1, b, 4, 7), -1);
}

TEST(ConvertText, InPlace) {
    unsigned char text[] = "caf\xC3\xA9 \xE2\x82\xAC";
    int32_t n = ConvertTextInPlace(text, 9, kTextFromFile);
    EXPECT_EQ(std::string((char *)text, (size_t)n), "caf\xE9 \x80");
    unsigned char ascii[] = "abc";
    EXPECT_EQ(ConvertTextInPlace(ascii, 3, kTextToFile), 3);
    unsigned char grows[] = "\xE9x";
    EXPECT_EQ(ConvertTextInPlace(grows, 2, kTextToFile), -1);
    EXPECT_EQ(std::string((char *)grows, 2), "\xE9x") << "left as it was";
}

struct ScriptGuard {
    ~ScriptGuard() { SetSystemScript(0); }
};

TEST(ByteClasses, ShiftJisNeedsAWalkFromTheStart) {
    ScriptGuard guard;
    SetSystemScript(1);
    EXPECT_EQ(GetScriptVariable(smSysScript), 1);
    // 'A', a double-byte character whose second byte is '#' (0x81 0x23 is not a real
    // character, but the class follows from the lead byte), a lead byte 0xE0 with a
    // second byte 0x81 that is itself a lead byte value, then '#'.
    const unsigned char text[] = {'A', 0x81, '#', 0xE0, 0x81, '#', 0xFC, 0x40, 0xA0};
    const int16_t expected[] = {0, -1, 1, -1, 1, 0, -1, 1, 0};
    for (int16_t i = 0; i < 9; i++) EXPECT_EQ(CharacterByteType(text, i), expected[i]) << i;
    // Edges of the lead ranges.
    const unsigned char edges[] = {0x80, 0x9F, 0x00, 0xA0, 0xDF, 0xE0, 0x00, 0xFD};
    const int16_t edgeClass[] = {0, -1, 1, 0, 0, -1, 1, 0};
    for (int16_t i = 0; i < 8; i++) EXPECT_EQ(CharacterByteType(edges, i), edgeClass[i]) << i;
}

TEST(ByteClasses, RomanScriptIsAllSingleBytes) {
    ScriptGuard guard;
    SetSystemScript(0);
    EXPECT_EQ(GetScriptVariable(smSysScript), 0);
    const unsigned char text[] = {0x81, '#', 0xE0, 0x40};
    for (int16_t i = 0; i < 4; i++) EXPECT_EQ(CharacterByteType(text, i), 0) << i;
    EXPECT_EQ(GetScriptVariable(0), 0) << "other selectors";
}

}  // namespace

namespace {

// Exact conversion refuses rather than replaces: a name or a compiled string never
// turns into another one on the way.
TEST(TextExact, RefusesWhatWindows1252CannotHold)
{
    struct Case {
        const char *utf8;
        int32_t result;
        const char *bytes;
        uint32_t bad;
    } cases[] = {
        {"Caf\xC3\xA9", 4, "Caf\xE9", 0},
        {"\xE2\x82\xAC 5", 3, "\x80 5", 0},
        {"?", 1, "?", 0},
        {"\xCE\xA9", -2, "", 0x3A9},           // Greek capital omega
        {"\xC2\x81", -2, "", 0x81},            // a C1 control is no character of the set
        {"\xC3", -2, "", kNotUtf8},            // cut sequence
        {"\xC0\xAF", -2, "", kNotUtf8},        // overlong
        {"\xF0\x9F\x98\x80", -2, "", 0x1F600},
    };
    for (const Case &c : cases) {
        unsigned char out[16] = {0};
        uint32_t bad = 0;
        int32_t n = ConvertTextExact((const unsigned char *)c.utf8, (int32_t)strlen(c.utf8), out, sizeof out, &bad);
        EXPECT_EQ(n, c.result) << c.utf8;
        if (n >= 0)
            EXPECT_EQ(std::string((const char *)out, (size_t)n), c.bytes) << c.utf8;
        else
            EXPECT_EQ(bad, c.bad) << c.utf8;
    }
    unsigned char small[2];
    EXPECT_EQ(ConvertTextExact((const unsigned char *)"abc", 3, small, sizeof small, nullptr), -1);
}

}  // namespace
