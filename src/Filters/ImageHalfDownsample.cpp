/*
 * Shrinks an interleaved 8-bit image by a power-of-two factor as it is pulled. The constructor
 * fixes the output size and allocates one block of input rows; each refill loads a block, averages
 * every square of samples per component and leaves one output row in the base class buffer.
 */
#include "Filters/ImageHalfDownsample.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Common/CheckedMath.h"

namespace vqz {
namespace Filters {

namespace {
uint64_t Abs(int32_t v) { return static_cast<uint64_t>(std::llabs(static_cast<long long>(v))); }

// Output row bytes n × W (the buffer of one refill), bounded.
uint64_t OutRowBytes(int32_t n, int32_t w, int32_t shift) {
    // Clamped here as well as for m_shift, because the base class is built before m_shift has a
    // value. A shift of -3 gives a factor of 1.
    const uint64_t f = uint64_t(1) << std::clamp(shift, 0, ImageHalfDownsample::kMaxShift);
    const uint64_t bytes = Common::CheckedMul(Abs(n), (Abs(w) + f - 1) / f);
    VQZ_CHECK(bytes <= ImageHalfDownsample::kMaxBufferBytes, "Image row is too large");
    return bytes;
}
} // namespace

ImageHalfDownsample::ImageHalfDownsample(std::unique_ptr<Filter> source, int32_t components,
                                         int32_t width, int32_t height, int32_t row_bytes,
                                         int32_t shift)
    // Only one output row is ever held, so the buffer is one row.
    : SourceDecodeFilter(std::move(source), OutRowBytes(components, width, shift)),
      m_components(Abs(components)), m_width(Abs(width)), m_height(Abs(height)),
      m_row_bytes(Abs(row_bytes)),
      m_shift(static_cast<uint32_t>(std::clamp(shift, 0, kMaxShift))),
      m_factor(uint64_t(1) << m_shift), m_out_width((m_width + m_factor - 1) / m_factor),
      m_out_height((m_height + m_factor - 1) / m_factor) {
    // Holds a full read of m_row_bytes and also each column averaged in Process, even when
    // row_bytes is smaller than the pixels need.
    m_row_buffer_size =
        std::max(Common::CheckedMul(m_factor, m_components, m_out_width), m_row_bytes);
    const uint64_t total = Common::CheckedMul(m_row_buffer_size, m_factor);
    VQZ_CHECK(total <= kMaxBufferBytes, "Image row is too large");
    m_rows.assign(total, 0);
    if (m_out_width == 0 || m_components == 0) m_ended = true;
}

uint64_t ImageHalfDownsample::Process() {
    if (m_ended) return 0;
    if (m_in.Peek() < 0 || m_rows_produced >= m_out_height) {
        m_ended = true;
        return 0;
    }
    std::fill(m_rows.begin(), m_rows.end(), 0);
    uint64_t read = 0;
    while (read < m_factor) {
        if (m_in.Read(m_rows.data() + read * m_row_buffer_size, m_row_bytes) == 0) {
            // Rows already read still make an output row; the flag only stops the next refill.
            m_ended = true;
            break;
        }
        ++read;
    }
    if (read == 0) return 0;

    // Height 5 with factor 2 leaves v = 1 for the third output row, so both values of k use row 0.
    // The m_out_height test above keeps v from being 0.
    const uint64_t v = std::min(m_factor, m_height - m_rows_consumed);
    const uint64_t n = m_components;
    for (uint64_t x = 0; x < m_out_width; ++x) {
        for (uint64_t c = 0; c < n; ++c) {
            uint64_t sum = 0;
            for (uint64_t k = 0; k < m_factor; ++k) {
                const uint8_t* row = m_rows.data() + std::min(k, v - 1) * m_row_buffer_size;
                for (uint64_t l = 0; l < m_factor; ++l) {
                    // With width 10 and factor 4, x = 2 covers columns 8, 9, 9, 9.
                    const uint64_t px = std::min(x * m_factor + l, m_width - 1);
                    sum += row[px * n + c];
                }
            }
            mp_buf_begin[x * n + c] = static_cast<uint8_t>(std::min<uint64_t>(sum >> (2 * m_shift), 255));
        }
    }
    m_rows_consumed += v;
    ++m_rows_produced;
    return n * m_out_width;
}

} // namespace Filters
} // namespace vqz
