#include "Platform/ProcessorCores.h"

#include <gtest/gtest.h>

using namespace vqz::Platform;

TEST(ProcessorCores, CpuidRulePerVendor)
{
    // Intel: EAX bits 31..26 of leaf 4, plus one; AMD: ECX bits 3..0 of
    // 0x80000008, plus one; anything else gives no count.
    EXPECT_EQ(CoreCountFromCpuid("GenuineIntel", 0x1c004121u, 0x0u), 8);
    EXPECT_EQ(CoreCountFromCpuid("GenuineIntel", 0x00000121u, 0xffu), 1);
    // An empty leaf gives no count (the system's count is used instead).
    EXPECT_EQ(CoreCountFromCpuid("GenuineIntel", 0x0u, 0xffu), 0);
    EXPECT_EQ(CoreCountFromCpuid("AuthenticAMD", 0xfc000000u, 0x0u), 0);
    EXPECT_EQ(CoreCountFromCpuid("AuthenticAMD", 0xfc000000u, 0x0000300fu), 16);
    EXPECT_EQ(CoreCountFromCpuid("AuthenticAMD", 0x0u, 0x3u), 4);
    EXPECT_EQ(CoreCountFromCpuid("CentaurHauls", 0xfc000000u, 0xfu), -1);
}

TEST(ProcessorCores, NeverMoreThanTheAllowedCpusAndOverridesNest)
{
    const int allowed = AllowedCpuCount();
    EXPECT_GT(allowed, 0);
    const int cores = ProcessorCoreCount();
    EXPECT_TRUE(cores == -1 || (cores >= 1 && cores <= allowed)) << cores;
    EXPECT_NE(cores, 0);
    {
        ScopedCoreCountOverride one(1);
        EXPECT_EQ(ProcessorCoreCount(), 1);
        {
            ScopedCoreCountOverride eight(8);
            EXPECT_EQ(ProcessorCoreCount(), 8);
        }
        EXPECT_EQ(ProcessorCoreCount(), 1);
    }
    EXPECT_EQ(ProcessorCoreCount(), cores);
}
