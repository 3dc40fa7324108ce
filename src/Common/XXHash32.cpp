// The only file that includes the xxHash header.
#include "Common/XXHash32.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

namespace vqz {
namespace {

// xxHash's routines used here, looked up when a hash is first taken, so that
// runs which take none need not load the library.
#define FOLIAN_XXHASH_ROUTINES(X) \
    X(XXH32_digest) \
    X(XXH32_reset) \
    X(XXH32_update)

FOLIAN_LIBRARY_ROUTINES(XxhRoutines, Xxh, FOLIAN_XXHASH_ROUTINES, FOLIAN_XXHASH_SONAME, "xxHash")

} // namespace
} // namespace vqz

#include <new>

namespace vqz {
namespace Common {
namespace {

static_assert(sizeof(XXH32_state_t) <= 64, "XXHash32::m_state is too small for XXH32_state_t");
static_assert(alignof(XXH32_state_t) <= 8, "XXHash32::m_state is not aligned enough");

inline XXH32_state_t* State(unsigned char* storage)
{
    return std::launder(reinterpret_cast<XXH32_state_t*>(storage));
}

inline const XXH32_state_t* State(const unsigned char* storage)
{
    return std::launder(reinterpret_cast<const XXH32_state_t*>(storage));
}

}  // namespace

XXHash32::XXHash32(uint32_t seed)
{
    new (m_state) XXH32_state_t;
    Reset(seed);
}

void XXHash32::Reset(uint32_t seed)
{
    // XXH32_reset cannot fail on a valid state.
    Xxh().XXH32_reset(State(m_state), seed);
}

void XXHash32::Update(const void* data, size_t length)
{
    if (length == 0) return;  // the library rejects a null pointer even with length 0
    Xxh().XXH32_update(State(m_state), data, length);
}

uint32_t XXHash32::Digest() const
{
    return Xxh().XXH32_digest(State(m_state));
}

}  // namespace Common
}  // namespace vqz
