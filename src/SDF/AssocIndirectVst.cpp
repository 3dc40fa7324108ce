/*
 * Stamps one owner on the objects a tree walk hands to it, relying on the base visitor for arrays
 * and dictionaries.
 */
#include "SDF/AssocIndirectVst.h"

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Stream.h"

namespace vqz {
namespace SDF {

void AssocIndirectVst::VisitObj(Obj& obj) {
    obj.SetOwner(mp_owner);
}

void AssocIndirectVst::EnterContainer(Container& container) {
    container.SetOwner(mp_owner);
}

void AssocIndirectVst::Visit(Stream& obj) {
    obj.SetOwner(mp_owner);
    Dict* dict = obj.GetStreamDict();
    if (!dict)
        return;
    // The dictionary object itself never reaches EnterContainer in the base walk of a stream, so
    // it gets its owner here, before its entries.
    dict->SetOwner(mp_owner);
    for (auto it = dict->DictBegin(), end = dict->DictEnd(); it != end; ++it) {
        it->first->Accept(*this);
        if (it->second)
            it->second->Accept(*this);
    }
}

void AssocIndirectVst::Visit(Indirect&) {}

} // namespace SDF
} // namespace vqz
