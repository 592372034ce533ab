// Handles, fixed blocks and address tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zp_fault.h"
#include "zp_memory.h"

namespace {

// Exercises the handle allocator, the fixed-pointer allocator, the address tokens and the injected
// allocation faults through their calls alone. A failure shows in the returned value and in
// MemError, which the next memory call overwrites, so each check of it follows the call it belongs
// to. The resize tests keep dereferenced pointers and compare them after each SetHandleSize, so a
// moved block shows as a changed address. The fault test leaves the allocator armed between calls
// and has to disarm it before it ends.
TEST(Handles, NewHandleIsZeroFilledAndSized) {
    Handle h = NewHandle(100);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 100);
    const unsigned char *p = (const unsigned char *)HDeref(h);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0) << i;
    DisposeHandle(h);
}

TEST(Handles, ZeroSizeBlockHasAnAddress) {
    Handle h = NewHandle(0);
    ASSERT_NE(h, 0u);
    EXPECT_NE(HDeref(h), nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    SetHandleSize(h, 8);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 8);
    DisposeHandle(h);
}

TEST(Handles, NewHandleFromCopies) {
    const char text[] = "journal";
    Handle h = NewHandleFrom(text, 7);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GetHandleSize(h), 7);
    EXPECT_EQ(memcmp(HDeref(h), text, 7), 0);
    DisposeHandle(h);
}

TEST(Handles, AbsurdSizesFailWithMemFull) {
    // (1 << 30) + 1 is 1073741825, one byte past 1 GiB. Refusal is pinned from there up and for
    // negative sizes, while exactly 1 GiB is not tested.
    const int32_t sizes[] = {-1, INT32_MIN, (1 << 30) + 1, INT32_MAX};
    for (int32_t size : sizes) {
        EXPECT_EQ(NewHandle(size), 0u) << size;
        EXPECT_EQ(MemError(), memFullErr) << size;
        EXPECT_EQ(NewPtr(size), nullptr) << size;
        EXPECT_EQ(MemError(), memFullErr) << size;
    }
    Handle h = NewHandle(16);
    SetHandleSize(h, -5);
    EXPECT_EQ(MemError(), memFullErr);
    SetHandleSize(h, (1 << 30) + 1);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), 16);   // a refused resize leaves the block alone
    DisposeHandle(h);
}

// Growing keeps the contents, zero-fills the new bytes and moves an unlocked block
// when it no longer fits; a locked block never moves.
TEST(Handles, ResizeKeepsContentsAndMovesOnlyUnlocked) {
    Handle h = NewHandle(64);
    unsigned char *before = (unsigned char *)HDeref(h);
    // The values run from 1 to 64, so none is zero and a lost byte that was zero-filled can't pass
    // for a kept one.
    for (int i = 0; i < 64; i++) before[i] = (unsigned char)(i + 1);

    SetHandleSize(h, 1 << 20);
    ASSERT_EQ(MemError(), noErr);
    unsigned char *after = (unsigned char *)HDeref(h);
    // Once the block has moved, before is a dangling pointer. It may be compared but no longer
    // read.
    EXPECT_NE(after, before);
    for (int i = 0; i < 64; i++) ASSERT_EQ(after[i], i + 1) << i;
    // The step is 3 less than 4096, so the samples drift through different offsets of a 4 KiB page
    // instead of hitting the same one each time.
    for (int i = 64; i < (1 << 20); i += 4093) ASSERT_EQ(after[i], 0) << i;

    HLock(h);
    // Going from 1 MiB to 2 MiB needs a move, which the lock forbids. The call has to fail and
    // leave both size and address as they were, since callers hold raw pointers while a block is
    // locked.
    SetHandleSize(h, 1 << 21);
    EXPECT_EQ(MemError(), memLockedErr);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    EXPECT_EQ(HDeref(h), after);
    // Shrinking a locked block works in place, and so does growing back into the room.
    SetHandleSize(h, 32);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(HDeref(h), after);
    SetHandleSize(h, 64);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(HDeref(h), after);
    // Byte 40 held 41 from the first fill and was cut off by the shrink to 32, so a zero here
    // shows that old contents are cleared and not just uncovered.
    EXPECT_EQ(after[40], 0) << "bytes regained after a shrink read as zero";
    HUnlock(h);
    DisposeHandle(h);
}

