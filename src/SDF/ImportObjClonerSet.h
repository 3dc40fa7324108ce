// The state of one import of objects into a target document: which source
// indirect objects already have a target object, and the target objects
// whose content is still to be copied.
//
// Clone copies one object: a reference becomes a reference to the target
// object that stands for the referenced source object (made on first sight,
// its content copied later by Drain), containers are copied item by item,
// other values are copied as they are. Drain copies the content of every
// target object made so far, which may make further ones; each source
// indirect object is thus copied exactly once, cycles included.
//
// Pending target objects form a last-in, first-out list through the target
// entries themselves: a pending entry holds no object yet, and its offset
// field holds the number of the entry pending before it (0 ends the list).
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace vqz {
namespace SDF {

class DocImpl;
class Indirect;
class Obj;

class ImportObjClonerBase {
public:
    virtual ~ImportObjClonerBase() = default;
    // Whether `obj` is to be left out of the copy.
    virtual bool IsSkipped(Obj* obj) = 0;
};

class ImportObjClonerSet : public ImportObjClonerBase {
public:
    // `skip` (may be null, not owned) lists objects, by identity, that are
    // not copied: a reference to one of them is dropped from the copy, or
    // kept when it is an object of the target itself.
    ImportObjClonerSet(DocImpl& target, const std::set<Obj*>* skip);
    ImportObjClonerSet(const ImportObjClonerSet&) = delete;
    ImportObjClonerSet& operator=(const ImportObjClonerSet&) = delete;

    bool IsSkipped(Obj* obj) override;

    // The copy of `obj` in the target, or null when it is left out. A
    // container copy is new and owned by the caller; a reference copy is an
    // entry of the target.
    Obj* Clone(Obj* obj);
    // Copies the content of every pending target entry.
    void Drain();

protected:
    // A new indirect stream of the target holding the still-encoded data of
    // `source` (decrypted) under a dictionary that has only /Length.
    virtual Indirect* NewTargetStream(Obj& source);

private:
    Indirect* CloneIndirect(Indirect& obj);
    Obj* CloneStream(Obj& stream);
    void PushPending(Indirect& entry);

    uint32_t m_pending = 0;
    DocImpl* mp_target;
    std::map<uint32_t, Indirect*> m_imported;
    std::map<Indirect*, Obj*> m_sources;
    const std::set<Obj*>* mp_skip;
};

} // namespace SDF
} // namespace vqz
