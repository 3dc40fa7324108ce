// Reads bit fields (1 to 32 bits, most significant bit first) from an input
// filter: samples of one fixed width, or fields of any width in turn.
#pragma once

#include "Filters/FilterReader.h"

namespace vqz {
namespace Filters {

class BitStreamReader : public FilterReader {
public:
    BitStreamReader(Filter& filter, uint32_t bits_per_sample);

    // The next sample. Raises "BitsPerSample per sample is not valid." when the
    // data ends before the sample is complete; there is no end-of-data value.
    uint32_t GetSample() { return GetBits(m_bits_per_sample); }

    // The next field of `bits` bits (1 to 32), with the same end-of-data error.
    uint32_t GetBits(uint32_t bits);

    // Drops the bits left of a partly read byte, so that the next field
    // starts on a byte boundary.
    void SkipToByteBoundary() { m_unused_bits = 0; }

    uint32_t GetBitsPerSample() const { return m_bits_per_sample; }

private:
    uint32_t m_bits_per_sample;
    uint32_t m_cur_byte = 0;
    uint32_t m_unused_bits = 0;  // low bits of m_cur_byte not yet taken (0..8)
};

} // namespace Filters
} // namespace vqz
