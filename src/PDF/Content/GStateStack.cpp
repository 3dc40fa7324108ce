#include "PDF/Content/GStateStack.h"

#include <algorithm>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

GStateStack::GStateStack(size_t max_depth) : m_max_depth(std::max<size_t>(max_depth, 1)) {
    m_stack.reserve(4);
    m_free.reserve(4);
}

bool GStateStack::Push(const GStateImpl& g) {
    if (m_stack.size() >= m_max_depth) {
        ++m_counted;
        return false;
    }
    if (!m_free.empty()) {
        std::unique_ptr<GStateImpl> recycled = std::move(m_free.back());
        m_free.pop_back();
        *recycled = g;
        m_stack.push_back(std::move(recycled));
    } else {
        m_stack.push_back(std::make_unique<GStateImpl>(g));
    }
    mp_current = m_stack.back().get();
    return true;
}

bool GStateStack::Pop() {
    if (m_counted > 0) {
        --m_counted;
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
    m_counted = 0;
    mp_current = nullptr;
}

} // namespace PDF
} // namespace vqz
