/*
 * Runs AES in CBC mode as pull filters: each Process call refills the buffer from the attached
 * source, transforms it in place and returns the number of bytes ready, 0 once the stream is
 * finished. ReadSource does the pulling for both directions, and ExpandKey prepares the key
 * schedule once, in the constructor. What must survive between calls sits in m_iv and the flags,
 * so a filter serves one pass over one source.
 */
#include "SDF/CryptHandlerAESFilters.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Platform/Platform.h"

namespace vqz {
namespace Filters {

namespace {

constexpr uint64_t kBlock = 16;

void ExpandKey(const uint8_t* key, uint32_t key_len, bool decrypt, Common::AESContext& ctx) {
    VQZ_CHECK(key && (key_len == 16 || key_len == 32), "AES needs a key of 16 or 32 bytes");
    // Decryption and encryption use different schedules, so `decrypt` must match the CBC routine
    // that later receives ctx.
    if (key_len == 16)
        decrypt ? Common::AESExpandDecryptKey128(key, ctx) : Common::AESExpandEncryptKey128(key, ctx);
    else
        decrypt ? Common::AESExpandDecryptKey256(key, ctx) : Common::AESExpandEncryptKey256(key, ctx);
}

} // namespace

void MakeAESInitVector(uint8_t iv[16]) {
    VQZ_CHECK(Platform::SecureRandom(iv, 16), "The secure random source failed");
}

AESDecryptFilter::AESDecryptFilter(std::unique_ptr<Filter> source, const uint8_t* key,
                                   uint32_t key_len)
    : BufFilter(std::move(source), kBufferSize, true) {
    // Tests the member, because `source` is already empty after the move into the base class.
    VQZ_CHECK(mp_attached, "AESDecryptFilter needs a source");
    ExpandKey(key, key_len, true, m_ctx);
}

namespace {

// Copies bytes of `source` into `out` until `room` bytes were taken or the
// source is exhausted; the count taken.
uint64_t ReadSource(Filter& source, uint8_t* out, uint64_t room) {
    uint64_t got = 0;
    while (got < room) {
        uint64_t n = source.Size();
        // Size 0 is taken as the end of the source, so a short count tells both Process methods
        // that nothing follows.
        if (n == 0)
            break;
        n = std::min(n, room - got);
        std::memcpy(out + got, source.Begin(), n);
        source.Consume(n);
        got += n;
    }
    return got;
}

} // namespace

uint64_t AESDecryptFilter::Process() {
    if (m_done)
        return 0;
    if (!m_has_iv) {
        m_has_iv = true;
        // A source without a whole vector holds no data.
        if (ReadSource(*mp_attached, m_iv.data(), kBlock) < kBlock) {
            m_done = true;
            return 0;
        }
    }
    uint64_t filled = 0;
    if (m_holding) {
        std::memcpy(mp_buf_begin, m_held.data(), kBlock);
        filled = kBlock;
        m_holding = false;
    }
    const uint64_t fresh = ReadSource(*mp_attached, mp_buf_begin + filled, m_buf_size - filled);
    // A full buffer alone does not prove that more follows: with exactly 1024 bytes after the
    // vector, only the Size() test shows that this block is the last.
    const bool more = filled + fresh == m_buf_size && mp_attached->Size() > 0;
    VQZ_CHECK(fresh % kBlock == 0,
              "Corrupt encrypted data: the stream does not end on a whole AES block");
    if (fresh > 0)
        Common::AESDecryptCBC(mp_buf_begin + filled, mp_buf_begin + filled,
                              static_cast<uint32_t>(fresh), m_iv.data(), m_ctx);
    filled += fresh;
    if (more) {
        // The last block may hold the padding: keep it until the end is known.
        filled -= kBlock;
        std::memcpy(m_held.data(), mp_buf_begin + filled, kBlock);
        m_holding = true;
        return filled;
    }
    m_done = true;
    if (filled == 0)
        return 0;
    const uint8_t pad = mp_buf_begin[filled - 1];
    // A last byte of 5 drops 5 bytes; 0 or 17 is no pad count and leaves the data whole.
    if (pad >= 1 && pad <= kBlock && pad <= filled)
        filled -= pad;
    return filled;
}

AESEncryptFilter::AESEncryptFilter(std::unique_ptr<Filter> source, const uint8_t* key,
                                   uint32_t key_len)
    : BufFilter(std::move(source), kBufferSize, true) {
    VQZ_CHECK(mp_attached, "AESEncryptFilter needs a source");
    ExpandKey(key, key_len, false, m_ctx);
}

uint64_t AESEncryptFilter::Process() {
    if (m_done)
        return 0;
    uint64_t start = 0;
    if (!m_iv_written) {
        MakeAESInitVector(m_iv.data());
        std::memcpy(mp_buf_begin, m_iv.data(), kBlock);
        start = kBlock;
        m_iv_written = true;
    }
    // One block stays free for the padding.
    const uint64_t room = m_buf_size - start - kBlock;
    const uint64_t got = ReadSource(*mp_attached, mp_buf_begin + start, room);
    m_plain_count += got;
    uint64_t data = got;
    if (got < room || mp_attached->Size() == 0) {
        m_done = true;
        // Earlier rounds took whole blocks, so the total count gives the right remainder. 20 bytes
        // leave 4, so 12 bytes of value 12 follow; 32 bytes leave 0 and get a full block of 16.
        const auto pad = static_cast<uint8_t>(kBlock - m_plain_count % kBlock);
        std::memset(mp_buf_begin + start + data, pad, pad);
        data += pad;
    }
    Common::AESEncryptCBC(mp_buf_begin + start, mp_buf_begin + start, static_cast<uint32_t>(data),
                          m_iv.data(), m_ctx);
    return start + data;
}

} // namespace Filters
} // namespace vqz
