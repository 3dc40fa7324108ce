// Writes fixed-width bit fields (1 to 32 bits, most significant bit first),
// into an output filter (BitStreamFltWriter) or into memory
// (BitStreamBufWriter). Call FlushBits() at the end: the last byte is padded
// with zero bits.
#pragma once

#include <cstdint>

#include "Filters/FilterWriter.h"

namespace vqz {
namespace Filters {

class BitStreamWriterBase {
public:
    explicit BitStreamWriterBase(uint32_t width);
    virtual ~BitStreamWriterBase() = default;

    // Writes the low `width` bits of `value`.
    void Write(uint32_t value) {
        if (m_free_bits < m_width) {
            // Pass the whole bytes on from the top of the accumulator.
            while (m_free_bits <= kAccumulatorBits - 8) {
                PutByte(static_cast<uint8_t>(m_accumulator >> (kAccumulatorBits - 8)));
                m_accumulator <<= 8;
                m_free_bits += 8;
            }
        }
        m_free_bits -= m_width;
        m_accumulator |= static_cast<uint64_t>(value & m_mask) << m_free_bits;
    }

    // Emits the bits still held, the last byte padded with zero bits.
    virtual void FlushBits();

    uint32_t GetWidth() const { return m_width; }

protected:
    virtual void PutByte(uint8_t byte) = 0;

private:
    // 64 bits, so that a field of up to 32 bits always fits after the whole
    // bytes are passed on, whatever the bit alignment.
    static constexpr uint32_t kAccumulatorBits = 64;

    uint32_t m_free_bits = kAccumulatorBits;
    uint64_t m_accumulator = 0;
    uint32_t m_mask;
    uint32_t m_width;
};

// Bit fields into an output filter. FlushBits also flushes the filter.
class BitStreamFltWriter : public BitStreamWriterBase {
public:
    BitStreamFltWriter(Filter& output, uint32_t width) : BitStreamWriterBase(width), m_writer(output) {}
    void FlushBits() override;

protected:
    void PutByte(uint8_t byte) override { m_writer.WriteUChar(byte); }

private:
    FilterWriter m_writer;
};

// Bit fields into the caller's memory [out, end). A byte that would land at
// or past `end` is refused with an exception; the bytes before it stay
// written.
class BitStreamBufWriter : public BitStreamWriterBase {
public:
    BitStreamBufWriter(uint8_t* out, uint8_t* end, uint32_t width)
        : BitStreamWriterBase(width), mp_out(out), mp_end(end) {}
    // Next byte to be written.
    uint8_t* GetPosition() const { return mp_out; }

protected:
    void PutByte(uint8_t byte) override;

private:
    uint8_t* mp_out;
    uint8_t* mp_end;
};

} // namespace Filters
} // namespace vqz
