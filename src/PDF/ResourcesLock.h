// The process-wide resources lock: it guards the built-in resources
// (PDF/Resources.h), the colour-management engine (PDF/Resource.h), the
// device colour-space set and the font-substitution registries. Both resource
// files build on this one, so neither needs the other for its lock.
#pragma once

#include <mutex>

namespace vqz {
namespace PDF {
namespace Resource {

using ResourcesMutex = std::recursive_timed_mutex;  // the same type as ProcessMutex

// The address of the process-wide resources lock pointer; the lock is made
// when the pointer is null. Release deletes it and clears the pointer.
ResourcesMutex** GetResourcesLock();
// Holds the resources lock (made when missing) until the guard goes.
std::unique_lock<ResourcesMutex> LockResources();
// Leaves the lock that `lock` holds (the resources lock), deletes it and
// clears the pointer (the last step of resource release).
void DeleteHeldResourcesLock(std::unique_lock<ResourcesMutex>& lock);

} // namespace Resource
} // namespace PDF
} // namespace vqz
