// Counted strings, numbers, extensions, name fields and placement on the screen.
#include <gtest/gtest.h>

#include <string>

#include "zp_text.h"
#include "base/placement.h"
#include "base/strings.h"

#include "support/recorder.h"

namespace {

// A 256-byte counted-string buffer holding text.
struct Counted {
    // The first byte is the length and the text starts at the second, which leaves room for 255
    // characters.
    unsigned char bytes[256];
    explicit Counted(const std::string &text = "")
    {
        // The filler is not zero, so code that looks for a terminator or reads beyond the length
        // meets 0xCC and gives a wrong result instead of passing by luck.
        memset(bytes, 0xCC, sizeof bytes);
        // The text may have at most 255 bytes, because the length must fit in one byte and the
        // copy in the buffer.
        bytes[0] = static_cast<unsigned char>(text.size());
        memcpy(bytes + 1, text.data(), text.size());
    }
    // The text is taken by its count, so a zero byte inside it does not end it.
    std::string Text() const { return std::string(reinterpret_cast<const char *>(bytes + 1), bytes[0]); }
};

TEST(NumToCountedString, DecimalTextOfEveryRange)
{
    // INT32_MIN is the value to watch: its positive counterpart does not fit in 32 bits, so it
    // cannot simply be negated. It also has the longest text, 11 characters, or 12 bytes with the
    // length.
    const struct {
        int32_t value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-1, "-1"},
        {7, "7"},
        {10, "10"},
        {-43, "-43"},
        {1000000, "1000000"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
        {INT32_MIN + 1, "-2147483647"},
    };
    for (const auto &c : cases) {
        unsigned char out[16];
        memset(out, 0xCC, sizeof out);
        NumToCountedString(c.value, out);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(out + 1), out[0]), c.text) << c.value;
        // Nothing past the 12 bytes that the longest text needs.
        for (int i = 12; i < 16; ++i)
            EXPECT_EQ(out[i], 0xCC) << c.value;
    }
}

TEST(AppendCountedString, CutsAt255WithOneDebugLine)
{
    const std::string second(200, 'b');
    {
        // 100 characters leave room for 155 of the 200, so the last 45 are dropped.
        Counted dest(std::string(100, 'a'));
        Counted src(second);
        zytest::DebugCapture capture;
        AppendCountedString(dest.bytes, src.bytes);
        EXPECT_EQ(dest.Text(), std::string(100, 'a') + second.substr(0, 155));
        EXPECT_EQ(capture.debug, std::vector<std::string>{"strings tres longues"});
    }
    {
        // With no room left the destination stays as it was, and the cut is still reported.
        Counted dest(std::string(255, 'a'));
        Counted src("xyz");
        zytest::DebugCapture capture;
        AppendCountedString(dest.bytes, src.bytes);
        EXPECT_EQ(dest.Text(), std::string(255, 'a'));
        EXPECT_EQ(capture.Count("strings tres longues"), 1);
    }
    {
        Counted dest(std::string(55, 'a'));
        Counted src(second);
        zytest::DebugCapture capture;
        AppendCountedString(dest.bytes, src.bytes);   // exactly 255: no cut
        EXPECT_EQ(dest.Text(), std::string(55, 'a') + second);
        EXPECT_TRUE(capture.debug.empty());
    }
}

TEST(AppendCountedString, ToItselfDoublesTheText)
{
    // Source and destination are one buffer here. The count of 3 must be taken before the length
    // byte becomes 6, or more than the three letters would be copied.
    Counted s("abc");
    AppendCountedString(s.bytes, s.bytes);
    EXPECT_EQ(s.Text(), "abcabc");
}

TEST(CopyCountedString, CopiesLengthAndTextOnly)
{
    Counted src("journal");
    // "journal" needs bytes 0 to 7 of the 16. Byte 8 must keep its filler, and a copy of a whole
    // 256-byte buffer would run past the end.
    unsigned char dest[16];
    memset(dest, 0xCC, sizeof dest);
    CopyCountedString(src.bytes, dest);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(dest + 1), dest[0]), "journal");
    EXPECT_EQ(dest[8], 0xCC);
}

