// The base of every resource that a document builds once from a PDF object
// and shares among its users: fonts, colour spaces, shadings and functions.
// Users hold a resource through ResourceHandle; the document keeps it in its
// SharedResourceCache, keyed by the object it was built from.
#pragma once

namespace vqz {
namespace SDF {

class Obj;

class SharedResource {
public:
    SharedResource() = default;
    SharedResource(const SharedResource&) = delete;
    SharedResource& operator=(const SharedResource&) = delete;
    virtual ~SharedResource();

    // The PDF object the resource was built from: the cache key. A resource
    // whose object belongs to no document is never cached.
    virtual Obj* GetSDFObj() const = 0;
};

} // namespace SDF
} // namespace vqz
