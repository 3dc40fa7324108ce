// A rectangle of whole pixels (x1, y1, x2, y2), used where a render is limited
// to part of its output.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

struct IntRect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

} // namespace PDF
} // namespace vqz
