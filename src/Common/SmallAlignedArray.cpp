#include "Common/SmallAlignedArray.h"

#include "Common/Allocator.h"
#include "Common/AlignedBuffer.h"

namespace vqz {
namespace Common {

// Heap blocks of the string streams come from the SDK's default allocator.
void* AllocateRawBlock(uint32_t bytes) { return AlignedBuffer::Allocate(bytes); }

void FreeRawBlock(void* block) { GetDefaultAllocator().Deallocate(block); }

} // namespace Common
} // namespace vqz
