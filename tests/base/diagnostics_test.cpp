// CheckOSErr and DebugText on the debug sink.
#include <gtest/gtest.h>

#include "base/diagnostics.h"

#include "support/recorder.h"

namespace {

// Each check gets a fresh capture object, runs a status check or a text writer, and compares the
// debug lines recorded. A status is cut to a signed 16-bit value before it is judged and printed:
// 70000 - 65536 gives 4464, and 0x0001FFFF leaves 0xFFFF, which is -1.
TEST(CheckOSErr, WritesLabelColonStatusOnlyOnFailure)
{
    const struct {
        int32_t result;
        const char *label;
        bool ok;
        const char *written;   // nullptr: nothing
    } cases[] = {
        {0, "FSOpen", true, nullptr},
        {-43, "FSOpen", false, "FSOpen:-43"},
        {-39, "FSRead", false, "FSRead:-39"},
        {70000, "SetFPos", false, "SetFPos:4464"},          // low 16 bits only
        {0x00010000, "FSWrite", true, nullptr},            // low half is 0
        {0x0001FFFF, "FSWrite", false, "FSWrite:-1"},
        {-32768, "X", false, "X:-32768"},
        {-108, "EX_PerformAction : ", false, "EX_PerformAction : :-108"},
    };
    for (const auto &c : cases) {
        zytest::DebugCapture capture;
        EXPECT_EQ(CheckOSErr(c.result, c.label), c.ok) << c.result;
        if (c.written == nullptr) {
            EXPECT_TRUE(capture.debug.empty()) << c.result;
        } else {
            ASSERT_EQ(capture.debug.size(), 1u) << c.result;
            EXPECT_EQ(capture.debug[0], c.written);
        }
    }
}

TEST(CheckOSErr, OverlongLabelStaysInsideTheBuffer)
{
    // The 400 letters and ":-43" would need 404 characters. The line must stay under 256, so the
    // label is what gets cut and the status still ends the line whole.
    std::string label(400, 'L');
    zytest::DebugCapture capture;
    EXPECT_FALSE(CheckOSErr(-43, label.c_str()));
    ASSERT_EQ(capture.debug.size(), 1u);
    EXPECT_LT(capture.debug[0].size(), 256u);
    EXPECT_EQ(capture.debug[0].substr(capture.debug[0].size() - 4), ":-43");
}

TEST(DebugText, WritesCStringAndCountedStringWithoutLengthByte)
{
    zytest::DebugCapture capture;
    DebugText("on quitte");
    // X and Y lie beyond the count of 5, so a writer that ran on past the count would show them.
    const unsigned char counted[] = {5, 'h', 'e', 'l', 'l', 'o', 'X', 'Y'};
    DebugText(counted);
    // A count of zero still produces a debug line, an empty one, hence three lines in all.
    const unsigned char empty[] = {0};
    DebugText(empty);
    ASSERT_EQ(capture.debug.size(), 3u);
    EXPECT_EQ(capture.debug[0], "on quitte");
    EXPECT_EQ(capture.debug[1], "hello");
    EXPECT_EQ(capture.debug[2], "");
}

}  // namespace
