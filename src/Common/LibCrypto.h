// The one adapter of the cryptographic library (OpenSSL's libcrypto): the
// block cipher and the digests behind AES.h, SHA2.h and MD5.h. Only
// CryptoLibrary.cpp (the algorithm-name tables of SDK set-up) also includes
// the library's headers. The library is opened on first use, so that
// processes that never decrypt or hash do not pay for loading it; every
// routine throws "Unable to load the cryptographic library (...)" when it
// cannot be loaded, and otherwise answers false when the library fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Platform {
class SharedLibrary;
}
namespace Common {
namespace LibCrypto {

// The library itself, opened on first use and shared by every user of it.
Platform::SharedLibrary& Library();

enum class DigestKind { e_md5, e_sha256, e_sha384, e_sha512 };

// The digest of `length` bytes into `out` (16, 32, 48 or 64 bytes).
bool Digest(DigestKind kind, const uint8_t* data, size_t length, uint8_t* out);

// AES with a 16-, 24- or 32-byte key over `length` bytes of whole blocks,
// without padding: CBC from the chaining value `iv` when it is given (not
// changed here), else each block alone. `in` and `out` may be the same
// buffer.
bool AES(bool encrypt, const uint8_t* key, size_t key_len, const uint8_t* iv, const uint8_t* in,
         uint8_t* out, size_t length);

// The SHA-256 and SHA-512 compression functions over `blocks` blocks (64 and
// 128 bytes each), updating the eight state words.
void SHA256Compress(const uint8_t* data, size_t blocks, uint32_t state[8]);
void SHA512Compress(const uint8_t* data, size_t blocks, uint64_t state[8]);

// The initial state words of SHA-256, SHA-384 and SHA-512.
void SHA256InitialState(uint32_t state[8]);
void SHA384InitialState(uint64_t state[8]);
void SHA512InitialState(uint64_t state[8]);

} // namespace LibCrypto
} // namespace Common
} // namespace vqz
