/*
 * Finds the EI that ends inline image data and lets reading resume from bytes already taken.
 * RecordingInputFilter copies what is consumed until a limit is passed, the search functions test
 * a buffer for the marker, and ResumedInput serves a head of bytes before the rest of the input.
 */
#include "PDF/Content/InlineImageData.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "SDF/Parser.h"

namespace vqz {
namespace PDF {

namespace {

constexpr uint64_t kResumedBuffer = 4096;

} // namespace

void RecordingInputFilter::Consume(uint64_t n) {
    if (!m_overflowed) {
        // Reaching the limit exactly is allowed: with limit 100 and 90 recorded, 10 more are kept,
        // but 11 drop the whole recording for good.
        if (m_recorded.size() + n > m_limit) {
            m_overflowed = true;
            m_recorded.clear();
            m_recorded.shrink_to_fit();
        } else {
            const uint8_t* p = Begin();
            m_recorded.insert(m_recorded.end(), p, p + n);
        }
    }
    BorrowedInputFilter::Consume(n);
}

bool EndsInlineImage(int32_t before, int32_t e, int32_t i, int32_t after) {
    if (e != 'E' || i != 'I' || before < 0 || !(SDF::kCharClass[static_cast<uint8_t>(before)] & SDF::e_white_space))
        return false;
    return after < 0 || (SDF::kCharClass[static_cast<uint8_t>(after)] & SDF::e_token_end) != 0;
}

int64_t FindInlineImageEnd(const std::vector<uint8_t>& data, bool at_end, int32_t next) {
    for (size_t i = 1; i + 1 < data.size(); ++i) {
        // The byte after EI may lie beyond the buffer. For "x EI" the match is at i = 2, `next` or
        // the end of input decides, and the result is 4, just past the I.
        const int32_t after = i + 2 < data.size() ? data[i + 2] : (at_end ? -1 : next);
        if (EndsInlineImage(data[i - 1], data[i], data[i + 1], after))
            return static_cast<int64_t>(i + 2);
    }
    return -1;
}

bool StartsWithInlineImageEnd(const std::vector<uint8_t>& ahead, bool at_end) {
    size_t i = 0;
    while (i < ahead.size() && (SDF::kCharClass[ahead[i]] & SDF::e_white_space))
        ++i;
    if (i + 2 > ahead.size() || ahead[i] != 'E' || ahead[i + 1] != 'I')
        return false;
    // Without a following byte, EI counts only at the end of input, since it could begin a longer
    // token.
    if (i + 2 == ahead.size())
        return at_end;
    return (SDF::kCharClass[ahead[i + 2]] & SDF::e_token_end) != 0;
}

// `rest` must not be null, and mp_rest must be declared before m_rest, which binds to its object.
ResumedInput::ResumedInput(std::vector<uint8_t> head, std::unique_ptr<Filters::Filter> rest)
    : BufFilter(nullptr, kResumedBuffer, true), m_head(std::move(head)), mp_rest(std::move(rest)),
      m_rest(*mp_rest) {}

ResumedInput::~ResumedInput() = default;

void ResumedInput::Flush() {
    m_rest.ReleaseWindow();
    mp_rest->Flush();
}

void ResumedInput::PushBack(std::vector<uint8_t> bytes) {
    // The window's bytes were taken from the head or the rest already; they
    // go back behind the new bytes, and the head's unread part behind them.
    bytes.insert(bytes.end(), mp_pos, mp_pos + m_avail);
    // With "XY" pushed back, "b" in the window and "cd" unread in the head, the new head is
    // "XYbcd".
    bytes.insert(bytes.end(), m_head.begin() + static_cast<std::ptrdiff_t>(m_head_pos), m_head.end());
    m_head = std::move(bytes);
    m_head_pos = 0;
    // Emptying the window makes the next read come from the new head.
    mp_pos = mp_buf_end;
    m_avail = 0;
}

uint64_t ResumedInput::Process() {
    if (m_head_pos < m_head.size()) {
        const size_t n = std::min<size_t>(m_head.size() - m_head_pos, m_buf_size);
        std::memcpy(mp_buf_begin, m_head.data() + m_head_pos, n);
        m_head_pos += n;
        return n;
    }
    return m_rest.Read(mp_buf_begin, m_buf_size);
}

} // namespace PDF
} // namespace vqz
