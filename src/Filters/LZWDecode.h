// LZW decoding with 9- to 12-bit codes read most significant bit first; 256
// clears the table, 257 ends the data. With early change 1 the code width
// grows one code early.
//
// Tolerant: a code above the next free code or the end of the source ends the
// data; a full table without a clear code is cleared. Such a code is kept as
// the decoder's fault; a source that ends without the end code is not.
#pragma once

#include "Filters/DecodeFault.h"
#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class LZWDecode : public SourceDecodeFilter {
public:
    static constexpr uint64_t kBufferSize = 256;
    static constexpr uint32_t kTableSize = 4097;

    LZWDecode(std::unique_ptr<Filter> source, int32_t early_change);

    const char* GetName() const override { return "LZWDecode"; }
    int32_t GetEarlyChange() const { return m_early_change; }
    uint64_t Process() override;
    // See DecodeFault.h.
    DecodeFault GetDecodeFault() const;

private:
    static constexpr int32_t kEnd = -1;

    struct Entry {
        uint32_t length;
        uint32_t head;
        uint8_t tail;
    };

    int32_t ReadCode();
    void ClearTable();
    // Decodes the next code into the sequence buffer; false at the end.
    bool NextSequence();

    int32_t m_early_change;
    uint32_t m_bit_buffer = 0;
    uint32_t m_bit_count = 0;
    uint32_t m_next_code = 258;
    uint32_t m_code_width = 9;
    Entry m_table[kTableSize];
    uint8_t m_sequence[kTableSize];
    uint32_t m_seq_length = 0;
    uint32_t m_seq_pos = 0;
    uint32_t m_prev_code = 0;
    bool m_first = true;
    bool m_ended = false;
    bool m_bad_code = false;
    uint64_t m_delivered = 0;
};

} // namespace Filters
} // namespace vqz
