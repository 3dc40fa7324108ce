#include "PDF/Content/CharIterator.h"

namespace vqz {
namespace PDF {

CharIterator::CharIterator(int32_t count, const double* positions, const int32_t* lengths,
                           const uint8_t* data, uint32_t data_size)
    : m_remaining(count), mp_pos(positions), mp_len(lengths), mp_data(data),
      m_data_size(data_size), mp_data_end(data != nullptr ? data + data_size : nullptr) {
    if (m_remaining > 0 && mp_pos != nullptr)
        Load();
}

void CharIterator::Load() {
    m_x = mp_pos[0];
    m_y = mp_pos[1];
    const uint32_t n = mp_len != nullptr ? static_cast<uint32_t>(*mp_len) : 1u;
    mp_bytes = mp_data;
    m_bytes_len = n;
    // A code that runs past the end of the string reads its missing bytes as 0.
    uint32_t code = mp_data != nullptr && mp_data < mp_data_end ? mp_data[0] : 0u;
    for (uint32_t i = 1; i < n; ++i) {
        code <<= 8;
        if (mp_data != nullptr && mp_data + i < mp_data_end)
            code |= mp_data[i];
    }
    m_char_code = code;
}

CharIterator& CharIterator::operator++() {
    --m_remaining;
    mp_pos += 2;
    if (mp_data != nullptr) {
        const uint32_t step = mp_len != nullptr ? static_cast<uint32_t>(*mp_len) : 1u;
        // Never step beyond the end of the string, whatever a length says.
        const auto left = static_cast<uint32_t>(mp_data_end - mp_data);
        mp_data += step < left ? step : left;
    }
    if (mp_len != nullptr)
        ++mp_len;
    if (m_remaining > 0)
        Load();
    return *this;
}

bool CharIterator::operator==(const CharIterator& other) const {
    if (m_remaining <= 0 && other.m_remaining <= 0)
        return true;
    return m_remaining == other.m_remaining && mp_data == other.mp_data;
}

} // namespace PDF
} // namespace vqz
