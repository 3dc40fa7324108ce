#include "Common/MD5.h"

#include <cstring>

namespace vqz {
namespace Common {
namespace {

inline uint32_t Load32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void Store32LE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Sines table T[i] = floor(2^32 * |sin(i + 1)|) and the per-round shifts.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Transform(uint32_t* state, const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Load32LE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int g;
        switch (round) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kT[i] + x[g], kShift[round][i % 4]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Digest(const uint8_t* data, int32_t length, uint8_t* digest)
{
    if (length < 0) return;
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const uint64_t total = static_cast<uint64_t>(length);
    size_t left = static_cast<size_t>(length);
    for (; left >= 64; left -= 64, data += 64) Transform(state, data);

    // The tail, 0x80, zeros and the 64-bit little-endian bit count: one block
    // when the tail leaves room for the 9 bytes, two otherwise.
    uint8_t block[128] = {};
    if (left) std::memcpy(block, data, left);
    block[left] = 0x80;
    const size_t blocks = left < 56 ? 1 : 2;
    uint64_t bits = total << 3;
    for (size_t i = 0; i < 8; ++i, bits >>= 8) block[64 * blocks - 8 + i] = static_cast<uint8_t>(bits);
    for (size_t i = 0; i < blocks; ++i) Transform(state, block + 64 * i);
    for (int i = 0; i < 4; ++i) Store32LE(digest + 4 * i, state[i]);
}

}  // namespace Common
}  // namespace vqz
