// The quoted texts of operator scripts: whatever a path or a typed text holds comes
// back byte for byte from its quoted form, which stays on one line; and what is not a
// whole, well-formed quoted text is refused rather than read as something else.
#include <gtest/gtest.h>

#include <string>

#include "zp_script_text.h"

namespace {

std::string Quote(const std::string &text) {
    std::string out(4 * text.size() + 3, '\0');
    const size_t n = QuoteScriptText(text.data(), text.size(), &out[0], out.size());
    out.resize(n);
    return out;
}

// The text a quoted form stands for and how much of s it took; "<refused>" when none.
std::string Read(const std::string &s, size_t *used = nullptr) {
    std::string out(s.size(), '\0');
    size_t n = 0;
    const size_t took = ReadScriptText(s.data(), s.size(), &out[0], out.size(), &n);
    if (used) *used = took;
    if (took == 0) return "<refused>";
    return out.substr(0, n);
}

TEST(ScriptText, HostileTextsComeBackWholeFromOneLine) {
    const std::string cases[] = {
        "x.journal\nwait\nclick 2\nanswer 1\nwait\nquit\n",   // steps hidden in a name
        "say \"yes\" please",
        "C:\\back\\slash\\",
        "\\\"",
        "-",
        "-leading.journal",
        "  blanks at both ends  ",
        "# not a comment",
        "tab\tcr\rlf\n",
        std::string("\x01\x1F\x7F", 3),
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",                       // UTF-8 passes as it is
        "",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        const std::string quoted = Quote(text);
        EXPECT_EQ(quoted.find_first_of("\n\r"), std::string::npos) << quoted;
        for (unsigned char c : quoted) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << quoted;
        size_t used = 0;
        EXPECT_EQ(Read(quoted + " answer 1", &used), text);
        EXPECT_EQ(used, quoted.size());
    }
    EXPECT_EQ(Quote("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
    EXPECT_EQ(Quote(std::string("\x01\x7F", 2)), "\"\\x01\\x7F\"");
}

TEST(ScriptText, ATextWithANulCannotBeQuoted) {
    char out[16] = "unchanged";
    EXPECT_EQ(QuoteScriptText("a\0b", 3, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

TEST(ScriptText, AQuotedFormTooLongForItsRoomIsCutAndItsLengthStillTold) {
    char out[6];
    EXPECT_EQ(QuoteScriptText("a\nbcd", 5, out, sizeof out), 8u);   // "a\nbcd"
    EXPECT_STREQ(out, "\"a\\nb");
}

TEST(ScriptText, MalformedQuotedTextsAreRefused) {
    struct Case {
        const char *what;
        std::string s;
    } cases[] = {
        {"no quote", "plain"},
        {"no closing quote", "\"open"},
        {"an escaped closing quote", "\"open\\\""},
        {"a backslash at the end", "\"open\\"},
        {"an unknown escape", "\"\\q\""},
        {"a NUL byte escaped", "\"\\x00\""},
        {"a NUL byte as it is", std::string("\"a\0b\"", 5)},
        {"one hex digit", "\"\\x4\""},
        {"no hex digit", "\"\\xzz\""},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.s), "<refused>");
    }
    EXPECT_EQ(Read("\"\\x41\\x4a\\x4A\""), "AJJ");
}

}  // namespace
