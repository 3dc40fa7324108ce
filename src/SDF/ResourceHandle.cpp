#include "SDF/ResourceHandle.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "SDF/Obj.h"
#include "SDF/SharedResource.h"
#include "SDF/SharedResourceCache.h"

namespace vqz {
namespace SDF {

namespace {

// A recursive lock: the owning thread, its recursion count and a mutex. Made
// on first use and never destroyed, so handles released during static
// destruction still find it.
class HandleLock {
public:
    void Lock() {
        const std::thread::id me = std::this_thread::get_id();
        if (m_owner.load(std::memory_order_relaxed) == me) {
            ++m_count;
            return;
        }
        m_mutex.lock();
        m_owner.store(me, std::memory_order_relaxed);
        m_count = 1;
    }
    void Unlock() {
        if (--m_count == 0) {
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
            m_mutex.unlock();
        }
    }

private:
    // Read without the mutex only to compare with the calling thread, which
    // alone can have stored its own identifier there.
    std::atomic<std::thread::id> m_owner{};
    int64_t m_count = 0;
    std::mutex m_mutex;
};

HandleLock& TheLock() {
    static HandleLock* lock = new HandleLock;
    return *lock;
}

} // namespace

ResourceHandleLock::ResourceHandleLock() { TheLock().Lock(); }

ResourceHandleLock::~ResourceHandleLock() { TheLock().Unlock(); }

ResourceHandle::ResourceHandle(const ResourceHandle& other) {
    m_detached = other.m_detached;
    if (other.IsEmpty())
        return;
    ResourceHandleLock lock;
    mp_resource.store(other.GetResource(), std::memory_order_relaxed);
    if (!m_detached && !IsEmpty())
        LinkAfter(const_cast<ResourceHandle&>(other));
}

ResourceHandle& ResourceHandle::operator=(const ResourceHandle& other) {
    if (this != &other && IsEmpty() && other.IsEmpty()) {
        m_detached = other.m_detached;
        return *this;
    }
    ResourceHandleLock lock;
    // Already sharing the resource the same way: nothing changes (and a
    // handle assigned to itself must not release what it holds first).
    if (this == &other || (GetResource() == other.GetResource() && m_detached == other.m_detached))
        return *this;
    Release();
    m_detached = other.m_detached;
    mp_resource.store(other.GetResource(), std::memory_order_relaxed);
    if (!m_detached && !IsEmpty())
        LinkAfter(const_cast<ResourceHandle&>(other));
    return *this;
}

ResourceHandle::~ResourceHandle() { Release(); }

void ResourceHandle::Find(const Obj* obj) {
    ResourceHandleLock lock;
    SharedResourceCache* cache = SharedResourceCache::Of(obj);
    if (!cache)
        return;
    ResourceHandle* head = cache->Find(obj);
    if (!head)
        return;
    Release();
    mp_resource.store(head->GetResource(), std::memory_order_relaxed);
    if (!IsEmpty() && !m_detached)
        LinkAfter(*head);
}

bool ResourceHandle::Attach(SharedResource* resource) {
    ResourceHandleLock lock;
    SharedResourceCache* cache = resource ? SharedResourceCache::Of(resource->GetSDFObj()) : nullptr;
    if (!cache)
        return false;
    ResourceHandle* entry;
    try {
        entry = &cache->Insert(resource);
    } catch (...) {
        delete resource;  // taken over, and referenced by nothing
        throw;
    }
    ResourceHandle& head = *entry;
    // Another thread entered the same object first: its resource is the one
    // kept, and the one given here is referenced by nothing.
    if (head.GetResource() != resource)
        delete resource;
    Release();
    mp_resource.store(head.GetResource(), std::memory_order_relaxed);
    if (!IsEmpty() && !m_detached)
        LinkAfter(head);
    return true;
}

void ResourceHandle::Release() {
    if (m_detached || IsEmpty())
        return;
    ResourceHandleLock lock;
    if (IsEmpty())  // a cache emptied it meanwhile
        return;
    SharedResource* resource = GetResource();
    const bool last = Unlink();
    mp_resource.store(nullptr, std::memory_order_relaxed);
    if (last)
        delete resource;
}

void ResourceHandle::HoldAlone(SharedResource* resource) {
    ResourceHandleLock lock;
    Release();
    m_detached = false;
    mp_resource.store(resource, std::memory_order_relaxed);
    mp_prev = mp_next = nullptr;
}

void ResourceHandle::HoldDetached(SharedResource* resource) {
    ResourceHandleLock lock;
    Release();
    m_detached = true;
    mp_resource.store(resource, std::memory_order_relaxed);
    mp_prev = mp_next = nullptr;
}

void ResourceHandle::Adopt(SharedResource* resource) {
    ResourceHandleLock lock;
    if (!Attach(resource))
        HoldAlone(resource);
}

bool ResourceHandle::IsLinked() const {
    ResourceHandleLock lock;
    return mp_prev || mp_next;
}

void ResourceHandle::LinkAfter(ResourceHandle& prev) {
    mp_resource.store(prev.GetResource(), std::memory_order_relaxed);
    mp_prev = &prev;
    mp_next = prev.mp_next;
    if (mp_next)
        mp_next->mp_prev = this;
    prev.mp_next = this;
}

bool ResourceHandle::Unlink() {
    const bool alone = !mp_prev && !mp_next;
    if (mp_prev)
        mp_prev->mp_next = mp_next;
    if (mp_next)
        mp_next->mp_prev = mp_prev;
    mp_prev = mp_next = nullptr;
    return alone;
}

} // namespace SDF
} // namespace vqz
