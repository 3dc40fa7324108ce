// AES block cipher (FIPS-197) with CBC chaining (NIST SP 800-38A).
//
// Keys of 128 and 256 bits have a key schedule; the block routines also run a
// 12-round context, but no 192-bit schedule is offered. The cipher runs in the
// cryptographic library (libcrypto, with the processor's AES instructions where
// it has them). Every routine returns 0 on success and 1 on failure, never
// throws, and accepts buffers at any byte alignment. Contexts belong to the
// caller; they hold the key itself.
#pragma once

#include <cstdint>

namespace vqz {
namespace Common {

// The expanded key of one direction. An encryption context and a decryption
// context are made separately from the same key.
struct AESContext {
    uint32_t m_round_keys[60];  // the key's bytes (16, 24 or 32) in the first words
    uint8_t m_info[4];          // byte 0: 16 x rounds (160, 192 or 224); the rest 0
};

// Fill `ctx` with the schedule of a 16- or 32-byte key. Always return 0.
int AESExpandEncryptKey128(const uint8_t* key, AESContext& ctx);
int AESExpandEncryptKey256(const uint8_t* key, AESContext& ctx);
int AESExpandDecryptKey128(const uint8_t* key, AESContext& ctx);
int AESExpandDecryptKey256(const uint8_t* key, AESContext& ctx);

// One 16-byte block from `in` to `out` (which may be the same buffer).
// Return 1 and leave `out` untouched when the context's rounds byte is not
// 160, 192 or 224 (for example a zeroed context).
int AESEncryptBlock(const uint8_t* in, uint8_t* out, const AESContext& ctx);
int AESDecryptBlock(const uint8_t* in, uint8_t* out, const AESContext& ctx);

// CBC over `length` bytes of whole blocks, without padding. `iv` is the
// 16-byte chaining value; on return it holds the last cipher-text block, so a
// long message may be processed in several calls with the same `iv`. Input and
// output may be the same buffer. Return 1, writing nothing (neither `out` nor
// `iv`), when `length` is not a multiple of 16 or the context is invalid.
int AESEncryptCBC(const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* iv,
                  const AESContext& ctx);
int AESDecryptCBC(const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* iv,
                  const AESContext& ctx);

}  // namespace Common
}  // namespace vqz
