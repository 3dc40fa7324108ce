/*
 * Turns the token stream of a calculator program into the flat record list that the caller
 * supplies. ParseExpression repeats OprDispatch until the input ends; each call appends the
 * operands read so far, then handles the keyword that stopped the tokenizer. An opening brace
 * appends a header and notes its index in m_cur_expr, and a later if or ifelse fills in the jump
 * indices, so a block's role is settled only after its records are in the list.
 */
#include "PDF/Function/PostScriptFunctionParser.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Funct {

namespace {

// Operator names in the order of their ids.
constexpr const char* kOperatorNames[] = {
    "abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
    "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
    "if", "ifelse", "index", "le", "ln", "log", "lt", "mod", "mul", "ne",
    "neg", "not", "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true",
    "truncate", "xor",
};
// OperatorId returns the array position as the id, so a new name must be inserted at the place its
// id has in the enum.
static_assert(sizeof(kOperatorNames) / sizeof(kOperatorNames[0]) == e_expression);

uint8_t OperatorId(const char* token) {
    for (uint8_t id = 0; id < e_expression; ++id)
        if (std::strcmp(kOperatorNames[id], token) == 0)
            return id;
    return e_null;
}

} // namespace

PostScriptFunctionParser::PostScriptFunctionParser(Filters::Filter& input,
                                                   std::vector<PSInstruction>& funct)
    : SDF::Parser(nullptr, input), m_funct(funct) {
    m_cur_expr.reserve(8);
}

void PostScriptFunctionParser::ParseExpression() {
    OprDispatch();
    // The first keyword must be the outer brace with nothing before it; a leading number would
    // already make two records.
    VQZ_CHECK(m_funct.size() == 1 && m_funct[0].instruct_id == e_expression,
              "Invalid PostScript function");
    while (OprDispatch()) {
    }
    m_funct[0].value = static_cast<double>(m_funct.size() - 1);
    // Only the outer block may remain. An if without a block of its own consumes the outer one and
    // leaves none, while an unused inner block leaves more than one.
    VQZ_CHECK(m_cur_expr.size() == 1,
              "Invalid PostScript function. if/ifelse statements don't match the procedure "
              "brackets.");
}

bool PostScriptFunctionParser::OprDispatch() {
    while (GetObj()) {
    }
    if (GetTokenSize() == 0) {
        ClearStack();  // operands after the last keyword are dropped
        return false;
    }
    for (size_t i = GetStackSize(); i-- > 0;) {
        const SDF::Obj* obj = GetStackObj(i);
        PSInstruction ins;
        if (obj->IsBool()) {
            ins.instruct_id = obj->GetBool() ? e_true : e_false;
            ins.value = obj->GetBool() ? 1 : 0;
        } else if (obj->IsNumber()) {
            ins.instruct_id = e_number;
            ins.value = obj->GetNumber();
        } else {
            ClearStack();
            VQZ_THROW("Invalid operand to a PostScript function");
        }
        m_funct.push_back(ins);
    }
    ClearStack();

    const char* token = GetToken();
    if (TokenIs("{")) {
        VQZ_CHECK(m_cur_expr.size() < kMaxBlockDepth, "Invalid PostScript function");
        // Taken before the push, so it is the header's own index. An index stays valid when the
        // list grows, which a pointer would not.
        m_cur_expr.push_back(static_cast<int>(m_funct.size()));
        m_funct.push_back(PSInstruction{e_expression, 0});
    } else if (TokenIs("}")) {
        // Blocks are closed by if and ifelse.
    } else if (TokenIs("if")) {
        VQZ_CHECK(m_cur_expr.size()>0&& m_cur_expr.back()<(int)m_funct.size(),
                  "Invalid PostScript function");
        VQZ_CHECK(m_funct[m_cur_expr.back()].instruct_id == e_expression,
                  "Invalid PostScript function");
        // In { 0 lt { neg } if } the header is record 3 and neg is record 4; the stored 5 is the
        // first record after the block.
        PSInstruction& block = m_funct[m_cur_expr.back()];
        block.instruct_id = e_if;
        block.value = static_cast<double>(m_funct.size());
        m_cur_expr.pop_back();
    } else if (TokenIs("ifelse")) {
        VQZ_CHECK(m_cur_expr.size()>1&& m_cur_expr.back()<(int)m_funct.size(),
                  "Invalid PostScript function");
        VQZ_CHECK(m_funct[m_cur_expr.back()].instruct_id == e_expression,
                  "Invalid PostScript function");
        VQZ_CHECK(m_funct[m_cur_expr[m_cur_expr.size()-2]].instruct_id == e_expression,
                  "Invalid PostScript function");
        // In { 0.5 gt { 1 } { 2 } ifelse } the headers are a = 3 and b = 5. Record 5 gets 6, the
        // last index of its block, and record 3 gets 5, where the second block begins.
        const int b = m_cur_expr.back();
        const int a = m_cur_expr[m_cur_expr.size() - 2];
        m_funct[b].value = static_cast<double>(m_funct.size() - 1);
        m_funct[a].instruct_id = e_ifelse;
        m_funct[a].value = b;
        m_cur_expr.resize(m_cur_expr.size() - 2);
    } else {
        PSInstruction ins;
        ins.instruct_id = OperatorId(token);
        VQZ_CHECK(ins.instruct_id != e_null,
                  "Unknown operator: %s encountered in a PostScript function", token);
        m_funct.push_back(ins);
    }
    return true;
}

} // namespace Funct
} // namespace PDF
} // namespace vqz
