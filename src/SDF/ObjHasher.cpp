// The only file of the object layer that includes the xxHash library.
#include "SDF/ObjHasher.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

static_assert(sizeof(XXH32_state_t) <= sizeof(ObjHasher::StateBytes), "xxHash state does not fit");

static XXH32_state_t* State(unsigned char* bytes) {
    return reinterpret_cast<XXH32_state_t*>(bytes);
}

ObjHasher::ObjHasher() {
    XXH32_reset(State(m_state), kObjHashSeed);
}

ObjHasher::ObjHasher(uint32_t type_code) : ObjHasher() {
    Feed32(type_code);
}

ObjHasher::~ObjHasher() = default;

void ObjHasher::Feed(const void* bytes, size_t length) {
    if (length)
        XXH32_update(State(m_state), bytes, length);
}

void ObjHasher::Feed32(uint32_t value) {
    unsigned char le[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                           static_cast<unsigned char>(value >> 16),
                           static_cast<unsigned char>(value >> 24)};
    Feed(le, 4);
}

uint32_t ObjHasher::Digest() const {
    return XXH32_digest(reinterpret_cast<const XXH32_state_t*>(m_state));
}

} // namespace SDF
} // namespace vqz
