/*
 * Shuffles a 256-byte permutation with the key, then keeps swapping its entries to derive the
 * bytes XORed over the data. Encrypting and decrypting are the same operation from an identically
 * keyed state.
 */
#include "Common/RC4.h"

namespace vqz {
namespace Common {

int RC4SetKey(RC4State& state, const uint8_t* key, uint32_t key_length)
{
    // An empty key has no schedule (and would divide by zero below).
    if (key_length == 0) return 1;
    for (int x = 0; x < 256; ++x) state.m_s[x] = static_cast<uint8_t>(x);
    uint8_t j = 0;
    uint32_t k = 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t t = state.m_s[i];
        j = static_cast<uint8_t>(j + t + key[k]);
        state.m_s[i] = state.m_s[j];
        state.m_s[j] = t;
        // Shorter keys repeat; bytes past the 256th are never read.
        if (++k == key_length) k = 0;
    }
    return 0;
}

void RC4Crypt(RC4State& state, const uint8_t* in, uint8_t* out, uint64_t length)
{
    uint8_t i = state.m_i;
    uint8_t j = state.m_j;
    uint8_t* s = state.m_s;
    for (uint64_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        const uint8_t si = s[i];
        j = static_cast<uint8_t>(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        // The index wraps at 256: 200 + 100 selects s[44], read after the swap.
        out[n] = in[n] ^ s[static_cast<uint8_t>(si + sj)];
    }
    state.m_i = i;
    state.m_j = j;
}

}  // namespace Common
}  // namespace vqz
