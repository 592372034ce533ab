// zyrezc: what it writes is what the layer reads back, and every kind of bad source is
// refused with file:line and no output touched.
#include "res_helpers.h"

#include <cstring>

using namespace restest;

namespace {

const OSType kStrList = FOURCC('S', 'T', 'R', '#');
const OSType kOfst = FOURCC('O', 'f', 's', 't');
const OSType kVers = FOURCC('v', 'e', 'r', 's');
const OSType kStr = FOURCC('S', 'T', 'R', ' ');

class CompilerTest : public TempDirTest {};

// Compiles one source that uses each directive, opens the result through the layer and compares
// every resource with bytes worked out by hand.
TEST_F(CompilerTest, EveryConstructReadsBackThroughTheLayer) {
    // The zero byte in the middle shows that a file directive copies binary data whole and doesn't
    // stop at a terminator.
    WriteBytes(Path("blob.bin"), Bytes{0xDE, 0xAD, 0x00, 0xBE});
    // Doubled backslashes reach zyrezc as its own escapes, so \\xE9 names the byte E9 directly.
    // Single ones are resolved by the C++ compiler, so \xE2\x82\xAC arrives as raw UTF-8 that
    // zyrezc has to convert. The lone \r\n line checks that a carriage return on a blank line does
    // no harm.
    WriteText(Path("all.r"),
              "# module strings\n"
              "STR# 128 \"alerts\"   # a named list\n"
              "  1 \"Caf\\xE9 ok\"\n"
              "  3 \"5 \xE2\x82\xAC, \xE2\x80\x9Cq\xE2\x80\x9D \xC3\xA9\"\n"   // € “q” é in UTF-8
              "  4 \"tab\\there \\\"q\\\" back\\\\slash\"\n"
              "end\n"
              "\r\n"
              "STR# 200\n"
              "end\n"
              "data 'Ofst' 129 \"columns\"\n"
              "  i8 -1 127\n"
              "  u8 255 0x10\n"
              "  i16 10 20 -3 0xFFFF\n"
              "  u16 65535\n"
              "  i32 -2 0x7FFFFFFF\n"
              "  u32 4000000000\n"
              "  pstr \"abc\"\n"
              "  pstr8 \"xy\"\n"
              "  bytes 00 ff 10 A0b1\n"
              "  rect 10 20 30 40\n"
              "  file \"blob.bin\"\n"
              "end\n"
              "data vers 1\n"
              "  u8 1 0x20 0x80 0\n"
              "  u16 0x0102\n"
              "  pstr \"1.2\"\n"
              "end\n"
              "data 'STR ' 13005 \"\"\n"
              "  pstr \"C:\\\\path\\\\\"\n"
              "end\n");
    RunResult r = RunCompiler("-o '" + Path("out.rsrc") + "' '" + Path("all.r") + "'", dir);
    ASSERT_EQ(r.status, 0) << r.err;

    int16_t ref = OpenResFilePath(Path("out.rsrc").c_str(), fsRdPerm);
    ASSERT_GT(ref, 0) << ResError();

    Handle list = Get1Resource(kStrList, 128);
    ASSERT_NE(list, 0u);
    // The source gives indexes 1, 3 and 4, so the highest one sets the count and index 2 is filled
    // with an empty string. The file holds 00 04, which would read as 1024 on a little-endian
    // machine if left unconverted.
    uint16_t count;
    memcpy(&count, HDeref(list), 2);
    EXPECT_EQ(count, 4) << "the count arrives in native order";
    unsigned char s[256];
    GetIndString(s, 128, 1);
    EXPECT_EQ(PStr(s), "Caf\xE9 ok");
    GetIndString(s, 128, 2);
    EXPECT_EQ(PStr(s), "") << "a missing index is an empty string";
    GetIndString(s, 128, 3);
    EXPECT_EQ(PStr(s), "5 \x80, \x93q\x94 \xE9") << "UTF-8 converted to Windows-1252";
    GetIndString(s, 128, 4);
    EXPECT_EQ(PStr(s), "tab\there \"q\" back\\slash");
    int16_t id;
    OSType type;
    unsigned char name[256];
    GetResInfo(list, &id, &type, name);
    EXPECT_EQ(id, 128);
    EXPECT_EQ(type, kStrList);
    EXPECT_EQ(PStr(name), "alerts");

    Handle empty = Get1Resource(kStrList, 200);
    ASSERT_NE(empty, 0u);
    // A list without strings is still a valid resource: just its two-byte count.
    EXPECT_EQ(GetHandleSize(empty), 2);
    GetIndString(s, 200, 1);
    EXPECT_EQ(s[0], 0);

    Handle ofst = Get1Resource(kOfst, 129);
    ASSERT_NE(ofst, 0u);
    // Fields follow each other without padding, high byte first: the first i32 starts at offset
    // 14. 4000000000 gives EE 6B 28 00. The pstr8 field takes eight bytes in all, a length of 2,
    // "xy" and five zeros, while a plain pstr takes only its length and characters. The rect is
    // four 16-bit numbers in source order.
    Bytes expected = {0xFF, 0x7F, 0xFF, 0x10, 0x00, 0x0A, 0x00, 0x14, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFF, 0xEE, 0x6B, 0x28, 0x00,
                      3, 'a', 'b', 'c', 2, 'x', 'y', 0, 0, 0, 0, 0,
                      0x00, 0xFF, 0x10, 0xA0, 0xB1, 0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28,
                      0xDE, 0xAD, 0x00, 0xBE};
    EXPECT_EQ(HandleBytes(ofst), expected) << "a custom type with no converter stays in file order";
    GetResInfo(ofst, &id, &type, name);
    EXPECT_EQ(PStr(name), "columns");

    Handle vers = Get1Resource(kVers, 1);
    ASSERT_NE(vers, 0u);
    // Four u8, one u16, and a length byte with three characters make ten. Being an ASSERT, it also
    // keeps the reads below inside the block.
    ASSERT_EQ(GetHandleSize(vers), 10);
    const uint8_t *v = (const uint8_t *)HDeref(vers);
    uint16_t region;
    memcpy(&region, v + 4, 2);
    EXPECT_EQ(region, 0x0102) << "the region code is converted";
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0x20);
    EXPECT_EQ(PStr(v + 6), "1.2") << "short version string at byte 6";

