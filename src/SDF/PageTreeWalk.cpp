/*
 * Walks a page tree with an explicit stack of Kids arrays, each with the index of its next kid.
 * Start and Increment both move by Advance, which stops on a page or empties the stack.
 */
#include "SDF/PageTreeWalk.h"

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

namespace {
// The Kids array of an inner node, or null for a page.
Obj* KidsOf(Obj* node) {
    Obj* kids = node->FindObj(Names::e_Kids);
    return kids && kids->IsArray() ? kids : nullptr;
}
} // namespace

void PageTreeWalk::SetEnd(Obj* root) {
    m_root = root;
    m_page = nullptr;
    m_number = 0;
    m_stack.clear();
    m_seen.clear();
}

void PageTreeWalk::Start(Obj* root) {
    SetEnd(root);
    if (!root)
        return;
    // The root counts as seen, so a kid that leads back to it is skipped.
    m_seen.insert(root->GetDirectObj());
    if (Obj* kids = KidsOf(root))
        m_stack.push_back({kids, 0});
    Advance();
}

void PageTreeWalk::Increment() {
    if (!AtEnd())
        Advance();
}

void PageTreeWalk::Advance() {
    m_page = nullptr;
    while (!m_stack.empty()) {
        Level& level = m_stack.back();
        if (level.next >= level.kids->Size()) {
            m_stack.pop_back();
            continue;
        }
        // The index moves on before the kid is examined, so a skipped or unreadable kid is not
        // tried again.
        Obj* kid = level.kids->GetAt(level.next++);
        try {
            if (!kid || !kid->IsDict() || !m_seen.insert(kid->GetDirectObj()).second)
                continue;
            if (Obj* kids = KidsOf(kid)) {
                m_stack.push_back({kids, 0});
                continue;
            }
        } catch (const Common::Exception&) {
            continue;  // an unreadable kid is passed over
        }
        m_page = kid;
        ++m_number;
        return;
    }
    m_number = 0;
}

} // namespace SDF
} // namespace vqz
