// Row geometry shared by the predictor filters, with the bounds that keep
// sizes read from a file from sizing absurd buffers.
#pragma once

#include <cstdint>

namespace vqz {
namespace Filters {

struct PredictorRow {
    // A predicted row holds at most this many bytes (a 16-bit CMYK row of
    // about 8 million pixels); larger rows only come from damaged files.
    static constexpr int64_t kMaxRowBytes = int64_t(1) << 26;
    // The most colour components of any PDF colour space (DeviceN allows 32).
    static constexpr int32_t kMaxColors = 32;

    // Bytes of a row of `columns` pixels of `colors` samples of `bits` bits,
    // computed in 64 bits: 0 when any value is zero or negative. Throws when
    // the row is beyond kMaxRowBytes or colors beyond kMaxColors.
    static int64_t RowBytes(int32_t columns, int32_t colors, int32_t bits);
    // Whole bytes of one pixel, at least 1.
    static int64_t PixelBytes(int32_t colors, int32_t bits);
};

} // namespace Filters
} // namespace vqz
