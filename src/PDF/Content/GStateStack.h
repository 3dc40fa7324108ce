// The graphics-state stack of q and Q. Popped states go to a free list and are
// reused by assignment, so a stream of q/Q pairs allocates only when the
// nesting grows deeper than before.
//
// A stack may be given a depth bound: a save past it is only counted, and
// the restore that matches it pops nothing, so that content of millions of
// q without Q neither fills memory nor loses its q/Q balance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"

namespace vqz {
namespace PDF {

class GStateStack {
public:
    // At most `max_depth` entries (no bound by default).
    explicit GStateStack(size_t max_depth = SIZE_MAX);

    // Appends a copy of `g` (a recycled state when one is free); it becomes
    // current. With `max_depth` entries stacked the save is counted instead,
    // nothing changes, and the answer is false.
    bool Push(const GStateImpl& g);
    // Undoes the latest Push. A counted save is uncounted (false); otherwise
    // the top moves to the free list (after ReleaseResources) and the entry
    // below becomes current (true). Callers pop only while two or more
    // entries are stacked or a save is counted.
    bool Pop();
    // Moves every entry to the free list in stack order and forgets the
    // counted saves; no current state.
    void Clear();

    GStateImpl* Current() const { return mp_current; }
    size_t Depth() const { return m_stack.size(); }
    size_t FreeCount() const { return m_free.size(); }
    size_t MaxDepth() const { return m_max_depth; }
    // Saves past the bound not yet undone.
    uint64_t CountedSaves() const { return m_counted; }

private:
    GStateImpl* mp_current = nullptr;
    std::vector<std::unique_ptr<GStateImpl>> m_stack;
    std::vector<std::unique_ptr<GStateImpl>> m_free;
    size_t m_max_depth;
    uint64_t m_counted = 0;
};

} // namespace PDF
} // namespace vqz
