// The operation index's entries and the per-transaction records.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "journal/opindex.h"
#include "zp_fault.h"
#include "zp_memory.h"

namespace {

uint32_t U32At(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
int16_t I16At(const uint8_t *p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

TEST(OperationIndex, EntriesArePackedTenBytesApart)
{
    Handle index = NewHandle(2);   // an index sized for opcount 0
    ASSERT_NE(index, 0u);
    for (int32_t i = 0; i < 5; i++) {
        OperationEntry e = {(int16_t)(i + 1), 0x10000000u + (uint32_t)i, 0xA0000000u + (uint32_t)i};
        ASSERT_EQ(StoreOperationEntry(index, i, &e), noErr);
    }
    ASSERT_GE(GetHandleSize(index), 50);
    const uint8_t *base = static_cast<const uint8_t *>(HDeref(index));
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(I16At(base + 10 * i), i + 1);
        EXPECT_EQ(U32At(base + 10 * i + 2), 0x10000000u + (uint32_t)i);
        EXPECT_EQ(U32At(base + 10 * i + 6), 0xA0000000u + (uint32_t)i);
        OperationEntry e = GetOperationEntry(index, i);
        EXPECT_EQ(+e.where, 0xA0000000u + (uint32_t)i);
    }
    DisposeHandle(index);
}

TEST(OperationIndex, GrowsOnceEveryTenThousandEntries)
{
    Handle index = NewHandle(2);
    ASSERT_NE(index, 0u);
    OperationEntry e = {1, 2, 3};
    std::vector<int32_t> sizes;   // size after storing entry number n (1-based)
    for (int32_t i = 0; i < 10242; i++) {
        ASSERT_EQ(StoreOperationEntry(index, i, &e), noErr);
        sizes.push_back(GetHandleSize(index));
    }
    EXPECT_EQ(sizes[0], 10 + 102400);
    EXPECT_EQ(sizes[10240], 10 + 102400);           // entry 10,241 still fits
    EXPECT_EQ(sizes[10241], 10242 * 10 + 102400);   // entry 10,242 grows it again

    // An index that cannot grow is left as it was.
    ArmFault(kFaultAlloc, 0, memFullErr, false);
    EXPECT_EQ(StoreOperationEntry(index, 30000, &e), memFullErr);
    DisarmFaults();
    EXPECT_EQ(GetHandleSize(index), 10242 * 10 + 102400);
    EXPECT_EQ(StoreOperationEntry(index, INT32_MAX / 10, &e), memFullErr);
    EXPECT_EQ(StoreOperationEntry(index, -1, &e), paramErr);
    DisposeHandle(index);
}

TEST(OperationIndex, MoveToEndAndRemoveKeepTheOthersInOrder)
{
    Handle index = NewHandle(2);
    for (int32_t i = 0; i < 5; i++) {
        OperationEntry e = {(int16_t)i, 0, (uint32_t)(100 + i)};
        ASSERT_EQ(StoreOperationEntry(index, i, &e), noErr);
    }
    auto order = [&](int32_t count) {
        std::vector<uint32_t> w;
        for (int32_t i = 0; i < count; i++)
            w.push_back(+GetOperationEntry(index, i).where);
        return w;
    };
    MoveEntryToEnd(index, 1, 5);
    EXPECT_EQ(order(5), (std::vector<uint32_t>{100, 102, 103, 104, 101}));
    MoveEntryToEnd(index, 4, 5);   // already last
    EXPECT_EQ(order(5), (std::vector<uint32_t>{100, 102, 103, 104, 101}));
    RemoveEntry(index, 0, 5);
    EXPECT_EQ(order(4), (std::vector<uint32_t>{102, 103, 104, 101}));
    RemoveEntry(index, 3, 4);
    EXPECT_EQ(order(3), (std::vector<uint32_t>{102, 103, 104}));
    DisposeHandle(index);
}

// A transaction with a start, two record operations and a closing record: its record
// in the arena is the fixed 24 bytes, the start's position and the three distances
// after it, and its positions read back in file order, the last one its pos.
TEST(TransRecords, StartTwoOperationsAndCloseMakeOneRecordOfTheArena)
{
    const uint32_t start = 36, op1 = 60, op2 = 200, close = 40000;
    const uint32_t positions[] = {start, op1, op2, close};
    TransRecord tr{close, 0x12345678u, 1, 0, 1, 4};
    Handle arena = 0;
    uint32_t where = 0;
    ASSERT_EQ(AppendTransaction(&arena, &tr, positions, &where), noErr);
    ASSERT_NE(arena, 0u);
    EXPECT_EQ(where, 1u);
    // 24 + 4, then 24 (one digit), 140 (two) and 39,800 (three).
    EXPECT_EQ(TransArenaLength(arena), 24u + 4 + 1 + 2 + 3);

    TransRecord back;
    ASSERT_TRUE(GetTransRecord(arena, where, &back));
    EXPECT_EQ(back.pos, close);
    EXPECT_EQ(back.stamp, 0x12345678u);
    EXPECT_EQ(back.count1, 1u);
    EXPECT_EQ(back.count2, 0u);
    EXPECT_EQ(back.count3, 1u);
    EXPECT_EQ(back.npos, 4u);
    std::vector<uint32_t> read;
    TransPositions c;
    uint32_t p;
    ASSERT_TRUE(TransPositionsBegin(arena, where, &c));
    while (NextTransPosition(&c, &p))
        read.push_back(p);
    EXPECT_EQ(read, (std::vector<uint32_t>{start, op1, op2, close}));
    EXPECT_EQ(TransPositionAt(arena, where, 0), start);
    EXPECT_EQ(TransPositionAt(arena, where, 3), back.pos);
    EXPECT_EQ(TransPositionAt(arena, where, 4), 0u);   // there is no fifth

    // A second one follows the first; the first's fixed part can be rewritten in place,
    // its positions staying as they are.
    const uint32_t single[] = {90000};
    TransRecord open{90000, 7, 0, 0, 0, 1};
    uint32_t second = 0;
    ASSERT_EQ(AppendTransaction(&arena, &open, single, &second), noErr);
    EXPECT_EQ(second, 1u + 34);
    back.pos = start;
    back.npos = 99;
    ASSERT_TRUE(PutTransRecord(arena, where, &back));
    ASSERT_TRUE(GetTransRecord(arena, where, &back));
    EXPECT_EQ(back.pos, start);
    EXPECT_EQ(back.npos, 4u);
    EXPECT_EQ(TransPositionAt(arena, where, 3), close);
    EXPECT_EQ(TransPositionAt(arena, second, 0), 90000u);

    // No place outside what the arena holds names a record.
    EXPECT_FALSE(GetTransRecord(arena, 0, &back));
    EXPECT_FALSE(GetTransRecord(arena, second + 1, &back));
    EXPECT_FALSE(GetTransRecord(0, where, &back));
    EXPECT_FALSE(TransPositionsBegin(arena, 0xFFFFFFFFu, &c));

    // A failed append leaves the arena as it was; so do positions out of order.
    const uint64_t length = TransArenaLength(arena);
    std::vector<uint32_t> many(600000);   // two bytes each: more than the first chunk holds
    for (size_t i = 0; i < many.size(); i++)
        many[i] = 100 + 200 * (uint32_t)i;
    TransRecord big{many.back(), 1, 599999, 0, 0, (uint32_t)many.size()};
    uint32_t third = 0;
    ArmFault(kFaultAlloc, 0, memFullErr, false);
    EXPECT_EQ(AppendTransaction(&arena, &big, many.data(), &third), memFullErr);
    DisarmFaults();
    EXPECT_EQ(TransArenaLength(arena), length);
    const uint32_t backwards[] = {500, 400};
    TransRecord bad{400, 1, 0, 0, 0, 2};
    EXPECT_EQ(AppendTransaction(&arena, &bad, backwards, &third), paramErr);
    EXPECT_EQ(TransArenaLength(arena), length);
    DisposeTransactions(arena);

    // An arena made by an append that fails is not left behind.
    Handle none = 0;
    ArmFault(kFaultAlloc, 1, memFullErr, false);
    EXPECT_EQ(AppendTransaction(&none, &open, single, &third), memFullErr);
    DisarmFaults();
    EXPECT_EQ(none, 0u);
}

// Records run on from one chunk into the next, and the arena grows without a memory
// block per transaction: a million transactions take a handful of chunks.
TEST(TransRecords, AMillionTransactionsAcrossChunksReadBackWhole)
{
    Handle arena = 0;
    std::vector<uint32_t> places;
    uint32_t pos = 36;
    for (uint32_t t = 0; t < 1000000; t++) {
        const uint32_t n = 1 + t % 5;
        uint32_t positions[5];
        for (uint32_t k = 0; k < n; k++) {
            positions[k] = pos;
            pos += 24 + (t * 7 + k * 131) % 700;
        }
        TransRecord tr{positions[n - 1], t, n - 1, 0, 0, n};
        uint32_t where = 0;
        ASSERT_EQ(AppendTransaction(&arena, &tr, positions, &where), noErr) << t;
        places.push_back(where);
    }
    EXPECT_LT(TransArenaFootprint(arena), 64u << 20);
    EXPECT_GT(TransArenaLength(arena), (uint64_t)kTransChunkSize * 8);
    for (uint32_t t = 0; t < 1000000; t += 997) {
        TransRecord tr;
        ASSERT_TRUE(GetTransRecord(arena, places[t], &tr));
        EXPECT_EQ(tr.stamp, t);
        EXPECT_EQ(tr.npos, 1 + t % 5);
        TransPositions c;
        ASSERT_TRUE(TransPositionsBegin(arena, places[t], &c));
        uint32_t p, last = 0, n = 0;
        while (NextTransPosition(&c, &p)) {
            EXPECT_GT(p, last);
            last = p;
            n++;
        }
        EXPECT_EQ(n, tr.npos);
        EXPECT_EQ(last, tr.pos);
    }
    DisposeTransactions(arena);
}

// Records appended already encoded, one writer through an appender: they run on into
// the chunk written last, one ends exactly where its chunk does, the next starts the
// following chunk, and others reach across a chunk's end, one of them by a single
// byte; every one reads back whole.
TEST(TransRecords, EncodedAppendsFillChunksToTheirEndsAndAcrossThem)
{
    Handle arena = 0;
    TransAppender a;
    OpenTransAppender(&a, &arena);
    struct Made {
        uint32_t where;
        std::vector<uint32_t> positions;
    };
    std::vector<Made> made;
    uint32_t pos = 36;
    // A record of exactly `bytes` bytes: its 4-byte first position, then one-byte distances.
    auto append = [&](uint32_t bytes) {
        const uint32_t encodedSize = bytes - (uint32_t)sizeof(TransRecord);
        std::vector<unsigned char> encoded(encodedSize + 5);
        Made m;
        m.positions.push_back(pos);
        memcpy(encoded.data(), &pos, 4);
        uint32_t used = 4;
        while (used < encodedSize) {
            const uint32_t distance = 24 + (pos % 97);
            pos += distance;
            ASSERT_EQ(EncodeTransDistance(encoded.data() + used, distance), 1u);
            used++;
            m.positions.push_back(pos);
        }
        TransRecord tr{pos, (uint32_t)made.size(), (uint32_t)m.positions.size() - 1, 0, 0,
                       (uint32_t)m.positions.size()};
        ASSERT_EQ(AppendEncodedTransaction(&a, &tr, encoded.data(), used, &m.where), noErr);
        pos += 24;
        made.push_back(m);
    };
    // The first chunk filled to its last byte.
    while (TransArenaLength(arena) + 2 * 60 <= kTransChunkSize)
        append(60);
    const uint64_t rest = kTransChunkSize - TransArenaLength(arena);
    ASSERT_GE(rest, 60u);
    append((uint32_t)rest);
    ASSERT_EQ(TransArenaLength(arena), (uint64_t)kTransChunkSize);
    // The second chunk begins with a record, and a long one crosses into the third.
    append(40);
    EXPECT_EQ(made.back().where, kTransChunkSize + 1);
    while (TransArenaLength(arena) + 500 < 2 * (uint64_t)kTransChunkSize)
        append(50);
    append(1000);
    EXPECT_GT(TransArenaLength(arena), 2 * (uint64_t)kTransChunkSize);
    // One byte too long for what the third chunk has left.
    while (TransArenaLength(arena) + 2 * 60 <= 3 * (uint64_t)kTransChunkSize)
        append(60);
    append((uint32_t)(3 * (uint64_t)kTransChunkSize - TransArenaLength(arena)) + 1);
    EXPECT_EQ(TransArenaLength(arena), 3 * (uint64_t)kTransChunkSize + 1);
    append(30);
    CloseTransAppender(&a);

    for (size_t i = 0; i < made.size(); i++) {
        TransRecord tr;
        ASSERT_TRUE(GetTransRecord(arena, made[i].where, &tr)) << i;
        EXPECT_EQ(tr.stamp, (uint32_t)i);
        EXPECT_EQ(tr.npos, (uint32_t)made[i].positions.size());
        TransPositions c;
        ASSERT_TRUE(TransPositionsBegin(arena, made[i].where, &c)) << i;
        std::vector<uint32_t> back;
        uint32_t p;
        while (NextTransPosition(&c, &p))
            back.push_back(p);
        ASSERT_EQ(back, made[i].positions) << i;
    }
    DisposeTransactions(arena);
}

}  // namespace
