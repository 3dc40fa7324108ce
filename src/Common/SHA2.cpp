#include "Common/SHA2.h"

#include <cstring>

#include "Common/LibCrypto.h"

// The compression functions, the initial values and the one-shot digests come
// from the cryptographic library; the streaming contexts keep the message
// tail and count themselves, so that they stay plain caller-owned values.

namespace vqz {
namespace Common {
namespace {

template <typename Word>
inline void StoreBE(uint8_t* p, Word v)
{
    for (int i = static_cast<int>(sizeof(Word)) - 1; i >= 0; --i, v >>= 8)
        p[i] = static_cast<uint8_t>(v);
}

void Compress256(const uint8_t* data, size_t blocks, uint32_t* state)
{
    LibCrypto::SHA256Compress(data, blocks, state);
}

void Compress512(const uint8_t* data, size_t blocks, uint64_t* state)
{
    LibCrypto::SHA512Compress(data, blocks, state);
}

// Shared streaming logic of the two block sizes.
template <typename Ctx, size_t BlockSize, typename Word,
          void (*Compress)(const uint8_t*, size_t, Word*)>
void Absorb(Ctx& ctx, const uint8_t* data, size_t length)
{
    if (length == 0) return;
    size_t fill = static_cast<size_t>(ctx.m_count % BlockSize);
    ctx.m_count += length;
    if (fill) {
        const size_t take = length < BlockSize - fill ? length : BlockSize - fill;
        std::memcpy(ctx.m_block + fill, data, take);
        fill += take;
        data += take;
        length -= take;
        if (fill < BlockSize) return;
        Compress(ctx.m_block, 1, ctx.m_state);
    }
    const size_t blocks = length / BlockSize;
    if (blocks) Compress(data, blocks, ctx.m_state);
    data += blocks * BlockSize;
    length -= blocks * BlockSize;
    if (length) std::memcpy(ctx.m_block, data, length);
}

// The padding: 0x80 after the message, zeros, and the bit count big-endian in
// the last two words of the block (a 64-bit count for SHA-256, a 128-bit one
// for SHA-512, whose high word is m_count >> 61). A second block is needed
// when the 0x80 falls into the count's place.
template <typename Ctx, size_t BlockSize, typename Word,
          void (*Compress)(const uint8_t*, size_t, Word*)>
void Pad(Ctx& ctx)
{
    constexpr size_t count_at = BlockSize - 2 * sizeof(Word);
    const size_t k = static_cast<size_t>(ctx.m_count % BlockSize);
    ctx.m_block[k] = 0x80;
    if (k >= count_at) {
        std::memset(ctx.m_block + k + 1, 0, BlockSize - 1 - k);
        Compress(ctx.m_block, 1, ctx.m_state);
        std::memset(ctx.m_block, 0, count_at);
    } else {
        std::memset(ctx.m_block + k + 1, 0, count_at - 1 - k);
    }
    if constexpr (sizeof(Word) == 8) {
        StoreBE<uint64_t>(ctx.m_block + count_at, ctx.m_count >> 61);
    }
    StoreBE<uint64_t>(ctx.m_block + BlockSize - 8, ctx.m_count << 3);
    Compress(ctx.m_block, 1, ctx.m_state);
}

}  // namespace

void SHA256Transform(const uint8_t* block, uint32_t* state) { Compress256(block, 1, state); }

void SHA512Transform(const uint8_t* block, uint64_t* state) { Compress512(block, 1, state); }

void SHA256Init(SHA256Context& ctx)
{
    LibCrypto::SHA256InitialState(ctx.m_state);
    ctx.m_count = 0;
}

void SHA256Update(SHA256Context& ctx, const uint8_t* data, size_t length)
{
    Absorb<SHA256Context, 64, uint32_t, Compress256>(ctx, data, length);
}

void SHA256Final(SHA256Context& ctx, uint8_t* digest)
{
    Pad<SHA256Context, 64, uint32_t, Compress256>(ctx);
    for (int i = 0; i < 8; ++i) StoreBE(digest + 4 * i, ctx.m_state[i]);
}

void SHA512Init(SHA512Context& ctx)
{
    LibCrypto::SHA512InitialState(ctx.m_state);
    ctx.m_count = 0;
}

void SHA384Init(SHA512Context& ctx)
{
    LibCrypto::SHA384InitialState(ctx.m_state);
    ctx.m_count = 0;
}

void SHA512Update(SHA512Context& ctx, const uint8_t* data, size_t length)
{
    Absorb<SHA512Context, 128, uint64_t, Compress512>(ctx, data, length);
}

void SHA512Final(SHA512Context& ctx, uint8_t* digest, int words)
{
    Pad<SHA512Context, 128, uint64_t, Compress512>(ctx);
    if (words > 8) words = 8;
    for (int i = 0; i < words; ++i) StoreBE(digest + 8 * i, ctx.m_state[i]);
}

void SHA256Digest(const uint8_t* data, size_t length, uint8_t* digest)
{
    if (!LibCrypto::Digest(LibCrypto::DigestKind::e_sha256, data, length, digest)) {
        SHA256Context ctx;
        SHA256Init(ctx);
        SHA256Update(ctx, data, length);
        SHA256Final(ctx, digest);
    }
}

void SHA384Digest(const uint8_t* data, size_t length, uint8_t* digest)
{
    if (!LibCrypto::Digest(LibCrypto::DigestKind::e_sha384, data, length, digest)) {
        SHA512Context ctx;
        SHA384Init(ctx);
        SHA512Update(ctx, data, length);
        SHA512Final(ctx, digest, 6);
    }
}

void SHA512Digest(const uint8_t* data, size_t length, uint8_t* digest)
{
    if (!LibCrypto::Digest(LibCrypto::DigestKind::e_sha512, data, length, digest)) {
        SHA512Context ctx;
        SHA512Init(ctx);
        SHA512Update(ctx, data, length);
        SHA512Final(ctx, digest, 8);
    }
}

}  // namespace Common
}  // namespace vqz
