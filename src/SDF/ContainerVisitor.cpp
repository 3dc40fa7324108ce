/*
 * Walks arrays, dictionaries and streams depth first by sending each element back through Accept,
 * so nested containers return to these same methods.
 */
#include "SDF/ContainerVisitor.h"

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Stream.h"

namespace vqz {
namespace SDF {

void ContainerVisitor::Visit(Array& obj) {
    EnterContainer(obj);
    // The size is read once, so a visitor must not shrink the array during the walk.
    for (size_t i = 0, n = obj.Size(); i < n; ++i)
        if (Obj* item = obj.GetAt(i))
            item->Accept(*this);
}

// Keys and values of a dictionary map, in key order.
static void VisitEntries(ContainerVisitor& v, DictIterator it, DictIterator end) {
    for (; it != end; ++it) {
        it->first->Accept(v);
        if (it->second)
            it->second->Accept(v);
    }
}

void ContainerVisitor::Visit(Dict& obj) {
    EnterContainer(obj);
    VisitEntries(*this, obj.DictBegin(), obj.DictEnd());
}

void ContainerVisitor::Visit(Stream& obj) {
    // EnterContainer receives the stream, not its dictionary object; a subclass that needs the
    // latter must override this method.
    EnterContainer(obj);
    VisitEntries(*this, obj.DictBegin(), obj.DictEnd());
}

void ContainerVisitor::EnterContainer(Container&) {}

} // namespace SDF
} // namespace vqz