    Handle path = Get1Resource(kStr, 13005);
    ASSERT_NE(path, 0u);
    // Each backslash is halved twice, by the C++ compiler and then by zyrezc, so four in the
    // literal leave one in the resource.
    EXPECT_EQ(PStr((const unsigned char *)HDeref(path)), "C:\\path\\");
    GetResInfo(path, &id, &type, name);
    EXPECT_EQ(name[0], 0) << "an empty name is no name";
    // Closing releases the resources of the file, so it comes after the last use of their handles.
    CloseResFile(ref);
    EXPECT_EQ(ResError(), noErr);
}

// The file pic.bin lies only in inc, not beside a.r, so it is found through -I. Both sources end
// up in one output, where Pict 5 and STR# 5 may share an id because their types differ.
TEST_F(CompilerTest, SourcesAndIncludeFoldersCombine) {
    std::filesystem::create_directories(Path("inc"));
    std::filesystem::create_directories(Path("src"));
    WriteBytes(Path("inc/pic.bin"), Bytes{1, 2, 3});
    WriteText(Path("src/a.r"), "data 'Pict' 5\n  file \"pic.bin\"\nend\n");
    WriteText(Path("src/b.r"), "STR# 5\n  2 \"two\"\nend\n");
    RunResult r = RunCompiler("-o '" + Path("out.rsrc") + "' -I '" + Path("inc") + "' '" + Path("src/a.r") +
                                  "' '" + Path("src/b.r") + "'",
                              dir);
    ASSERT_EQ(r.status, 0) << r.err;
    int16_t ref = OpenResFilePath(Path("out.rsrc").c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    Handle pic = Get1Resource(FOURCC('P', 'i', 'c', 't'), 5);
    ASSERT_NE(pic, 0u);
    EXPECT_EQ(HandleBytes(pic), (Bytes{1, 2, 3}));
    unsigned char s[256];
    GetIndString(s, 5, 2);
    EXPECT_EQ(PStr(s), "two");
    CloseResFile(ref);
}

// One faulty source, with the line and a fragment of the message that the error output must
// contain. The field what only labels the row in a failure. A null source stands for the overlong
// string that the test builds itself.
struct BadSource {
    const char *what;
    const char *source;
    int line;
    const char *message;
};

// Several rows sit just past a limit: 32768 for an id, 4294967296 for u32, and 32 characters in a
// pstr32, which has room for 31 after its length byte. A missing end is reported at the line that
// opened the resource, a duplicate at its second place. The bytes C0 AF are a two-byte form of
// '/', which UTF-8 forbids. The arrow is valid UTF-8 but has no Windows-1252 byte.
const BadSource kBadSources[] = {
    {"unknown keyword", "STR# 1\nend\nbogus 1\nend\n", 3, "unknown keyword 'bogus'"},
    {"unknown directive", "data 'Ofst' 1\n  frob 1\nend\n", 2, "unknown keyword 'frob'"},
    {"bad number", "data 'Ofst' 1\n  i16 12x\nend\n", 2, "bad number"},
    {"bare hex prefix", "data 'Ofst' 1\n  u8 0x\nend\n", 2, "bad number"},
    {"i16 too big", "data 'Ofst' 1\n  i16 40000\nend\n", 2, "out of range"},
    {"negative u8", "data 'Ofst' 1\n  u8 -1\nend\n", 2, "out of range"},
    {"u32 too big", "data 'Ofst' 1\n  u32 4294967296\nend\n", 2, "out of range"},
    {"id out of range", "STR# 32768\nend\n", 1, "out of range"},
    {"string over 255", nullptr, 2, "string too long"},
    {"pstr32 over 31", "data 'Ofst' 1\n  pstr32 \"0123456789012345678901234567890X\"\nend\n", 2,
     "string too long"},
    {"index given twice", "STR# 1\n  1 \"a\"\n  1 \"b\"\nend\n", 3, "given twice"},
    {"index zero", "STR# 1\n  0 \"a\"\nend\n", 2, "out of range"},
    {"duplicate type and id", "STR# 5\nend\ndata 'Ofst' 5\nend\nSTR# 5\nend\n", 5,
     "duplicate resource 'STR#' 5"},
    {"missing end", "STR# 1\n  1 \"x\"\n", 1, "no 'end'"},
    {"no Windows-1252 form", "STR# 1\n  1 \"arrow \xE2\x86\x92\"\nend\n", 2, "U+2192"},
    {"invalid UTF-8", "STR# 1\n  1 \"bad \xFF\"\nend\n", 2, "invalid UTF-8"},
    {"overlong UTF-8", "STR# 1\n  1 \"\xC0\xAF\"\nend\n", 2, "invalid UTF-8"},
    {"bad escape", "STR# 1\n  1 \"bad \\q\"\nend\n", 2, "unknown escape"},
    {"short hex escape", "STR# 1\n  1 \"\\x4\"\nend\n", 2, "two hex digits"},
    {"unterminated string", "STR# 1\n  1 \"open\nend\n", 2, "unterminated"},
    {"missing file", "data 'Ofst' 1\n  file \"missing.bin\"\nend\n", 2, "not found"},
    {"three-character type", "data 'Ofs' 1\nend\n", 1, "four characters"},
    {"bad hex bytes", "data 'Ofst' 1\n  bytes 0g\nend\n", 2, "bad hex"},
    {"odd hex bytes", "data 'Ofst' 1\n  bytes 0ff\nend\n", 2, "bad hex"},
    {"rect of three", "data 'Ofst' 1\n  rect 1 2 3\nend\n", 2, "four numbers"},
    {"text after name", "STR# 1 \"n\" extra\nend\n", 1, "unexpected text"},
};

TEST_F(CompilerTest, BadSourcesFailWithTheirLineAndLeaveTheOutputAlone) {
    for (const BadSource &c : kBadSources) {
        SCOPED_TRACE(c.what);
        std::string source = c.source != nullptr ? c.source
                                                 : "STR# 1\n  1 \"" + std::string(256, 'x') + "\"\nend\n";
        WriteText(Path("bad.r"), source);
        // Written anew for each row, so that one row that damages the output can't make the next
        // ones fail too.
        WriteText(Path("out.rsrc"), "previous output");
        RunResult r = RunCompiler("-o '" + Path("out.rsrc") + "' '" + Path("bad.r") + "'", dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(Path("bad.r") + ":" + std::to_string(c.line) + ":"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        Bytes out = ReadBytes(Path("out.rsrc"));
        EXPECT_EQ(std::string(out.begin(), out.end()), "previous output");
    }
}

TEST_F(CompilerTest, DuplicateAcrossSourcesNamesBothPlaces) {
    WriteText(Path("a.r"), "STR# 7\nend\n");
    WriteText(Path("b.r"), "\n\ndata 'STR#' 7\nend\n");
    RunResult r = RunCompiler("-o '" + Path("out.rsrc") + "' '" + Path("a.r") + "' '" + Path("b.r") + "'", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(Path("b.r") + ":3:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("first at " + Path("a.r") + ":1"), std::string::npos) << r.err;
    // No output existed before the run, so a refused source must not create one either.
    EXPECT_FALSE(std::filesystem::exists(Path("out.rsrc")));
}

// Status 2 is for a command line that can't be used: no output, no source or an unknown option. A
// well-formed command whose source doesn't exist gives 1, like a faulty source.
TEST_F(CompilerTest, BadUsageExitsTwo) {
    WriteText(Path("a.r"), "STR# 7\nend\n");
    EXPECT_EQ(RunCompiler("'" + Path("a.r") + "'", dir).status, 2) << "no output named";
    EXPECT_EQ(RunCompiler("-o '" + Path("out.rsrc") + "'", dir).status, 2) << "no source";
    EXPECT_EQ(RunCompiler("-x -o '" + Path("out.rsrc") + "' '" + Path("a.r") + "'", dir).status, 2);
    EXPECT_EQ(RunCompiler("-o '" + Path("out.rsrc") + "' '" + Path("nosuch.r") + "'", dir).status, 1);
    // Checked once at the end, as it covers all the runs above that name this output.
    EXPECT_FALSE(std::filesystem::exists(Path("out.rsrc")));
}

}  // namespace
