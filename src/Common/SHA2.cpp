#include "Common/SHA2.h"

#include <cstring>

namespace vqz {
namespace Common {
namespace {

constexpr uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

constexpr uint32_t kInit256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr uint64_t kInit512[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                  0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                  0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
constexpr uint64_t kInit384[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                  0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                  0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};

template <typename Word>
inline Word Rotr(Word x, int n)
{
    return (x >> n) | (x << (8 * sizeof(Word) - n));
}

inline uint32_t Load32BE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint64_t Load64BE(const uint8_t* p)
{
    return (uint64_t(Load32BE(p)) << 32) | Load32BE(p + 4);
}

template <typename Word>
inline void StoreBE(uint8_t* p, Word v)
{
    for (int i = static_cast<int>(sizeof(Word)) - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// What tells SHA-256 from SHA-512 in the compression function: word size,
// round count, round constants and the rotation amounts of the four sigma
// functions (the last amount of the two small ones is a plain shift).
struct SHA256Params {
    using Word = uint32_t;
    static constexpr int kRounds = 64;
    static constexpr const uint32_t* kK = kK256;
    static constexpr int kBig0[3] = {2, 13, 22}, kBig1[3] = {6, 11, 25};
    static constexpr int kSmall0[3] = {7, 18, 3}, kSmall1[3] = {17, 19, 10};
    static Word Load(const uint8_t* p) { return Load32BE(p); }
};

struct SHA512Params {
    using Word = uint64_t;
    static constexpr int kRounds = 80;
    static constexpr const uint64_t* kK = kK512;
    static constexpr int kBig0[3] = {28, 34, 39}, kBig1[3] = {14, 18, 41};
    static constexpr int kSmall0[3] = {1, 8, 7}, kSmall1[3] = {19, 61, 6};
    static Word Load(const uint8_t* p) { return Load64BE(p); }
};

// One round with the working variables named by position; eight consecutive
// rounds rotate the names back to the start, so the loop over groups of eight
// needs no variable shuffling.
#define VQZ_SHA_ROUND(a, b, c, d, e, f, g, h, i)                             \
    do {                                                                    \
        const Word t1 = h + Big1(e) + ((e & f) ^ (~e & g)) + P::kK[i] + w[i]; \
        const Word t2 = Big0(a) + ((a & b) ^ (a & c) ^ (b & c));            \
        d += t1;                                                            \
        h = t1 + t2;                                                        \
    } while (0)

template <typename P>
void Compress(const uint8_t* block, typename P::Word* state)
{
    using Word = typename P::Word;
    auto Big0 = [](Word x) { return Rotr(x, P::kBig0[0]) ^ Rotr(x, P::kBig0[1]) ^ Rotr(x, P::kBig0[2]); };
    auto Big1 = [](Word x) { return Rotr(x, P::kBig1[0]) ^ Rotr(x, P::kBig1[1]) ^ Rotr(x, P::kBig1[2]); };
    auto Small0 = [](Word x) { return Rotr(x, P::kSmall0[0]) ^ Rotr(x, P::kSmall0[1]) ^ (x >> P::kSmall0[2]); };
    auto Small1 = [](Word x) { return Rotr(x, P::kSmall1[0]) ^ Rotr(x, P::kSmall1[1]) ^ (x >> P::kSmall1[2]); };

    Word w[P::kRounds];
    for (int i = 0; i < 16; ++i) w[i] = P::Load(block + sizeof(Word) * i);
    for (int i = 16; i < P::kRounds; ++i) w[i] = w[i - 16] + Small0(w[i - 15]) + w[i - 7] + Small1(w[i - 2]);

    Word a = state[0], b = state[1], c = state[2], d = state[3];
    Word e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 10
    for (int i = 0; i < P::kRounds; i += 8) {
        VQZ_SHA_ROUND(a, b, c, d, e, f, g, h, i + 0);
        VQZ_SHA_ROUND(h, a, b, c, d, e, f, g, i + 1);
        VQZ_SHA_ROUND(g, h, a, b, c, d, e, f, i + 2);
        VQZ_SHA_ROUND(f, g, h, a, b, c, d, e, i + 3);
        VQZ_SHA_ROUND(e, f, g, h, a, b, c, d, i + 4);
        VQZ_SHA_ROUND(d, e, f, g, h, a, b, c, i + 5);
        VQZ_SHA_ROUND(c, d, e, f, g, h, a, b, i + 6);
        VQZ_SHA_ROUND(b, c, d, e, f, g, h, a, i + 7);
    }
    const Word v[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i) state[i] += v[i];
}

#undef VQZ_SHA_ROUND

// Shared streaming logic of the two block sizes.
template <typename Ctx, size_t BlockSize, typename Word, void (*Transform)(const uint8_t*, Word*)>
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
        Transform(ctx.m_block, ctx.m_state);
    }
    for (; length >= BlockSize; data += BlockSize, length -= BlockSize) Transform(data, ctx.m_state);
    if (length) std::memcpy(ctx.m_block, data, length);
}

// The padding: 0x80 after the message, zeros, and the bit count big-endian in
// the last two words of the block (a 64-bit count for SHA-256, a 128-bit one
// for SHA-512, whose high word is m_count >> 61). A second block is needed
// when the 0x80 falls into the count's place.
template <typename Ctx, size_t BlockSize, typename Word, void (*Transform)(const uint8_t*, Word*)>
void Pad(Ctx& ctx)
{
    constexpr size_t count_at = BlockSize - 2 * sizeof(Word);
    const size_t k = static_cast<size_t>(ctx.m_count % BlockSize);
    ctx.m_block[k] = 0x80;
    if (k >= count_at) {
        std::memset(ctx.m_block + k + 1, 0, BlockSize - 1 - k);
        Transform(ctx.m_block, ctx.m_state);
        std::memset(ctx.m_block, 0, count_at);
    } else {
        std::memset(ctx.m_block + k + 1, 0, count_at - 1 - k);
    }
    if constexpr (sizeof(Word) == 8) {
        StoreBE<uint64_t>(ctx.m_block + count_at, ctx.m_count >> 61);
    }
    StoreBE<uint64_t>(ctx.m_block + BlockSize - 8, ctx.m_count << 3);
    Transform(ctx.m_block, ctx.m_state);
}

}  // namespace

void SHA256Transform(const uint8_t* block, uint32_t* state) { Compress<SHA256Params>(block, state); }

void SHA512Transform(const uint8_t* block, uint64_t* state) { Compress<SHA512Params>(block, state); }

void SHA256Init(SHA256Context& ctx)
{
    std::memcpy(ctx.m_state, kInit256, sizeof kInit256);
    ctx.m_count = 0;
}

void SHA256Update(SHA256Context& ctx, const uint8_t* data, size_t length)
{
    Absorb<SHA256Context, 64, uint32_t, SHA256Transform>(ctx, data, length);
}

void SHA256Final(SHA256Context& ctx, uint8_t* digest)
{
    Pad<SHA256Context, 64, uint32_t, SHA256Transform>(ctx);
    for (int i = 0; i < 8; ++i) StoreBE(digest + 4 * i, ctx.m_state[i]);
}

void SHA512Init(SHA512Context& ctx)
{
    std::memcpy(ctx.m_state, kInit512, sizeof kInit512);
    ctx.m_count = 0;
}

void SHA384Init(SHA512Context& ctx)
{
    std::memcpy(ctx.m_state, kInit384, sizeof kInit384);
    ctx.m_count = 0;
}

void SHA512Update(SHA512Context& ctx, const uint8_t* data, size_t length)
{
    Absorb<SHA512Context, 128, uint64_t, SHA512Transform>(ctx, data, length);
}

void SHA512Final(SHA512Context& ctx, uint8_t* digest, int words)
{
    Pad<SHA512Context, 128, uint64_t, SHA512Transform>(ctx);
    if (words > 8) words = 8;
    for (int i = 0; i < words; ++i) StoreBE(digest + 8 * i, ctx.m_state[i]);
}

void SHA256Digest(const uint8_t* data, size_t length, uint8_t* digest)
{
    SHA256Context ctx;
    SHA256Init(ctx);
    SHA256Update(ctx, data, length);
    SHA256Final(ctx, digest);
}

void SHA384Digest(const uint8_t* data, size_t length, uint8_t* digest)
{
    SHA512Context ctx;
    SHA384Init(ctx);
    SHA512Update(ctx, data, length);
    SHA512Final(ctx, digest, 6);
}

void SHA512Digest(const uint8_t* data, size_t length, uint8_t* digest)
{
    SHA512Context ctx;
    SHA512Init(ctx);
    SHA512Update(ctx, data, length);
    SHA512Final(ctx, digest, 8);
}

}  // namespace Common
}  // namespace vqz
