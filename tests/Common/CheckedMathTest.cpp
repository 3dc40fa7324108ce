/*
 * Runs the checked arithmetic helpers on values just inside and just outside the range of their
 * result type. Exact results come back unchanged, while overflow, underflow and lossy casts throw
 * Exception instead of wrapping.
 */
#include "Common/CheckedMath.h"
#include "Common/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace vqz::Common;

TEST(CheckedMath, ExactResultsPass)
{
    // Mixed widths are computed in the wider type: the sum is above 4294967295 and would wrap in
    // 32 bits.
    EXPECT_EQ(CheckedAdd(uint32_t(4000000000u), uint64_t(1000000000u)), 5000000000ull);
    EXPECT_EQ(CheckedMul(uint64_t(1) << 31, 2u), uint64_t(1) << 32);
    EXPECT_EQ(CheckedMul(uint32_t(7), 11u, 13u), 1001u);
    EXPECT_EQ(CheckedAdd(1, 2, 3), 6);
    EXPECT_EQ(CheckedSub(uint64_t(10), 4u), 6u);
    EXPECT_EQ(CheckedCast<uint32_t>(int64_t(4294967295)), 4294967295u);
    EXPECT_EQ(CheckedAlignUp<uint64_t>(1, 4096), 4096u);
    EXPECT_EQ(CheckedAlignUp<uint64_t>(4096, 4096), 4096u);
    EXPECT_EQ(CheckedAlignUp<uint64_t>(0, 4096), 0u);
}

TEST(CheckedMath, OverflowThrowsTheSdkException)
{
    EXPECT_THROW(CheckedAdd(UINT32_MAX, 1u), Exception);
    // The product is exactly 2^32, which wraps to 0 in 32 bits and so would look like a valid
    // size.
    EXPECT_THROW(CheckedMul(uint32_t(65536), uint32_t(65536)), Exception);
    EXPECT_THROW(CheckedMul(uint64_t(1) << 40, uint64_t(1) << 30, 2u), Exception);
    EXPECT_THROW(CheckedAdd(std::numeric_limits<int32_t>::max(), 1), Exception);
    EXPECT_THROW(CheckedSub(uint32_t(3), uint32_t(4)), Exception);
    EXPECT_THROW(CheckedCast<uint32_t>(-1), Exception);
    EXPECT_THROW(CheckedCast<int32_t>(uint64_t(1) << 31), Exception);
    // Rounding up needs the next multiple of 4096, which would be 2^64 and does not fit.
    EXPECT_THROW(CheckedAlignUp<uint64_t>(UINT64_MAX - 10, 4096), Exception);
    try {
        CheckedAdd(UINT64_MAX, 1u);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Arithmetic overflow in a size or offset computation");
    }
}
