// The Adler-32 sums agree with zlib's, whole and carried on piece by piece,
// on bytes of 255, which make the sums grow fastest, and past the run after
// which a sum must be reduced (5,552 bytes).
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
        for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(5552), size_t(5553), data->size()}) {
            SCOPED_TRACE(size);
            const auto* bytes = reinterpret_cast<const uint8_t*>(data->data());
            const uint32_t expected = static_cast<uint32_t>(adler32(1, bytes, static_cast<uInt>(size)));
            EXPECT_EQ(Adler32(1, bytes, size), expected);
            // Carried on over two pieces.
            const size_t third = size / 3;
            EXPECT_EQ(Adler32(Adler32(1, bytes, third), bytes + third, size - third), expected);
        }
    }
}

} // namespace
