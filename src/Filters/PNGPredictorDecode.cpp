/*
 * Reads tagged rows from the source, reverses each row's filter in place and delivers the plain
 * bytes. Process copies out what is pending of the current row before it reads another, so a row
 * may span several calls. The two halves of m_rows swap roles per row, which keeps the last
 * decoded row at hand for prediction.
 */
#include "Filters/PNGPredictorDecode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Filters/PredictorRow.h"

namespace vqz {
namespace Filters {

PNGPredictorDecode::PNGPredictorDecode(std::unique_ptr<Filter> source, int32_t columns,
                                       int32_t colors, int32_t bits_per_component)
    : SourceDecodeFilter(std::move(source), kBufferSize),
      m_row_bytes(static_cast<size_t>(PredictorRow::RowBytes(columns, colors, bits_per_component))),
      m_bpp(static_cast<size_t>(PredictorRow::PixelBytes(colors, bits_per_component))),
      m_rows(2 * m_row_bytes, 0), mp_cur(m_rows.data()), mp_prev(m_rows.data() + m_row_bytes) {
    if (m_row_bytes == 0) m_ended = true;
}

uint64_t PNGPredictorDecode::Process() {
    uint64_t filled = 0;
    while (filled < m_buf_size) {
        // Checked before m_ended, so a short last row is still delivered in full. With a 256-byte
        // buffer, a 600-byte row leaves as 256, 256 and 88 bytes.
        if (m_pending_pos < m_pending_end) {
            const size_t take = static_cast<size_t>(
                std::min<uint64_t>(m_pending_end - m_pending_pos, m_buf_size - filled));
            std::memcpy(mp_buf_begin + filled, mp_cur + m_pending_pos, take);
            m_pending_pos += take;
            filled += take;
            continue;
        }
        if (m_ended) break;
        // The row just delivered becomes the previous one; this must wait until nothing is
        // pending, since pending bytes are read from mp_cur.
        std::swap(mp_cur, mp_prev);
        const int32_t tag = m_in.Get();
        const size_t n = static_cast<size_t>(m_in.Read(mp_cur, m_row_bytes));
        if (n == 0) {
            m_ended = true;
            break;
        }
        DecodeRow(tag < 0 ? 255 : static_cast<uint8_t>(tag), mp_cur, mp_prev, n, m_bpp);
        m_pending_pos = 0;
        m_pending_end = n;
        if (n < m_row_bytes) m_ended = true;
    }
    return filled;
}

void PNGPredictorDecode::DecodeRow(uint8_t tag, uint8_t* row, const uint8_t* prev, size_t n,
                                   size_t bpp) {
    // The first bpp bytes have no pixel to their left, which counts as zero; the min covers a row
    // shorter than one pixel.
    const size_t lead = std::min(bpp, n);
    switch (tag) {
    case 1:  // Sub
        for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        break;
    case 2:  // Up
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
        break;
    case 3:  // Average
        for (size_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i] / 2);
        for (size_t i = bpp; i < n; ++i)
            row[i] = static_cast<uint8_t>(row[i] + (unsigned(prev[i]) + row[i - bpp]) / 2);
        break;
    case 4:  // Paeth
        for (size_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
        // Runs upwards because row[i - bpp] must already be decoded. With a = 100, b = 120, c =
        // 110 the distances are 10, 10 and 0, so c is the prediction; ties go to a, then b.
        for (size_t i = bpp; i < n; ++i) {
            const int a = row[i - bpp], b = prev[i], c = prev[i - bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            row[i] = static_cast<uint8_t>(row[i] + pred);
        }
        break;
    default:  // None, and unknown tags
        break;
    }
}

} // namespace Filters
} // namespace vqz
