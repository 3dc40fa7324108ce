// A holder of the xxHash library's streaming 32-bit hash (XXH32).
//
// Start it with a seed, feed bytes with Update, read the hash of everything fed
// with Digest; the value is exactly the library's. The state lives inside the
// object: nothing is allocated. Not shared between threads while in use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Common {

class XXHash32 {
public:
    explicit XXHash32(uint32_t seed);
    XXHash32(const XXHash32&) = default;
    XXHash32& operator=(const XXHash32&) = default;

    // Starts over with a new seed.
    void Reset(uint32_t seed);
    void Update(const void* data, size_t length);
    // The hash of all bytes fed since the last start; feeding may go on.
    uint32_t Digest() const;

private:
    // Storage for the library's state structure (its size is checked where
    // the library header is included).
    alignas(8) unsigned char m_state[64];
};

}  // namespace Common
}  // namespace vqz
