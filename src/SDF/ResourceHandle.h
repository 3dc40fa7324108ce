// A handle on a shared resource (a font, colour space, shading or function).
//
// Every handle of one resource is a link of one doubly linked chain, so that
// copying a handle is constant-time and needs no count in the resource, the
// document's cache can tell whether a resource is in use (its entry's own
// head handle has a next link), and the cache can empty every handle of a
// resource it drops.
//
// A resource whose object belongs to a document lives in that document's
// SharedResourceCache, whose entry heads the chain: its handles never delete
// it. A resource whose object belongs to no document is owned by its chain:
// releasing the last handle deletes it.
//
// A detached handle points at a resource without joining its chain and never
// deletes it; it is for resources whose lifetime the holder guarantees, and
// it is left pointing at a deleted resource if the cache drops that resource.
//
// Every operation on every handle of every document serialises on one
// process-wide recursive lock, which a thread may take again while it holds
// it (deleting a resource may release handles the resource holds itself).
// Only an empty handle is copied, assigned or released without it: an empty
// handle is in no chain, so no other thread can reach it.
#pragma once

#include <atomic>

namespace vqz {
namespace SDF {

class Obj;
class SharedResource;
class SharedResourceCache;

class ResourceHandle {
public:
    // An empty, attached handle.
    ResourceHandle() = default;
    // The same resource, linked right after `other` (a detached handle gives
    // a detached copy).
    ResourceHandle(const ResourceHandle& other);
    // Releases this handle, then copies as the copy constructor does.
    ResourceHandle& operator=(const ResourceHandle& other);
    ~ResourceHandle();

    // Looks `obj` up in the cache of its document, without loading it (an
    // indirect object that is not loaded is not found). When found, the
    // handle (released first) takes the cached resource and joins its chain;
    // otherwise the handle is left as it was.
    void Find(const Obj* obj);
    // Enters `resource` (taken over) into the cache of the document of its
    // object and lets the handle (released first) take the entry's resource.
    // When the object is already cached, the cache keeps its own resource and
    // `resource` is deleted: use GetResource() afterwards, not `resource`.
    // Returns false, leaving the handle as it was and `resource` with the
    // caller, when the object belongs to no document (or is null). When
    // loading the object fails, `resource` is deleted and the error passes.
    bool Attach(SharedResource* resource);
    // Leaves the chain (its neighbours are joined); the resource is deleted
    // when this was its last handle outside any cache. The handle becomes
    // empty. Does nothing for a detached or empty handle.
    void Release();
    void Reset() { Release(); }

    // Releases, then holds `resource` (taken over) alone: its only handle,
    // which deletes it when released. What a caller does after Attach
    // answered false.
    void HoldAlone(SharedResource* resource);
    // Releases, then points at `resource` detached (never deletes it).
    void HoldDetached(SharedResource* resource);
    // Attach, or HoldAlone when the object belongs to no document.
    void Adopt(SharedResource* resource);

    SharedResource* GetResource() const { return mp_resource.load(std::memory_order_relaxed); }
    bool IsEmpty() const { return GetResource() == nullptr; }
    bool IsDetached() const { return m_detached; }
    // Whether another handle (or a cache entry) shares the resource's chain
    // with this one.
    bool IsLinked() const;

private:
    friend class SharedResourceCache;

    // Joins the chain right after `prev`, taking its resource.
    void LinkAfter(ResourceHandle& prev);
    // Leaves the chain; true when the handle had neither neighbour.
    bool Unlink();

    // Atomic so that an empty handle can be told from a full one without
    // the lock, while a cache may be emptying the handles of its chain.
    std::atomic<SharedResource*> mp_resource = nullptr;
    ResourceHandle* mp_prev = nullptr;
    ResourceHandle* mp_next = nullptr;
    bool m_detached = false;
};

// A scoped hold of the process-wide lock over every resource handle; code
// that reads a handle's resource while other threads may copy or release
// handles of the same resource can hold it too.
class ResourceHandleLock {
public:
    ResourceHandleLock();
    ~ResourceHandleLock();
    ResourceHandleLock(const ResourceHandleLock&) = delete;
    ResourceHandleLock& operator=(const ResourceHandleLock&) = delete;
};

} // namespace SDF
} // namespace vqz
