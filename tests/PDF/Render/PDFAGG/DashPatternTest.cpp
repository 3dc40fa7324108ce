/*
 * Checks how a dash array, a phase and a line width become a DashPattern, which is solid, dashed
 * or invisible, with a list of alternating dash and gap lengths. The tables call ForStroke or
 * ForBorder on literal arrays, then compare the kind first and the stored values after it. Further
 * tests build stroke patterns to query what follows from those values: the reduced phase, whether
 * the line begins in a dash, and the share of a solid line's coverage the dashes give. Each
 * pattern is built afresh from its arguments, so the tests share no state and can run in any
 * order.
 */
#include "PDF/Render/PDFAGG/DashPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

using Values = std::vector<double>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DashPatternTest, StrokeTable)
{
    struct Case {
        const char* name;
        Values in;
        bool round_cap;
        DashPattern::Kind kind;
        Values out;
    };
    using K = DashPattern::Kind;
    // All rows use width 2, so a zero dash under butt caps becomes 1% of it, 0.02, while round
    // caps expect only 0.002. A single negative or non-finite value discards the whole array and
    // gives a solid line, whereas an array of nothing but zeros draws nothing.
    const Case cases[] = {
        {"no array", {}, false, K::e_solid, {}},
        {"[3] repeats once", {3}, false, K::e_dashed, {3, 3}},
        {"three values repeat once", {1, 2, 3}, false, K::e_dashed, {1, 2, 3, 1, 2, 3}},
        {"[0 3] round caps: dots", {0, 3}, true, K::e_dashed, {0.002, 3}},
        {"[0 3] butt caps: 1% of the width", {0, 3}, false, K::e_dashed, {0.02, 3}},
        {"all zeros", {0, 0, 0, 0}, false, K::e_invisible, {}},
        {"all zeros, round caps", {0, 0}, true, K::e_invisible, {}},
        {"negative value ignored", {3, -1}, false, K::e_solid, {}},
        {"NaN ignored", {3, kNaN}, false, K::e_solid, {}},
        {"infinite ignored", {kInf, 2}, false, K::e_solid, {}},
    };
    for (const Case& c : cases) {
        const DashPattern p = DashPattern::ForStroke(c.in, 0, 2.0, c.round_cap);
        EXPECT_EQ(p.GetKind(), c.kind) << c.name;
        // The assertion guards the indexing below: with sizes that differ, the loop could read
        // past the end of the stored values.
        ASSERT_EQ(p.Values().size(), c.out.size()) << c.name;
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_DOUBLE_EQ(p.Values()[i], c.out[i]) << c.name << " value " << i;
    }
}

TEST(DashPatternTest, StrokeKeepsAtMost32Values)
{
    Values forty;
    // The values 1 to 40 are all different, so a last value of 32 proves that the tail is cut off
    // and not the head.
    for (int i = 0; i < 40; ++i)
        forty.push_back(i + 1);
    const DashPattern p = DashPattern::ForStroke(forty, 0, 1, false);
    ASSERT_EQ(p.Values().size(), DashPattern::kMaxValues);
    EXPECT_EQ(p.Values().front(), 1);
    EXPECT_EQ(p.Values().back(), 32);

    // 33 values are odd: doubled to 66, still only the first 32 kept.
    Values odd(33, 1.0);
    EXPECT_EQ(DashPattern::ForStroke(odd, 0, 1, false).Values().size(), DashPattern::kMaxValues);
}

TEST(DashPatternTest, PhaseIsReducedIntoThePattern)
{
    struct Case {
        double phase;
        // A negative number means that no exact phase is expected and only the range check
        // applies.
        double want;
    };
    // The pattern is 5 long, so 7 leaves 2, and -11 plus three periods gives 4. A phase of 5 must
    // wrap to 0, because the range excludes the total itself. Non-finite phases fall back to 0.
    const Case cases[] = {{0, 0}, {1, 1}, {5, 0}, {7, 2}, {-1, 4}, {-11, 4}, {1e300, -1},
                          {kNaN, 0}, {kInf, 0}, {-kInf, 0}};
    for (const Case& c : cases) {
        const DashPattern p = DashPattern::ForStroke({3, 2}, c.phase, 1, false);
        ASSERT_EQ(p.GetKind(), DashPattern::Kind::e_dashed);
        EXPECT_GE(p.Phase(), 0) << c.phase;
        EXPECT_LT(p.Phase(), p.Total()) << c.phase;
        if (c.want >= 0) {
            EXPECT_DOUBLE_EQ(p.Phase(), c.want) << c.phase;
        }
    }
}

