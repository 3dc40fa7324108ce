/*
 * Holds the flushing and byte output of the bit writers, whose fields gather at the top of a
 * 64-bit accumulator.
 */
#include "Filters/BitStreamWriter.h"

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

BitStreamWriterBase::BitStreamWriterBase(uint32_t width)
    : m_mask(width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1), m_width(width) {
    VQZ_CHECK(width >= 1 && width <= 32, "Bit field width must be 1 to 32");
}

void BitStreamWriterBase::FlushBits() {
    uint32_t used = kAccumulatorBits - m_free_bits;
    // Rounds up to whole bytes: 12 held bits go out as 2 bytes, the last 4 bits zero.
    for (uint32_t i = 0; i < (used + 7) / 8; ++i) {
        PutByte(static_cast<uint8_t>(m_accumulator >> (kAccumulatorBits - 8)));
        m_accumulator <<= 8;
    }
    m_accumulator = 0;
    m_free_bits = kAccumulatorBits;
}

void BitStreamBufWriter::PutByte(uint8_t byte) {
    VQZ_CHECK(mp_out < mp_end, "Bit stream written past the end of its buffer");
    *mp_out++ = byte;
}

void BitStreamFltWriter::FlushBits() {
    // The held bits must reach m_writer before it is flushed.
    BitStreamWriterBase::FlushBits();
    m_writer.Flush();
}

} // namespace Filters
} // namespace vqz
