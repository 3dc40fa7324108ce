#include "Common/AES.h"

#include <cstring>

#include "Common/LibCrypto.h"

// The cipher itself runs in the cryptographic library (with the processor's
// AES instructions where it has them). A context keeps the key as given, in
// its round-key words, and the rounds byte that tells the key's size.

namespace vqz {
namespace Common {
namespace {

constexpr uint8_t kRounds128 = 160;
constexpr uint8_t kRounds192 = 192;
constexpr uint8_t kRounds256 = 224;

int Expand(const uint8_t* key, size_t key_len, uint8_t rounds_byte, AESContext& ctx)
{
    std::memset(&ctx, 0, sizeof ctx);
    std::memcpy(ctx.m_round_keys, key, key_len);
    ctx.m_info[0] = rounds_byte;
    return 0;
}

// The key length a context holds, or 0 when its rounds byte is invalid.
size_t KeyLength(const AESContext& ctx)
{
    switch (ctx.m_info[0]) {
    case kRounds128: return 16;
    case kRounds192: return 24;
    case kRounds256: return 32;
    default: return 0;
    }
}

const uint8_t* KeyBytes(const AESContext& ctx)
{
    return reinterpret_cast<const uint8_t*>(ctx.m_round_keys);
}

int Block(bool encrypt, const uint8_t* in, uint8_t* out, const AESContext& ctx)
{
    const size_t key_len = KeyLength(ctx);
    if (key_len == 0) return 1;
    uint8_t result[16];
    if (!LibCrypto::AES(encrypt, KeyBytes(ctx), key_len, nullptr, in, result, 16)) return 1;
    std::memcpy(out, result, 16);
    return 0;
}

int CBC(bool encrypt, const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* iv,
        const AESContext& ctx)
{
    const size_t key_len = KeyLength(ctx);
    if (length % 16 != 0 || key_len == 0) return 1;
    if (length == 0) return 0;
    // The next chaining value is the last cipher-text block: the input's when
    // decrypting, taken before the output may overwrite it.
    uint8_t next_iv[16];
    if (!encrypt) std::memcpy(next_iv, in + length - 16, 16);
    if (!LibCrypto::AES(encrypt, KeyBytes(ctx), key_len, iv, in, out, length)) return 1;
    std::memcpy(iv, encrypt ? out + length - 16 : next_iv, 16);
    return 0;
}

}  // namespace

int AESExpandEncryptKey128(const uint8_t* key, AESContext& ctx) { return Expand(key, 16, kRounds128, ctx); }
int AESExpandEncryptKey256(const uint8_t* key, AESContext& ctx) { return Expand(key, 32, kRounds256, ctx); }
int AESExpandDecryptKey128(const uint8_t* key, AESContext& ctx) { return Expand(key, 16, kRounds128, ctx); }
int AESExpandDecryptKey256(const uint8_t* key, AESContext& ctx) { return Expand(key, 32, kRounds256, ctx); }

int AESEncryptBlock(const uint8_t* in, uint8_t* out, const AESContext& ctx) { return Block(true, in, out, ctx); }
int AESDecryptBlock(const uint8_t* in, uint8_t* out, const AESContext& ctx) { return Block(false, in, out, ctx); }

int AESEncryptCBC(const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* iv, const AESContext& ctx)
{
    return CBC(true, in, out, length, iv, ctx);
}

int AESDecryptCBC(const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* iv, const AESContext& ctx)
{
    return CBC(false, in, out, length, iv, ctx);
}

}  // namespace Common
}  // namespace vqz
