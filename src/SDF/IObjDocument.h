// What an indirect object and the values inside it need of the document they
// belong to. The document object implements it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vqz {
namespace SDF {

class SDFDoc;
class Obj;
class Indirect;
class CacheInvalidator;
class SharedResourceCache;

class IObjDocument {
public:
    virtual ~IObjDocument() = default;

    // The public handle of the document (what Obj::GetDoc answers).
    virtual SDFDoc* GetSDFDoc() = 0;

    // The recursive object-loading lock: held while an indirect object loads,
    // attaches or detaches its object.
    virtual std::recursive_mutex& GetObjMutex() = 0;

    // Loads the object of `entry` (called with the object-loading lock held)
    // and hands it over with entry.SetObj(obj, true). Throws when it cannot,
    // leaving nothing held.
    virtual void LoadObj(Indirect& entry) = 0;

    // Makes `obj` (may be null) a new indirect object of the document, which
    // takes it over; answers its entry.
    virtual Indirect* AddObj(Obj* obj) = 0;

    // The document's cache invalidator, or null when there is none.
    virtual CacheInvalidator* GetCacheInvalidator() = 0;

    // The document's cache of shared resources (fonts, colour spaces,
    // shadings, functions), or null when it keeps none.
    virtual SharedResourceCache* GetSharedResourceCache() { return nullptr; }

    // Whether strings are written in hexadecimal form (set by a save).
    virtual bool UsesHexStrings() const = 0;

    // Whether strings are encrypted on writing: the document has a security
    // handler and its string-encryption flag is set.
    virtual bool EncryptsStrings() const = 0;

    // Encrypts `bytes` in place for object (obj_num, gen_num).
    virtual void EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num,
                               uint16_t gen_num) = 0;
};

} // namespace SDF
} // namespace vqz
