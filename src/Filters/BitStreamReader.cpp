/*
 * Assembles bit fields from bytes, keeping the tail of a partly used byte in m_cur_byte for the
 * next call. Samples and fields of other widths share that tail, so they can be mixed.
 */
#include "Filters/BitStreamReader.h"

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

BitStreamReader::BitStreamReader(Filter& filter, uint32_t bits_per_sample)
    : FilterReader(filter), m_bits_per_sample(bits_per_sample) {
    VQZ_CHECK(bits_per_sample >= 1 && bits_per_sample <= 32, "BitsPerSample per sample is not valid.");
}

uint32_t BitStreamReader::GetBits(uint32_t bits) {
    VQZ_CHECK(bits >= 1 && bits <= 32, "BitsPerSample per sample is not valid.");
    const uint32_t bps = bits;
    if (m_unused_bits >= bps) {
        m_unused_bits -= bps;
        return (m_cur_byte >> m_unused_bits) & ((1u << bps) - 1);
    }
    // Starts with the bits left over. With 12-bit fields over AB CD EF, the first call returns
    // 0xABC and leaves 4 bits; the next starts with 0xD, appends EF and returns 0xDEF.
    uint64_t result = m_cur_byte & ((1u << m_unused_bits) - 1);
    uint32_t missing = bps - m_unused_bits;
    m_unused_bits = 0;
    while (missing > 0) {
        int32_t b = Get();
        if (b < 0) VQZ_THROW("BitsPerSample per sample is not valid.");
        if (missing >= 8) {
            result = (result << 8) | static_cast<uint32_t>(b);
            missing -= 8;
        } else {
            result = (result << missing) | (static_cast<uint32_t>(b) >> (8 - missing));
            m_cur_byte = static_cast<uint32_t>(b);
            m_unused_bits = 8 - missing;
            missing = 0;
        }
    }
    return static_cast<uint32_t>(result);
}

} // namespace Filters
} // namespace vqz
