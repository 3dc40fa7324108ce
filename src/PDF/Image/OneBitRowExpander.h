// Expansion of 1-bit rows to one byte per bit through a 4 KiB table.
//
// A table has 256 entries of 16 bytes: entry b holds, twice, the 8 bytes for
// the 8 bits of b, most significant bit first, each the "set" byte for a 1
// and the "clear" byte for a 0. Tables are 64-byte aligned. Four tables for
// the whole process are built before main: (set, clear) = (FF, 00), (00, FF),
// (01, 00) and (00, 01).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vqz {
namespace PDF {

// A table, owned or one of the process-wide ones.
class OneBitTable {
public:
    static constexpr size_t kBytes = 4096;
    static constexpr size_t kAlignment = 64;

    OneBitTable() = default;
    // A new table for the two bytes (throws std::bad_alloc without memory).
    static OneBitTable Create(uint8_t set, uint8_t clear);
    // The process-wide table for the two bytes when there is one, else a new
    // one.
    static OneBitTable Get(uint8_t set, uint8_t clear);

    const uint8_t* Data() const { return mp_data; }
    explicit operator bool() const { return mp_data != nullptr; }
    // The 8 bytes for source byte b.
    const uint8_t* Pattern(uint8_t b) const { return mp_data + static_cast<size_t>(b) * 16; }

private:
    struct AlignedDelete {
        void operator()(uint8_t* p) const;
    };
    explicit OneBitTable(const uint8_t* shared) : mp_data(shared) {}

    std::unique_ptr<uint8_t[], AlignedDelete> mp_owned;
    const uint8_t* mp_data = nullptr;
};

class OneBitRowExpander {
public:
    // Fills the 4096-byte `table`.
    static void BuildTable(uint8_t* table, uint8_t set, uint8_t clear);

    // The slice to expand: `rows` rows of pixels x components x bits
    // (packed, `src_stride` bytes apart) into rows `dst_stride` bytes apart;
    // every source byte of a row, its padding bits included, becomes 8 bytes.
    OneBitRowExpander(uint32_t rows, uint32_t pixels, uint32_t components, uint32_t bits, uint64_t src_stride,
                      const uint8_t* src, const OneBitTable& table, uint64_t dst_stride, uint8_t* dst)
        : m_rows(rows), m_pixels(pixels), m_components(components), m_bits(bits), m_src_stride(src_stride),
          mp_src(src), mp_table(&table), m_dst_stride(dst_stride), mp_dst(dst) {}

    void ExpandSlice() const;

private:
    uint32_t m_rows;
    uint32_t m_pixels;
    uint32_t m_components;
    uint32_t m_bits;
    uint64_t m_src_stride;
    const uint8_t* mp_src;
    const OneBitTable* mp_table;
    uint64_t m_dst_stride;
    uint8_t* mp_dst;
};

} // namespace PDF
} // namespace vqz
