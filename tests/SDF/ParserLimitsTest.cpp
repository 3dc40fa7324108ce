#include <gtest/gtest.h>

#include <string>

#include "SDF/Parser.h"
#include "ParserTestUtil.h"

namespace vqz::SDF::testing {
namespace {

TEST(ParserLimitsTest, TheOperandStackHasALimit) {
    TrickleInput in("1 2 3 4", 2);
    Parser p(nullptr, in);
    p.SetMaxStackSize(3);
    EXPECT_TRUE(p.GetObj());
    EXPECT_TRUE(p.GetObj());
    EXPECT_TRUE(p.GetObj());
    EXPECT_EQ(ThrownMessage([&] { p.GetObj(); }), "Too many operands");
    EXPECT_EQ(p.GetStackSize(), 3u);
}

// A subclass whose keyword takes more operands than its container holds.
class GreedyParser : public Parser {
public:
    using Parser::Parser;
    bool ContainerOperator(const char*) override {
        while (GetStackSize() > 0)
            PopObj();
        return m_goes_on;
    }
    bool m_goes_on = false;
};

TEST(ParserLimitsTest, AKeywordThatEatsBelowItsContainerFails) {
    // Also when the keyword ends the container: its items would otherwise
    // be counted from below the container's start.
    for (bool goes_on : {false, true}) {
        TrickleInput in("7 [1 2 op 3]", 4);
        GreedyParser p(nullptr, in);
        p.m_goes_on = goes_on;
        ASSERT_TRUE(p.GetObj());
        EXPECT_EQ(ThrownMessage([&] { p.GetObj(); }), "Reference expects two arguments");
    }
}

} // namespace
} // namespace vqz::SDF::testing
