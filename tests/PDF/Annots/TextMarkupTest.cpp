// Quadrilaterals of text-markup annotations, and the underline, strike-out
// and squiggly appearances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/CaughtException.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

using TextMarkupTest = testing::AnnotDocTest;

// Counts the places where `what` starts, overlapping ones too, because the search resumes one
// character past the last hit. Callers put blanks around an operator so that its letter is not
// counted inside other tokens.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(TextMarkupTest, SetQuadPointPadsAndGrowsTheRectangle) {
    Annots::TextMarkup t(Make("/Subtype /Underline /Rect [0 0 10 10]"
                              " /QuadPoints [0 0 10 0 10 10 0 10]"));
    // The array holds one quadrilateral. Index 2 needs 3 x 8 = 24 numbers, so the skipped index 1
    // is filled with eight zeros.
    t.SetQuadPoint(2, {{20, 20}, {30, 20}, {30, 25}, {20, 25}});
    const std::vector<double> quads = Rect4(t.GetSDFObj(), "QuadPoints");
    ASSERT_EQ(quads.size(), 24u);
    EXPECT_EQ(std::vector<double>(quads.begin() + 8, quads.begin() + 16),
              std::vector<double>(8, 0.0));
    EXPECT_EQ(std::vector<double>(quads.begin() + 16, quads.end()),
              std::vector<double>({20, 20, 30, 20, 30, 25, 20, 25}));
    // The rectangle becomes the union of [0 0 10 10] and the new quadrilateral's box [20 20 30
    // 25]. The zero padding could not be seen here, as the corner (0, 0) is already inside.
    EXPECT_EQ(Rect4(t.GetSDFObj()), std::vector<double>({0, 0, 30, 25}));
    EXPECT_EQ(t.GetQuadPointCount(), 3);

    // Without /QuadPoints an array is made; bad indexes and numbers are refused.
    Annots::TextMarkup fresh(Make("/Subtype /Underline /Rect [0 0 10 10]"));
    fresh.SetQuadPoint(0, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    EXPECT_EQ(Rect4(fresh.GetSDFObj(), "QuadPoints"),
              std::vector<double>({1, 1, 2, 1, 2, 2, 1, 2}));
    // One index below the range and one far above it. Comparing the message shows that the index
    // caused the refusal, not the empty points.
    for (int32_t index : {-1, 1 << 20})
        EXPECT_EQ(testing::CaughtException([&] { fresh.SetQuadPoint(index, {}); }).message,
                  "index out of bounds.");
    // A single NaN coordinate is enough for a refusal, though the other seven numbers are finite.
    EXPECT_FALSE(testing::CaughtException([&] {
                     fresh.SetQuadPoint(0, {{NAN, 0}, {1, 0}, {1, 1}, {0, 1}});
                 }).message.empty());
    // The refused calls must leave the array as the first call wrote it: neither padded towards
    // the large index nor partly overwritten.
    EXPECT_EQ(Rect4(fresh.GetSDFObj(), "QuadPoints"),
              std::vector<double>({1, 1, 2, 1, 2, 2, 1, 2}));
}

TEST_F(TextMarkupTest, ChangeRectMapsTheQuadrilaterals) {
    // Z order in, counter-clockwise out, doubled.
    Annots::TextMarkup z(Make("/Subtype /Highlight /Rect [0 0 100 20]"
                              " /QuadPoints [0 20 100 20 0 0 100 0]"));
    // Both axes scale by 2 (200 / 100 and 40 / 20). The second point (100, 20) becomes (200, 40)
    // and moves to third place in the new order.
    z.ChangeRectImpl(Rect(0, 0, 200, 40));
    EXPECT_EQ(Rect4(z.GetSDFObj(), "QuadPoints"),
              std::vector<double>({0, 0, 200, 0, 200, 40, 0, 40}));
    EXPECT_EQ(Rect4(z.GetSDFObj()), std::vector<double>({0, 0, 200, 40}));

    // Without /QuadPoints the old rectangle becomes the quadrilateral.
    Annots::TextMarkup none(Make("/Subtype /Highlight /Rect [0 0 100 20]"));
    none.ChangeRectImpl(Rect(0, 0, 200, 40));
    EXPECT_EQ(Rect4(none.GetSDFObj(), "QuadPoints"),
              std::vector<double>({0, 0, 200, 0, 200, 40, 0, 40}));
}

