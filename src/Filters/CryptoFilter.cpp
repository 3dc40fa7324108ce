#include "Filters/CryptoFilter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

CryptoFilter::CryptoFilter(std::unique_ptr<Filter> source, const uint8_t* key, uint32_t key_length)
    : BufFilter(std::move(source), kBufferSize, true) {
    VQZ_CHECK(mp_attached, "CryptoFilter needs a source");
    VQZ_CHECK(key && key_length >= 1, "RC4 needs a key of at least one byte");
    // RC4 key schedule.
    for (int x = 0; x < 256; ++x) m_s[x] = static_cast<uint8_t>(x);
    uint8_t j = 0;
    for (uint32_t i = 0, k = 0; i < 256; ++i, k = (k + 1) % key_length) {
        j = static_cast<uint8_t>(j + m_s[i] + key[k]);
        std::swap(m_s[i], m_s[j]);
    }
}

void CryptoFilter::SetStreamLength(uint64_t n) { mp_attached->SetStreamLength(n); }

uint64_t CryptoFilter::Process() {
    uint64_t filled = 0;
    while (filled < m_buf_size) {
        uint64_t n = mp_attached->Size();
        if (n == 0) break;
        n = std::min(n, m_buf_size - filled);
        uint8_t* out = mp_buf_begin + filled;
        std::memcpy(out, mp_attached->Begin(), n);
        mp_attached->Consume(n);
        for (uint64_t x = 0; x < n; ++x) {
            m_i = static_cast<uint8_t>(m_i + 1);
            m_j = static_cast<uint8_t>(m_j + m_s[m_i]);
            std::swap(m_s[m_i], m_s[m_j]);
            out[x] ^= m_s[static_cast<uint8_t>(m_s[m_i] + m_s[m_j])];
        }
        filled += n;
    }
    return filled;
}

} // namespace Filters
} // namespace vqz
