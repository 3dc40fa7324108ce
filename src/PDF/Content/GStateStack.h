// The graphics-state stack of q and Q. Popped states go to a free list and are
// reused by assignment, so a stream of q/Q pairs allocates only when the
// nesting grows deeper than before.
//
// A stack may be given a depth bound: a save that finds it full forgets the
// oldest saved state (the bottom entry, which may be the state the stack
// started with) and is pushed, so the newest saves always restore exactly.
// The restores that match forgotten saves come last and restore nothing.
// Content of millions of q without Q thus keeps a bounded number of states,
// and q/Q pairs after it still restore what they saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"

namespace vqz {
namespace PDF {

class GStateStack {
public:
    // The bound of the stacks that follow content (the reader's levels and
    // the writer's record of what it wrote): the saves one level keeps.
    static constexpr size_t kMaxContentSaves = 1024;

    // At most `max_depth` entries (no bound by default; at least two: the
    // current state and one saved state).
    explicit GStateStack(size_t max_depth = SIZE_MAX);

    // Appends a copy of `g` (a recycled state when one is free); it becomes
    // current. With `max_depth` entries stacked the bottom entry, the
    // oldest saved state, is forgotten first, and the answer is false.
    bool Push(const GStateImpl& g);
    // Undoes the latest Push that is still open. With two or more entries
    // the top moves to the free list (after ReleaseResources) and the entry
    // below becomes current (true); otherwise a forgotten save is closed and
    // nothing changes (false).
    // Callers pop only while two or more entries are stacked or a save is
    // forgotten.
    bool Pop();
    // Moves every entry to the free list in stack order and forgets the
    // forgotten saves; no current state.
    void Clear();

    GStateImpl* Current() const { return mp_current; }
    size_t Depth() const { return m_stack.size(); }
    size_t FreeCount() const { return m_free.size(); }
    size_t MaxDepth() const { return m_max_depth; }
    // Saves forgotten to make room and not yet closed by a Pop.
    uint64_t ForgottenSaves() const { return m_forgotten; }

private:
    GStateImpl* mp_current = nullptr;
    // A deque: forgetting the bottom entry is as cheap as a push.
    std::deque<std::unique_ptr<GStateImpl>> m_stack;
    std::vector<std::unique_ptr<GStateImpl>> m_free;
    size_t m_max_depth;
    uint64_t m_forgotten = 0;
};

} // namespace PDF
} // namespace vqz
