// Compiles a PostScript calculator program into a flat list of instruction
// records: numbers and booleans come from the object tokenizer, operators and
// braces stop it as keywords.
#pragma once

#include <vector>

#include "PDF/Function/PostScriptInstruction.h"
#include "SDF/Parser.h"

namespace vqz {
namespace PDF {
namespace Funct {

class PostScriptFunctionParser : public SDF::Parser {
public:
    // Blocks nest at most this deep; `ifelse` runs its first block by
    // recursion, so the depth bounds the stack use of evaluation.
    static constexpr size_t kMaxBlockDepth = 256;

    PostScriptFunctionParser(Filters::Filter& input, std::vector<PSInstruction>& funct);

    // Compiles the whole input into the list.
    void ParseExpression();
    // Reads up to the next keyword and handles it; false at the end of input.
    bool OprDispatch();

private:
    std::vector<PSInstruction>& m_funct;
    // Indices of the open blocks, outermost first.
    std::vector<int> m_cur_expr;
};

} // namespace Funct
} // namespace PDF
} // namespace vqz
