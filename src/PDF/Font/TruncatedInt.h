// Numbers of font dictionaries and CMaps taken as 32-bit integers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vqz {
namespace PDF {
namespace Fnt {

// `value` truncated toward zero and clamped to 32 bits; NaN gives 0.
inline int32_t TruncatedInt32(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(
        std::clamp(std::trunc(value), double{INT32_MIN}, double{INT32_MAX}));
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
