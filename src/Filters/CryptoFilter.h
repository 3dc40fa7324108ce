// Applies the RC4 stream cipher to what it reads from its source. RC4 is its
// own inverse, so the same filter encrypts and decrypts.
#pragma once

#include "Common/RC4.h"
#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class CryptoFilter : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 1024;

    // Takes the source; `key_length` must be at least 1.
    CryptoFilter(std::unique_ptr<Filter> source, const uint8_t* key, uint32_t key_length);

    const char* GetName() const override { return "CryptoFilter"; }
    void Flush() override {}
    void SetStreamLength(uint64_t n) override;
    uint64_t Process() override;

private:
    Common::RC4State m_rc4;
};

} // namespace Filters
} // namespace vqz
