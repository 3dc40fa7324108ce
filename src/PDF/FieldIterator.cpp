/*
 * Walks the field tree with an explicit stack instead of recursion. The constructor and Next both
 * call Advance, which resumes from the saved indexes and stops at the next leaf or with a null
 * current node.
 */
#include "PDF/FieldIterator.h"

#include "Common/Exception.h"
#include "PDF/OCGContext.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {
// Deepest field hierarchy walked; real forms nest a few levels.
constexpr size_t kMaxFieldDepth = 256;
} // namespace

FieldIterator::FieldIterator(SDF::Obj* fields) {
    if (fields && fields->IsArray()) {
        m_stack.push_back({fields, 0, nullptr});
        Advance();
    }
}

void FieldIterator::Next() {
    if (mp_current)
        Advance();
}

void FieldIterator::Advance() {
    mp_current = nullptr;
    while (!m_stack.empty()) {
        Level& level = m_stack.back();
        if (level.next >= level.kids->Size()) {
            m_stack.pop_back();
            continue;
        }
        // The index moves on before any push, which can reallocate the stack and invalidate
        // `level`.
        SDF::Obj* node = level.kids->GetAt(level.next++);
        const SDF::Obj* identity = nullptr;
        SDF::Obj* kids = nullptr;
        try {
            if (!node || !node->IsDict())
                continue;
            identity = OCG::Identity(node);
            kids = node->FindObj("Kids");
            if (kids && (!kids->IsArray() || kids->Size() == 0))
                kids = nullptr;
        } catch (const Common::Exception&) {
            continue;  // an unreadable node is passed over
        }
        if (kids) {
            // This test precedes the seen test, which would silently skip an ancestor. Clearing
            // the state first leaves the iterator at the end after the throw.
            for (const Level& open : m_stack)
                if (open.owner == identity) {
                    m_stack.clear();
                    m_seen.clear();
                    VQZ_THROW("The form field tree loops through /Kids");
                }
        }
        if (!m_seen.insert(identity).second)
            continue;
        if (kids) {
            // At the depth bound the whole subtree is skipped, and its root is not reported as a
            // leaf.
            if (m_stack.size() < kMaxFieldDepth)
                m_stack.push_back({kids, 0, identity});
            continue;
        }
        mp_current = node;
        return;
    }
    m_seen.clear();
}

} // namespace PDF
} // namespace vqz
