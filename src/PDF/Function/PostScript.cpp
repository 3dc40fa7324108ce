/*
 * Compiles a calculator program once and interprets it for each evaluation. The constructor has
 * the parser fill m_funct; Eval then pushes the inputs, lets Execute walk the records and pops the
 * outputs. Conditionals are records whose value is an index into m_funct, so the parser and
 * Execute must agree on what each index means. Evaluation never changes the program: its working
 * state is the operand stack, which belongs to a single Eval call and is passed down when Execute
 * recurses.
 */
#include "PDF/Function/PostScript.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/Function/PostScriptFunctionParser.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Funct {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// The integer part of `value` within the 32-bit range (NaN gives 0), so that
// no conversion or integer operation overflows.
int64_t IntPart(double value) {
    // Only NaN differs from itself.
    if (!(value == value))
        return 0;
    // The limits are tested before the cast, because converting a double that does not fit the
    // integer type is undefined.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    // Truncates toward zero: -2.7 gives -2. The 64-bit result lets callers negate the 32-bit
    // minimum.
    return static_cast<int64_t>(value);
}

// Looks at the record's tag, not its value: the number 1 is not true.
bool IsTrue(const PSInstruction& entry) { return entry.instruct_id == e_true; }

PSInstruction Number(double value) { return PSInstruction{e_number, value}; }

// The value mirrors the tag as 1 or 0, since Eval and the ordering comparisons read the value
// alone.
PSInstruction Boolean(bool value) {
    return PSInstruction{static_cast<uint8_t>(value ? e_true : e_false), value ? 1.0 : 0.0};
}

} // namespace

// The first call copies the live entries out of the in-place array; later calls let resize carry
// them over. m_data is set again each time because resize may move the buffer, so references into
// the stack do not survive a call.
void PostScript::Stack::Grow() {
    if (m_heap.empty())
        m_heap.assign(m_data, m_data + m_size);
    m_capacity *= 2;
    m_heap.resize(m_capacity);
    m_data = m_heap.data();
}

// With a b c on the stack, n = 3 and steps = 2, b and c are saved above the top, a moves up two
// places, and b c are written below it, giving b c a. m_size stays the same: the slots above it
// are only scratch space. The pointers are taken after Grow, which may move the entries.
void PostScript::Stack::Roll(size_t n, size_t steps) {
    if (steps == 0)
        return;
    // The top `steps` entries are set aside above the top, the rest move up,
    // then the saved ones go below them.
    while (m_size + steps > m_capacity)
        Grow();
    // Plain loops: the counts are small, and a library copy of a length
    // known only at run time costs more than the moves.
    PSInstruction* top = m_data + m_size;
    PSInstruction* first = top - n;
    const PSInstruction* moved = top - steps;
    for (size_t k = 0; k < steps; ++k)
        top[k] = moved[k];
    // Runs from the top down, because source and target overlap when n - steps is larger than
    // steps; going upward would overwrite entries not yet moved.
    for (size_t k = n - steps; k-- > 0;)
        first[k + steps] = first[k];
    for (size_t k = 0; k < steps; ++k)
        first[k] = top[k];
}

PostScript::PostScript(SDF::Obj* obj) : FunctionImpl(obj) {
    // The output count comes from Range alone here, and Eval needs it to know how many results to
    // pop.
    VQZ_CHECK(m_clip_to_range, "PostScript function is missing the range");
    m_funct.reserve(128);
    std::unique_ptr<Filters::Filter> data = obj->GetDirectObj()->GetDecodedStream();
    PostScriptFunctionParser parser(*data, m_funct);
    parser.ParseExpression();
}

void PostScript::Eval(const double* in, double* out) const {
    Stack exec_stack;
    for (int i = 0; i < m_input_sz; ++i)
        exec_stack.push_back(Number(in[i]));
    Execute(0, m_funct.size(), exec_stack);
    // Outputs are never read from below the stack.
    VQZ_CHECK(exec_stack.size() >= static_cast<size_t>(m_output_sz),
              "PostScript function left too few results on the stack.");
    // The last output is on top, so the outputs are filled backwards. Entries left below them are
    // ignored.
    for (int j = m_output_sz; j-- > 0;) {
        out[j] = ClipToRange(exec_stack.back().value, j);
        exec_stack.pop_back();
    }
}