// The resize that gives the address: the block's address after the resize, as HDeref
// then gives it, with the contents kept; nullptr where SetHandleSize fails, the block
// unchanged and MemError saying why.
TEST(Handles, ResizeAndDerefGivesTheNewAddressOrNothing) {
    Handle h = NewHandle(64);
    unsigned char *before = (unsigned char *)HDeref(h);
    for (int i = 0; i < 64; i++) before[i] = (unsigned char)(i + 1);
    unsigned char *moved = (unsigned char *)SetHandleSizeAndDeref(h, 1 << 20);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_NE(moved, before);
    EXPECT_EQ(moved, HDeref(h));
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    for (int i = 0; i < 64; i++) ASSERT_EQ(moved[i], i + 1) << i;
    EXPECT_EQ(moved[(1 << 20) - 1], 0);
    EXPECT_EQ(SetHandleSizeAndDeref(h, 10), moved) << "a shrink stays in place";
    EXPECT_EQ(GetHandleSize(h), 10);

    HLock(h);
    EXPECT_EQ(SetHandleSizeAndDeref(h, 1 << 22), nullptr);
    EXPECT_EQ(MemError(), memLockedErr);
    EXPECT_EQ(GetHandleSize(h), 10);
    HUnlock(h);
    EXPECT_EQ(SetHandleSizeAndDeref(h, -1), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), 10);
    DisposeHandle(h);
    EXPECT_EQ(SetHandleSizeAndDeref(h, 8), nullptr);
    EXPECT_EQ(MemError(), nilHandleErr);
}

// Blocks of megabytes, as the analysis' index and arena chunks are, behave as every
// other block does: zero-filled, every byte kept when they move, regained bytes zero.
TEST(Handles, LargeBlocksBehaveLikeEveryOther) {
    const int32_t kMiB = 1 << 20;
    // One size just below 2 MiB, one exactly on it and one odd size above 10 MiB. Doubled, the
    // largest is 20971534 bytes, still far below the 1 GiB mark.
    const int32_t sizes[] = {2 * kMiB - 300, 2 * kMiB, 10 * kMiB + 7};
    for (int32_t size : sizes) {
        SCOPED_TRACE(size);
        Handle h = NewHandle(size);
        ASSERT_NE(h, 0u);
        unsigned char *p = (unsigned char *)HDeref(h);
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < size; i += 4099) ASSERT_EQ(p[i], 0) << i;
        ASSERT_EQ(p[size - 1], 0);
        // Each 512th byte gets its block number modulo 256: offset 512 holds 1, and offset 131072
        // wraps to 0. The check after the move needs the same cast.
        for (int32_t i = 0; i < size; i += 512) p[i] = (unsigned char)(i >> 9);
        // The 512-byte stride misses the last byte for these three sizes, so it gets a mark of its
        // own.
        p[size - 1] = 0xA5;
        // Grown past its room: it moves, keeps every byte, and the new ones are zero.
        SetHandleSize(h, size * 2);
        ASSERT_EQ(MemError(), noErr);
        unsigned char *q = (unsigned char *)HDeref(h);
        for (int32_t i = 0; i < size; i += 512) ASSERT_EQ(q[i], (unsigned char)(i >> 9)) << i;
        EXPECT_EQ(q[size - 1], 0xA5);
        for (int32_t i = size; i < size * 2; i += 4099) ASSERT_EQ(q[i], 0) << i;
        // Shrunk and grown back in place: the bytes regained read as zero.
        SetHandleSize(h, 100);
        SetHandleSize(h, size);
        ASSERT_EQ(MemError(), noErr);
        // The block already had room for size * 2 bytes, so growing from 100 back to size fits and
        // the address must not change.
        EXPECT_EQ(HDeref(h), q);
        // This byte held 1 before the shrink (512 >> 9), and the last one held 0xA5.
        EXPECT_EQ(q[512], 0) << "written before the shrink";
        EXPECT_EQ(q[size - 1], 0);
        DisposeHandle(h);
        EXPECT_EQ(MemError(), noErr);
        EXPECT_FALSE(IsValidHandle(h));
    }
}

