// The record-chain walk: the first record and its second chance, the chain of
// positions up to lastpos, and damaged journals that must stop it with a status.
#include <gtest/gtest.h>

#include "journal/walk.h"
#include "journal_fixture.h"

#include "support/recorder.h"

using namespace jt;

namespace {

struct Visited {
    std::vector<uint32_t> pos;
    std::vector<int32_t> recnum;
    uint32_t stopAfter = 0;   // 0: never stop
};

bool Visit(void *user, const RecordWalk *walk, const headerrec *h)
{
    Visited *v = static_cast<Visited *>(user);
    v->pos.push_back(walk->pos);
    v->recnum.push_back(+h->recnum);
    return v->stopAfter == 0 || v->pos.size() < v->stopAfter;
}

// Walks bytes written to a fresh journal file.
WalkResult WalkBytes(const Bytes &b, uint32_t lastpos, Visited *v, RecordWalk *walk)
{
    TempDir dir;
    int16_t ref = OpenJournalBytes(dir, b);
    EXPECT_NE(ref, 0);
    ReaderContext rc(ref);
    return WalkRecordChain(&rc.ctx, lastpos, Visit, v, walk);
}

// Header plus records of the given data lengths; returns their positions.
std::vector<uint32_t> AddChain(Bytes &b, const std::vector<uint32_t> &lengths)
{
    std::vector<uint32_t> at;
    for (size_t i = 0; i < lengths.size(); i++) {
        Rec r;
        r.recnum = (int32_t)(100 + i);
        r.datalen = lengths[i];
        r.tag = i % 2 ? kTagNarrow : kTagWide;   // both tags are valid anywhere
        at.push_back(AddRecord(b, r));
    }
    return at;
}

TEST(Walk, FollowsTheChainUpToAndIncludingLastpos)
{
    Bytes b;
    AddHeaderlog(b, Header());
    std::vector<uint32_t> at = AddChain(b, {5, 0, 0, 17, 3});
    // datalen 0: the next header follows 24 bytes after its own start.
    ASSERT_EQ(at[2], at[1] + 24);
    SetLastpos(b, at.back());

    Visited v;
    RecordWalk walk;
    EXPECT_EQ(WalkBytes(b, at.back(), &v, &walk), kWalkEnded);
    EXPECT_EQ(v.pos, at);
    EXPECT_EQ(v.recnum, (std::vector<int32_t>{100, 101, 102, 103, 104}));
    EXPECT_EQ(walk.records, 5u);
    EXPECT_EQ(walk.status, noErr);

    // A lastpos inside the fourth record still reads the fourth, not the fifth.
    Visited w;
    EXPECT_EQ(WalkBytes(b, at[3] + 1, &w, &walk), kWalkEnded);
    EXPECT_EQ(w.pos, std::vector<uint32_t>(at.begin(), at.begin() + 4));
    // A lastpos before 36 reads nothing.
    Visited none;
    EXPECT_EQ(WalkBytes(b, 35, &none, &walk), kWalkEnded);
    EXPECT_TRUE(none.pos.empty());
}

TEST(Walk, FirstRecordGetsASecondChanceAtSeventyTwo)
{
    Bytes b;
    AddHeaderlog(b, Header());
    AddZeros(b, 36);                    // 36..71: no tag
    std::vector<uint32_t> at = AddChain(b, {2, 4});
    ASSERT_EQ(at[0], 72u);

    Visited v;
    RecordWalk walk;
    EXPECT_EQ(WalkBytes(b, at[1], &v, &walk), kWalkEnded);
    EXPECT_EQ(v.pos, at);

    // Nothing valid at 72 either: a damaged journal, not a record.
    Bytes bad;
    AddHeaderlog(bad, Header());
    AddZeros(bad, 100);
    Visited w;
    EXPECT_EQ(WalkBytes(bad, 100, &w, &walk), kWalkBadFirstTag);
    EXPECT_TRUE(w.pos.empty());
}

TEST(Walk, LaterBadTagStopsWithoutSecondChance)
{
    Bytes b;
    AddHeaderlog(b, Header());
    std::vector<uint32_t> at = AddChain(b, {0, 0});
    b[at[1]] ^= 0x01;                   // damage the second record's tag
    // A valid record 36 bytes further on must not be picked up.
    AddZeros(b, 12);
    Rec r;
    AddRecord(b, r);

    zytest::DebugCapture debug;
    Visited v;
    RecordWalk walk;
    EXPECT_EQ(WalkBytes(b, (uint32_t)b.size() - 24, &v, &walk), kWalkBadTag);
    EXPECT_EQ(v.pos, std::vector<uint32_t>{at[0]});
    EXPECT_EQ(walk.pos, at[1]);
    EXPECT_TRUE(debug.Saw("Tag incorrect !"));
}

TEST(Walk, DataRunningPastTheEndIsRefused)
{
    // The last record claims more data than the file holds, also amounts that would
    // wrap a signed or a 32-bit offset.
    const uint32_t lengths[] = {9, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFC0u};
    for (uint32_t len : lengths) {
        SCOPED_TRACE(len);
        Bytes b;
        AddHeaderlog(b, Header());
        std::vector<uint32_t> at = AddChain(b, {4, 8});
        PutBE32(b, at[1] + 20, len);
        zytest::DebugCapture debug;
        Visited v;
        RecordWalk walk;
        EXPECT_EQ(WalkBytes(b, at[1], &v, &walk), kWalkSkipFailed);
        EXPECT_EQ(walk.status, eofErr);
        EXPECT_EQ(v.pos, std::vector<uint32_t>{at[0]});
        EXPECT_TRUE(debug.Saw("avance:-39"));
    }
}

TEST(Walk, EveryTruncationOfASmallJournalFails)
{
    Bytes b;
    AddHeaderlog(b, Header());
    std::vector<uint32_t> at = AddChain(b, {3, 0, 7});
    Rec s;
    s.kind = OpenData;
    s.tag = kTagNarrow;
    s.datalen = 999;   // ignored: the description's own length counts
    AddRecordHeader(b, s);
    AddSimpleDescription(b, {"Clients", "Orders"}, 2, false);
    std::vector<uint32_t> tail = AddChain(b, {1});
    uint32_t lastpos = tail[0];
    SetLastpos(b, lastpos);

    Visited whole;
    RecordWalk walk;
    ASSERT_EQ(WalkBytes(b, lastpos, &whole, &walk), kWalkEnded);
    ASSERT_EQ(whole.pos.size(), 5u);

    for (size_t len = 0; len < b.size(); len++) {
        Bytes cut(b.begin(), b.begin() + (long)len);
        Visited v;
        WalkResult result = WalkBytes(cut, lastpos, &v, &walk);
        EXPECT_NE(result, kWalkEnded) << "length " << len;
        EXPECT_NE(walk.status, noErr) << "length " << len;
        EXPECT_LT(v.pos.size(), 5u) << "length " << len;
    }
}

// Journal positions are unsigned 32-bit: a record that starts past 2 GiB is reached like
// any other, by the skip over a long record and by a read at its position. The journal
// is sparse, so it costs no disk space.
TEST(Walk, RecordsPastTwoGigabytesAreReached)
{
    const uint32_t far = 0x90000000u;
    Bytes head;
    AddHeaderlog(head, Header());
    Rec first;
    first.recnum = 1;
    first.datalen = far - 36 - 24;   // above 2^31 - 1: skipped in two moves
    AddRecordHeader(head, first);
    Bytes tail;
    Rec second;
    second.recnum = 2;
    second.tag = kTagNarrow;
    AddRecordHeader(tail, second);
    SetLastpos(head, far);

    TempDir dir;
    std::string path = dir.File("far.journal");
    WriteFile(path, head);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp((std::streamoff)far);
        out.write(reinterpret_cast<const char *>(tail.data()), (std::streamsize)tail.size());
        if (!out)
            GTEST_SKIP() << "no room for a sparse file here";
    }
    unsigned char cname[64];
    CToCountedString("far.journal", cname, 63);
    int16_t ref = 0;
    ASSERT_EQ(FSOpen(cname, VolumeForFolder(dir.path.c_str()), &ref), noErr);