TEST_F(TextMarkupTest, DegenerateRectanglesAreRefused) {
    // A rectangle without area cannot be scaled: nothing is written.
    for (const char* entries :
         {"/Subtype /Highlight /Rect [0 0 0 20] /QuadPoints [0 0 0 0 0 20 0 20]",
          "/Subtype /Square /Rect [5 5 5 5] /RD [0 0 0 0]",
          "/Subtype /Line /Rect [0 0 100 0] /L [0 0 100 0]"}) {
        SCOPED_TRACE(entries);
        SDF::Obj* dict = Make(entries);
        // Taken before the call, so that the comparisons below catch an entry written ahead of the
        // refusal.
        const std::vector<double> rect = Rect4(dict);
        const std::vector<double> rd = Rect4(dict, "RD");
        const std::vector<double> quads = Rect4(dict, "QuadPoints");
        const std::vector<double> l = Rect4(dict, "L");
        // Created as the class of its own subtype, so the same loop runs the rectangle change of a
        // highlight, a square and a line.
        std::unique_ptr<Annot> typed = Annot::CreateTyped(Annot(dict).GetType(), dict);
        EXPECT_FALSE(
            testing::CaughtException([&] { typed->ChangeRectImpl(Rect(0, 0, 50, 50)); })
                .message.empty());
        EXPECT_EQ(Rect4(dict), rect);
        EXPECT_EQ(Rect4(dict, "RD"), rd);
        EXPECT_EQ(Rect4(dict, "QuadPoints"), quads);
        EXPECT_EQ(Rect4(dict, "L"), l);
    }
    // A square without /RD just moves; a new rectangle must be finite.
    SDF::Obj* dict = Make("/Subtype /Square /Rect [5 5 5 5]");
    Annots::Markup square(dict);
    // This rectangle has no area either, but without /RD there is nothing to scale, so the change
    // is accepted.
    square.ChangeRectImpl(Rect(0, 0, 50, 50));
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 50, 50}));
    EXPECT_FALSE(testing::CaughtException([&] {
                     square.ChangeRectImpl(Rect(0, 0, INFINITY, 50));
                 }).message.empty());
    EXPECT_FALSE(testing::CaughtException([&] {
                     square.SetInnerRect(Rect(0, 0, NAN, 50));
                 }).message.empty());
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 50, 50}));
    // The refused inner rectangle must not leave an /RD behind, since the square had none before.
    EXPECT_EQ(dict->FindObj("RD"), nullptr);
}

TEST_F(TextMarkupTest, UnderlineAndStrikeOut) {
    const std::string quad = " /Rect [0 0 100 10] /QuadPoints [0 10 100 10 0 0 100 0] /C [1 0 0]";
    SDF::Obj* dict = Make("/Subtype /Underline" + quad);
    Annot::RefreshAppearance(dict, true);
    // The line follows the lower edge, y = 0, although the points come in Z order with the upper
    // edge first.
    EXPECT_EQ(Content(dict), "1 0 0 RG 0 0 m 100 0 l S ");
    // The rectangle grows to the stroked line.
    EXPECT_EQ(Rect4(dict), std::vector<double>({-0.5, -0.5, 100.5, 10}));

    dict = Make("/Subtype /StrikeOut" + quad);
    Annot::RefreshAppearance(dict, true);
    // The line runs at half the height: (0 + 10) / 2 = 5.
    EXPECT_EQ(Content(dict), "1 0 0 RG 0 5 m 100 5 l S ");
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 100, 10}));

    // Seven numbers: no quadrilateral, only the state.
    dict = Make("/Subtype /StrikeOut /Rect [0 0 100 10] /QuadPoints [0 0 1 1 2 2 3]");
    // One quadrilateral takes eight numbers, so these seven are one short and no line is stroked.
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Count(Content(dict), " S"), 0u) << Content(dict);
}

