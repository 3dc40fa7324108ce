/*
 * Turns groups of five base-85 digits into four bytes, on demand. Process copies out the group
 * held in m_group and reads the next one when that is used up. A tilde or the end of the source
 * sets m_ended, and later calls then read no more input. CheckDigit notes the first bad digit for
 * GetDecodeFault.
 */
#include "Filters/ASCII85Decode.h"

namespace vqz {
namespace Filters {

namespace {
bool IsSpace(int32_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
} // namespace

ASCII85Decode::ASCII85Decode(std::unique_ptr<Filter> source)
    : SourceDecodeFilter(std::move(source), kBufferSize) {}

int32_t ASCII85Decode::NextChar() {
    int32_t c;
    do c = m_in.Get();
    while (c >= 0 && IsSpace(c));
    return c;
}

void ASCII85Decode::TakeClosingBracket() {
    if (m_in.Peek() == '>') m_in.Get();
}

uint64_t ASCII85Decode::Process() {
    uint64_t filled = 0;
    while (filled < m_buf_size) {
        // Pending bytes go out before m_ended is tested, so a short final group is still delivered
        // after the end was seen.
        if (m_group_pos < m_group_size) {
            mp_buf_begin[filled++] = m_group[m_group_pos++];
            continue;
        }
        if (m_ended) break;
        int32_t c = NextChar();
        if (c < 0 || c == '~') {
            m_ended = true;
            if (c == '~') TakeClosingBracket();
            break;
        }
        m_group_pos = 0;
        if (c == 'z') {
            m_group[0] = m_group[1] = m_group[2] = m_group[3] = 0;
            m_group_size = 4;
            continue;
        }
        uint32_t n = 0;
        CheckDigit(c, filled);
        m_digits[n++] = static_cast<uint32_t>(c - 33);
        while (n < 5) {
            c = NextChar();
            if (c < 0 || c == '~') break;
            CheckDigit(c, filled);
            m_digits[n++] = static_cast<uint32_t>(c - 33);
        }
        m_group_size = 4;
        if (n < 5) {
            // Padding with the highest digit keeps the leading bytes right: a final "5l" has
            // digits 20 and 75, and 84s bring the value to 1090685999, top byte 65, where zeros
            // would give 64.
            for (uint32_t i = n; i < 5; ++i) m_digits[i] = 84;
            m_ended = true;
            if (c == '~') TakeClosingBracket();
            // n digits carry n - 1 bytes, so a lone digit yields none.
            m_group_size = n - 1;
        }
        uint32_t value = 0;  // wraps modulo 2^32
        for (uint32_t d : m_digits) value = value * 85 + d;
        m_group[0] = static_cast<uint8_t>(value >> 24);
        m_group[1] = static_cast<uint8_t>(value >> 16);
        m_group[2] = static_cast<uint8_t>(value >> 8);
        m_group[3] = static_cast<uint8_t>(value);
    }
    m_delivered += filled;
    return filled;
}

void ASCII85Decode::CheckDigit(int32_t c, uint64_t filled) {
    if (m_bad_char || (c >= '!' && c <= 'u')) return;
    m_bad_char = true;
    // m_delivered grows only when Process returns, so adding filled gives the output offset where
    // this group starts.
    m_bad_at = m_delivered + filled;
}

DecodeFault ASCII85Decode::GetDecodeFault() const {
    if (!m_bad_char) return {};
    return {GetName(), "holds a character outside its alphabet", m_bad_at, false};
}

} // namespace Filters
} // namespace vqz
