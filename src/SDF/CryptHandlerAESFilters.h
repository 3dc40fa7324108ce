// The AES stream filters of the crypt handlers: input filters that decrypt or
// encrypt what they read from their source in CBC mode.
//
// AESDecryptFilter reads the 16-byte initialisation vector first, holds back
// the last deciphered block until it knows the source has ended, and drops a
// valid padding at the end (an invalid pad count drops nothing). Encrypted
// data that does not end on a whole block raises "corrupt" rather than being
// delivered undeciphered.
//
// AESEncryptFilter writes a random initialisation vector first and pads the
// plain text with 1 to 16 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Common/AES.h"
#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class AESDecryptFilter final : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 1024;

    // `key_len` is 16 (AES-128) or 32 (AES-256).
    AESDecryptFilter(std::unique_ptr<Filter> source, const uint8_t* key, uint32_t key_len);

    const char* GetName() const override { return "AESDecryptFilter"; }
    void SetStreamLength(uint64_t n) override { mp_attached->SetStreamLength(n); }
    void Flush() override {}
    bool CanSeek() const override { return false; }
    uint64_t Process() override;

private:
    Common::AESContext m_ctx;
    std::array<uint8_t, 16> m_iv{};
    std::array<uint8_t, 16> m_held{};
    bool m_has_iv = false;
    bool m_holding = false;
    bool m_done = false;
};

class AESEncryptFilter final : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 1024;

    AESEncryptFilter(std::unique_ptr<Filter> source, const uint8_t* key, uint32_t key_len);

    const char* GetName() const override { return "AESEncryptFilter"; }
    void SetStreamLength(uint64_t n) override { mp_attached->SetStreamLength(n); }
    void Flush() override {}
    bool CanSeek() const override { return false; }
    uint64_t Process() override;

private:
    Common::AESContext m_ctx;
    std::array<uint8_t, 16> m_iv{};
    uint64_t m_plain_count = 0;
    bool m_iv_written = false;
    bool m_done = false;
};

// Fills `iv` with 16 bytes of the secure random source; throws when it fails.
void MakeAESInitVector(uint8_t iv[16]);

} // namespace Filters
} // namespace vqz
