/*
 * Turns sample layouts into byte sizes, rounding part bytes up and throwing on values beyond the
 * limits.
 */
#include "Filters/PredictorRow.h"

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

int64_t PredictorRow::RowBytes(int32_t columns, int32_t colors, int32_t bits) {
    if (columns <= 0 || colors <= 0 || bits <= 0) return 0;
    // Both limits must hold before the multiplication, as they keep its product within 64 bits.
    VQZ_CHECK(colors <= kMaxColors, "Predictor Colors %d is out of range", colors);
    VQZ_CHECK(bits <= 32, "Predictor BitsPerComponent %d is out of range", bits);
    // At most 2^31 * 32 * 32 = 2^41 bits: no overflow in 64 bits.
    const int64_t row = (int64_t(columns) * colors * bits + 7) / 8;
    VQZ_CHECK(row <= kMaxRowBytes, "Predictor row of %lld bytes is too large",
              static_cast<long long>(row));
    return row;
}

// A 12-bit pixel (3 colours of 4 bits) gives 2; zero or negative input gives 1.
int64_t PredictorRow::PixelBytes(int32_t colors, int32_t bits) {
    if (colors <= 0 || bits <= 0) return 1;
    const int64_t n = (int64_t(colors) * bits + 7) / 8;
    return n < 1 ? 1 : n;
}

} // namespace Filters
} // namespace vqz
