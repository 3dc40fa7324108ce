/*
 * Refills a fixed output buffer with one byte per sample, pulling packed input through a reader on
 * the attached source filter. Process picks the path by bit depth: 8-bit data is copied, 16-bit
 * data loses its low bytes, and smaller depths go to ProcessPacked. The position within the row
 * survives between refills, so padding is dropped at the right byte even when a row spans several
 * buffers. Once the input runs out, a flag makes later calls return 0.
 */
#include "PDF/Image/ImageByteNormalizer.h"

#include <algorithm>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

Filters::Filter& RequireImageSource(const std::unique_ptr<Filters::Filter>& source) {
    VQZ_CHECK(source != nullptr, "Image does not have any source data");
    return *source;
}

ImageByteNormalizer::ImageByteNormalizer(std::unique_ptr<Filters::Filter> source, int width,
                                         int components, int bits, bool scale)
    : BufFilter(nullptr, kBufferSize, true), m_bits(bits),
      m_samples_per_row(static_cast<uint64_t>(std::max(width, 0)) *
                        static_cast<uint64_t>(std::max(components, 0))),
      m_scale(scale), m_reader(RequireImageSource(source)) {
    // Ownership moves only after the reader has taken its reference; moving the pointer leaves the
    // filter itself where it is.
    AttachFilter(std::move(source));
}

void ImageByteNormalizer::Flush() {
    m_reader.ReleaseWindow();
    if (Filter* source = GetAttachedFilter()) source->Flush();
}

uint64_t ImageByteNormalizer::Process() {
    if (m_end_of_data) return 0;
    uint8_t* out = mp_buf_begin;
    switch (m_bits) {
    case 8: {
        const uint64_t got = m_reader.Read(out, m_buf_size);
        if (got < m_buf_size) m_end_of_data = true;
        return got;
    }
    case 16: {
        uint8_t* p = out;
        while (p < mp_buf_end) {
            const int32_t high = m_reader.Get();
            if (high < 0) {
                m_end_of_data = true;
                break;
            }
            *p++ = static_cast<uint8_t>(high);
            // The low byte is read and discarded; if it is missing, the high byte already stored
            // still counts.
            if (m_reader.Get() < 0) {
                m_end_of_data = true;
                break;
            }
        }
        return static_cast<uint64_t>(p - out);
    }
    case 1:
    case 2:
    case 4: return ProcessPacked(out, mp_buf_end);
    default: m_end_of_data = true; return 0;
    }
}

uint64_t ImageByteNormalizer::ProcessPacked(uint8_t* out, uint8_t* end) {
    const int per_byte = 8 / m_bits;
    const uint32_t mask = (1u << m_bits) - 1;
    // Spreads the largest sample to 255: for 4 bits the mask is 15 and the factor 17.
    const uint32_t factor = m_scale ? 255 / mask : 1;
    uint8_t* p = out;
    // Only whole bytes of samples are taken, so a byte never straddles two
    // refills.
    while (end - p >= per_byte) {
        const int32_t byte = m_reader.Get();
        if (byte < 0) {
            m_end_of_data = true;
            break;
        }
        // The last byte of a row delivers only the samples the row has left.
        const uint64_t left = m_samples_per_row - m_row_pos;
        // With 3 four-bit samples per row, the second byte yields 1 sample and its low nibble is
        // skipped. A row length of 0 disables this trimming.
        const int count = m_samples_per_row == 0 ? per_byte
                                                 : static_cast<int>(std::min<uint64_t>(per_byte, left));
        int shift = 8 - m_bits;
        for (int k = 0; k < count; ++k, shift -= m_bits)
            *p++ = static_cast<uint8_t>(((static_cast<uint32_t>(byte) >> shift) & mask) * factor);
        m_row_pos += static_cast<uint64_t>(count);
        if (m_row_pos >= m_samples_per_row) m_row_pos = 0;
    }
    return static_cast<uint64_t>(p - out);
}

} // namespace PDF
} // namespace vqz
