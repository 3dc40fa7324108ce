// SHA-256, SHA-384 and SHA-512 (FIPS 180-4).
//
// Streaming contexts: Init, any number of Update calls, then Final. The
// compression functions and the one-shot digests run in the cryptographic
// library (libcrypto). The routines never throw; contexts belong to the
// caller and are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Common {

struct SHA256Context {
    uint8_t m_block[64];   // the unprocessed tail of the message
    uint32_t m_state[8];   // H0..H7
    uint64_t m_count;      // message bytes so far
};

// SHA-384 and SHA-512 share the context; only the initial value and the
// number of output words differ.
struct SHA512Context {
    uint8_t m_block[128];
    uint64_t m_state[8];
    uint64_t m_count;
};

inline constexpr size_t kSHA256DigestSize = 32;
inline constexpr size_t kSHA384DigestSize = 48;
inline constexpr size_t kSHA512DigestSize = 64;

void SHA256Init(SHA256Context& ctx);
void SHA256Update(SHA256Context& ctx, const uint8_t* data, size_t length);
// Pads, compresses and writes the 32-byte digest. Init again before reuse.
void SHA256Final(SHA256Context& ctx, uint8_t* digest);
// The compression function over one 64-byte block.
void SHA256Transform(const uint8_t* block, uint32_t* state);

void SHA512Init(SHA512Context& ctx);
void SHA384Init(SHA512Context& ctx);
void SHA512Update(SHA512Context& ctx, const uint8_t* data, size_t length);
// Pads, compresses and writes the first `words` state words big-endian:
// 8 for SHA-512 (64 bytes), 6 for SHA-384 (48 bytes). `words` is capped at 8.
void SHA512Final(SHA512Context& ctx, uint8_t* digest, int words);
// The compression function over one 128-byte block.
void SHA512Transform(const uint8_t* block, uint64_t* state);

// One-shot digests of a whole message.
void SHA256Digest(const uint8_t* data, size_t length, uint8_t* digest);
void SHA384Digest(const uint8_t* data, size_t length, uint8_t* digest);
void SHA512Digest(const uint8_t* data, size_t length, uint8_t* digest);

}  // namespace Common
}  // namespace vqz
