// Rows in memory read as one stream: padding skipped, counts exact.
#include <gtest/gtest.h>

#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/StridedExtBufFilter.h"

namespace vqz::Filters {
namespace {

TEST(StridedExtBufFilter, YieldsRowsWithoutTheirPadding) {
    // Three rows of 3 bytes, 8 apart.
    const std::vector<uint8_t> data = {1, 2, 3, 9, 9, 9, 9, 9, 4, 5, 6, 9, 9, 9, 9, 9, 7, 8, 10, 9};
    StridedExtBufFilter f(data.data(), 8, 3, 3);
    EXPECT_STREQ(f.GetName(), "StrideExtBufFilter");
    EXPECT_TRUE(f.IsInputFilter());
    EXPECT_FALSE(f.CanSeek());
    FilterReader r(f);
    std::vector<uint8_t> out(16);
    EXPECT_EQ(r.Read(out.data(), 16), 9u);
    out.resize(9);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    r.ReleaseWindow();
    EXPECT_EQ(f.Count(), 9u);
    EXPECT_EQ(f.Size(), 0u);

    // Counting restarts where asked; the buffer goes back to its first row.
    EXPECT_EQ(f.SetCount(100), 9u);
    EXPECT_EQ(f.Count(), 100u);
    f.ResetBuffer();
    EXPECT_EQ(f.Size(), 3u);
    EXPECT_EQ(*f.Begin(), 1);
    f.Consume(2);
    EXPECT_EQ(f.Size(), 1u);
    EXPECT_EQ(*f.Begin(), 3);
}

TEST(StridedExtBufFilter, NoRowsIsAnEmptyStream) {
    StridedExtBufFilter f(nullptr, 16, 4, 0);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Process(), 0u);
}

} // namespace
} // namespace vqz::Filters
