/*
 * Builds one byte from two hex digits until the buffer is full or something other than a digit
 * ends the data. Once m_ended is set, Process returns 0, which marks the end for the reader.
 */
#include "Filters/ASCIIHexDecode.h"

namespace vqz {
namespace Filters {

namespace {
// This filter's white space: 8 to 13 and 32 (NUL is not white space here).
bool IsSpace(int32_t c) { return (c >= 8 && c <= 13) || c == 32; }

int32_t HexValue(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

ASCIIHexDecode::ASCIIHexDecode(std::unique_ptr<Filter> source)
    : SourceDecodeFilter(std::move(source), kBufferSize) {}

int32_t ASCIIHexDecode::NextChar() {
    int32_t c;
    do c = m_in.Get();
    while (c >= 0 && IsSpace(c));
    return c;
}

uint64_t ASCIIHexDecode::Process() {
    uint64_t filled = 0;
    while (!m_ended && filled < m_buf_size) {
        const int32_t first = NextChar();
        const int32_t high = HexValue(first);
        if (high < 0) {
            // The end of the source (-1) and ">" are regular ends and leave no fault.
            m_bad_char = first >= 0 && first != '>';
            m_ended = true;
            break;
        }
        const int32_t second = NextChar();
        const int32_t low = HexValue(second);
        if (low < 0) {
            m_bad_char = second >= 0 && second != '>';
            m_ended = true;
        }
        // A missing low digit counts as 0, so "7>" still yields the byte 0x70.
        mp_buf_begin[filled++] = static_cast<uint8_t>((high << 4) | (low < 0 ? 0 : low));
    }
    m_delivered += filled;
    return filled;
}

DecodeFault ASCIIHexDecode::GetDecodeFault() const {
    if (!m_bad_char) return {};
    // Decoding stops at the bad character, so the total delivered is the fault's offset, a padded
    // last byte included.
    return {GetName(), "holds a character that is not a hex digit", m_delivered, true};
}

} // namespace Filters
} // namespace vqz
