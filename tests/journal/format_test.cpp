// Journal header byte order, record header reads, data skips, the 64-bit counts and
// the header rewrite.
#include <gtest/gtest.h>

#include "base/journal_format.h"
#include "journal_fixture.h"
#include "zp_files.h"

#include "support/recorder.h"

using namespace jt;

namespace {

// ---- FilePos64 ----

struct CompareCase {
    FilePos64 a, b;
    // One sign per row is enough to derive the expected answer of all five predicates, so a new
    // row needs no further columns.
    int order;   // sign of a - b
};

TEST(Pos64, ComparesHighSignedThenLowUnsigned)
{
    // The low half counts upwards even under a negative high half, as in two's complement: -3:5 is
    // below -3:6. Comparing magnitudes would turn that row round.
    const CompareCase cases[] = {
        {{-1, 0xFFFFFFFFu}, {0, 0}, -1},             // high -1 is below any high 0
        {{-1, 0}, {0, 0}, -1},
        {{0, 0xFFFFFFFFu}, {0, 0}, 1},               // low halves compare unsigned
        {{0, 0x80000000u}, {0, 0x7FFFFFFFu}, 1},
        {{1, 0}, {0, 0xFFFFFFFFu}, 1},
        {{INT32_MIN, 0}, {INT32_MAX, 0}, -1},
        {{7, 42}, {7, 42}, 0},
        {{-3, 5}, {-3, 6}, -1},
    };
    for (const CompareCase &c : cases) {
        // The checks below print only true or false, so the trace names the pair that failed.
        SCOPED_TRACE(testing::Message() << c.a.hi << ":" << c.a.lo << " vs " << c.b.hi << ":" << c.b.lo);
        EXPECT_EQ(Pos64Less(&c.a, &c.b), c.order < 0);
        EXPECT_EQ(Pos64LessEq(&c.a, &c.b), c.order <= 0);
        EXPECT_EQ(Pos64Greater(&c.a, &c.b), c.order > 0);
        EXPECT_EQ(Pos64GreaterEq(&c.a, &c.b), c.order >= 0);
        EXPECT_EQ(Pos64Equal(&c.a, &c.b), c.order == 0);
        // Reversed operands give the mirrored answer.
        EXPECT_EQ(Pos64Less(&c.b, &c.a), c.order > 0);
    }
}

TEST(Pos64, AddCarriesIntoTheHighHalf)
{
    // Worked carry: 3:0x80000000 plus 0x80000001 gives 0x100000001 in the low half, which keeps 1
    // and carries 1, so the sum is 4:1.
    struct AddCase {
        FilePos64 a;
        uint32_t n;
        FilePos64 sum;
    } cases[] = {
        {{0, 0xFFFFFFFFu}, 1, {1, 0}},
        {{0, 5}, 0x10, {0, 0x15}},
        {{-1, 0xFFFFFFFFu}, 1, {0, 0}},                      // -1 + 1
        {{3, 0x80000000u}, 0x80000001u, {4, 1}},
        {{INT32_MAX, 0xFFFFFFFFu}, 1, {INT32_MIN, 0}},       // two's-complement wrap, no UB
        {{2, 9}, 0, {2, 9}},
    };
    for (const AddCase &c : cases) {
        // Pos64Add changes its operand in place; the copy keeps c.a intact for the failure
        // messages.
        FilePos64 v = c.a;
        Pos64Add(&v, c.n);
        EXPECT_EQ(v.hi, c.sum.hi) << c.a.hi << ":" << c.a.lo << " + " << c.n;
        EXPECT_EQ(v.lo, c.sum.lo) << c.a.hi << ":" << c.a.lo << " + " << c.n;
    }
}

TEST(Pos64, ZeroNeedsBothHalves)
{
    // Each of the first two values has just one nonzero half, so a test that looked at a single
    // half would fail on one of them. v starts nonzero in both, so clearing has to reach both.
    FilePos64 onlyHi = {1, 0}, onlyLo = {0, 1}, v = {-5, 77};
    EXPECT_FALSE(Pos64IsZero(&onlyHi));
    EXPECT_FALSE(Pos64IsZero(&onlyLo));
    Pos64Clear(&v);
    EXPECT_TRUE(Pos64IsZero(&v));
    EXPECT_EQ(v.hi, 0);
    EXPECT_EQ(v.lo, 0u);
}

// ---- byte order ----

TEST(ByteOrder, RecordHeaderFieldsComeOutNativeAndKindStays)
{
    Bytes b;
    Rec r;
    r.tag = kTagNarrow;
    r.stamp = 0xC0A80102u;
    r.kind = 0xFE;        // not a kind: must come through untouched anyway
    r.spare = 0x5A;
    r.process = 1;        // 00 01 on disk
    r.user = -2;
    r.recnum = -123456;
    r.tablenum = 0x0102;
    r.datalen = 0x00010203u;
    AddRecordHeader(b, r);
    // Tag and stamp take 4 bytes each, kind and spare 1 each, so process starts at offset 10. This
    // pins the builder's big-endian order before the swap is judged by it.
    ASSERT_EQ(b[10], 0x00);
    ASSERT_EQ(b[11], 0x01);

    headerrec h;
    memcpy(&h, b.data(), sizeof h);
    SwapHeaderrec(&h);
    // The unary plus hands the macro a value instead of a reference to the field, which may be
    // unaligned: recnum lies at offset 14. It also widens kind and spare to int, so a failure
    // prints numbers, not characters.
    EXPECT_EQ(+h.tag, kTagNarrow);
    EXPECT_EQ(+h.stamp, 0xC0A80102u);
    EXPECT_EQ(+h.kind, 0xFE);
    EXPECT_EQ(+h.spare, 0x5A);
    EXPECT_EQ(+h.process, 1);
    EXPECT_EQ(+h.user, -2);
    EXPECT_EQ(+h.recnum, -123456);
    EXPECT_EQ(+h.tablenum, 0x0102);
    EXPECT_EQ(+h.datalen, 0x00010203u);

    // Converting back gives the disk bytes again.
    SwapHeaderrec(&h);
    // The swap is its own inverse, so the same call serves for reading and for writing.
    EXPECT_EQ(0, memcmp(&h, b.data(), sizeof h));
}

TEST(ByteOrder, JournalHeaderKeepsSixtyFourBitCountsWhole)
{
    Bytes b;
    // The two halves of each count differ, so a swap that reversed all eight bytes as one integer
    // would exchange high and low and be caught here.
    Header hd;
    hd.opcount = 12;
    hd.spare = 0xDEADBEEF;
    hd.lastophi = -1;
    hd.lastoplo = 2;
    hd.firstophi = 1;
    hd.firstoplo = 0xFFFFFFF0u;
    hd.lognum = 7;
    hd.baseid = 0x01020304;
    hd.lastpos = 0x00ABCDEF;
    AddHeaderlog(b, hd);

    headerlog h;
    memcpy(&h, b.data(), sizeof h);
    SwapHeaderlog(&h);
    EXPECT_EQ(+h.opcount, 12u);
    EXPECT_EQ(+h.spare, 0xDEADBEEFu);
    EXPECT_EQ(+h.lastop.hi, -1);
    EXPECT_EQ(+h.lastop.lo, 2u);
    EXPECT_EQ(+h.firstop.hi, 1);
    EXPECT_EQ(+h.firstop.lo, 0xFFFFFFF0u);
    EXPECT_EQ(+h.lognum, 7u);
    EXPECT_EQ(+h.baseid, 0x01020304u);
    EXPECT_EQ(+h.lastpos, 0x00ABCDEFu);
}

TEST(ByteOrder, ByteReverseAndTags)
{
    EXPECT_EQ(ByteReverse32(0x88990404u), kTagNarrow);
    EXPECT_EQ(ByteReverse32(0x01020304u), 0x04030201u);
    uint32_t v = 0x11223344u;
    EXPECT_EQ(ByteReverse32(v), 0x44332211u);
    EXPECT_EQ(v, 0x11223344u);

    // Byte-reversed tags are refused, so a header has to be swapped to native order before its tag
    // is tested.
    const struct {
        uint32_t tag;
        bool valid;
    } tags[] = {
        {0x04049988u, true}, {0x04049999u, true}, {0x88990404u, false}, {0x99990404u, false},
        {0x04049989u, false}, {0, false}, {0xFFFFFFFFu, false},
    };
    for (const auto &t : tags)
        EXPECT_EQ(IsValidTag(t.tag), t.valid) << std::hex << t.tag;
}

// ---- reading and skipping ----

TEST(RecordAccess, HeaderReadAtEndOfFileFailsAndLeavesNoRecord)
{
    TempDir dir;
    Bytes b;
    AddHeaderlog(b, Header());
    Rec r;
    AddRecordHeader(b, r);
    // Cut the record header after its tag: a read must not hand out a half header.
    b.resize(36 + 10);
    int16_t ref = OpenJournalBytes(dir, b);
    ASSERT_NE(ref, 0);

    zytest::DebugCapture debug;
    headerrec h;
    // The file still holds a complete tag at 36, so the error code alone is not enough: after a
    // failed read the caller's struct must not carry a tag that passes as valid.
    memset(&h, 0x55, sizeof h);
    EXPECT_EQ(ReadRecordHeader(ref, 36, &h), eofErr);
    EXPECT_FALSE(IsValidTag(h.tag));
    EXPECT_TRUE(debug.Saw("FSRead:-39"));

    // Exactly at the end of the file.
    EXPECT_EQ(ReadRecordHeader(ref, 46, &h), eofErr);
    EXPECT_FALSE(IsValidTag(h.tag));
    FSClose(ref);
}

TEST(RecordAccess, ReadsAtTheGivenPositionWhateverTheMark)
{
    TempDir dir;
    Bytes b;
    AddHeaderlog(b, Header());
    Rec r;
    r.recnum = 11;
    r.datalen = 3;
    AddRecord(b, r);
    r.recnum = 22;
    r.datalen = 0;
    uint32_t second = AddRecord(b, r);
    int16_t ref = OpenJournalBytes(dir, b);
    ASSERT_NE(ref, 0);

    headerrec h;
    // The later record is read first, leaving the mark beyond it; the next read at 36 then has to
    // go back by itself.
    ASSERT_EQ(ReadRecordHeader(ref, second, &h), noErr);
    EXPECT_EQ(+h.recnum, 22);
    ASSERT_EQ(ReadRecordHeader(ref, 36, &h), noErr);
    EXPECT_EQ(+h.recnum, 11);
    uint32_t mark = 0;
    ASSERT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, 60u);   // just past the header, where the data starts
    // The first record has 3 data bytes, so the skip goes from 60 to 63, where the second header
    // begins without padding.
    ASSERT_EQ(SkipRecordData(ref, h.datalen), noErr);
    ASSERT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, second);
    FSClose(ref);
}