TEST(DashPatternTest, StartsInDashTellsDashFromGap)
{
    // [3 2 1 4] at phases across the pattern: dashes over [0, 3) and [5, 6).
    const std::pair<double, bool> cases[] = {{0, true},  {2.9, true}, {3, false}, {4.9, false},
                                             {5, true},  {5.9, true}, {6, false}, {-1, false}};
    // The period is 10, so the phase -1 wraps to 9, inside the last gap [6, 10). The phases 3 and
    // 6 show that a dash excludes its own end.
    for (const auto& [phase, in_dash] : cases)
        EXPECT_EQ(DashPattern::ForStroke({3, 2, 1, 4}, phase, 1, false).StartsInDash(), in_dash) << phase;
    // A dot pattern starts in its (widened) zero-length dash.
    EXPECT_TRUE(DashPattern::ForStroke({0, 3}, 0, 1, true).StartsInDash());
    // Without values there is no dash to look up, so the kind decides: solid counts as inside a
    // dash, invisible does not.
    EXPECT_TRUE(DashPattern::ForStroke({}, 0, 1, true).StartsInDash()) << "solid";
    EXPECT_FALSE(DashPattern::ForStroke({0, 0}, 0, 1, true).StartsInDash()) << "invisible";
}

TEST(DashPatternTest, CoverageShareIsWhatTheDashesOutlinesCover)
{
    // Lines 2 units wide. Round caps are the stroker's polygons: on a line
    // half a pixel wide, triangles reaching half the width at the middle (a
    // quarter of it on average across the line); 100 pixels wide, half
    // circles (pi/8 of the width on average).
    using C = StrokeStyle::Cap;
    constexpr double kPi = 3.14159265358979323846;
    struct Case {
        const char* name;
        Values values;
        C cap;
        // Line width in pixels, separate from the width of 2 units: it decides how closely a round
        // cap's polygon approaches a half circle.
        double device_width;
        double share;
    };
    // The share is dash length plus cap area per unit of width, over the period. Square caps on [1
    // 3] add 2 to the dash: (1 + 2) / 4 = 0.75. On [1 0.5] the same sum gives 3 / 1.5 = 2, so the
    // result is not capped at 1.
    const Case cases[] = {
        {"butt: the dashes", {2, 3}, C::e_butt, 1, 0.4},
        {"butt, two dashes a period", {1, 2, 0.5, 0.5}, C::e_butt, 1, 0.375},
        {"square: a width more per dash", {1, 3}, C::e_square, 1, 0.75},
        // Caps that overlap add up, over the solid line's coverage.
        {"square, overlapping caps", {1, 0.5}, C::e_square, 1, 2},
        {"round dots on a hairline", {0, 3}, C::e_round, 0.5, (0.002 + 1) / 3},
        {"round dots on a wide line", {0, 3}, C::e_round, 100, (0.002 + kPi / 2) / 3},
    };
    for (const Case& c : cases) {
        const DashPattern p = DashPattern::ForStroke(c.values, 0, 2, c.cap == C::e_round);
        // The tolerance of 0.01 absorbs the difference between the real cap polygons and the ideal
        // areas in the table, and the 0.002 left out of the dots' period.
        EXPECT_NEAR(p.CoverageShare(2, c.cap, c.device_width), c.share, 0.01) << c.name;
    }
    EXPECT_EQ(DashPattern::ForStroke({}, 0, 2, false).CoverageShare(2, C::e_butt, 1), 1) << "solid";
    EXPECT_EQ(DashPattern::ForStroke({0, 0}, 0, 2, false).CoverageShare(2, C::e_butt, 1), 0) << "invisible";
}

TEST(DashPatternTest, BorderTable)
{
    struct Case {
        const char* name;
        Values in;
        DashPattern::Kind kind;
        Values out;
    };
    using K = DashPattern::Kind;
    // Odd arrays are filled up differently from strokes: [2 1 3] ends in 2 2 2 here, not in a
    // second 2 1 3. With the width of 5, a zero dash becomes 0.5.
    const Case cases[] = {
        {"[3]", {3}, K::e_dashed, {3, 3, 3, 3}},
        {"[2 1 3]", {2, 1, 3}, K::e_dashed, {2, 1, 3, 2, 2, 2}},
        {"[0 2]: dots of width / 10", {0, 2}, K::e_dashed, {0.5, 2}},
        {"zero dashes", {0, 0}, K::e_invisible, {}},
        {"negative", {-3, 1}, K::e_solid, {}},
    };
    for (const Case& c : cases) {
        const DashPattern p = DashPattern::ForBorder(c.in, 5.0);
        EXPECT_EQ(p.GetKind(), c.kind) << c.name;
        ASSERT_EQ(p.Values().size(), c.out.size()) << c.name;
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_DOUBLE_EQ(p.Values()[i], c.out[i]) << c.name << " value " << i;
        // ForBorder takes no phase, so its patterns have to start at 0 whatever their kind.
        EXPECT_EQ(p.Phase(), 0) << c.name;
    }
    // 40 values: 16 pairs kept.
    EXPECT_EQ(DashPattern::ForBorder(Values(40, 1.0), 1).Values().size(), DashPattern::kMaxValues);
}

} // namespace
} // namespace PDF
} // namespace vqz
