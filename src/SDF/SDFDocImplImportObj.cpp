// Import of objects from another document into this one.
#include "Common/Exception.h"
#include "SDF/ImportObjClonerSet.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/ObjDocument.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

namespace {

// The first copy of a top-level object: a stream through the indirect object
// that holds it, a reference as itself, a direct container as a new indirect
// object of the target. Null when the object is left out.
Obj* CloneRoot(DocImpl& target, ImportObjClonerSet& cloner, Obj* obj, Obj* direct) {
    if (direct->IsStream() && direct->GetOwner())
        return cloner.Clone(direct->GetOwner());
    if (obj->IsIndirect())
        return cloner.Clone(obj);
    Obj* copy = cloner.Clone(direct);
    // A left-out container still yields a copy: an indirect null.
    return target.AddObj(copy ? copy : new Null());
}

// A value that is not a container, copied into a new indirect object.
Indirect* AddPlainCopy(DocImpl& target, const Obj* direct) {
    Obj* copy = direct->Clone();
    return target.AddObj(copy ? copy : new Null());
}

} // namespace

Indirect* DocImpl::ImportObj(Obj* obj) {
    VQZ_CHECK(obj != NULL, "A NULL pointer can't be imported");
    Obj* direct = obj->GetDirectObj(true);
    if (!DocumentOf(obj) || !direct->IsContainer())
        return AddPlainCopy(*this, direct);
    ImportObjClonerSet cloner(*this, nullptr);
    Obj* copy = CloneRoot(*this, cloner, obj, direct);
    cloner.Drain();
    return static_cast<Indirect*>(copy);
}

std::vector<Obj*> DocImpl::ImportObjs(const std::vector<Obj*>& obj_list,
                                      const std::set<Obj*>* skip) {
    if (obj_list.empty())
        return {};
    VQZ_CHECK(obj_list.back() != NULL, "A NULL pointer encountered in the object import list");
    IObjDocument* src_doc = DocumentOf(obj_list.back());
    VQZ_CHECK(src_doc != NULL, "An import object does not belong to a document");
    ImportObjClonerSet cloner(*this, skip);
    return ImportObjHelper(obj_list, cloner, src_doc);
}

std::vector<Obj*> DocImpl::ImportObjHelper(const std::vector<Obj*>& obj_list,
                                           ImportObjClonerSet& cloner, IObjDocument* src_doc) {
    std::vector<Obj*> copies;
    copies.reserve(obj_list.size());
    for (auto itr = obj_list.begin(); itr != obj_list.end(); ++itr) {
        VQZ_CHECK(*itr != NULL, "A NULL pointer encountered in the object import list");
        VQZ_CHECK(src_doc == DocumentOf(*itr),
                  "All import objects must belong to the same source document");
        Obj* direct = (*itr)->GetDirectObj(true);
        if (!direct->IsContainer()) {
            copies.push_back(AddPlainCopy(*this, direct));
            continue;
        }
        Obj* copy_root_obj = CloneRoot(*this, cloner, *itr, direct);
        VQZ_CHECK(copy_root_obj, "Obj is in both Import list and Skip list - cannot proceed.");
        cloner.Drain();
        copies.push_back(copy_root_obj);
    }
    return copies;
}

} // namespace SDF
} // namespace vqz
