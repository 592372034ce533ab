// CheckOSErr and DebugText on the debug sink.
#include <gtest/gtest.h>

#include "host/debug_capture.h"
#include "host/diagnostics.h"

namespace {

// Calls CheckOSErr and DebugText while a DebugCapture is alive and compares the lines it gathered.
// The status counts by its low 16 bits, read as signed: 70000 is 65536 + 4464 and is written as
// 4464, 0x00010000 is a success, and 0x0001FFFF is -1.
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
        // A new capture for each case, so that its lines come from this one call.
        DebugCapture capture;
        EXPECT_EQ(CheckOSErr(c.result, c.label), c.ok) << c.result;
        if (c.written == nullptr) {
            EXPECT_TRUE(capture.lines.empty()) << c.result;
        } else {
            ASSERT_EQ(capture.lines.size(), 1u) << c.result;
            EXPECT_EQ(capture.lines[0], c.written);
        }
    }
}

TEST(CheckOSErr, OverlongLabelStaysInsideTheBuffer)
{
    std::string label(400, 'L');
    DebugCapture capture;
    EXPECT_FALSE(CheckOSErr(-43, label.c_str()));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_LT(capture.lines[0].size(), 256u);
    // It is the label that gets cut, so that the status at the end survives.
    EXPECT_EQ(capture.lines[0].substr(capture.lines[0].size() - 4), ":-43");
}

TEST(DebugText, WritesCStringAndCountedStringWithoutLengthByte)
{
    DebugCapture capture;
    DebugText("on quitte");
    // The leading 5 is the length; X and Y lie beyond it and must not be written.
    const unsigned char counted[] = {5, 'h', 'e', 'l', 'l', 'o', 'X', 'Y'};
    DebugText(counted);
    const unsigned char empty[] = {0};
    DebugText(empty);
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_EQ(capture.lines[0], "on quitte");
    EXPECT_EQ(capture.lines[1], "hello");
    EXPECT_EQ(capture.lines[2], "");
}

}  // namespace
