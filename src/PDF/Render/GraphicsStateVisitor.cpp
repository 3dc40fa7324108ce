/*
 * Walks an object graph and sets a flag when a dictionary has a blend mode entry other than the
 * name Normal. Both Visit methods first pass through Enter, whose record of visited objects ends
 * cycles and bounds the walk; the base visitor then goes on to the children.
 */
#include "PDF/Render/GraphicsStateVisitor.h"

#include <cstring>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {
bool TypeIs(SDF::Obj* obj, const char* a, const char* b) {
    SDF::Obj* type = obj->FindObj("Type");
    if (!type || !type->IsName())
        return false;
    const char* name = type->GetName();
    return std::strcmp(name, a) == 0 || std::strcmp(name, b) == 0;
}
} // namespace

bool GraphicsStateVisitor::Enter(const SDF::Obj* obj) {
    if (mp_cancel && *mp_cancel)
        return false;
    if (m_visited.count(obj))
        return false;
    if (m_visited.size() >= kMaxObjects) {
        m_limit_reached = true;
        return false;
    }
    m_visited.insert(obj);
    return true;
}

void GraphicsStateVisitor::Visit(SDF::Indirect& obj) {
    if (!Enter(&obj))
        return;
    SDF::Obj* target = obj.GetObj();
    if (!target)
        return;
    if (target->IsDict() || target->IsStream()) {
        if (TypeIs(target, "Annots", "Annot"))
            return;
        if (TypeIs(target, "Page", "Pages")) {
            // Entries such as Parent lead from a page to the page tree and its other pages; only
            // the first such node reached is entered.
            if (m_page_seen)
                return;
            m_page_seen = true;
            // An indirect annotation array is never walked.
            if (SDF::Obj* annots = target->FindObj("Annots"))
                m_visited.insert(annots);
        }
    }
    target->Accept(*this);
}

void GraphicsStateVisitor::Visit(SDF::Dict& obj) {
    if (!Enter(&obj))
        return;
    if (SDF::Obj* bm = obj.FindObj("BM")) {
        // A BM that is not a name, such as an array of modes, counts as found too.
        if (!bm->IsName() || std::strcmp(bm->GetName(), "Normal") != 0) {
            m_found_blend_mode = true;
            return;
        }
    }
    SDF::ContainerVisitor::Visit(obj);
}

} // namespace PDF
} // namespace vqz
