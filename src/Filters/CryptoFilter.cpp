/*
 * Each refill copies source bytes into the filter's own buffer and runs the cipher over them
 * there, with one RC4 state carried across refills.
 */
#include "Filters/CryptoFilter.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

CryptoFilter::CryptoFilter(std::unique_ptr<Filter> source, const uint8_t* key, uint32_t key_length)
    : BufFilter(std::move(source), kBufferSize, true) {
    VQZ_CHECK(mp_attached, "CryptoFilter needs a source");
    VQZ_CHECK(key && key_length >= 1, "RC4 needs a key of at least one byte");
    m_rc4.m_i = m_rc4.m_j = 0;
    Common::RC4SetKey(m_rc4, key, key_length);
}

void CryptoFilter::SetStreamLength(uint64_t n) { mp_attached->SetStreamLength(n); }

uint64_t CryptoFilter::Process() {
    uint64_t filled = 0;
    while (filled < m_buf_size) {
        uint64_t n = mp_attached->Size();
        if (n == 0) break;
        // With 1000 of 1024 bytes filled and 100 on offer, 24 are taken and the rest wait for the
        // next refill.
        n = std::min(n, m_buf_size - filled);
        uint8_t* out = mp_buf_begin + filled;
        std::memcpy(out, mp_attached->Begin(), n);
        mp_attached->Consume(n);
        // The key stream advances with the data, so bytes must pass here once and in order.
        Common::RC4Crypt(m_rc4, out, out, n);
        filled += n;
    }
    return filled;
}

} // namespace Filters
} // namespace vqz