TEST(RecordAccess, SkipNeverMovesBackwards)
{
    TempDir dir;
    Bytes b;
    AddHeaderlog(b, Header());
    AddZeros(b, 200);
    int16_t ref = OpenJournalBytes(dir, b);
    ASSERT_NE(ref, 0);

    // Lengths of 2^31 and more would be negative offsets to the layer.
    const uint32_t lengths[] = {0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFE8u, 237};
    // The file is 236 bytes long, so 136 remain after position 100 and 237 is simply too many.
    // 0xFFFFFFE8 is -24 when read as signed, the size of a record header: a walk that followed it
    // would come back to the header it had just read and never end.
    for (uint32_t len : lengths) {
        // The mark is set again for each length because a failed skip may leave it elsewhere; the
        // check below only demands that it is not before 100.
        ASSERT_EQ(SetFPos(ref, fsFromStart, 100), noErr);
        OSErr status = SkipRecordData(ref, len);
        EXPECT_EQ(status, eofErr) << len;
        uint32_t mark = 0;
        ASSERT_EQ(GetFPos(ref, &mark), noErr);
        EXPECT_GE(mark, 100u) << len;
    }
    ASSERT_EQ(SetFPos(ref, fsFromStart, 100), noErr);
    EXPECT_EQ(SkipRecordData(ref, 0), noErr);
    EXPECT_EQ(SkipRecordData(ref, 136), noErr);   // exactly to the end
    FSClose(ref);
}

