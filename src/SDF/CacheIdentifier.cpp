#include "SDF/CacheIdentifier.h"

#include <vector>

#include "SDF/CacheInvalidator.h"
#include "SDF/ContainerVisitor.h"
#include "SDF/Indirect.h"

namespace vqz {
namespace SDF {

namespace {

// Collects the references a root reaches. References are entered from a work
// list rather than by recursion, so long chains of indirect objects cannot
// exhaust the stack; only direct nesting recurses.
class DependencyVisitor : public ContainerVisitor {
public:
    DependencyVisitor(std::set<Indirect*>& result, CacheIdentifier& id)
        : m_result(result), m_id(id) {}

    using ContainerVisitor::Visit;
    void Visit(Indirect& ref) override {
        m_id.OnVisit(&ref, m_skip);
        if (m_entered && (m_result.count(&ref) || m_skip.count(&ref)))
            return;
        m_entered = true;
        m_result.insert(&ref);
        m_pending.push_back(&ref);
    }

    void Walk(Obj& root) {
        root.Accept(*this);
        while (!m_pending.empty()) {
            Indirect* ref = m_pending.back();
            m_pending.pop_back();
            // A freed object has nothing to walk into.
            if (ref->IsFree())
                continue;
            if (Obj* obj = ref->GetDirectObj(true))
                obj->Accept(*this);
        }
    }

private:
    std::set<Indirect*>& m_result;
    std::set<Indirect*> m_skip;
    CacheIdentifier& m_id;
    bool m_entered = false;
    std::vector<Indirect*> m_pending;
};

} // namespace

CacheIdentifier::~CacheIdentifier() {
    if (mp_root && mp_invalidator)
        mp_invalidator->RemoveIdentifier(this);
}

bool CacheIdentifier::IsIgnored(const std::pair<Indirect*, Obj*>&) const { return false; }

void CacheIdentifier::OnVisit(Indirect*, std::set<Indirect*>&) {}

std::set<Indirect*> CacheIdentifier::GetDependencies() {
    if (m_dependencies.empty() && mp_root) {
        DependencyVisitor visitor(m_dependencies, *this);
        visitor.Walk(*mp_root);
    }
    return m_dependencies;
}

} // namespace SDF
} // namespace vqz
