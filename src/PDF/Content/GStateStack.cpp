#include "PDF/Content/GStateStack.h"

#include <algorithm>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

GStateStack::GStateStack(size_t max_depth) : m_max_depth(std::max<size_t>(max_depth, 2)) {
    m_free.reserve(4);
}

bool GStateStack::Push(const GStateImpl& g) {
    std::unique_ptr<GStateImpl> entry;
    const bool full = m_stack.size() >= m_max_depth;
    if (full) {
        // The oldest saved state, at the bottom, is recycled for the new one.
        entry = std::move(m_stack.front());
        m_stack.pop_front();
        ++m_forgotten;
    } else if (!m_free.empty()) {
        entry = std::move(m_free.back());
        m_free.pop_back();
    }
    if (entry)
        *entry = g;  // never the current state itself: at least two are stacked
    else
        entry = std::make_unique<GStateImpl>(g);
    m_stack.push_back(std::move(entry));
    mp_current = m_stack.back().get();
    return !full;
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
    top->ReleaseResources();
    m_free.push_back(std::move(top));
    mp_current = m_stack.empty() ? nullptr : m_stack.back().get();
    return true;
}

void GStateStack::Clear() {
    for (auto& g : m_stack) {
        g->ReleaseResources();
        m_free.push_back(std::move(g));
    }
    m_stack.clear();
    m_forgotten = 0;
    mp_current = nullptr;
}

} // namespace PDF
} // namespace vqz
