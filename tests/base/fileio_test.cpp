// File reads and writes with their debug labels, and the lines of text files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zp_fault.h"
#include "zp_files.h"
#include "base/fileio.h"

#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

// Tests run against a new file that SetUp creates and opens in a temporary folder. They write
// through the code under test, then Contents closes the file and reads it back with a standard
// stream, so the result does not depend on the layer that wrote it. Since Contents gives up the
// open file, it comes last in a test. Write failures are provoked by arming a fault beforehand,
// and debug labels are read from a capture object.
class TextFile : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, so temp has to stand before folder,
    // which reads its path.
    zytest::TempDir temp{"zy_backup_fileio"};   // removed after TearDown
    const std::string folder = temp.path;
    int16_t vref = 0;
    int16_t ref = 0;
    // Octal 011 is the length byte: 9, for the nine characters of lines.txt.
    const unsigned char *name = reinterpret_cast<const unsigned char *>("\011lines.txt");

    void SetUp() override
    {
        vref = VolumeForFolder(folder.c_str());
        ASSERT_EQ(Create(name, vref, FOURCC('Z', 'y', '0', '6'), FOURCC('T', 'E', 'X', 'T')), noErr);
        ASSERT_EQ(FSOpen(name, vref, &ref), noErr);
    }
    void TearDown() override
    {
        // Faults are disarmed before the close, so one left armed by a test that stopped early
        // reaches neither this FSClose nor the next test.
        DisarmFaults();
        // Zero means that nothing is open. Code that closes the file sets ref to 0, which keeps it
        // from being closed twice.
        if (ref != 0)
            FSClose(ref);
    }
    std::vector<unsigned char> Contents()
    {
        FSClose(ref);
        ref = 0;
        std::ifstream in(folder + "/lines.txt", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<unsigned char> Bytes(const std::string &s) { return std::vector<unsigned char>(s.begin(), s.end()); }
};

TEST_F(TextFile, EmptyLineIsExactlyCrLf)
{
    EXPECT_EQ(WriteTextLine(nullptr, ref, true), noErr);
    EXPECT_EQ(Contents(), Bytes("\r\n"));
}

TEST_F(TextFile, PiecesBuildOneLineAndNothingWrittenGivesZero)
{
    EXPECT_EQ(WriteTextLine(nullptr, ref, false), noErr);
    EXPECT_EQ(WriteTextLine(reinterpret_cast<ConstStringPtr>("\003Op\t"), ref, false), noErr);
    // An octal escape takes at most three digits, so this is the length 1 followed by the
    // character '2'.
    EXPECT_EQ(WriteTextLine(reinterpret_cast<ConstStringPtr>("\0012"), ref, true), noErr);
    EXPECT_EQ(Contents(), Bytes("Op\t2\r\n"));
}

TEST_F(TextFile, ConvertedTextIsWrittenWhole)
{
    // 255 euro signs become 765 bytes of UTF-8: every one of them must reach the file.
    unsigned char text[256];
    // 255 is the longest text a counted string can hold. Each 0x80 turns into the three bytes E2
    // 82 AC, so the converted text no longer fits in such a string.
    text[0] = 255;
    memset(text + 1, 0x80, 255);
    EXPECT_EQ(WriteTextLine(text, ref, true), noErr);
    std::string expected;
    for (int i = 0; i < 255; ++i)
        expected += "\xE2\x82\xAC";
    expected += "\r\n";
    EXPECT_EQ(Contents(), Bytes(expected));
}

TEST_F(TextFile, FailedTextWriteStopsBeforeTheLineEnd)
{
    // The second argument is the number of writes let through first. With 0 the text itself fails,
    // and no line end may follow it.
    ArmFault(kFaultWrite, 0, dskFulErr, false);
    EXPECT_EQ(WriteTextLine(reinterpret_cast<ConstStringPtr>("\005hello"), ref, true), dskFulErr);
    DisarmFaults();
    EXPECT_EQ(Contents(), Bytes(""));
}

TEST_F(TextFile, FailedLineEndIsReturned)
{
    // One write passes here, so "hello" reaches the file and the separate write of the line end is
    // the one that fails.
    ArmFault(kFaultWrite, 1, ioErr, false);
    EXPECT_EQ(WriteTextLine(reinterpret_cast<ConstStringPtr>("\005hello"), ref, true), ioErr);
    DisarmFaults();
    EXPECT_EQ(Contents(), Bytes("hello"));
}

TEST_F(TextFile, ChecksWriteTheirLabelOnFailure)
{
    const unsigned char data[4] = {1, 2, 3, 4};
    {
        zytest::DebugCapture capture;
        EXPECT_EQ(MyFSWrite(ref, 4, data), noErr);
        // From position 1 the three bytes read are 2, 3 and 4.
        EXPECT_EQ(MySetFPos(ref, 1), noErr);
        unsigned char back[3] = {};
        EXPECT_EQ(MyFSRead(ref, 3, back), noErr);
        EXPECT_EQ(back[0], 2);
        EXPECT_EQ(back[2], 4);
        EXPECT_TRUE(capture.debug.empty());
    }
    {
        zytest::DebugCapture capture;
        unsigned char back[8];
        // The file holds four bytes, so from position 2 only two remain for the eight asked.
        EXPECT_EQ(MySetFPos(ref, 2), noErr);
        EXPECT_EQ(MyFSRead(ref, 8, back), eofErr);
        EXPECT_EQ(capture.debug, std::vector<std::string>{"FSRead:-39"});
    }
    {
        zytest::DebugCapture capture;
        EXPECT_EQ(MySetFPos(ref, 100), eofErr);
        EXPECT_EQ(capture.debug, std::vector<std::string>{"SetFPos:-39"});
    }
    {
        ArmFault(kFaultWrite, 0, dskFulErr, false);
        zytest::DebugCapture capture;
        EXPECT_EQ(MyFSWrite(ref, 4, data), dskFulErr);
        EXPECT_EQ(capture.debug, std::vector<std::string>{"FSWrite:-34"});
    }
    {
        zytest::DebugCapture capture;
        unsigned char back[1];
        // Only failure is required here, not a particular code, so the expected label is built
        // from the status returned.
        OSErr err = MyFSRead(0, 1, back);   // no such open file
        EXPECT_NE(err, noErr);
        EXPECT_EQ(capture.debug, std::vector<std::string>{"FSRead:" + std::to_string(err)});
    }
}

// MySetFPos takes any 32-bit position, also those that the layer's signed offset
// cannot carry in one move; beyond the end it fails with its label, as every move does.
TEST_F(TextFile, PositionsPastTwoGigabytesAreReached)
{
    const unsigned char mark[4] = {'F', 'A', 'R', '!'};
    // This is 3221225472, above the largest signed 32-bit value, 2147483647.
    const uint32_t far = 0xC0000000u;
    FSClose(ref);
    ref = 0;
    {
        std::fstream out(folder + "/lines.txt", std::ios::binary | std::ios::in | std::ios::out);
        // Writing four bytes this far out leaves a hole before them, which takes no room where the
        // file system supports sparse files.
        out.seekp((std::streamoff)far);
        out.write(reinterpret_cast<const char *>(mark), 4);
        if (!out)
            GTEST_SKIP() << "no room for a sparse file here";
    }
    ASSERT_EQ(FSOpen(name, vref, &ref), noErr);

    // The positions stand on both sides of two limits: 0x7FFFFFFF is the last that a signed 32-bit
    // offset can hold, and far + 4 is the end of the file, which is still a valid place for the
    // mark.
    const struct {
        uint32_t position;
        OSErr status;
    } cases[] = {
        {0x7FFFFFFFu, noErr},
        {0x80000000u, noErr},
        {far, noErr},
        {far + 4, noErr},   // exactly the end
        {far + 5, eofErr},
        {0xFFFFFFFFu, eofErr},
    };
    for (const auto &c : cases) {
        zytest::DebugCapture capture;
        EXPECT_EQ(MySetFPos(ref, c.position), c.status) << c.position;
        uint32_t at = 0;
        ASSERT_EQ(GetFPos(ref, &at), noErr);
        if (c.status == noErr) {
            EXPECT_EQ(at, c.position);
            EXPECT_TRUE(capture.debug.empty()) << c.position;
        } else {
            EXPECT_EQ(at, far + 4) << "a failed move leaves the mark at the end";
            EXPECT_EQ(capture.debug, std::vector<std::string>{"SetFPos:-39"});
        }
    }

    unsigned char back[4] = {};
    // The last cases failed and left the mark at the end, so it has to be moved back before the
    // read.
    ASSERT_EQ(MySetFPos(ref, far), noErr);
    EXPECT_EQ(MyFSRead(ref, 4, back), noErr);
    EXPECT_EQ(memcmp(back, mark, 4), 0);
}

}  // namespace
