// The MD5 message digest (RFC 1321), one shot.
#pragma once

#include <cstdint>

namespace vqz {
namespace Common {

inline constexpr int kMD5DigestSize = 16;

// Writes the 16-byte digest of `length` bytes at `data` to `digest`,
// computed by the cryptographic library (libcrypto). A negative length
// returns at once and leaves `digest` untouched. Never throws.
void MD5Digest(const uint8_t* data, int32_t length, uint8_t* digest);

}  // namespace Common
}  // namespace vqz
