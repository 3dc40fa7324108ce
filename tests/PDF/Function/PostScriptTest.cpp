/*
 * Runs small stack programs as calculator functions and checks their results, their errors and the
 * records they compile to. The fixture writes a program into a document stream with a Domain and
 * Range of the requested sizes; constructing the Function compiles it, and EvalAt then executes
 * it. Syntax errors therefore come out of Make and stack errors only out of EvalAt, which decides
 * what a test places inside CaughtException. Outputs are read in stack order, with the last one on
 * top.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Function/PostScript.h"

namespace vqz::PDF::testing {
namespace {

class PostScriptTest : public ::testing::Test {
protected:
    // A calculator function of `inputs` inputs (domain [-1000 1000] each)
    // and `outputs` outputs (range [-1e10 1e10] each).
    Function Make(const std::string& program, int inputs = 0, int outputs = 1) {
        // With no inputs the Domain is an empty array, which is accepted, and the program starts
        // on an empty stack.
        std::string dict = "<< /FunctionType 4 /Domain [";
        for (int i = 0; i < inputs; ++i)
            dict += "-1000 1000 ";
        // Range is required and its pairs set the output count. They are wide enough for results
        // such as 2147483648 to pass without being clamped.
        dict += "] /Range [";
        for (int i = 0; i < outputs; ++i)
            dict += "-10000000000 10000000000 ";
        dict += "] >>";
        return Function(MakeStream(m_doc, dict, program));
    }
    SDF::SDFDoc m_doc;
};

// Programs without inputs and the outputs they leave.
TEST_F(PostScriptTest, ProgramsGiveTheirResults) {
    // The table also fixes results for operands without a mathematical answer. Dividing by zero
    // leaves the dividend, so 1 0 div gives 1; sqrt, ln and log return an operand they cannot
    // handle, so -4 sqrt gives -4. idiv cuts its operands to integers first: 7.9 2.9 is 7 / 2 = 3,
    // and 7 0.5 counts as division by zero. Taking more than the stack holds is an error for most
    // operators tested here, but pop on an empty stack does nothing.
    struct Case {
        const char* program;
        // Listed from the bottom of the stack to the top; its length also becomes the number of
        // outputs requested.
        std::vector<double> out;
    } cases[] = {
        {"{ 2 3 add }", {5}},
        {"{ 2 3 sub 2 3 mul }", {-1, 6}},
        {"{ 1 4 div }", {0.25}},
        {"{ 1 0 div }", {1}},
        {"{ 7 2 idiv -7 2 idiv 7.9 2.9 idiv }", {3, -3, 3}},
        {"{ 7 0 idiv 7 0.5 idiv }", {7, 7}},
        {"{ 7 0 mod -7 2 mod 7 -2 mod }", {7, -1, 1}},
        {"{ -2147483648 -1 idiv }", {2147483648.0}},
        {"{ -2147483648 -1 mod }", {0}},
        {"{ 0 1 atan 1 0 atan -1 0 atan 1 -1 atan 0 0 atan }", {0, 90, 270, 135, 0}},
        {"{ 8 1 bitshift 8 -1 bitshift 8 0 bitshift 1 33 bitshift }", {16, 4, 8, 2}},
        {"{ -8 -1 bitshift 1 31 bitshift }", {2147483644, -2147483648.0}},
        {"{ 2.5 round -2.5 round 2.4 round -0.4 round }", {3, -3, 2, 0}},
        {"{ 2.5 ceiling -2.5 ceiling 2.5 floor -2.5 floor }", {3, -2, 2, -3}},
        {"{ -2.7 truncate -2.7 cvi 2.7 cvr -3 abs 3 neg }", {-2, -2, 2.7, 3, -3}},
        {"{ 16 sqrt -4 sqrt 100 log 1 ln 0 ln -1 log }", {4, -4, 2, 0, 0, -1}},
        {"{ 2 10 exp 4 0.5 exp }", {1024, 2}},
        {"{ 90 sin 180 cos }", {1, -1}},
        {"{ 1 2 3 3 1 roll }", {3, 1, 2}},
        {"{ 1 2 3 3 -1 roll }", {2, 3, 1}},
        {"{ 1 2 3 3 4 roll }", {3, 1, 2}},
        {"{ 1 2 3 0 5 roll }", {1, 2, 3}},
        {"{ 1 2 3 2 index }", {1, 2, 3, 1}},
        {"{ 1 2 3 2 copy }", {1, 2, 3, 2, 3}},
        {"{ 1 2 -1 copy 0 copy }", {1, 2}},
        {"{ 1 2 exch dup }", {2, 1, 1}},
        {"{ 1 2 pop pop pop 4 }", {4}},
        {"{ 6 3 and 6 3 or 6 3 xor }", {2, 7, 5}},
        {"{ 0 not 1.5 not }", {-1, -2}},
        {"{ 3 2 gt 3 3 ge 3 2 lt 3 3 le 3 3 eq 3 3 ne }", {1, 1, 0, 1, 1, 0}},
        {"{ true false or true false and true true xor false not }", {1, 0, 0, 1}},
        {"{ true true eq true false ne 1 true eq }", {1, 1, 0}},
        {"{ 1 true { pop 2 } if 3 false { pop 4 } if }", {2, 3}},
        {"{ true { 1 } { 2 } ifelse false { 1 } { 2 } ifelse }", {1, 2}},
        // ifelse takes only true for the first block; if takes a number as true.
        {"{ 1 { 1 } { 2 } ifelse 1 { 3 } if }", {2, 3}},
        {"{ true { false { 1 } { 2 } ifelse true { 3 } if } { 4 } ifelse 5 }", {2, 3, 5}},
    };
    // Integer cases follow 32-bit patterns: a shift by 33 acts like a shift by 1, and -8 shifted
    // right by one fills with a zero bit, 0xFFFFFFF8 to 0x7FFFFFFC, or 2147483644. Roll counts
    // wrap around the group, so 3 4 roll equals 3 1 roll.
    for (const Case& c : cases) {
        Function f = Make(c.program, 0, static_cast<int>(c.out.size()));
        const std::vector<double> out = EvalAt(f, {});
        // Guards the loop below, which indexes both vectors.
        ASSERT_EQ(out.size(), c.out.size()) << c.program;
        for (size_t j = 0; j < out.size(); ++j)
            EXPECT_NEAR(out[j], c.out[j], 1e-9) << c.program << " output " << j;
    }
}

TEST_F(PostScriptTest, InputsAndRangeClamp) {
    Function f = Make("{ 0.5 gt { 1 } { 0 } ifelse }", 1, 1);
    EXPECT_EQ(f->GetType(), FunctionImpl::e_postscript);
    EXPECT_EQ(EvalAt(f, {0.7}), std::vector<double>{1});
    EXPECT_EQ(EvalAt(f, {0.3}), std::vector<double>{0});

    // A CMYK-like tint transform; outputs clamped to [0 1].
    auto obj = MakeStream(m_doc, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
                          "{ dup 0.5 mul exch dup 2 mul exch 0 exch -1 mul }");
    Function tint(obj);
    // For 0.8 the stack ends as 0.4, 1.6, 0, -0.8, and the Range turns that into 0.4, 1, 0, 0.
    EXPECT_EQ(EvalAt(tint, {0.8}), (std::vector<double>{0.4, 1, 0, 0}));
    // Inputs are not clamped to the domain.
    EXPECT_EQ(EvalAt(tint, {-0.5}), (std::vector<double>{0, 0, 0, 0.5}));
}

TEST_F(PostScriptTest, DeepStacksAndCopyAtItsLimit) {
    // 300 values lie on the stack before the first add, so ordinary pushes are not held to the
    // limit of 100 that copy checks.
    std::string deep = "{";
    for (int i = 0; i < 300; ++i)
        deep += " 1";
    for (int i = 0; i < 299; ++i)
        deep += " add";
    deep += " }";
    EXPECT_EQ(EvalAt(Make(deep), {}), std::vector<double>{300});

    // Rolls of many entries, in place and on a stack grown past its
    // in-place room: the top `steps` of 1..n go below the rest.
    for (int n : {40, 200}) {
        for (int steps : {1, 5, 35, n - 1}) {
            std::string program = "{";
            for (int i = 1; i <= n; ++i)
                program += " " + std::to_string(i);
            // The two operands of roll go on top of the n values and are taken off before the
            // group is counted.
            program += " " + std::to_string(n) + " " + std::to_string(steps) + " roll }";
            // For n = 40 and 5 steps this is 36..40 followed by 1..35.
            std::vector<double> expected;
            for (int i = n - steps + 1; i <= n; ++i)
                expected.push_back(i);
            for (int i = 1; i <= n - steps; ++i)
                expected.push_back(i);
            EXPECT_EQ(EvalAt(Make(program, 0, n), {}), expected) << n << " " << steps;
        }
    }

    std::string sixty = "{";
    for (int i = 0; i < 60; ++i)
        sixty += " 1";
    // 60 entries plus 40 copies make 100, which still passes the check below 101; one more copy
    // fails it. The single output also shows that surplus entries on the stack are accepted.
    EXPECT_NO_THROW(EvalAt(Make(sixty + " 40 copy }"), {}));
    const Caught e = CaughtException([&] { EvalAt(Make(sixty + " 41 copy }"), {}); });
    EXPECT_EQ(e.condition, "i1<=stack_sz && i1+stack_sz<101");
    EXPECT_EQ(e.function, "vqz::PDF::Funct::PostScript::Execute");
}

// Stack errors at run time: an empty message, the condition and the function.
TEST_F(PostScriptTest, StackErrorsNameTheirCondition) {
    // The operators word their checks differently, so the condition text tells which check fired.
    // Operands are taken off before a count is compared: in 1 2 3 1 roll the 1 and the 3 are gone,
    // and a group of 3 does not fit the two entries left.
    const std::string execute = "vqz::PDF::Funct::PostScript::Execute";
    struct Case {
        const char* program;
        const char* condition;
        std::string function;
    } cases[] = {
        {"{ abs }", "!exec_stack.empty()", execute},
        {"{ dup }", "!exec_stack.empty()", execute},
        {"{ { 1 } if }", "!exec_stack.empty()", execute},
        {"{ 1 add }", "exec_stack.size()>=2", execute},
        {"{ 1 roll }", "exec_stack.size()>=2", execute},
        {"{ 1 exch }", "stack_sz>=2", execute},
        {"{ 1 and }", "sz>=2", "vqz::PDF::Funct::PostScript::IsInt2Opr"},
        {"{ 1 2 3 copy }", "i1<=stack_sz && i1+stack_sz<101", execute},
        {"{ 1 2 2 index }", "i1<stack_sz", execute},
        {"{ 1 2 -1 index }", "i1<stack_sz", execute},
        {"{ 1 2 3 1 roll }", "i1>=0 && i1<=stack_sz", execute},
        {"{ 1 2 -1 1 roll }", "i1>=0 && i1<=stack_sz", execute},
    };
    for (const Case& c : cases) {
        // Compiled outside the lambda, so the caught error can only come from execution.
        Function f = Make(c.program);
        const Caught e = CaughtException([&] { EvalAt(f, {}); });
        EXPECT_EQ(e.message, "") << c.program;
        EXPECT_EQ(e.condition, c.condition) << c.program;
        EXPECT_EQ(e.function, c.function) << c.program;
    }
    // Too few results are never read from below the stack.
    Function f = Make("{ 1 }", 0, 2);
    // One value is left where the Range asks for two.
    EXPECT_EQ(CaughtException([&] { EvalAt(f, {}); }).message,
              "PostScript function left too few results on the stack.");
}

TEST_F(PostScriptTest, MalformedProgramsFailToCompile) {
    const std::string invalid = "Invalid PostScript function";
    // Operator names are matched with their letter case, so Add is unknown although add exists.
    // Names written with a slash and strings are refused as operands, with a message of their own.
    struct Case {
        std::string program;
        std::string message;
    } cases[] = {
        {"1 { 2 }", invalid},
        {"", invalid},
        {"add { 2 }", invalid},
        {"{ 1 { 2 } }", invalid + ". if/ifelse statements don't match the procedure brackets."},
        {"{ 1 } if", invalid + ". if/ifelse statements don't match the procedure brackets."},
        // ifelse closes the outer block too
        {"{ { 1 } ifelse }", invalid + ". if/ifelse statements don't match the procedure brackets."},
        {"{ 1 ifelse }", invalid},
        {"{ 1 foo }", "Unknown operator: foo encountered in a PostScript function"},
        {"{ 1 Add }", "Unknown operator: Add encountered in a PostScript function"},
        {"{ /add }", "Invalid operand to a PostScript function"},
        {"{ (1) }", "Invalid operand to a PostScript function"},
        {std::string(300, '{'), invalid},
    };
    for (const Case& c : cases) {
        // Nothing is evaluated, so a program has to be refused while it is being compiled.
        const Caught e = CaughtException([&] { Make(c.program); });
        EXPECT_EQ(e.message, c.message) << c.program;
    }
    auto no_range = MakeStream(m_doc, "<< /FunctionType 4 /Domain [0 1] >>", "{ }");
    const Caught e = CaughtException([&] { Function f(no_range); });
    EXPECT_EQ(e.message, "PostScript function is missing the range");
    EXPECT_EQ(e.condition, "m_clip_to_range");
}

TEST_F(PostScriptTest, CompiledRecordsLinkTheirBlocks) {
    Function f = Make("{ 1 { 2 } if 3 { 4 } { 5 } ifelse }");
    // The cast holds because Make writes FunctionType 4.
    const auto* ps = static_cast<const Funct::PostScript*>(f.GetImpl());
    const std::vector<Funct::PSInstruction>& code = ps->GetProgram();
    // 0 {  1 1  2 if  3 2  4 3  5 ifelse  6 4  7 {  8 5
    ASSERT_EQ(code.size(), 9u);
    // An opening bracket stores the index of the last record in its block, here 8 for the whole
    // program. Closing brackets get no record.
    EXPECT_EQ(code[0].instruct_id, Funct::e_expression);
    EXPECT_EQ(code[0].value, 8);
    EXPECT_EQ(code[2].instruct_id, Funct::e_if);
    // The record of if stands before its block, though the operator follows it in the text, and
    // stores the first index after that block: the block is record 3, so the value is 4.
    EXPECT_EQ(code[2].value, 4);
    EXPECT_EQ(code[5].instruct_id, Funct::e_ifelse);
    // ifelse stores where its second block begins. The first block follows directly at 6, and the
    // second opens at 7 with a bracket record of its own that ends at 8.
    EXPECT_EQ(code[5].value, 7);
    EXPECT_EQ(code[7].instruct_id, Funct::e_expression);
    EXPECT_EQ(code[7].value, 8);
}

} // namespace
} // namespace vqz::PDF::testing
