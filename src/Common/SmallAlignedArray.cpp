#include "Common/SmallAlignedArray.h"

#include <cstdlib>

namespace vqz {
namespace Common {

// Plain heap blocks for now; these two functions are the one place to move
// to the SDK's default allocator.
void* AllocateRawBlock(uint32_t bytes)
{
    void* block = std::malloc(bytes);
    if (!block)
        VQZ_THROW_BAD_ALLOC(bytes);
    return block;
}

void FreeRawBlock(void* block) { std::free(block); }

} // namespace Common
} // namespace vqz
