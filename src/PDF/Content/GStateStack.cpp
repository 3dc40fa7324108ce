#include "PDF/Content/GStateStack.h"

#include <iterator>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

GStateStack::~GStateStack() {
    if (mp_budget)
        mp_budget->m_used -= m_stack.size();
}

void GStateStack::SetBudget(SavedStateBudget* budget) {
    VQZ_CHECK(m_stack.empty(), "A graphics state stack changes its budget only while empty");
    mp_budget = budget;
}

bool GStateStack::Push(const GStateImpl& g) {
    std::unique_ptr<GStateImpl> entry;
    // Forgetting needs a saved state that is neither the bottom entry nor
    // the current one (which `g` may be).
    const bool forget = mp_budget && mp_budget->Spent() && m_stack.size() >= 3;
    if (forget) {
        auto oldest = std::next(m_stack.begin());
        entry = std::move(*oldest);
        m_stack.erase(oldest);
        ++m_forgotten;
    } else {
        if (!m_free.empty()) {
            entry = std::move(m_free.back());
            m_free.pop_back();
        }
        if (mp_budget)
            ++mp_budget->m_used;
    }
    if (entry)
        *entry = g;
    else
        entry = std::make_unique<GStateImpl>(g);
    m_stack.push_back(std::move(entry));
    mp_current = m_stack.back().get();
    return !forget;
}

bool GStateStack::Pop() {
    // With one entry left every open save below it was forgotten.
    if (m_stack.size() < 2 && m_forgotten > 0) {
        --m_forgotten;
        return false;
    }
    VQZ_CHECK(!m_stack.empty(), "Graphics state stack is empty");
    std::unique_ptr<GStateImpl> top = std::move(m_stack.back());
    m_stack.pop_back();
    if (mp_budget)
        --mp_budget->m_used;
    Recycle(std::move(top));
    mp_current = m_stack.empty() ? nullptr : m_stack.back().get();
    return true;
}

void GStateStack::Clear() {
    if (mp_budget)
        mp_budget->m_used -= m_stack.size();
    for (auto& g : m_stack)
        Recycle(std::move(g));
    m_stack.clear();
    m_forgotten = 0;
    mp_current = nullptr;
}

void GStateStack::Recycle(std::unique_ptr<GStateImpl> entry) {
    // Deep nesting leaves no more than a few entries behind for reuse.
    if (m_free.size() >= kMaxFree)
        return;
    entry->ReleaseResources();
    m_free.push_back(std::move(entry));
}

} // namespace PDF
} // namespace vqz
