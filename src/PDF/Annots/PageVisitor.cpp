/*
 * Walks the objects reachable from an annotation and collects those its copy must not take along.
 * Indirect objects are where the walk decides: each is either put into the skip set or entered,
 * and the visited set ends cycles. Dictionaries and streams add their own entries on the way.
 */
#include "PDF/Annots/PageVisitor.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Stream.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// Deeper indirect dictionaries and arrays are left behind.
constexpr int32_t kMaxDepth = 3;

bool IsKey(const SDF::Name* key, const char* text) {
    return std::strcmp(key->GetName(), text) == 0;
}

} // namespace

void PageVisitor::Skip(SDF::Obj* obj) {
    if (obj && obj != mp_root)
        m_skip.insert(obj);
}

void PageVisitor::Visit(SDF::Indirect& obj) {
    SDF::Obj* target = obj.GetDirectObj(true);
    const bool container = target && (target->IsDict() || target->IsArray());
    if (container)
        ++m_depth;
    // The annotation's own indirect object is at depth 1, so the /Annot test below starts at depth
    // 2 and does not skip it.
    bool skip = m_depth > kMaxDepth;
    if (target && (target->IsDict() || target->IsStream())) {
        try {
            SDF::Obj* type = target->FindObj("Type");
            if (type && type->IsName()) {
                const char* name = type->GetName();
                if (std::strcmp(name, "Page") == 0 ||
                    (m_depth > 1 && std::strcmp(name, "Annot") == 0))
                    skip = true;
            }
        } catch (const Common::Exception&) {
            // A /Type that cannot be read leaves the decision as it was.
        }
    }
    // Marked before it is entered, so a reference back to it stops here. The first arrival
    // decides; later ones change nothing.
    if (m_visited.insert(&obj).second) {
        if (skip)
            Skip(&obj);
        else if (target)
            target->Accept(*this);
    }
    if (container)
        --m_depth;
}

void PageVisitor::Visit(SDF::Dict& obj) {
    for (auto it = obj.DictBegin(); it != obj.DictEnd(); ++it) {
        const SDF::Name* key = it->first;
        if (IsKey(key, "Parent"))
            Skip(it->second);
        // Rich text and field values are copied as they are.
        if (IsKey(key, "RC") || IsKey(key, "RV") || IsKey(key, "V"))
            continue;
        it->first->Accept(*this);
        if (it->second)
            it->second->Accept(*this);
    }
}

void PageVisitor::Visit(SDF::Stream& obj) {
    Skip(&obj);
    Skip(obj.GetOwner());
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
