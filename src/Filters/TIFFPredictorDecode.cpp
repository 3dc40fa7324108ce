/*
 * Reverses horizontal differencing on image rows pulled from a source filter, one row per Process
 * call. The constructor derives the row size from the image shape and sizes the buffer to it.
 * Process then fills that buffer from the source and DecodeRow turns the differences into samples
 * in place, so no second row buffer is needed.
 */
#include "Filters/TIFFPredictorDecode.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Filters/PredictorRow.h"

namespace vqz {
namespace Filters {

namespace {
int64_t CheckedRowBytes(int32_t columns, int32_t colors, int32_t bits) {
    const int64_t row = PredictorRow::RowBytes(columns, colors, bits);
    // A row size of zero or less skips the depth check, so such a shape makes an empty filter
    // instead of throwing.
    if (row > 0)
        VQZ_CHECK(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16,
                  "Predictor BitsPerComponent %d is not supported", bits);
    return row;
}
} // namespace

TIFFPredictorDecode::TIFFPredictorDecode(std::unique_ptr<Filter> source, int32_t columns,
                                         int32_t colors, int32_t bits_per_component)
    : SourceDecodeFilter(std::move(source),
                         static_cast<uint64_t>(std::max<int64_t>(
                             0, CheckedRowBytes(columns, colors, bits_per_component)))),
      m_columns(columns), m_colors(colors), m_bpc(bits_per_component),
      m_row_bytes(static_cast<int64_t>(m_buf_size)) {
    if (m_row_bytes <= 0) m_ended = true;
    else m_sums.resize(static_cast<size_t>(m_colors));
}

uint64_t TIFFPredictorDecode::Process() {
    if (m_ended) return 0;
    const uint64_t got = m_in.Read(mp_buf_begin, static_cast<uint64_t>(m_row_bytes));
    // Only an empty read ends the data; a short one is still decoded and returned at full length.
    if (got == 0) {
        m_ended = true;
        return 0;
    }
    DecodeRow();
    return static_cast<uint64_t>(m_row_bytes);
}

void TIFFPredictorDecode::DecodeRow() {
    uint8_t* row = mp_buf_begin;
    const size_t colors = static_cast<size_t>(m_colors);
    const size_t samples = static_cast<size_t>(m_columns) * colors;
    if (m_bpc == 8) {
        // Runs left to right because row[i - colors] must already be decoded. The cast wraps the
        // sum: 250 + 10 gives 4.
        for (size_t i = colors; i < samples; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
        return;
    }
    if (m_bpc == 16) {
        for (size_t i = colors; i < samples; ++i) {
            const uint32_t prev = (uint32_t(row[2 * (i - colors)]) << 8) | row[2 * (i - colors) + 1];
            const uint32_t cur = (uint32_t(row[2 * i]) << 8) | row[2 * i + 1];
            const uint32_t sum = (prev + cur) & 0xFFFF;
            row[2 * i] = static_cast<uint8_t>(sum >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(sum);
        }
        return;
    }
    // 1, 2 or 4 bits: samples packed most significant bit first. Each sample
    // is read and rewritten in place at the same bits.
    const uint32_t bits = static_cast<uint32_t>(m_bpc);
    const uint32_t mask = (1u << bits) - 1;
    for (size_t i = 0; i < samples; ++i) {
        const uint64_t bit = i * bits;
        uint8_t& byte = row[bit >> 3];
        // With 2 bits, sample 1 starts at bit 2, so its shift is 8 - 2 - 2 = 4.
        const uint32_t shift = 8 - bits - static_cast<uint32_t>(bit & 7);
        const uint32_t sample = (byte >> shift) & mask;
        uint32_t& sum = m_sums[i % colors];
        // The first pixel overwrites the sums, so nothing carries over from the previous row.
        sum = i < colors ? sample : (sum + sample) & mask;
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (sum << shift));
    }
    // Pad bits of the last byte are zero.
    const uint64_t used_bits = samples * bits;
    // Three used bits give mask 0xE0. When the row fills its last byte, the index would lie past
    // the row, hence the test.
    if (used_bits & 7) row[used_bits >> 3] &= static_cast<uint8_t>(0xFF << (8 - (used_bits & 7)));
}

} // namespace Filters
} // namespace vqz