TEST(SetExtension, ReplacesAThreeLetterExtensionOrAppends)
{
    // An extension counts as such only when the dot is the fourth character from the end. In
    // "A.TX" that place holds 'A' and in "DATA.BACKUP" the dot stands further forward, so both get
    // a second extension. "ABC" and the empty name are too short to have a fourth character from
    // the end.
    const struct {
        const char *name;
        const char *ext;
        const char *result;
    } cases[] = {
        {"JOURNAL", "TXT", "JOURNAL.TXT"},
        {"JOURNAL.TXT", "ZYR", "JOURNAL.ZYR"},
        {"DATA.BACKUP", "TXT", "DATA.BACKUP.TXT"},
        {"", "TXT", ".TXT"},
        {"A.TX", "TXT", "A.TX.TXT"},
        {".TXT", "ZYR", ".ZYR"},
        {"BASE.DAT", "ZYR", "BASE.ZYR"},
        {"BASE", "ZYR", "BASE.ZYR"},
        {"ABC", "TXT", "ABC.TXT"},
    };
    for (const auto &c : cases) {
        Counted name(c.name);
        EXPECT_TRUE(SetExtension(name.bytes, c.ext));
        EXPECT_EQ(name.Text(), c.result) << c.name;
    }
}

TEST(SetExtension, RefusesToGrowPast255)
{
    // A dot and three letters would make 256 characters out of 252, so the name is refused and
    // left unchanged. From 251 the result is exactly 255.
    Counted name(std::string(252, 'n'));
    EXPECT_FALSE(SetExtension(name.bytes, "TXT"));
    EXPECT_EQ(name.Text(), std::string(252, 'n'));
    Counted fits(std::string(251, 'n'));
    EXPECT_TRUE(SetExtension(fits.bytes, "TXT"));
    EXPECT_EQ(fits.Text(), std::string(251, 'n') + ".TXT");
}

// The script set by SetSystemScript outlasts a test, so it is put back to 0 after each one.
// Otherwise a test that chose Japanese would change how later ones read their bytes.
class HashMark : public ::testing::Test {
protected:
    void TearDown() override { SetSystemScript(0); }
};

TEST_F(HashMark, ReplacesOnlyTheFirstMark)
{
    // An empty text simply removes the mark, and a template with no mark comes back unchanged.
    const struct {
        const char *templ;
        const char *text;
        const char *result;
    } cases[] = {
        {"# entries", "12", "12 entries"},
        {"# of #", "3", "3 of #"},
        {"total: #", "1024", "total: 1024"},
        {"#", "", ""},
        {"a#b", "XYZ", "aXYZb"},
        {"no mark", "9", "no mark"},
    };
    for (const auto &c : cases) {
        Counted t(c.templ);
        Counted x(c.text);
        ReplaceHashMark(t.bytes, x.bytes);
        EXPECT_EQ(t.Text(), c.result) << c.templ;
    }
}

TEST_F(HashMark, SkipsTheSecondByteOfADoubleByteCharacterInJapanese)
{
    // 0x81 0x23 is one Shift-JIS character whose second byte is '#'.
    const std::string templ = std::string("\x81\x23", 2) + " = #";
    {
        SetSystemScript(1);
        ASSERT_TRUE(IsJapaneseScript());
        Counted t(templ);
        Counted x("5");
        ReplaceHashMark(t.bytes, x.bytes);
        EXPECT_EQ(t.Text(), std::string("\x81\x23", 2) + " = 5");
    }
    {
        // Outside Japanese each byte stands alone, so the 0x23 after 0x81 is the first mark and
        // the later one stays.
        SetSystemScript(0);
        ASSERT_FALSE(IsJapaneseScript());
        Counted t(templ);
        Counted x("5");
        ReplaceHashMark(t.bytes, x.bytes);
        // The literal is split because a hexadecimal escape takes in all the hex digits that
        // follow, and the 5 would become part of it.
        EXPECT_EQ(t.Text(), std::string("\x81", 1) + "5 = #");
    }
}