    headerrec h;
    ASSERT_EQ(ReadRecordHeader(ref, far, &h), noErr);
    EXPECT_EQ(+h.recnum, 2);
    EXPECT_EQ(ReadRecordHeader(ref, far + 1, &h), eofErr);   // one byte short of a header

    ReaderContext rc(ref);
    Visited v;
    RecordWalk walk;
    EXPECT_EQ(WalkRecordChain(&rc.ctx, far, Visit, &v, &walk), kWalkEnded) << walk.status;
    EXPECT_EQ(v.pos, (std::vector<uint32_t>{36, far}));
    EXPECT_EQ(v.recnum, (std::vector<int32_t>{1, 2}));
    FSClose(ref);
}

TEST(Walk, VisitorCanStopAndChainMustAdvance)
{
    Bytes b;
    AddHeaderlog(b, Header());
    std::vector<uint32_t> at = AddChain(b, {0, 0, 0});
    Visited v;
    v.stopAfter = 2;
    RecordWalk walk;
    EXPECT_EQ(WalkBytes(b, at[2], &v, &walk), kWalkStopped);
    EXPECT_EQ(v.pos.size(), 2u);

    // Positions that would lie at or past 2^32 cannot be the next record.
    struct {
        uint32_t pos, datalen;
        bool ok;
        uint32_t next;
    } cases[] = {
        {36, 0, true, 60},
        {36, 100, true, 160},
        {0xFFFFFFE7u, 0, true, 0xFFFFFFFFu},
        {0xFFFFFFE8u, 0, false, 0},
        {36, 0xFFFFFFFFu, false, 0},
        {0x80000000u, 0x7FFFFFE8u, false, 0},
    };
    for (const auto &c : cases) {
        uint32_t next = 0;
        EXPECT_EQ(NextRecordPos(c.pos, c.datalen, &next), c.ok) << c.pos << " + " << c.datalen;
        if (c.ok) {
            EXPECT_EQ(next, c.next);
        }
    }
}

}  // namespace
