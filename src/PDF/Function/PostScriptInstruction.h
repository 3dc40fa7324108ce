// One compiled record of a PostScript calculator program, also the form of an
// operand-stack entry.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {
namespace Funct {

// The operators are numbered in alphabetical order.
enum PSInstructionId : uint8_t {
    e_abs, e_add, e_and, e_atan, e_bitshift, e_ceiling, e_copy, e_cos, e_cvi, e_cvr,
    e_div, e_dup, e_eq, e_exch, e_exp, e_false, e_floor, e_ge, e_gt, e_idiv,
    e_if, e_ifelse, e_index, e_le, e_ln, e_log, e_lt, e_mod, e_mul, e_ne,
    e_neg, e_not, e_or, e_pop, e_roll, e_round, e_sin, e_sqrt, e_sub, e_true,
    e_truncate, e_xor,
    e_expression,  // an opening brace: a block
    e_number,
    e_null,        // no operator
};

struct PSInstruction {
    uint8_t instruct_id = e_null;
    // A number's value; for an `if` the index past its block; for an
    // `ifelse` the index of its second block's record; for a block the
    // index of its last record. A boolean entry holds 1 or 0.
    double value = 0;
};

} // namespace Funct
} // namespace PDF
} // namespace vqz