TEST_F(HashMark, LongResultIsCutAt255)
{
    // The whole result would have 200 + 100 + 50 = 350 characters. The cut leaves the 200 t and 55
    // x, and nothing of the tail.
    Counted t(std::string(200, 't') + "#" + std::string(50, 'u'));
    Counted x(std::string(100, 'x'));
    zytest::DebugCapture capture;
    ReplaceHashMark(t.bytes, x.bytes);
    EXPECT_EQ(t.Text(), (std::string(200, 't') + std::string(100, 'x')).substr(0, 255));
    EXPECT_TRUE(capture.Has("strings tres longues"));
}

TEST(ClearBytes, ClearsExactlyCountBytes)
{
    // Only the six middle bytes are handed over, so b[0] and b[7] show a clear that starts early
    // or runs too far. A count of 0 must change nothing.
    unsigned char b[8];
    memset(b, 0xCC, sizeof b);
    ClearBytes(b + 1, 0);
    EXPECT_EQ(b[1], 0xCC);
    ClearBytes(b + 1, 6);
    EXPECT_EQ(b[0], 0xCC);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[7], 0xCC);
}

TEST(CopyNameToField, RefusesANameThatDoesNotFit)
{
    // The field is 32 bytes, one for the length and 31 for text. The four bytes behind it are
    // there to catch an overrun.
    unsigned char field[32 + 4];
    memset(field, 0xCC, sizeof field);
    Counted fits(std::string(31, 'f'));
    EXPECT_EQ(CopyNameToField(fits.bytes, field, 32), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(field + 1), field[0]), std::string(31, 'f'));
    EXPECT_EQ(field[32], 0xCC);

    // A 41-character archive name, or a 63-character platform name.
    for (size_t length : {32u, 41u, 63u}) {
        // A refused name must leave the earlier one whole, not a shortened copy, so the field is
        // compared with its state before the call.
        unsigned char before[sizeof field];
        memcpy(before, field, sizeof field);
        Counted tooLong(std::string(length, 'g'));
        EXPECT_EQ(CopyNameToField(tooLong.bytes, field, 32), bdNamErr) << length;
        EXPECT_EQ(memcmp(before, field, sizeof field), 0) << length;
    }
}

TEST(CentreRectOnScreen, KeepsTheSizeWithAThirdOfTheFreeHeightAbove)
{
    // Across, the free width is halved: (640 - 200) / 2 = 220, (640 - 201) / 2 = 219 and (640 -
    // 700) / 2 = -30. Down, the tops listed fit 20 + (500 - height) / 3 on this screen of 480
    // lines: 153 for heights 100 and 101, and 20 for 500.
    const struct {
        Rect in;
        int16_t bottom, right;
        Rect out;
    } cases[] = {
        {{0, 0, 100, 200}, 480, 640, {153, 220, 253, 420}},
        {{10, 30, 110, 230}, 480, 640, {153, 220, 253, 420}},   // only the size counts
        {{0, 0, 101, 201}, 480, 640, {153, 219, 254, 420}},     // rounding towards zero
        {{0, 0, 500, 700}, 480, 640, {20, -30, 520, 670}},      // larger than the screen
    };
    for (const auto &c : cases) {
        Rect r = c.in;
        CentreRectInScreen(&r, c.bottom, c.right);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.bottom, c.out.bottom);
        EXPECT_EQ(r.right, c.out.right);
    }

    int16_t bottom = 0, right = 0;
    // The size of the screen depends on where the test runs, so the expected place is computed
    // with the bounds reported here. Both functions take the bottom before the right.
    GetScreenBounds(&bottom, &right);
    Rect onScreen = {0, 0, 100, 200};
    Rect expected = onScreen;
    CentreRectOnScreen(&onScreen);
    CentreRectInScreen(&expected, bottom, right);
    EXPECT_EQ(memcmp(&onScreen, &expected, sizeof onScreen), 0);
}

}  // namespace
