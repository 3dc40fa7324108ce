// A stream with the last bytes it gave in front of it again: counted from
// the first kept byte, read and passed over through the kept bytes into the
// stream, and unwrapped once read past them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Filters/ReplayFilter.h"
#include "Filters/ResumableDecoder.h"
#include "FilterTestUtil.h"

namespace vqz {
namespace test {
namespace {

using Filters::ReplayFilter;

TEST(ReplayFilterTest, KeptBytesComeBackInFrontOfTheStream) {
    const std::string data = Pattern(40);
    std::shared_ptr<Filters::Filter> stream = InputOf(data);
    EXPECT_EQ(ReadN(*stream, 16), data.substr(0, 16));
    // Bytes 10 to 16 kept: reading starts there again.
    const std::vector<uint8_t> kept(data.begin() + 10, data.begin() + 16);
    std::shared_ptr<Filters::Filter> replay = ReplayFilter::Wrap(stream, kept);
    EXPECT_EQ(replay->Count(), 10u);
    EXPECT_EQ(Filters::HeldBytes(*replay), kept.size() + Filters::kPlainFilterHeldBytes);
    EXPECT_EQ(ReadN(*replay, 4), data.substr(10, 4));
    // Passed over from inside the kept bytes into the stream.
    EXPECT_EQ(Filters::PassOverBytes(*replay, 8), 8u);
    EXPECT_EQ(replay->Count(), 22u);
    EXPECT_EQ(ReadAll(*replay), data.substr(22));
    EXPECT_EQ(replay->Count(), 40u);

    // Left again once read past its bytes, it gives way to the stream.
    std::shared_ptr<Filters::Filter> again = ReplayFilter::Wrap(replay, {data.end() - 4, data.end()});
    EXPECT_EQ(again->GetAttachedFilter(), stream.get());
    EXPECT_EQ(again->Count(), 36u);
    EXPECT_EQ(ReadAll(*again), data.substr(36));
}

} // namespace
} // namespace test
} // namespace vqz
