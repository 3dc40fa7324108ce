// The aligned-store copy: exact at every length around its thresholds and
// every relative misalignment of source and destination.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Common/FastMemcpy.h"

namespace vqz::Common {
namespace {

TEST(FastMemcpy, ExactForEveryLengthAndMisalignment) {
    std::vector<uint8_t> src(200);
    std::iota(src.begin(), src.end(), 1);
    for (size_t length : {0u, 1u, 15u, 16u, 31u, 32u, 33u, 34u, 47u, 48u, 64u, 70u, 129u}) {
        for (size_t s = 0; s < 16; ++s) {
            for (size_t d = 0; d < 16; ++d) {
                std::vector<uint8_t> dst(200, 0xEE);
                FastMemcpy(dst.data() + d, src.data() + s, length);
                for (size_t i = 0; i < dst.size(); ++i) {
                    const bool inside = i >= d && i < d + length;
                    ASSERT_EQ(dst[i], inside ? src[s + i - d] : 0xEE)
                        << "length " << length << " src off " << s << " dst off " << d << " byte " << i;
                }
            }
        }
    }
}

} // namespace
} // namespace vqz::Common
