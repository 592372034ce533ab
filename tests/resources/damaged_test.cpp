// Damaged resource files: each field of a small valid file broken on its own, every
// truncation, and every single-byte change. The reader must refuse what it cannot
// trust with mapReadErr and never read outside the file (run under ASan).
#include "res_helpers.h"

#include <functional>

using namespace restest;

namespace {

const OSType kStrList = FOURCC('S', 'T', 'R', '#');
const OSType kOfst = FOURCC('O', 'f', 's', 't');

// Where the fields of a file lie, read from its own header and map.
struct Layout {
    // The three offsets dataOff, mapOff and typeList, like nameList, count from the start of the
    // file; the two list offsets are stored relative to the map, so the constructor adds mapOff.
    // The fields are read with bounds-checked access, so the bytes passed in must hold a whole
    // header and map. The damage cases therefore take their layout from the valid file.
    size_t dataOff, mapOff, dataLen, mapLen, typeList, nameList;
    explicit Layout(const Bytes &b) {
        dataOff = Get32(b, 0);
        mapOff = Get32(b, 4);
        dataLen = Get32(b, 8);
        mapLen = Get32(b, 12);
        typeList = mapOff + Get16(b, mapOff + 24);
        nameList = mapOff + Get16(b, mapOff + 26);
    }
    // The type list starts with a 2-byte count, then 8-byte entries: type at +0, resource count at
    // +4, reference list offset at +6. Entry 1 thus lies 10 bytes into the list.
    size_t TypeEntry(size_t t) const { return typeList + 2 + 8 * t; }
    size_t Ref(const Bytes &b, size_t t, size_t r) const {
        // The reference list offset counts from the type list, not from the map, and a reference
        // takes 12 bytes.
        return typeList + Get16(b, TypeEntry(t) + 6) + 12 * r;
    }
    size_t DataOf(const Bytes &b, size_t t, size_t r) const {
        size_t ref = Ref(b, t, r);
        // The data offset is the 24-bit big-endian number in bytes 5 to 7 of the reference: 00 00
        // 0B gives dataOff + 11. The result points at the 4-byte length word in front of the data,
        // not at the data.
        return dataOff + (((size_t)b[ref + 5] << 16) | ((size_t)b[ref + 6] << 8) | b[ref + 7]);
    }
};

class DamagedTest : public TempDirTest {
protected:
    Bytes valid;
    void SetUp() override {
        TempDirTest::SetUp();
        // A string list of two counted strings, "a" and "bc", behind its 16-bit count. Open
        // fetches the second, which makes the reader step over the first by its length byte.
        const Bytes list = {0, 2, 1, 'a', 2, 'b', 'c'};
        const Bytes two = {0, 0};
        const Bytes ofst = {0, 1, 0, 2, 0, 3};
        // Two types, named and unnamed resources, and a last type with a single resource: the
        // cases below rely on this shape and on the order of the entries.
        ResourceImageEntry e[3] = {
            {kStrList, 1, 0, (const unsigned char *)"\x04list", list.data(), (int32_t)list.size()},
            {kStrList, 2, 0, nullptr, two.data(), (int32_t)two.size()},
            {kOfst, 7, 0, (const unsigned char *)"\x01o", ofst.data(), (int32_t)ofst.size()},
        };
        ASSERT_EQ(WriteResourceImage(Path("valid.rsrc").c_str(), e, 3), noErr);
        valid = ReadBytes(Path("valid.rsrc"));
    }

