// The running 32-bit hash behind Obj::Hash: xxHash32 seeded with
// kObjHashSeed. Numbers are fed as 32-bit little-endian words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace SDF {

class ObjHasher {
public:
    using StateBytes = unsigned char[64];

    // Starts the hash and feeds the type code.
    explicit ObjHasher(uint32_t type_code);
    // Starts the hash without feeding anything.
    ObjHasher();
    ~ObjHasher();
    ObjHasher(const ObjHasher&) = delete;
    ObjHasher& operator=(const ObjHasher&) = delete;

    void Feed(const void* bytes, size_t length);
    void Feed32(uint32_t value);
    uint32_t Digest() const;

private:
    // Room for the library's state, kept inline so hashing allocates nothing.
    alignas(8) StateBytes m_state;
};

} // namespace SDF
} // namespace vqz
