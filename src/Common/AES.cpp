#include "Common/AES.h"

#include <array>
#include <cstring>

namespace vqz {
namespace Common {
namespace {

// ---- Constant tables, computed at compile time into read-only data ----------

constexpr uint8_t XTime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t GfInverse(uint8_t x)
{
    if (x == 0) return 0;
    // x^254 = x^-1 in GF(2^8).
    uint8_t result = 1;
    uint8_t base = x;
    for (int e = 254; e; e >>= 1) {
        if (e & 1) result = GfMul(result, base);
        base = GfMul(base, base);
    }
    return result;
}

constexpr uint8_t Rotl8(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr std::array<uint8_t, 256> MakeSBox()
{
    std::array<uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = GfInverse(static_cast<uint8_t>(i));
        s[i] = static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<uint8_t, 256> kSBox = MakeSBox();

constexpr std::array<uint8_t, 256> MakeInvSBox()
{
    std::array<uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[kSBox[i]] = static_cast<uint8_t>(i);
    return s;
}

constexpr std::array<uint8_t, 256> kInvSBox = MakeInvSBox();

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

constexpr uint32_t Rotr(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

using Table = std::array<uint32_t, 256>;

// Forward tables: SubBytes and MixColumns of one byte, for each row position.
constexpr Table MakeTe(int rot)
{
    Table t{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = kSBox[i];
        t[i] = Rotr(Word(GfMul(s, 2), s, s, GfMul(s, 3)), rot);
    }
    return t;
}

// Inverse tables: InvSubBytes and InvMixColumns of one byte.
constexpr Table MakeTd(int rot)
{
    Table t{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = kInvSBox[i];
        t[i] = Rotr(Word(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11)), rot);
    }
    return t;
}

constexpr Table kTe0 = MakeTe(0), kTe1 = MakeTe(8), kTe2 = MakeTe(16), kTe3 = MakeTe(24);
constexpr Table kTd0 = MakeTd(0), kTd1 = MakeTd(8), kTd2 = MakeTd(16), kTd3 = MakeTd(24);

constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// ---- Helpers -----------------------------------------------------------------

inline uint32_t Load32(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void Store32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint32_t SubWord(uint32_t w)
{
    return Word(kSBox[w >> 24], kSBox[(w >> 16) & 0xff], kSBox[(w >> 8) & 0xff], kSBox[w & 0xff]);
}

inline uint8_t B(uint32_t w, int shift) { return static_cast<uint8_t>(w >> shift); }

// Rounds of a valid context, 0 otherwise.
inline int Rounds(const AESContext& ctx)
{
    switch (ctx.m_info[0]) {
        case 160: return 10;
        case 192: return 12;
        case 224: return 14;
        default: return 0;
    }
}

// 16 bytes of `a` ^= `b`, at any alignment. memcpy through 64-bit words lets
// the compiler use plain word loads where the buffers allow it.
inline void XorBlock(uint8_t* a, const uint8_t* b)
{
    uint64_t x[2], y[2];
    std::memcpy(x, a, 16);
    std::memcpy(y, b, 16);
    x[0] ^= y[0];
    x[1] ^= y[1];
    std::memcpy(a, x, 16);
}

void ExpandKey(const uint8_t* key, int key_words, AESContext& ctx)
{
    const int rounds = key_words + 6;
    const int total = 4 * (rounds + 1);
    uint32_t* rk = ctx.m_round_keys;
    for (int i = 0; i < key_words; ++i) rk[i] = Load32(key + 4 * i);
    for (int i = key_words; i < total; ++i) {
        uint32_t t = rk[i - 1];
        if (i % key_words == 0)
            t = SubWord((t << 8) | (t >> 24)) ^ (uint32_t(kRcon[i / key_words - 1]) << 24);
        else if (key_words > 6 && i % key_words == 4)
            t = SubWord(t);
        rk[i] = rk[i - key_words] ^ t;
    }
    for (int i = total; i < 60; ++i) rk[i] = 0;
    ctx.m_info[0] = static_cast<uint8_t>(16 * rounds);
    ctx.m_info[1] = ctx.m_info[2] = ctx.m_info[3] = 0;
}

// The equivalent inverse cipher: round keys in reverse order, the inner ones
// run through InvMixColumns, so decryption has the same shape as encryption.
void ToDecryptSchedule(AESContext& ctx)
{
    const int rounds = Rounds(ctx);
    uint32_t* rk = ctx.m_round_keys;
    for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4)
        for (int k = 0; k < 4; ++k) {
            const uint32_t t = rk[i + k];
            rk[i + k] = rk[j + k];
            rk[j + k] = t;
        }
    for (int i = 4; i < 4 * rounds; ++i) {
        const uint32_t w = rk[i];
        rk[i] = kTd0[kSBox[B(w, 24)]] ^ kTd1[kSBox[B(w, 16)]] ^ kTd2[kSBox[B(w, 8)]] ^
                kTd3[kSBox[B(w, 0)]];
    }
}

// One block of the cipher (Inverse false) or of the equivalent inverse cipher
// (Inverse true). Row r of output column c comes from input column c + r for
// encryption (ShiftRows) and c - r for decryption (InvShiftRows).
template <bool Inverse>
void CryptBlock(const uint8_t* in, uint8_t* out, const uint32_t* rk, int rounds)
{
    const Table& t0 = Inverse ? kTd0 : kTe0;
    const Table& t1 = Inverse ? kTd1 : kTe1;
    const Table& t2 = Inverse ? kTd2 : kTe2;
    const Table& t3 = Inverse ? kTd3 : kTe3;
    const std::array<uint8_t, 256>& box = Inverse ? kInvSBox : kSBox;
    constexpr int row1 = Inverse ? 3 : 1;
    constexpr int row3 = Inverse ? 1 : 3;

    uint32_t s[4], t[4];
    for (int c = 0; c < 4; ++c) s[c] = Load32(in + 4 * c) ^ rk[c];
#pragma GCC unroll 13
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
            t[c] = t0[B(s[c], 24)] ^ t1[B(s[(c + row1) & 3], 16)] ^ t2[B(s[(c + 2) & 3], 8)] ^
                   t3[B(s[(c + row3) & 3], 0)] ^ rk[c];
        for (int c = 0; c < 4; ++c) s[c] = t[c];
    }
    rk += 4;
    for (int c = 0; c < 4; ++c)
        Store32(out + 4 * c, Word(box[B(s[c], 24)], box[B(s[(c + row1) & 3], 16)], box[B(s[(c + 2) & 3], 8)],
                                  box[B(s[(c + row3) & 3], 0)]) ^
                                 rk[c]);
}

}  // namespace

int AESExpandEncryptKey128(const uint8_t* key, AESContext& ctx)
{
    ExpandKey(key, 4, ctx);
    return 0;
}

int AESExpandEncryptKey256(const uint8_t* key, AESContext& ctx)
{
    ExpandKey(key, 8, ctx);
    return 0;
}

int AESExpandDecryptKey128(const uint8_t* key, AESContext& ctx)
{
    ExpandKey(key, 4, ctx);
    ToDecryptSchedule(ctx);
    return 0;
}

int AESExpandDecryptKey256(const uint8_t* key, AESContext& ctx)
{
    ExpandKey(key, 8, ctx);
    ToDecryptSchedule(ctx);
    return 0;
}

int AESEncryptBlock(const uint8_t* in, uint8_t* out, const AESContext& ctx)
{
    const int rounds = Rounds(ctx);
    if (!rounds) return 1;
    CryptBlock<false>(in, out, ctx.m_round_keys, rounds);
    return 0;
}

int AESDecryptBlock(const uint8_t* in, uint8_t* out, const AESContext& ctx)
{
    const int rounds = Rounds(ctx);
    if (!rounds) return 1;
    CryptBlock<true>(in, out, ctx.m_round_keys, rounds);
    return 0;
}

int AESEncryptCBC(const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* iv,
                  const AESContext& ctx)
{
    // The context is checked before anything is written, so a failure leaves
    // both the output and the chaining value as they were.
    const int rounds = Rounds(ctx);
    if (length % 16 != 0 || !rounds) return 1;
    for (uint32_t pos = 0; pos < length; pos += 16) {
        XorBlock(iv, in + pos);
        CryptBlock<false>(iv, iv, ctx.m_round_keys, rounds);
        std::memcpy(out + pos, iv, 16);
    }
    return 0;
}

int AESDecryptCBC(const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* iv,
                  const AESContext& ctx)
{
    const int rounds = Rounds(ctx);
    if (length % 16 != 0 || !rounds) return 1;
    for (uint32_t pos = 0; pos < length; pos += 16) {
        uint8_t kept[16];
        std::memcpy(kept, in + pos, 16);  // `in` may be `out`
        CryptBlock<true>(kept, out + pos, ctx.m_round_keys, rounds);
        XorBlock(out + pos, iv);
        std::memcpy(iv, kept, 16);
    }
    return 0;
}

}  // namespace Common
}  // namespace vqz
