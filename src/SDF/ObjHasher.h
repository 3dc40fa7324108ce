// The running hash behind Obj::Hash: xxHash32 seeded with kObjHashSeed, fed
// with a type code and the value. Numbers are fed as 32-bit little-endian
// words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/XXHash32.h"

namespace vqz {
namespace SDF {

class ObjHasher {
public:
    // Starts the hash and feeds the type code.
    explicit ObjHasher(uint32_t type_code);
    // Starts the hash without feeding anything.
    ObjHasher();

    void Feed(const void* bytes, size_t length);
    void Feed32(uint32_t value);
    uint32_t Digest() const { return m_hash.Digest(); }

private:
    Common::XXHash32 m_hash;
};

} // namespace SDF
} // namespace vqz
