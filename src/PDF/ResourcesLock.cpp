/*
 * Makes the shared mutex on demand and hands out guards on it; deleting it clears the pointer, so
 * the next LockResources call makes a new one.
 */
#include "PDF/ResourcesLock.h"

#include "Common/ProcessLock.h"

namespace vqz {
namespace PDF {
namespace Resource {

namespace {

ResourcesMutex* g_resources_lock = nullptr;

} // namespace

ResourcesMutex** GetResourcesLock() { return EnsureProcessMutex(g_resources_lock); }

std::unique_lock<ResourcesMutex> LockResources() {
    return std::unique_lock<ResourcesMutex>(**GetResourcesLock());
}

void DeleteHeldResourcesLock(std::unique_lock<ResourcesMutex>& lock) {
    DeleteHeldProcessMutex(lock, g_resources_lock);
}

} // namespace Resource
} // namespace PDF
} // namespace vqz
