// The PostScript calculator function: a compiled program run on a fresh
// operand stack for every evaluation.
#pragma once

#include <cstddef>
#include <vector>

#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/PostScriptInstruction.h"

namespace vqz {
namespace PDF {
namespace Funct {

class PostScript : public FunctionImpl {
public:
    // Entries the operand stack keeps in place before it moves to the heap.
    static constexpr size_t kInlineStack = 128;
    // `copy` may not make the stack deeper than this.
    static constexpr size_t kMaxCopyDepth = 100;

    // The operand stack: kInlineStack entries in place (no allocation for
    // usual programs), deeper stacks move to the heap. Entries are plain
    // records, so growing and rolling are copies.
    class Stack {
    public:
        Stack() {}  // the in-place entries are left unset
        Stack(const Stack&) = delete;
        Stack& operator=(const Stack&) = delete;

        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        PSInstruction& operator[](size_t i) { return m_data[i]; }
        const PSInstruction& operator[](size_t i) const { return m_data[i]; }
        PSInstruction& back() { return m_data[m_size - 1]; }
        const PSInstruction& back() const { return m_data[m_size - 1]; }
        void pop_back() { --m_size; }
        void push_back(const PSInstruction& entry) {
            if (m_size == m_capacity)
                Grow();
            m_data[m_size++] = entry;
        }
        // Rolls the top `n` entries (n <= size()) up by `steps` (0 <= steps < n):
        // the top `steps` entries move below the other n - steps.
        void Roll(size_t n, size_t steps);

    private:
        void Grow();

        union {
            PSInstruction m_inline[kInlineStack];
        };
        std::vector<PSInstruction> m_heap;
        PSInstruction* m_data = m_inline;
        size_t m_size = 0;
        size_t m_capacity = kInlineStack;
    };

    explicit PostScript(SDF::Obj* obj);
    int GetType() const override { return e_postscript; }
    void Eval(const double* in, double* out) const override;

    // Runs the records [first, end) on `exec_stack`.
    void Execute(size_t first, size_t end, Stack& exec_stack) const;
    // True when the two top entries are numbers with integral values.
    static bool IsInt2Opr(const Stack& exec_stack);

    const std::vector<PSInstruction>& GetProgram() const { return m_funct; }

private:
    std::vector<PSInstruction> m_funct;
};

} // namespace Funct
} // namespace PDF
} // namespace vqz
