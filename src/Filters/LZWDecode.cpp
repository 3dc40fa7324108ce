/*
 * Unpacks variable-width codes into bytes. Process copies the current sequence into the window and
 * asks NextSequence for another once it is used up; m_seq_pos survives between calls, so a
 * sequence too long for one window continues in the next. NextSequence takes a code from ReadCode,
 * expands it into m_sequence and adds a table entry built from the previous code, which sets the
 * width of the next read.
 */
#include "Filters/LZWDecode.h"

#include <algorithm>
#include <cstring>

namespace vqz {
namespace Filters {

LZWDecode::LZWDecode(std::unique_ptr<Filter> source, int32_t early_change)
    : SourceDecodeFilter(std::move(source), kBufferSize), m_early_change(early_change) {
    for (uint32_t i = 0; i < 256; ++i) m_table[i] = {1, 0, static_cast<uint8_t>(i)};
    for (uint32_t i = 256; i < kTableSize; ++i) m_table[i] = {0, 0, 0};
    ClearTable();
}

// Old entries stay in m_table: NextSequence expands only codes below m_next_code, so they are out
// of reach until overwritten. m_first keeps the next code from adding an entry, since it has no
// predecessor.
void LZWDecode::ClearTable() {
    m_next_code = 258;
    m_code_width = 9;
    m_seq_length = m_seq_pos = 0;
    m_first = true;
}

int32_t LZWDecode::ReadCode() {
    while (m_bit_count < m_code_width) {
        const int32_t byte = m_in.Get();
        if (byte < 0) return kEnd;
        m_bit_buffer = (m_bit_buffer << 8) | static_cast<uint32_t>(byte);
        m_bit_count += 8;
    }
    m_bit_count -= m_code_width;
    return static_cast<int32_t>((m_bit_buffer >> m_bit_count) & ((1u << m_code_width) - 1));
}

bool LZWDecode::NextSequence() {
    int32_t read;
    for (;;) {
        read = ReadCode();
        if (read == kEnd || read == 257) return false;
        if (read != 256) break;
        ClearTable();
    }
    // A full table is restarted even without a clear code in the data.
    if (m_next_code >= kTableSize) ClearTable();
    const uint32_t code = static_cast<uint32_t>(read);
    // Read after a possible ClearTable, which zeroes it, and before m_seq_length is overwritten
    // below.
    const uint32_t prev_length = m_seq_length;
    if (code < 256) {
        m_sequence[0] = static_cast<uint8_t>(code);
        m_seq_length = 1;
    } else if (code < m_next_code) {
        const uint32_t length = m_table[code].length;
        uint32_t pos = length;
        uint32_t c = code;
        // Entries link from last byte to first, so the sequence is filled backwards. With 258 =
        // {2, 'A', 'B'}, 'B' goes to index 1 and the walk stops at c = 'A', stored at index 0.
        while (c >= 258 && pos > 1) {
            m_sequence[--pos] = m_table[c].tail;
            c = m_table[c].head;
        }
        if (pos != 1 || c >= 256) {  // an inconsistent table cannot arise; be safe
            m_bad_code = true;
            return false;
        }
        m_sequence[0] = static_cast<uint8_t>(c);
        m_seq_length = length;
    } else if (code == m_next_code && !m_first && prev_length > 0 && prev_length < kTableSize) {
        // KwKwK: the previous sequence followed by its own first byte.
        m_sequence[prev_length] = m_sequence[0];
        m_seq_length = prev_length + 1;
    } else {
        m_bad_code = true;
        return false;
    }
    if (m_first) {
        m_first = false;
    } else {
        // The new entry is the previous sequence plus the first byte of this one, so it can be
        // added only after the expansion.
        m_table[m_next_code] = {prev_length + 1, m_prev_code, m_sequence[0]};
        ++m_next_code;
        // With early change 1 the width becomes 10 when m_next_code reaches 511 (511 + 1 = 512),
        // with 0 at 512.
        const int64_t reach = int64_t(m_next_code) + m_early_change;
        m_code_width = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
    }
    m_prev_code = code;
    m_seq_pos = 0;
    return true;
}

uint64_t LZWDecode::Process() {
    uint64_t filled = 0;
    while (filled < m_buf_size) {
        if (m_seq_pos < m_seq_length) {
            const uint32_t take = static_cast<uint32_t>(
                std::min<uint64_t>(m_seq_length - m_seq_pos, m_buf_size - filled));
            std::memcpy(mp_buf_begin + filled, m_sequence + m_seq_pos, take);
            m_seq_pos += take;
            filled += take;
            continue;
        }
        if (m_ended) break;
        if (!NextSequence()) {
            m_ended = true;
            break;
        }
    }
    m_delivered += filled;
    return filled;
}

DecodeFault LZWDecode::GetDecodeFault() const {
    if (!m_bad_code) return {};
    return {GetName(), "holds a code that is not in its table", m_delivered, true};
}

} // namespace Filters
} // namespace vqz
