// Bytes drawn from a seeded generator, for tests that compare two routines
// over arbitrary input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace vqz::test {

inline std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& random)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& v : bytes)
        v = static_cast<uint8_t>(random());
    return bytes;
}

} // namespace vqz::test
