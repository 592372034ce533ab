// Fault injection counting, once and persistent.
#include <gtest/gtest.h>

#include <vector>

#include "zp_fault.h"

namespace {

struct FaultTest : ::testing::Test {
    // Armed faults outlive a test body, so they are cleared here even when an ASSERT ends the test
    // early.
    void TearDown() override { DisarmFaults(); }
};

// Runs n operations of a kind and gives the status of each.
std::vector<OSErr> RunOps(FaultKind kind, int n) {
    std::vector<OSErr> out;
    for (int i = 0; i < n; i++) out.push_back(FaultNext(kind));
    return out;
}

TEST_F(FaultTest, NthOperationFailsOnceOrFromThenOn) {
    struct Case {
        int32_t after;
        bool persistent;
        std::vector<OSErr> expected;
        int32_t hits;
    };
    // The first number is how many operations succeed before the failure: with 2, the third fails.
    // Persistent then fails the fourth and fifth too, giving 3 hits. 9 is not reached in five
    // operations, and -3 acts like 0.
    const Case cases[] = {
        {0, false, {ioErr, noErr, noErr, noErr, noErr}, 1},
        {2, false, {noErr, noErr, ioErr, noErr, noErr}, 1},
        {2, true, {noErr, noErr, ioErr, ioErr, ioErr}, 3},
        {9, true, {noErr, noErr, noErr, noErr, noErr}, 0},
        {-3, false, {ioErr, noErr, noErr, noErr, noErr}, 1},
    };
    for (const Case &c : cases) {
        // No disarming between cases: arming replaces the previous fault and restarts its hit
        // count.
        ArmFault(kFaultRead, c.after, ioErr, c.persistent);
        EXPECT_EQ(RunOps(kFaultRead, 5), c.expected) << c.after << " " << c.persistent;
        EXPECT_EQ(FaultHits(kFaultRead), c.hits) << c.after << " " << c.persistent;
    }
}

TEST_F(FaultTest, KindsAreIndependent) {
    // Disarming keeps hit counts, so reads may start above zero after another test; only a change
    // from this value matters.
    int32_t readHits = FaultHits(kFaultRead);
    ArmFault(kFaultWrite, 1, dskFulErr, false);
    EXPECT_EQ(FaultNext(kFaultRead), noErr);
    EXPECT_EQ(FaultNext(kFaultAlloc), noErr);
    EXPECT_EQ(FaultNext(kFaultWrite), noErr);
    EXPECT_EQ(FaultNext(kFaultRead), noErr);
    // The read and alloc calls in between do not use up the write countdown, so this second write
    // is the one that fails.
    EXPECT_EQ(FaultNext(kFaultWrite), dskFulErr);
    EXPECT_EQ(FaultHits(kFaultWrite), 1);
    EXPECT_EQ(FaultHits(kFaultRead), readHits);
}

TEST_F(FaultTest, DisarmStopsFailingAndKeepsTheCount) {
    ArmFault(kFaultAlloc, 0, memFullErr, true);
    EXPECT_EQ(FaultNext(kFaultAlloc), memFullErr);
    DisarmFaults();
    EXPECT_EQ(FaultNext(kFaultAlloc), noErr);
    EXPECT_EQ(FaultHits(kFaultAlloc), 1);
    ArmFault(kFaultAlloc, 5, memFullErr, true);
    EXPECT_EQ(FaultHits(kFaultAlloc), 0) << "arming starts a new count";
}

TEST_F(FaultTest, ZeroStatusStillFails) {
    // Arming with noErr would otherwise make the injected failure look like success; some nonzero
    // status must come back.
    ArmFault(kFaultRead, 0, noErr, false);
    EXPECT_NE(FaultNext(kFaultRead), noErr);
}

}  // namespace
