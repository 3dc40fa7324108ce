// The byte a colour component in [0, 1] becomes before an 8-bit transform:
// trunc(255 v), the component limited to [0, 1] first (NaN gives 0).
#pragma once

#include <cstdint>

namespace vqz {
namespace CMS {

inline uint8_t ComponentToByte(double v)
{
    if (!(v > 0))
        return 0; // also NaN
    if (v >= 1)
        return 255;
    return static_cast<uint8_t>(255.0 * v);
}

} // namespace CMS
} // namespace vqz
