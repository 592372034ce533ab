// The debug sink, OutputDebugStringA, GetVersion and byte order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zp_byteorder.h"
#include "zp_debug.h"
#include "zp_win32.h"

namespace {

// Appends each text to the std::string behind user, so a single comparison at the end checks
// content, order and that no separator was added.
void Collect(const char *text, void *user) { *(std::string *)user += text; }

// Appends before writing again, so a nested text delivered back here would show up after the first
// one, or recurse without end.
void WritesAgain(const char *text, void *user) {
    *(std::string *)user += text;
    DebugSinkWrite("loop");
}

TEST(DebugSink, TextsArriveUnchangedWithoutLineEnds) {
    std::string got;
    SetDebugCapture(Collect, &got);
    DebugSinkWrite("FSOpen:-43");
    OutputDebugStringA("on quitte");
    DebugSinkWrite("");
    // Null is accepted like the empty text: neither adds anything between "on quitte" and the
    // bytes that follow.
    DebugSinkWrite(nullptr);
    DebugSinkWrite("\xE9t\xE9\n");   // bytes pass as they are
    // The sink holds a pointer to the local string, so the capture must be removed before the test
    // returns.
    SetDebugCapture(nullptr, nullptr);
    DebugSinkWrite("after removal");
    EXPECT_EQ(got, "FSOpen:-43on quitte\xE9t\xE9\n");
}

TEST(DebugSink, ReceiverWritingDebugTextDoesNotLoop) {
    std::string got;
    SetDebugCapture(WritesAgain, &got);
    DebugSinkWrite("a");
    SetDebugCapture(nullptr, nullptr);
    EXPECT_EQ(got, "a");
}

TEST(DebugSink, StderrWhenAsked) {
    testing::internal::CaptureStderr();
    SetDebugToStderr(true);
    DebugSinkWrite("to stderr");
    SetDebugToStderr(false);
    DebugSinkWrite(" not this");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
}

TEST(Version, NtFamilyByDefaultAndOverridable) {
    // A value inherited from the environment would replace the default that v is meant to record.
    unsetenv("ZY_WINDOWS_VERSION");
    uint32_t v = GetVersion();
    // In GetVersion's result a clear top bit means the NT family, and the low byte is the major
    // version.
    EXPECT_EQ(v & 0x80000000u, 0u);
    EXPECT_GE(v & 0xFF, 5u);

    struct Case {
        const char *env;
        uint32_t expected;
    };
    // The variable is read as hexadecimal, with or without 0x. Unusable text falls back to the
    // default v, as do nine digits, which would need 36 bits.
    const Case cases[] = {
        {"C0000A04", 0xC0000A04u},   // posing as an old consumer system
        {"0x00000105", 0x00000105u},
        {"garbage", v},
        {"123456789", v},            // more than 32 bits
    };
    for (const Case &c : cases) {
        setenv("ZY_WINDOWS_VERSION", c.env, 1);
        EXPECT_EQ(GetVersion(), c.expected) << c.env;
    }
    unsetenv("ZY_WINDOWS_VERSION");
}

TEST(ByteOrder, SingleValuesAndUnalignedAccess) {
    uint16_t a = 0x1234;
    Swap16(&a);
    EXPECT_EQ(a, 0x3412);
    uint32_t b = 0x04049988u;
    Swap32(&b);
    EXPECT_EQ(b, 0x88990404u);

    // Odd offsets exercise unaligned access, and bytes[0] must stay 0, showing that nothing is
    // written before the target.
    unsigned char bytes[7] = {0};
    WriteBE32(bytes + 1, 0xA1B2C3D4u);
    WriteBE16(bytes + 5, 0xE5F6);
    const unsigned char expected[7] = {0, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    EXPECT_EQ(memcmp(bytes, expected, 7), 0);
    EXPECT_EQ(ReadBE32(bytes + 1), 0xA1B2C3D4u);
    EXPECT_EQ(ReadBE16(bytes + 5), 0xE5F6);
}

TEST(ByteOrder, ArraysLeaveTheRemainder) {
    struct Case {
        bool wide;
        int32_t count;
        std::vector<unsigned char> expected;
    };
    // The count is in bytes, not elements: 5 swaps two pairs and leaves the fifth byte, 7 swaps
    // one group of four and leaves three. Zero, negative or too small counts change nothing.
    const Case cases[] = {
        {false, 5, {2, 1, 4, 3, 5, 6, 7}},
        {false, 0, {1, 2, 3, 4, 5, 6, 7}},
        {false, -2, {1, 2, 3, 4, 5, 6, 7}},
        {true, 7, {4, 3, 2, 1, 5, 6, 7}},
        {true, 3, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> data = {1, 2, 3, 4, 5, 6, 7};
        if (c.wide) Swap32Array(data.data(), c.count);
        else Swap16Array(data.data(), c.count);
        EXPECT_EQ(data, c.expected) << c.wide << " " << c.count;
    }
}

}  // namespace
