/*
 * Fills lookup tables that turn a packed byte into eight output bytes, and applies them to slices
 * of rows. Get searches the shared tables, all four built on its first call, and otherwise has
 * Create make one that the returned object owns. An expander keeps only a pointer to its table,
 * which must outlive it.
 */
#include "PDF/Image/OneBitRowExpander.h"

#include <cstring>
#include <new>

namespace vqz {
namespace PDF {

namespace {

uint8_t* AllocateTable() {
    return static_cast<uint8_t*>(::operator new(OneBitTable::kBytes, std::align_val_t(OneBitTable::kAlignment)));
}

struct SharedTables {
    struct Entry {
        uint8_t set;
        uint8_t clear;
        uint8_t* data;
    };
    Entry entries[4] = {{0xFF, 0x00, nullptr}, {0x00, 0xFF, nullptr}, {0x01, 0x00, nullptr}, {0x00, 0x01, nullptr}};
    SharedTables() {
        for (Entry& e : entries) {
            e.data = AllocateTable();
            OneBitRowExpander::BuildTable(e.data, e.set, e.clear);
        }
    }
    // Kept for the whole process.
};

// Built by the first image that needs one, not at start-up.
const SharedTables& Shared() {
    static const SharedTables* tables = new SharedTables();
    return *tables;
}

} // namespace

// Memory from an aligned operator new has to be released with the same alignment.
void OneBitTable::AlignedDelete::operator()(uint8_t* p) const {
    ::operator delete(p, std::align_val_t(kAlignment));
}

OneBitTable OneBitTable::Create(uint8_t set, uint8_t clear) {
    OneBitTable table;
    table.mp_owned.reset(AllocateTable());
    table.mp_data = table.mp_owned.get();
    OneBitRowExpander::BuildTable(table.mp_owned.get(), set, clear);
    return table;
}

OneBitTable OneBitTable::Get(uint8_t set, uint8_t clear) {
    // A shared table is returned without ownership, so destroying the result frees nothing.
    for (const SharedTables::Entry& e : Shared().entries)
        if (e.set == set && e.clear == clear) return OneBitTable(e.data);
    return Create(set, clear);
}

void OneBitRowExpander::BuildTable(uint8_t* table, uint8_t set, uint8_t clear) {
    for (int b = 0; b < 256; ++b) {
        uint8_t* entry = table + b * 16;
        // With set FF and clear 00, b = 0xA0 gives FF 00 FF 00 00 00 00 00.
        for (int k = 0; k < 8; ++k) entry[k] = (b >> (7 - k)) & 1 ? set : clear;
        std::memcpy(entry + 8, entry, 8);
    }
}

void OneBitRowExpander::ExpandSlice() const {
    const uint64_t row_bits = static_cast<uint64_t>(m_pixels) * m_components * m_bits;
    // A partly used last byte is expanded whole: 10 one-bit pixels take 2 source bytes and write
    // 16, so the destination row needs room for 16.
    const uint64_t row_bytes = (row_bits + 7) / 8;
    for (uint32_t r = 0; r < m_rows; ++r) {
        const uint8_t* src = mp_src + r * m_src_stride;
        uint8_t* dst = mp_dst + r * m_dst_stride;
        for (uint64_t j = 0; j < row_bytes; ++j, dst += 8) std::memcpy(dst, mp_table->Pattern(src[j]), 8);
    }
}

} // namespace PDF
} // namespace vqz
