// The Adler-32 sum agrees with zlib's, whole and carried on piece by piece,
// for runs shorter than a block of 32 bytes, past the run after which the
// sums are reduced (4,096 bytes), and on bytes of 255, which make them grow
// fastest.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "Filters/Adler32.h"

using vqz::Filters::Adler32;

namespace {

TEST(Adler32Test, SumsAgreeWithZlib) {
    std::string text;
    for (unsigned i = 0; text.size() < 100000; ++i) text += std::to_string(i * 7919 % 1000) + " 0 0 1 rg\n";
    const std::string ones(20000, '\xFF');
    const std::string* const inputs[] = {&text, &ones};
    for (const std::string* data : inputs) {
        for (size_t size : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(4096), size_t(4097), data->size()}) {
            SCOPED_TRACE(size);
            const auto* bytes = reinterpret_cast<const uint8_t*>(data->data());
            const uint32_t expected = static_cast<uint32_t>(adler32(1, bytes, static_cast<uInt>(size)));
            EXPECT_EQ(Adler32(1, bytes, size), expected);
            // Carried on over two pieces, the second not aligned.
            const size_t third = size / 3;
            EXPECT_EQ(Adler32(Adler32(1, bytes, third), bytes + third, size - third), expected);
        }
    }
}

} // namespace
