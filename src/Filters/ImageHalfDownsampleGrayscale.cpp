/*
 * Halves a one-component 8-bit image in both directions, making one output row per refill from up
 * to two input rows. Whole groups of 16 input columns go through word arithmetic that averages
 * eight bytes of each row at once; a scalar loop finishes the remaining columns with the same
 * rounding down.
 */
#include "Filters/ImageHalfDownsampleGrayscale.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Filters/ImageHalfDownsample.h"

namespace vqz {
namespace Filters {

namespace {
uint64_t Abs(int32_t v) { return static_cast<uint64_t>(std::llabs(static_cast<long long>(v))); }

// Puts p[0] in the lowest byte on either byte order, which the packing in AverageQuad relies on;
// memcpy permits unaligned addresses.
uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// 8 bytes of each of two rows → 4 averages of horizontal pairs, as bytes
// 0..3 of the result (little-endian byte order).
uint32_t AverageQuad(uint64_t a, uint64_t b) {
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    // Four 16-bit lanes, each the sum of 4 bytes (at most 1020).
    const uint64_t sums = (a & kLow) + ((a >> 8) & kLow) + (b & kLow) + ((b >> 8) & kLow);
    // The shift moves the low two bits of each lane into the top of the lane below, and the mask
    // clears them. Four bytes of 255 sum to 1020 and give 255.
    const uint64_t avg = (sums >> 2) & kLow;
    return static_cast<uint32_t>((avg & 0xFF) | ((avg >> 8) & 0xFF00) | ((avg >> 16) & 0xFF0000) |
                                 ((avg >> 24) & 0xFF000000));
}
// Output row bytes (w + 1) / 2, bounded before anything is allocated.
uint64_t OutRowBytes(int32_t width) {
    const uint64_t bytes = (Abs(width) + 1) / 2;
    VQZ_CHECK(bytes <= ImageHalfDownsample::kMaxBufferBytes / 4, "Image row is too large");
    return bytes;
}
} // namespace

ImageHalfDownsampleGrayscale::ImageHalfDownsampleGrayscale(std::unique_ptr<Filter> source,
                                                           int32_t width, int32_t height,
                                                           int32_t row_bytes)
    : SourceDecodeFilter(std::move(source), OutRowBytes(width)), m_width(Abs(width)),
      m_height(Abs(height)), m_row_bytes(Abs(row_bytes)), m_out_width((m_width + 1) / 2),
      m_out_height((m_height + 1) / 2), m_chunks(m_width / 16),
      m_row_size(std::max(m_row_bytes, m_width)) {
    const uint64_t total = Common::CheckedMul(m_row_size, uint64_t(2));
    VQZ_CHECK(total <= ImageHalfDownsample::kMaxBufferBytes, "Image row is too large");
    m_rows.assign(total, 0);
    if (m_width == 0) m_ended = true;
}

uint64_t ImageHalfDownsampleGrayscale::Process() {
    if (m_ended || m_rows_consumed >= m_height) return 0;
    // A read may deliver less than a row; what it leaves must be zero, not samples of the previous
    // pair.
    std::fill(m_rows.begin(), m_rows.end(), 0);
    uint8_t* a = m_rows.data();
    uint8_t* b = a + m_row_size;
    if (m_in.Read(a, m_row_bytes) == 0) {
        m_ended = true;
        return 0;
    }
    if (m_height - m_rows_consumed >= 2 && m_in.Read(b, m_row_bytes) > 0) {
        m_rows_consumed += 2;
    } else {
        m_rows_consumed += 1;
        // An odd last row, or one whose partner did not arrive, is paired with itself: samples 10
        // and 20 give (10 + 20 + 10 + 20) >> 2 = 15.
        b = a;
        m_ended = true;
    }
    uint8_t* out = mp_buf_begin;
    for (uint64_t c = 0; c < m_chunks; ++c) {
        const uint8_t* pa = a + 16 * c;
        const uint8_t* pb = b + 16 * c;
        const uint32_t lo = AverageQuad(Load64(pa), Load64(pb));
        const uint32_t hi = AverageQuad(Load64(pa + 8), Load64(pb + 8));
        for (int k = 0; k < 4; ++k) {
            out[8 * c + k] = static_cast<uint8_t>(lo >> (8 * k));
            out[8 * c + 4 + k] = static_cast<uint8_t>(hi >> (8 * k));
        }
    }
    // With width 17, one chunk fills out[0] to out[7]; x = 8 then has j0 = j1 = 16, repeating the
    // last column.
    for (uint64_t x = 8 * m_chunks; x < m_out_width; ++x) {
        const uint64_t j0 = std::min(2 * x, m_width - 1);
        const uint64_t j1 = std::min(2 * x + 1, m_width - 1);
        out[x] = static_cast<uint8_t>((unsigned(a[j0]) + a[j1] + b[j0] + b[j1]) >> 2);
    }
    return m_out_width;
}

} // namespace Filters
} // namespace vqz
