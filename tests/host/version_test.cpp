// The engine-version rule and the strip's click-emulation probe.
#include <gtest/gtest.h>

#include "host/context.h"
#include "host/module.h"

namespace {

struct VersionCase {
    uint32_t version;
    bool accepted;
};

TEST(AcceptEngineVersion, FollowsTheRule)
{
    const VersionCase cases[] = {
        // Both 0x0400 and 0x0100 set: above 0x0553, or 0x0553 from build 0xF001.
        {0x00000553u, false},
        {0xF0000553u, false},
        {0xF0010553u, true},
        {0xFFFF0553u, true},
        {0x00000554u, true},
        {0x000007FFu, true},   // both bits set, so accepted by the first branch
        {0x00000F00u, true},
        {0x00000552u, false},
        // Otherwise: 0x0602 to 0x07FF, 0x0602 only from build 0xF002.
        {0xF0010602u, false},
        {0xF0020602u, true},
        {0x00000603u, true},
        {0x00000650u, true},
        {0x00000601u, false},
        {0x00000800u, false},
        {0xFFFF0A00u, false},
        {0x00000000u, false},
    };
    for (const VersionCase &c : cases)
        EXPECT_EQ(AcceptEngineVersion(c.version), c.accepted) << std::hex << c.version;
}

TEST(StripClickEmulation, NeedsMajorFourOutsideTheNtFamily)
{
    const struct {
        uint32_t word;
        bool emulate;
    } cases[] = {
        {0x80000004u, true},
        {0x80000A05u, true},
        {0x80000003u, false},
        {0x00000004u, false},   // bit 31 clear: NT family
        {0x0000000Au, false},
        {0x800004FFu, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComputeStripClickEmulation(c.word), c.emulate) << std::hex << c.word;
}

}  // namespace
