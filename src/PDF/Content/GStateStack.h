// The graphics-state stack of q and Q. Popped states go to a free list and are
// reused by assignment, so a stream of q/Q pairs allocates only when the
// nesting grows deeper than before.
//
// The bottom entry is the state the stack started with (a page's, a form's or
// a glyph's own state): no save ever replaces it, so content that closes what
// it opened always ends in that state.
//
// The saved states of one or more stacks may share a budget, a number of
// entries that bounds the memory they take together. A save that finds the
// budget spent forgets the oldest saved state above the bottom entry of its
// own stack and is pushed, so the newest saves always restore exactly; the
// restores that match forgotten saves come last and restore nothing, which
// leaves the bottom entry current once all the content's saves are closed.
// The budget is far deeper than real content nests, so balanced q/Q restore
// exactly, while content of millions of q without Q keeps a bounded number
// of states and the q/Q pairs that follow it still restore what they saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"

namespace vqz {
namespace PDF {

// The entries that the stacks sharing it may hold together.
class SavedStateBudget {
public:
    // What a stacked entry costs: the state, its allocation and its slot.
    static constexpr size_t kEntryBytes = sizeof(GStateImpl) + 32;
    // The budget of the stacks that follow content: the saves of one
    // content reader (every level of nested content) or of one writer.
    static constexpr size_t kContentBytes = size_t{96} << 20;
    static constexpr size_t kContentEntries = kContentBytes / kEntryBytes;

    explicit SavedStateBudget(size_t entries = kContentEntries) : m_limit(entries) {}
    SavedStateBudget(const SavedStateBudget&) = delete;
    SavedStateBudget& operator=(const SavedStateBudget&) = delete;

    size_t Limit() const { return m_limit; }
    size_t Used() const { return m_used; }
    bool Spent() const { return m_used >= m_limit; }

private:
    friend class GStateStack;
    size_t m_limit;
    size_t m_used = 0;
};

class GStateStack {
public:
    // Popped entries kept for reuse; more are freed.
    static constexpr size_t kMaxFree = 64;

    // Without a budget the stack is bounded only by memory.
    explicit GStateStack(SavedStateBudget* budget = nullptr) : mp_budget(budget) { m_free.reserve(4); }
    ~GStateStack();
    GStateStack(const GStateStack&) = delete;
    GStateStack& operator=(const GStateStack&) = delete;

    // Shares `budget` (null: none) from now on; only while the stack is
    // empty.
    void SetBudget(SavedStateBudget* budget);

    // Appends a copy of `g` (a recycled state when one is free); it becomes
    // current. When the budget is spent and this stack holds a saved state
    // above its bottom entry other than the current one, the oldest of them
    // is forgotten first, and the answer is false.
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
    // Saves forgotten to make room and not yet closed by a Pop.
    uint64_t ForgottenSaves() const { return m_forgotten; }

private:
    void Recycle(std::unique_ptr<GStateImpl> entry);

    GStateImpl* mp_current = nullptr;
    // A deque: forgetting the entry above the bottom one moves one pointer.
    std::deque<std::unique_ptr<GStateImpl>> m_stack;
    std::vector<std::unique_ptr<GStateImpl>> m_free;
    SavedStateBudget* mp_budget;
    uint64_t m_forgotten = 0;
};

} // namespace PDF
} // namespace vqz
