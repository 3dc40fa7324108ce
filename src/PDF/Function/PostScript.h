// The PostScript calculator function: a compiled program run on a fresh
// operand stack for every evaluation.
#pragma once

#include <boost/container/small_vector.hpp>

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

    using Stack = boost::container::small_vector<PSInstruction, kInlineStack>;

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
