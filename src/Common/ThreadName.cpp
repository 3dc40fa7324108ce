/*
 * Hands a non-null name to the platform layer, which names the calling thread.
 */
#include "Common/ThreadName.h"

#include "Platform/Platform.h"

namespace vqz {
namespace Common {

void SetThreadName(const char* name)
{
    if (name)
        Platform::SetCurrentThreadName(name);
}

} // namespace Common
} // namespace vqz