TEST(Handles, StateTable) {
    struct Case {
        const char *what;
        // The lambdas below capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*act)(Handle);
        int8_t state;
    };
    const Case cases[] = {
        {"fresh", [](Handle) {}, 0},
        {"HLock", [](Handle h) { HLock(h); }, (int8_t)0x80},
        {"HLock then HUnlock", [](Handle h) { HLock(h); HUnlock(h); }, 0},
        {"HSetState 0x80", [](Handle h) { HSetState(h, (int8_t)0x80); }, (int8_t)0x80},
        {"HSetState 0xC0 keeps only the lock", [](Handle h) { HSetState(h, (int8_t)0xC0); }, (int8_t)0x80},
        {"locked then HSetState 0", [](Handle h) { HLock(h); HSetState(h, 0); }, 0},
    };
    for (const Case &c : cases) {
        Handle h = NewHandle(8);
        c.act(h);
        // The whole state byte is compared, so a stray bit besides the lock fails too. 0x80 is
        // -128 as int8_t, hence the casts in the table.
        EXPECT_EQ(HGetState(h), c.state) << c.what;
        EXPECT_EQ(MemError(), noErr) << c.what;
        DisposeHandle(h);
    }
}

TEST(Handles, SaveAndRestoreStateAroundALock) {
    Handle h = NewHandle(8);
    HLock(h);
    int8_t saved = HGetState(h);
    HUnlock(h);
    // Puts back the lock that HUnlock took away, the way a routine restores the state its caller
    // had set.
    HSetState(h, saved);
    EXPECT_EQ(HGetState(h), (int8_t)0x80);
    DisposeHandle(h);
}

// A disposed handle, a handle never issued and 0 are all refused without a crash,
// even once the slot is reused by another block.
TEST(Handles, StaleAndUnknownHandlesAreRefused) {
    Handle stale = NewHandle(8);
    DisposeHandle(stale);
    std::vector<Handle> others;
    // Sixty-four new blocks give the allocator every chance to reuse the freed slot, and the stale
    // handle must still not reach the new owner.
    for (int i = 0; i < 64; i++) others.push_back(NewHandle(8));

    const Handle bad[] = {0, stale, 0xFFFFFFFFu, 0x003FFFFFu, stale ^ 0x80000000u};
    for (Handle h : bad) {
        EXPECT_FALSE(IsValidHandle(h)) << std::hex << h;
        EXPECT_EQ(HDeref(h), nullptr) << std::hex << h;
        EXPECT_EQ(GetHandleSize(h), 0) << std::hex << h;
        // A size of 0 is also what a valid empty block reports, so MemError is what tells the two
        // apart. The same goes for the state of 0 below.
        EXPECT_EQ(MemError(), nilHandleErr) << std::hex << h;
        SetHandleSize(h, 4);
        EXPECT_EQ(MemError(), nilHandleErr) << std::hex << h;
        HLock(h);
        EXPECT_EQ(MemError(), nilHandleErr) << std::hex << h;
        EXPECT_EQ(HGetState(h), 0) << std::hex << h;
        EXPECT_EQ(MemError(), nilHandleErr) << std::hex << h;
    }
    DisposeHandle(stale);   // a second dispose does nothing to the block now in that slot
    for (Handle h : others) {
        EXPECT_TRUE(IsValidHandle(h));
        EXPECT_EQ(GetHandleSize(h), 8);
        DisposeHandle(h);
    }
}

// A success has to clear the earlier error, or a caller testing MemError after a good call would
// see an old failure.
TEST(Handles, MemErrorFollowsTheLastOperation) {
    EXPECT_EQ(NewHandle(-1), 0u);
    EXPECT_EQ(MemError(), memFullErr);
    Handle h = NewHandle(4);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
}

TEST(FixedBlocks, NewPtrIsZeroFilled) {
    unsigned char *p = (unsigned char *)NewPtr(20480);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 20480; i += 511) ASSERT_EQ(p[i], 0);
    DisposePtr(p);
    void *empty = NewPtr(0);
    // A zero-byte block still gets an address, so nullptr from NewPtr can be read as failure.
    EXPECT_NE(empty, nullptr);
    DisposePtr(empty);
    DisposePtr(nullptr);
}

