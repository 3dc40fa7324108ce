// Recognition of content-stream operators.
//
// A keyword read from a content stream is matched character by character: the
// first character selects a family of operators, the following ones the
// operator, and the keyword must end right after it. Keywords that start no
// operator (or leave their family at once in the families that log it so)
// are unknown operators; keywords that start like an operator but go wrong
// later (extra characters such as "Tjx" or "BTT", a wrong second character
// in a one-operator family such as "Q1") are malformed. "endstream" inside
// content (a stream whose /Length runs past its data) has a class of its own.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

enum class ContentOp : uint8_t {
    e_none,
    // General graphics state.
    e_q, e_Q, e_cm, e_w, e_J, e_j, e_M, e_d, e_ri, e_i, e_gs,
    // Path construction and painting, clipping.
    e_m, e_l, e_c, e_v, e_y, e_re, e_h,
    e_S, e_s, e_f, e_F, e_f_star, e_B, e_B_star, e_b, e_b_star, e_n, e_W, e_W_star,
    // Text objects, state, positioning and showing.
    e_BT, e_ET, e_Tc, e_Tw, e_Tz, e_TL, e_Tf, e_Tr, e_Ts,
    e_Td, e_TD, e_Tm, e_T_star, e_Tj, e_TJ, e_quote, e_dquote,
    // Type 3 glyphs.
    e_d0, e_d1,
    // Colour.
    e_CS, e_cs, e_SC, e_sc, e_SCN, e_scn, e_G, e_g, e_RG, e_rg, e_K, e_k,
    // Shadings, XObjects, inline images.
    e_sh, e_Do, e_BI, e_ID, e_EI,
    // Marked content and compatibility sections.
    e_BMC, e_BDC, e_EMC, e_MP, e_DP, e_BX, e_EX,
    // PostScript fragments: recognised, never executed.
    e_PS,
};

enum class KeywordClass : uint8_t {
    e_operator,   // one of the operators above
    e_unknown,    // not an operator (logged as 2101)
    e_malformed,  // starts like an operator but is none (logged as 12)
    e_endstream,  // the keyword "endstream"
};

struct ContentKeyword {
    ContentOp op;
    KeywordClass kind;
};

// Classifies a zero-terminated keyword.
ContentKeyword ClassifyKeyword(const char* keyword);

// The operands an operator needs (the number taken from the top of the
// operand stack). SC and sc with another count than 1, 3 or 4 run as SCN and
// scn; ri, BMC and PS have rules of their own (see the reader).
int RequiredOperands(ContentOp op);

// The operator's text, for messages and tests ("" for e_none).
const char* OperatorName(ContentOp op);

} // namespace PDF
} // namespace vqz
