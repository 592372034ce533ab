// The operation index's entries and the per-transaction records.
#include <gtest/gtest.h>

#include <string.h>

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

TEST(TransRecords, StartTwoOperationsAndCloseMakeFortyFourBytes)
{
    const uint32_t start = 36, op1 = 60, op2 = 140, close = 220;
    Handle tr = NewTransRecord(start, 0x12345678u);
    ASSERT_NE(tr, 0u);
    EXPECT_EQ(GetHandleSize(tr), 28);
    const TransRecord *r = static_cast<const TransRecord *>(HDeref(tr));
    EXPECT_EQ(r->pos, start);
    EXPECT_EQ(r->stamp, 0x12345678u);
    EXPECT_EQ(r->count1 + r->count2 + r->count3, 0u);
    EXPECT_EQ(r->npos, 1u);
    EXPECT_EQ(TransPositionAt(r, 0), start);

    const uint32_t later[] = {op1, op2, close};
    for (size_t i = 0; i < 3; i++) {
        ASSERT_EQ(AppendTransPosition(tr, later[i]), noErr);
        EXPECT_EQ(GetHandleSize(tr), (int32_t)(28 + 4 * (i + 2)));
    }
    TransRecord *w = static_cast<TransRecord *>(HDeref(tr));
    w->pos = close;   // what the close does
    EXPECT_EQ(w->npos, 4u);
    EXPECT_EQ(GetHandleSize(tr), 44);
    EXPECT_EQ(TransPositionAt(w, 0), start);
    EXPECT_EQ(TransPositionAt(w, 1), op1);
    EXPECT_EQ(TransPositionAt(w, 2), op2);
    EXPECT_EQ(TransPositionAt(w, 3), w->pos);
    EXPECT_EQ(HGetState(tr) & 0x80, 0);   // left unlocked as it was

    // A failed append leaves the record as it was.
    ArmFault(kFaultAlloc, 0, memFullErr, false);
    EXPECT_EQ(AppendTransPosition(tr, 300), memFullErr);
    DisarmFaults();
    w = static_cast<TransRecord *>(HDeref(tr));
    EXPECT_EQ(w->npos, 4u);
    EXPECT_EQ(GetHandleSize(tr), 44);
    DisposeHandle(tr);

    ArmFault(kFaultAlloc, 0, memFullErr, false);
    EXPECT_EQ(NewTransRecord(1, 2), 0u);
    DisarmFaults();
}

}  // namespace
