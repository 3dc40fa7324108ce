#include "Common/MD5.h"

#include "Common/LibCrypto.h"

namespace vqz {
namespace Common {

void MD5Digest(const uint8_t* data, int32_t length, uint8_t* digest)
{
    if (length < 0) return;
    // The library fails only without memory; the digest is then all zeros
    // rather than stale bytes.
    if (!LibCrypto::Digest(LibCrypto::DigestKind::e_md5, data, static_cast<size_t>(length), digest))
        for (int i = 0; i < kMD5DigestSize; ++i) digest[i] = 0;
}

}  // namespace Common
}  // namespace vqz
