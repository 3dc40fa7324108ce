// The RC4 stream cipher.
//
// The state carries over from call to call, so a stream may be processed in
// pieces. Nothing throws, allocates or keeps global state.
#pragma once

#include <cstdint>

namespace vqz {
namespace Common {

struct RC4State {
    uint8_t m_i;
    uint8_t m_j;
    uint8_t m_s[256];  // the permutation
};

// The key schedule over `m_s`. `m_i` and `m_j` are not touched: whoever keys
// the state sets both to 0. Returns 0, or 1 (state untouched) for an empty key.
int RC4SetKey(RC4State& state, const uint8_t* key, uint32_t key_length);

// XORs the next `length` key-stream bytes over `in` into `out`, which may be
// the same buffer.
void RC4Crypt(RC4State& state, const uint8_t* in, uint8_t* out, uint64_t length);

}  // namespace Common
}  // namespace vqz