TEST(RecordAccess, WriteHeaderlogWritesBigEndianAndKeepsTheRest)
{
    TempDir dir;
    Bytes b;
    Header old;
    old.lastpos = 36;
    AddHeaderlog(b, old);
    Rec r;
    r.datalen = 4;
    AddRecord(b, r);
    int16_t ref = OpenJournalBytes(dir, b);
    ASSERT_NE(ref, 0);

    headerlog h;
    h.opcount = 0x01020304;
    h.spare = 0xCAFEF00D;
    h.lastop = {-1, 0x11223344};
    h.firstop = {2, 0x55667788};
    h.lognum = 9;
    h.baseid = 0xA1B2C3D4;
    h.lastpos = 36;
    headerlog copy = h;
    // The mark is put in the middle of the file to show that the header goes to offset 0 wherever
    // the mark stands.
    ASSERT_EQ(SetFPos(ref, fsFromStart, 50), noErr);
    ASSERT_EQ(WriteHeaderlog(ref, &h), noErr);
    EXPECT_EQ(0, memcmp(&copy, &h, sizeof h));   // the caller's header stays native
    // The file is closed before it is read back by path through a separate stream.
    FSClose(ref);

    Bytes after = ReadFile(dir.File("test.journal"));
    ASSERT_EQ(after.size(), b.size());
    // The expected bytes are spelled out by hand, high half before low: lastop's -1 becomes four
    // 0xFF bytes, followed by 11 22 33 44.
    const uint8_t expect[36] = {1, 2, 3, 4, 0xCA, 0xFE, 0xF0, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF,
                                0x11, 0x22, 0x33, 0x44, 0, 0, 0, 2, 0x55, 0x66, 0x77, 0x88,
                                0, 0, 0, 9, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 36};
    EXPECT_EQ(0, memcmp(after.data(), expect, 36));
    // The 28 bytes after the header, a 24-byte record header and 4 data bytes, must survive, so
    // the rewrite may neither truncate the file nor run past 36 bytes.
    EXPECT_EQ(0, memcmp(after.data() + 36, b.data() + 36, b.size() - 36));
}

}  // namespace