TEST_F(TextMarkupTest, SquigglyWaves) {
    struct Case {
        const char* quads;
        size_t curves;
    };
    const Case cases[] = {
        {"[0 10 100 10 0 0 100 0]", 50},  // height 10: a half-wave per 2 units
        {"[0 10 3 10 0 0 3 0]", 2},       // ceil(1.5) = 2
        {"[0 10 1 10 0 0 1 0]", 2},       // ceil(0.5) = 1, raised to 2
        // No height, or hardly any: the count is capped.
        {"[0 0 100 0 100 0 0 0]", Annots::Squiggly::kMaxHalfWaves},
        {"[0 0 100 0 100 0.00001 0 0.00001]", Annots::Squiggly::kMaxHalfWaves},
        {"[0 0 1000000 0 1000000 1 0 1]", Annots::Squiggly::kMaxHalfWaves},
        {"[0 0 0 0 0 0 0 0]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quads);
        SDF::Obj* dict = Make(std::string("/Subtype /Squiggly /Rect [0 0 100 10] /C [0]"
                                          " /QuadPoints ") + c.quads);
        Annot::RefreshAppearance(dict, true);
        // Each half-wave is one curve operator, so counting " c " gives the number of half-waves.
        EXPECT_EQ(Count(Content(dict), " c "), c.curves);
    }
    // Many quadrilaterals without height share one budget of half-waves.
    std::string quads;
    // Enough quadrilaterals to use up the budget, and then some. Each gets two half-waves in any
    // case, and only those beyond two are drawn from the budget, so one at the cap takes
    // kMaxHalfWaves - 2.
    const int many = static_cast<int>(Annots::Squiggly::kMaxTotalHalfWaves /
                                      (Annots::Squiggly::kMaxHalfWaves - 2)) + 10;
    for (int i = 0; i < many; ++i)
        quads += " 0 0 100 0 100 0 0 0";
    SDF::Obj* flat = Make("/Subtype /Squiggly /Rect [0 0 100 10] /C [0] /QuadPoints [" + quads +
                          "]");
    Annot::RefreshAppearance(flat, true);
    // If the cap were 12 and the budget 100, there would be 20 quadrilaterals: ten with 12 curves
    // and ten with 2, making 140 = 100 + 2 x 20.
    EXPECT_EQ(Count(Content(flat), " c "),
              static_cast<size_t>(Annots::Squiggly::kMaxTotalHalfWaves + 2 * many));

    SDF::Obj* dict = Make("/Subtype /Squiggly /Rect [0 0 100 10] /C [0]"
                          " /QuadPoints [0 10 100 10 0 0 100 0]");
    Annot::RefreshAppearance(dict, true);
    // The first half-wave bends below the text.
    const std::string first_waves = "0 0 m 0.707107 -0.707107 1.29289 -0.707107 2 0 c"
                                    " 2.70711 0.707107 3.29289 0.707107 4 0 c";
    // Compared from the first character, so no colour operator may come before the path: /C [0] is
    // the black a content stream starts with. The control points mirror each other within a
    // half-wave, 2 - 0.707107 = 1.29289, and the next one bends upwards.
    EXPECT_EQ(Content(dict).substr(0, first_waves.size()), first_waves);
    // The waves dip below y = 0, so the rectangle's bottom must move down with them or the
    // appearance would not fit in it.
    EXPECT_LT(Rect4(dict)[1], 0);
}

} // namespace
} // namespace PDF
} // namespace vqz