TEST(Tokens, SameAddressSameTokenAndBack) {
    int a = 0, b = 0;
    uint32_t ta = AddressToToken(&a);
    uint32_t tb = AddressToToken(&b);
    ASSERT_NE(ta, 0u);
    ASSERT_NE(tb, 0u);
    EXPECT_NE(ta, tb);
    // Asking again for an address that has a live token returns that token and makes no second
    // one.
    EXPECT_EQ(AddressToToken(&a), ta);
    EXPECT_EQ(TokenToAddress(ta), &a);
    EXPECT_EQ(TokenToAddress(tb), &b);
    ReleaseToken(ta);
    ReleaseToken(tb);
}

// Its body is empty because just its address matters; nothing calls it.
void SomeRoutine(int32_t, void *) {}

TEST(Tokens, RoutinesTravelToo) {
    typedef void (*Proc)(int32_t, void *);
    // C++ leaves casts between function and object pointers to the platform; POSIX systems support
    // them.
    uint32_t t = AddressToToken((const void *)&SomeRoutine);
    Proc back = (Proc)TokenToAddress(t);
    EXPECT_EQ(back, &SomeRoutine);
    ReleaseToken(t);
}

TEST(Tokens, NullUnknownAndReleasedResolveToNothing) {
    EXPECT_EQ(AddressToToken(nullptr), 0u);
    EXPECT_EQ(TokenToAddress(0), nullptr);
    const uint32_t unknown[] = {1, 2, 36, 1484, 0xFFFFFFFFu};
    for (uint32_t t : unknown) EXPECT_EQ(TokenToAddress(t), nullptr) << t;

    int a = 0;
    uint32_t t = AddressToToken(&a);
    // Resolved just before its release, as the engine resolves a header sent again and
    // again: released, it still names nothing.
    EXPECT_EQ(TokenToAddress(t), &a);
    EXPECT_EQ(TokenToAddress(t), &a);
    ReleaseToken(t);
    EXPECT_EQ(TokenToAddress(t), nullptr);
    uint32_t again = AddressToToken(&a);
    EXPECT_NE(again, t) << "a released token is never handed out again";
    EXPECT_EQ(TokenToAddress(again), &a);
    ReleaseToken(again);
    ReleaseToken(again);   // twice is harmless
}

// Allocation faults cover every way of getting new memory, and a shrink is no
// allocation.
TEST(AllocFaults, EachAllocatorCounts) {
    Handle keep = NewHandle(16);
    struct Case {
        const char *what;
        bool (*fails)(Handle keep);
    };
    const Case cases[] = {
        {"NewHandle", [](Handle) { Handle h = NewHandle(4); DisposeHandle(h); return h == 0; }},
        {"NewHandleFrom", [](Handle) { Handle h = NewHandleFrom("ab", 2); DisposeHandle(h); return h == 0; }},
        {"NewPtr", [](Handle) { void *p = NewPtr(4); DisposePtr(p); return p == nullptr; }},
        {"SetHandleSize grow", [](Handle k) {
             SetHandleSize(k, GetHandleSize(k) + 1000);
             return MemError() != noErr;
         }},
        {"SetHandleSizeAndDeref grow", [](Handle k) {
             const int32_t size = GetHandleSize(k);
             bool failed = SetHandleSizeAndDeref(k, size + 1000) == nullptr;
             // A refused growth leaves the block as it was.
             EXPECT_TRUE(!failed || GetHandleSize(k) == size);
             return failed;
         }},
    };
    for (const Case &c : cases) {
        ArmFault(kFaultAlloc, 0, memFullErr, false);
        EXPECT_TRUE(c.fails(keep)) << c.what;
        EXPECT_EQ(FaultHits(kFaultAlloc), 1) << c.what;
        EXPECT_FALSE(c.fails(keep)) << c.what << ": a one-time fault fails once";
    }
    ArmFault(kFaultAlloc, 0, memFullErr, true);
    SetHandleSize(keep, 4);
    EXPECT_EQ(MemError(), noErr) << "shrinking needs no memory";
    EXPECT_EQ(FaultHits(kFaultAlloc), 0);
    DisarmFaults();
    DisposeHandle(keep);
}

}  // namespace
