// 8-bit products used by all compositing.
//
// Bytes 0..255 stand for 0..1. mul(x, y) = (t + (t >> 8)) >> 8 with
// t = x*y + 128 is the exact rounded x*y/255 for all byte pairs.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

constexpr uint32_t Mul8(uint32_t x, uint32_t y)
{
    const uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// A sum of products already formed: add 128 once and divide by 255 with the
// same rounding, limited to 255. Negative sums give 0.
constexpr uint32_t Div255(int64_t sum)
{
    if (sum <= 0)
        return 0;
    const uint64_t t = static_cast<uint64_t>(sum) + 128;
    const uint64_t r = (t + (t >> 8)) >> 8;
    return r > 255 ? 255u : static_cast<uint32_t>(r);
}

// Alpha union: a + b - mul(a, b).
constexpr uint32_t Union8(uint32_t a, uint32_t b)
{
    return a + b - Mul8(a, b);
}

// Scales a colour record of n colorants and its alpha at index n by the
// factor f into `out`; false (and nothing written) when the alpha comes to 0.
inline bool ScaleRecord(const uint8_t* rec, int n, uint32_t f, uint8_t* out)
{
    const uint32_t a = Mul8(rec[n], f);
    if (a == 0)
        return false;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(Mul8(rec[i], f));
    out[n] = static_cast<uint8_t>(a);
    return true;
}

} // namespace PDF
} // namespace vqz