    // Opens the bytes as a file; when they are accepted, everything in them is
    // fetched, so that a bad offset that slipped through would be followed.
    OSErr Open(const Bytes &b) {
        WriteBytes(Path("damaged.rsrc"), b);
        int16_t ref = OpenResFilePath(Path("damaged.rsrc").c_str(), fsRdPerm);
        // Taken straight after the open, before another resource call can replace it.
        OSErr err = ResError();
        if (ref <= 0) {
            // A refusal must also leave an error code, otherwise the caller would take it for a
            // success.
            EXPECT_NE(err, noErr);
            return err;
        }
        for (OSType t : {kStrList, kOfst}) {
            for (int16_t i = 1; i <= Count1Resources(t); i++) {
                Handle h = Get1IndResource(t, i);
                unsigned char name[256];
                int16_t id;
                OSType type;
                // A missing handle is accepted here, since a changed byte may leave a file that
                // opens but lacks a resource.
                if (h != 0) GetResInfo(h, &id, &type, name);
            }
        }
        unsigned char s[256];
        // The text is not compared. The call is there to walk the list's own count and length
        // bytes, which may be the damaged ones.
        GetIndString(s, 1, 2);
        CloseResFile(ref);
        return noErr;
    }
};

TEST_F(DamagedTest, TheFixtureItselfIsSound) {
    EXPECT_EQ(Open(valid), noErr);
    Layout l(valid);
    EXPECT_EQ(l.dataOff, 256u);
    // The map ends exactly at the end of the file, so cutting off even one byte shortens the map.
    // The truncation test depends on this.
    EXPECT_EQ(l.mapOff + l.mapLen, valid.size());
    // The stored count is one less than the real one, so 1 stands for two types.
    EXPECT_EQ(Get16(valid, l.typeList), 1) << "two types";
}

struct Damage {
    const char *what;
    std::function<void(Bytes &, const Layout &)> apply;
};

TEST_F(DamagedTest, EachBrokenFieldIsRefused) {
    // Counts here are stored less one: putting 1 in the count of the second type claims two
    // references where there is one. Limits are tried at their edge where possible, such as a map
    // length one too large or a name offset equal to the size of the name list.
    const Damage cases[] = {
        {"empty file", [](Bytes &b, const Layout &) { b.clear(); }},
        {"shorter than the header", [](Bytes &b, const Layout &) { b.resize(10); }},
        {"map offset past the end", [](Bytes &b, const Layout &) { Put32(b, 4, (uint32_t)b.size()); }},
        {"map length past the end", [](Bytes &b, const Layout &l) { Put32(b, 12, (uint32_t)l.mapLen + 1); }},
        {"map offset wraps around", [](Bytes &b, const Layout &) { Put32(b, 4, 0xFFFFFFF0u); }},
        {"data length past the end", [](Bytes &b, const Layout &) { Put32(b, 8, (uint32_t)b.size()); }},
        {"data offset inside the header", [](Bytes &b, const Layout &) { Put32(b, 0, 8); }},
        {"data and map overlap", [](Bytes &b, const Layout &l) { Put32(b, 4, (uint32_t)l.dataOff); }},
        {"map too short for its header", [](Bytes &b, const Layout &) { Put32(b, 12, 20); }},
        {"type list offset past the map",
         [](Bytes &b, const Layout &l) { Put16(b, l.mapOff + 24, (uint16_t)l.mapLen); }},
        {"type list offset inside the map header", [](Bytes &b, const Layout &l) { Put16(b, l.mapOff + 24, 4); }},
        {"name list offset past the map",
         [](Bytes &b, const Layout &l) { Put16(b, l.mapOff + 26, (uint16_t)(l.mapLen + 1)); }},
        {"type count huge", [](Bytes &b, const Layout &l) { Put16(b, l.typeList, 0xFFFE); }},
        {"reference list past the map",
         [](Bytes &b, const Layout &l) { Put16(b, l.TypeEntry(0) + 6, 0xFFF0); }},
        {"reference list over the type list", [](Bytes &b, const Layout &l) { Put16(b, l.TypeEntry(0) + 6, 2); }},
        {"two types share a reference list",
         [](Bytes &b, const Layout &l) { Put16(b, l.TypeEntry(1) + 6, Get16(b, l.TypeEntry(0) + 6)); }},
        {"resource count huge", [](Bytes &b, const Layout &l) { Put16(b, l.TypeEntry(0) + 4, 0xFFFE); }},
        {"resource count reaches into the names",
         [](Bytes &b, const Layout &l) { Put16(b, l.TypeEntry(1) + 4, 1); }},
        {"type listed twice", [](Bytes &b, const Layout &l) { Put32(b, l.TypeEntry(1), kStrList); }},
        {"reference offset past the data",
         [](Bytes &b, const Layout &l) {
             size_t ref = l.Ref(b, 1, 0);
             // The offset becomes exactly dataLen, the first position past the data, split into
             // the three bytes that DataOf joins.
             b[ref + 5] = (uint8_t)(l.dataLen >> 16);
             b[ref + 6] = (uint8_t)(l.dataLen >> 8);
             b[ref + 7] = (uint8_t)l.dataLen;
         }},
        {"data length word past the end",
         [](Bytes &b, const Layout &l) { Put32(b, l.DataOf(b, 0, 0), 0x7FFFFFFF); }},
        {"last data length one too many",
         [](Bytes &b, const Layout &l) {
             size_t at = l.DataOf(b, 1, 0);
             // This resource is the last in the data area, so one more byte of length carries it
             // past the end of that area.
             Put32(b, at, Get32(b, at) + 1);
         }},
        {"name offset past the name list",
         [](Bytes &b, const Layout &l) { Put16(b, l.Ref(b, 0, 0) + 2, (uint16_t)(l.mapOff + l.mapLen - l.nameList)); }},
        {"name runs past the map",
         [](Bytes &b, const Layout &l) { b[l.nameList + Get16(b, l.Ref(b, 1, 0) + 2)] = 255; }},
    };
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        Bytes b = valid;
        Layout l(valid);
        d.apply(b, l);
        // Guards the table itself: a case that happens to write the value already there would test
        // nothing.
        EXPECT_NE(b, valid);
        EXPECT_EQ(Open(b), mapReadErr);
    }
    EXPECT_EQ(CurResFile(), 0) << "a refused file never joins the chain";
}

TEST_F(DamagedTest, EveryTruncationIsRefused) {
    for (size_t n = 0; n < valid.size(); n++) {
        // Runs from the empty file up to one byte short of the whole.
        Bytes b(valid.begin(), valid.begin() + n);
        EXPECT_EQ(Open(b), mapReadErr) << "cut to " << n << " bytes";
    }
}

TEST_F(DamagedTest, NoSingleByteChangeIsFollowedOutOfTheFile) {
    for (size_t i = 0; i < valid.size(); i++) {
        // Inverting all bits gives large jumps, the lowest bit gives off-by-one values, and the
        // top bit turns 0x00 into 0x80. None of the masks is zero, so the byte does change.
        const uint8_t masks[] = {0xFF, 0x01, 0x80};
        for (uint8_t mask : masks) {
            Bytes b = valid;
            b[i] ^= mask;
            OSErr err = Open(b);
            // Acceptance is allowed because some bytes are plain content: changing the letter in a
            // string still leaves a well-formed file. Other error codes would mean the damage got
            // past the map checks.
            EXPECT_TRUE(err == noErr || err == mapReadErr) << "byte " << i << " ^ " << (int)mask << ": " << err;
        }
    }
    EXPECT_EQ(CurResFile(), 0);
}

}  // namespace