bool PostScript::IsInt2Opr(const Stack& exec_stack) {
    const size_t sz = exec_stack.size();
    // This is also the operand check for and, or and xor, which make no other.
    VQZ_CHECK(sz>=2, "%s", "");
    const PSInstruction& x = exec_stack[sz - 1];
    const PSInstruction& y = exec_stack[sz - 2];
    return x.instruct_id == e_number && y.instruct_id == e_number &&
           x.value == std::trunc(x.value) && y.value == std::trunc(y.value);
}

// Walks the records by index. Most operators work in place on the top entry and fall through to
// the increment at the end; if and ifelse set the index themselves and continue, so that it is not
// advanced twice.
void PostScript::Execute(size_t first, size_t end, Stack& exec_stack) const {
// The stack's back and pop_back check nothing, and popping an empty stack would wrap its unsigned
// size, so these must come before any access.
#define VQZ_PS_NEEDS_ONE() VQZ_CHECK(!exec_stack.empty(), "%s", "")
#define VQZ_PS_NEEDS_TWO() VQZ_CHECK(exec_stack.size()>=2, "%s", "")
    size_t i = first;
    while (i < end) {
        const PSInstruction& ins = m_funct[i];
        switch (ins.instruct_id) {
        case e_number:
        case e_true:
        case e_false:
            exec_stack.push_back(ins);
            break;
        // A block header only carries an index for its conditional, and cvr has nothing to do
        // because numbers are already held as doubles.
        case e_expression:
        case e_cvr:
            break;
        case e_abs: {
            VQZ_PS_NEEDS_ONE();
            double& x = exec_stack.back().value;
            if (x < 0)
                x = -x;
            break;
        }
        case e_neg:
            VQZ_PS_NEEDS_ONE();
            exec_stack.back().value = -exec_stack.back().value;
            break;
        case e_ceiling:
            VQZ_PS_NEEDS_ONE();
            exec_stack.back().value = std::ceil(exec_stack.back().value);
            break;
        case e_floor:
            VQZ_PS_NEEDS_ONE();
            exec_stack.back().value = std::floor(exec_stack.back().value);
            break;
        case e_round: {
            VQZ_PS_NEEDS_ONE();
            double& x = exec_stack.back().value;
            x = x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
            break;
        }
        case e_truncate:
        case e_cvi:
            VQZ_PS_NEEDS_ONE();
            exec_stack.back().value = std::trunc(exec_stack.back().value);
            break;
        case e_sqrt: {
            VQZ_PS_NEEDS_ONE();
            double& x = exec_stack.back().value;
            // A negative operand stays as it is, so no NaN arises here; the logarithms treat
            // operands that are not positive the same way.
            if (x >= 0)
                x = std::sqrt(x);
            break;
        }
        case e_ln:
        case e_log: {
            VQZ_PS_NEEDS_ONE();
            double& x = exec_stack.back().value;
            if (x > 0)
                x = ins.instruct_id == e_ln ? std::log(x) : std::log10(x);
            break;
        }
        case e_sin:
            VQZ_PS_NEEDS_ONE();
            // Operands are in degrees, while the library works in radians: 90 gives 1.
            exec_stack.back().value = std::sin(exec_stack.back().value * kDegreesToRadians);
            break;
        case e_cos:
            VQZ_PS_NEEDS_ONE();
            exec_stack.back().value = std::cos(exec_stack.back().value * kDegreesToRadians);
            break;
        case e_not: {
            VQZ_PS_NEEDS_ONE();
            PSInstruction& x = exec_stack.back();
            // Numbers are inverted bit by bit, so 5 becomes -6; other entries are negated as
            // booleans.
            if (x.instruct_id == e_number)
                x.value = static_cast<double>(~static_cast<int32_t>(IntPart(x.value)));
            else
                x = Boolean(!IsTrue(x));
            break;
        }
        case e_add:
        case e_sub:
        case e_mul:
        case e_div:
        case e_idiv:
        case e_mod:
        case e_exp:
        case e_atan:
        case e_bitshift: {
            VQZ_PS_NEEDS_TWO();
            // x is the top entry, the right operand. It is copied and popped, and the result then
            // replaces y, the left operand, which becomes a number whatever it was before.
            const double x = exec_stack.back().value;
            exec_stack.pop_back();
            PSInstruction& y_entry = exec_stack.back();
            double& y = y_entry.value;
            y_entry.instruct_id = e_number;
            switch (ins.instruct_id) {
            case e_add: y += x; break;
            case e_sub: y -= x; break;
            case e_mul: y *= x; break;
            case e_div:
                // A zero divisor leaves the left operand as the result; idiv and mod do the same.
                if (x != 0)
                    y /= x;
                break;
            case e_idiv:
            case e_mod: {
                // In 64 bits: the most negative integer divided by -1 fits.
                const int64_t b = IntPart(x);
                if (b != 0) {
                    const int64_t a = IntPart(y);
                    // Both operands lost their fractions first: 7.9 2 idiv gives 3. The remainder
                    // takes the sign of the dividend, so -7 3 mod gives -1.
                    y = static_cast<double>(ins.instruct_id == e_idiv ? a / b : a % b);
                }
                break;
            }
            case e_exp: y = std::pow(y, x); break;
            case e_atan:
                if (x == 0 && y == 0) {
                    y = 0;
                } else {
                    // atan2 yields angles from -180 to 180, and negative ones are moved up a full
                    // turn: -1 0 atan gives -90, then 270.
                    double angle = std::atan2(y, x) / kDegreesToRadians;
                    if (angle < 0)
                        angle += 360;
                    y = angle;
                }
                break;
            default: {  // bitshift
                const int64_t s = IntPart(x);
                const uint32_t pattern = static_cast<uint32_t>(IntPart(y));
                // The remainder keeps the count below 32, as C++ requires for a 32-bit shift.
                // Positive amounts shift left and negative ones right: 1 3 bitshift gives 8, and
                // 16 -2 bitshift gives 4. The unsigned pattern makes right shifts fill with zeros.
                const uint32_t count = static_cast<uint32_t>((s < 0 ? -s : s) % 32);
                if (s > 0)
                    y = static_cast<int32_t>(pattern << count);
                else if (s < 0)
                    y = static_cast<int32_t>(pattern >> count);
                else
                    y = static_cast<int32_t>(pattern);
                break;
            }
            }
            break;
        }
        case e_eq:
        case e_ne:
        case e_gt:
        case e_ge:
        case e_lt:
        case e_le: {
            VQZ_PS_NEEDS_TWO();
            const PSInstruction x = exec_stack.back();
            exec_stack.pop_back();
            PSInstruction& y = exec_stack.back();
            bool result = false;
            switch (ins.instruct_id) {
            case e_eq:
            case e_ne: {
                // The top entry's tag picks the comparison: by value for a number, by truth for a
                // boolean.
                const bool same = x.instruct_id == e_number ? y.value == x.value
                                                            : IsTrue(y) == IsTrue(x);
                result = ins.instruct_id == e_eq ? same : !same;
                break;
            }
            case e_gt: result = y.value > x.value; break;
            case e_ge: result = y.value >= x.value; break;
            case e_lt: result = y.value < x.value; break;
            default: result = y.value <= x.value; break;
            }
            y = Boolean(result);
            break;
        }
        case e_and:
        case e_or:
        case e_xor: {
            // Must come before the pop, since it inspects both operands and checks that they
            // exist.
            const bool ints = IsInt2Opr(exec_stack);
            const PSInstruction x = exec_stack.back();
            exec_stack.pop_back();
            PSInstruction& y = exec_stack.back();
            if (ints) {
                const int64_t a = IntPart(y.value);
                const int64_t b = IntPart(x.value);
                const int64_t r = ins.instruct_id == e_and ? (a & b)
                                  : ins.instruct_id == e_or ? (a | b)
                                                            : (a ^ b);
                y = Number(static_cast<double>(r));
            } else {
                const bool a = IsTrue(y);
                const bool b = IsTrue(x);
                y = Boolean(ins.instruct_id == e_and ? (a && b)
                            : ins.instruct_id == e_or ? (a || b)
                                                      : (a != b));
            }
            break;
        }
        case e_pop:
            // Unlike the other operators, pop accepts an empty stack and does nothing.
            if (!exec_stack.empty())
                exec_stack.pop_back();
            break;
        case e_dup: {
            VQZ_PS_NEEDS_ONE();
            // Copied first, because push_back may grow the stack and move the entry a reference
            // would point to. The same holds for copy and index below.
            const PSInstruction top = exec_stack.back();
            exec_stack.push_back(top);
            break;
        }
        case e_exch: {
            const size_t stack_sz = exec_stack.size();
            VQZ_CHECK(stack_sz>=2, "%s", "");
            std::swap(exec_stack[stack_sz - 1], exec_stack[stack_sz - 2]);
            break;
        }
        case e_copy: {
            VQZ_PS_NEEDS_ONE();
            const int64_t i1 = IntPart(exec_stack.back().value);
            exec_stack.pop_back();
            const int64_t stack_sz = static_cast<int64_t>(exec_stack.size());
            // The count itself is already popped. At most 100 entries may result, and a negative
            // count copies nothing.
            VQZ_CHECK(i1<=stack_sz && i1+stack_sz<101, "%s", "");
            for (int64_t k = 0; k < i1; ++k) {
                // stack_sz keeps its value from before the loop, so the reads stay on the original
                // entries: a b c 2 copy reads indices 1 and 2 and leaves a b c b c.
                const PSInstruction entry = exec_stack[stack_sz - i1 + k];
                exec_stack.push_back(entry);
            }
            break;
        }
        case e_index: {
            VQZ_PS_NEEDS_ONE();
            int64_t i1 = IntPart(exec_stack.back().value);
            exec_stack.pop_back();
            const int64_t stack_sz = static_cast<int64_t>(exec_stack.size());
            if (i1 < 0)
                i1 = stack_sz;  // never a valid depth
            VQZ_CHECK(i1<stack_sz, "%s", "");
            // Depth 0 is the top once the operand is popped: for a b c 1 index this reads entry 3
            // - 1 - 1 = 1, which is b.
            const PSInstruction entry = exec_stack[stack_sz - 1 - i1];
            exec_stack.push_back(entry);
            break;
        }
        case e_roll: {
            VQZ_PS_NEEDS_TWO();
            const int64_t j = IntPart(exec_stack.back().value);
            exec_stack.pop_back();
            const int64_t i1 = IntPart(exec_stack.back().value);
            exec_stack.pop_back();
            const int64_t stack_sz = static_cast<int64_t>(exec_stack.size());
            VQZ_CHECK(i1>=0 && i1<=stack_sz, "%s", "");
            if (i1 > 0) {
                // Brings any amount, negative ones included, into 0 to i1 - 1, as Roll requires.
                // For 3 -1 roll, -1 % 3 is -1, adding 3 gives 2, and a b c becomes b c a. The test
                // above also keeps a zero count away from the remainder.
                const int64_t steps = ((j % i1) + i1) % i1;
                exec_stack.Roll(static_cast<size_t>(i1), static_cast<size_t>(steps));
            }
            break;
        }
        case e_if: {
            VQZ_PS_NEEDS_ONE();
            const bool skip = exec_stack.back().instruct_id == e_false;
            exec_stack.pop_back();
            if (skip) {
                // The stored index is the first record after the block. When the block is not
                // skipped, its records simply follow this one and run in the same loop.
                i = static_cast<size_t>(ins.value);
                continue;
            }
            break;
        }
        case e_ifelse: {
            VQZ_PS_NEEDS_ONE();
            const bool run_first = IsTrue(exec_stack.back());
            exec_stack.pop_back();
            const size_t second = static_cast<size_t>(ins.value);
            if (run_first) {
                // The first block starts right after this record. The range ends just past the
                // second block's header, which does nothing when run.
                Execute(i + 1, second + 1, exec_stack);
                {
                    const size_t i = second;
                    VQZ_CHECK(m_funct[i].instruct_id==e_expression, "%s", "");
                }
                // The second header holds the index of its block's last record, so one more lands
                // behind both blocks.
                i = static_cast<size_t>(m_funct[second].value) + 1;
            } else {
                i = second + 1;
            }
            continue;
        }
        default:
            break;
        }
        ++i;
    }
#undef VQZ_PS_NEEDS_ONE
#undef VQZ_PS_NEEDS_TWO
}

} // namespace Funct
} // namespace PDF
} // namespace vqz
