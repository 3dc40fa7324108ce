/*
 * Feeds values into one running hash, so the order of the calls shapes the digest.
 */
#include "SDF/ObjHasher.h"

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

ObjHasher::ObjHasher() : m_hash(kObjHashSeed) {}

ObjHasher::ObjHasher(uint32_t type_code) : ObjHasher() {
    Feed32(type_code);
}

void ObjHasher::Feed(const void* bytes, size_t length) {
    // With zero length, `bytes` may be null.
    if (length)
        m_hash.Update(bytes, length);
}

void ObjHasher::Feed32(uint32_t value) {
    // Shifts give the same bytes on any host: 0x01020304 feeds 04 03 02 01.
    const unsigned char le[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    m_hash.Update(le, 4);
}

} // namespace SDF
} // namespace vqz
