// The graphics-state stack of q and Q. Popped states go to a free list and are
// reused by assignment, so a stream of q/Q pairs allocates only when the
// nesting grows deeper than before.
#pragma once

#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"

namespace vqz {
namespace PDF {

class GStateStack {
public:
    GStateStack();

    // Appends a copy of `g` (a recycled state when one is free); it becomes current.
    void Push(const GStateImpl& g);
    // Moves the top to the free list (after ReleaseResources); the entry below
    // becomes current. Callers pop only while two or more entries are stacked.
    void Pop();
    // Moves every entry to the free list in stack order; no current state.
    void Clear();

    GStateImpl* Current() const { return mp_current; }
    size_t Depth() const { return m_stack.size(); }
    size_t FreeCount() const { return m_free.size(); }

private:
    GStateImpl* mp_current = nullptr;
    std::vector<std::unique_ptr<GStateImpl>> m_stack;
    std::vector<std::unique_ptr<GStateImpl>> m_free;
};

} // namespace PDF
} // namespace vqz
