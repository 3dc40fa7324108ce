// Appearances generated for square, circle, line and highlight annotations,
// and the rectangle rules of markup annotations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Square.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace {

using MarkupAppearanceTest = testing::AnnotDocTest;

TEST_F(MarkupAppearanceTest, SquaresAndCircles) {
    struct Case {
        const char* entries;
        const char* path;   // expected in the content
        const char* paint;  // the painting operator after the closing "h"
        std::vector<double> rect;
    };
    // A border of 2 leaves 98 by 48 of the first rectangle, starting at (1, 1). In a rectangle
    // only 2 wide it would leave nothing, so the path takes the full rectangle and /Rect grows by
    // 1 on every side. Where no width is given it is 1, hence the 0.5. The circle starts at x =
    // 100 - 0.5 and half the height, 25.
    const Case cases[] = {
        // The border fits: the rectangle is inset by half its width.
        {"/Subtype /Square /Rect [0 0 100 50] /C [0 0 1] /BS << /W 2 >>", "1 1 98 48 re", "S",
         {0, 0, 100, 50}},
        // It does not: /Rect grows instead.
        {"/Subtype /Square /Rect [0 0 2 50] /C [0 0 1] /BS << /W 2 >>", "0 0 2 50 re", "S",
         {-1, -1, 3, 51}},
        // Rectangle differences: the inner rectangle as it is.
        {"/Subtype /Square /Rect [0 0 100 50] /RD [5 5 5 5] /IC [1 0 0] /C [0]"
         " /BS << /W 2 >>", "5 5 90 40 re", "B", {0, 0, 100, 50}},
        {"/Subtype /Square /Rect [0 0 100 50] /IC [1 0 0]", "0.5 0.5 99 49 re", "f",
         {0, 0, 100, 50}},
        {"/Subtype /Square /Rect [0 0 100 50]", "0.5 0.5 99 49 re", "n", {0, 0, 100, 50}},
        // The ellipse starts at its right-hand point.
        {"/Subtype /Circle /Rect [0 0 100 50] /C [1 0 0]", "99.5 25 m", "S", {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SDF::Obj* dict = Make(c.entries);
        Annot::RefreshAppearance(dict, true);
        const std::string content = Content(dict);
        EXPECT_NE(content.find(c.path), std::string::npos) << content;
        // The last five characters are a space, h, a space, the operator and a space. /C alone
        // strokes (S), /IC alone fills (f), both together give B, and neither gives n, which
        // paints nothing.
        EXPECT_EQ(content.substr(content.size() - 5), std::string(" h ") + c.paint + " ") << content;
        EXPECT_EQ(Rect4(dict), c.rect);
        // The box of the appearance must match /Rect even when /Rect has just grown.
        EXPECT_EQ(Rect4(Annot(dict).GetAppearance(), "BBox"), c.rect);
    }
    // Opacity goes out as a graphics state resource.
    SDF::Obj* dict = Make("/Subtype /Circle /Rect [0 0 10 10] /C [1 0 0] /CA 0.25");
    Annot::RefreshAppearance(dict, true);
    // The stream only names the state with gs; the opacity itself stands in the resources.
    EXPECT_NE(Content(dict).find(" gs"), std::string::npos) << Content(dict);
}

TEST_F(MarkupAppearanceTest, InnerRectangleFollowsTheRectangle) {
    Annots::Markup m(Make("/Subtype /Square /Rect [0 0 100 50] /RD [5 5 5 5]"));
    // /RD holds distances from the left, bottom, right and top edges, so 100 - 5 = 95 and 50 - 5 =
    // 45.
    const Rect inner = m.GetInnerRect();
    EXPECT_EQ(std::vector<double>({inner.x1, inner.y1, inner.x2, inner.y2}),
              std::vector<double>({5, 5, 95, 45}));
    m.IncludeRect(Rect(0, 0, 200, 50));
    // Growing /Rect must not move the inner rectangle: its right edge stays at 95, so the distance
    // on that side becomes 200 - 95 = 105.
    EXPECT_EQ(Rect4(m.GetSDFObj(), "RD"), std::vector<double>({5, 5, 105, 5}));
    m.ChangeRectImpl(Rect(0, 0, 400, 100));
    // Resizing, in contrast, scales the distances along with the rectangle, here by 2 in both
    // directions.
    EXPECT_EQ(Rect4(m.GetSDFObj(), "RD"), std::vector<double>({10, 10, 210, 10}));

    Annots::Markup plain(Make("/Subtype /Square /Rect [0 0 100 50]"));
    plain.SetInnerRect(Rect(-10, 0, 50, 50));
    // An inner rectangle that sticks out widens /Rect instead of being cut: the left edge moves to
    // -10. Only the right side then has a distance, 100 - 50 = 50.
    EXPECT_EQ(Rect4(plain.GetSDFObj()), std::vector<double>({-10, 0, 100, 50}));
    EXPECT_EQ(Rect4(plain.GetSDFObj(), "RD"), std::vector<double>({0, 0, 50, 0}));
    // Without /CA the annotation is opaque, and without /IC there are no colour components.
    EXPECT_EQ(plain.GetOpacity(), 1.0);
    EXPECT_EQ(plain.GetInteriorColorCompNum(), 0);
}

TEST_F(MarkupAppearanceTest, Highlights) {
    // Z order and counter-clockwise order read alike.
    for (const char* quads : {"[0 10 10 10 0 0 10 0]", "[0 0 10 0 10 10 0 10]"}) {
        Annots::Highlight h(Make(std::string("/Subtype /Highlight /Rect [0 0 10 10] /QuadPoints ") +
                                 quads));
        const Annots::QuadPoint q = h.GetQuadPoint(0);
        // Both orders come back counter-clockwise from the lower left, so code using p1 to p4 need
        // not know which one the file had.
        EXPECT_EQ(std::vector<double>({q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x,
                                       q.p4.y}),
                  std::vector<double>({0, 0, 10, 0, 10, 10, 0, 10}))
            << quads;
    }
    // Twelve numbers: one quadrilateral; no array: the rectangle.
    Annots::Highlight twelve(Make("/Subtype /Highlight /Rect [0 0 50 20]"
                                  " /QuadPoints [0 0 1 0 1 1 0 1 5 5 5 5]"));
    // The four numbers left over do not make a second quadrilateral, and index 1 is out of bounds.
    EXPECT_EQ(twelve.GetQuadPointCount(), 1);
    EXPECT_EQ(testing::CaughtException([&] { twelve.GetQuadPoint(1); }).message,
              "index out of bounds.");
    // p3 is the corner opposite p1. Its x is the full 50, so no border is taken off the rectangle
    // here.
    EXPECT_EQ(Annots::Highlight(Make("/Subtype /Highlight /Rect [0 0 50 20]")).GetQuadPoint(0).p3.x,
              50);

    // Without /C: yellow, multiplied; the rectangle is left alone.
    SDF::Obj* dict = Make("/Subtype /Highlight /Rect [0 0 50 20]");
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    EXPECT_NE(content.find("1 1 0 rg"), std::string::npos) << content;
    EXPECT_NE(content.find("50 20 l"), std::string::npos) << content;
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 50, 20}));
    SDF::Obj* resources = Annot(dict).GetAppearance()->FindObj("Resources");
    ASSERT_NE(resources, nullptr);
    SDF::Obj* states = resources->FindObj("ExtGState");
    // The state's name in the resources is not fixed by the test. With exactly one entry ensured,
    // the first one in the dictionary must be the one looked for, and reading it below is valid.
    ASSERT_TRUE(states && states->Size() == 1);
    SDF::Obj* bm = states->DictBegin()->second->FindObj("BM");
    ASSERT_NE(bm, nullptr);
    EXPECT_STREQ(bm->GetName(), "Multiply");

    dict = Make("/Subtype /Highlight /Rect [0 0 50 20] /C [0 1 0]");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    // A given /C replaces the yellow as the fill colour.
    EXPECT_NE(content.find("0 1 0 rg"), std::string::npos) << content;
}

TEST_F(MarkupAppearanceTest, Lines) {
    // Two halves from the middle; no /C, or no length: no appearance.
    SDF::Obj* dict = Make("/Subtype /Line /Rect [10 10 110 10] /L [10 10 110 10] /C [1 0 0]");
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    // The middle is (10 + 110) / 2 = 60. Each half is stroked as a path of its own, running from
    // there to its end.
    EXPECT_NE(content.find("60 10 m 10 10 l S"), std::string::npos) << content;
    EXPECT_NE(content.find("60 10 m 110 10 l S"), std::string::npos) << content;
    // The rectangle grows to the stroked pieces.
    EXPECT_EQ(Rect4(dict), std::vector<double>({9.5, 9.5, 110.5, 10.5}));

    dict = Make("/Subtype /Line /Rect [10 10 110 10] /L [10 10 110 10]");
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Annot(dict).GetAppearance(), nullptr);
    dict = Make("/Subtype /Line /Rect [0 0 1 1] /C [0]");
    // Building the Line is what writes the missing /L, as four zeros, so it has to come before the
    // check. Start and end then coincide, and the refresh below has no length to draw.
    Annots::Line without_l(dict);
    EXPECT_EQ(Rect4(dict, "L"), std::vector<double>({0, 0, 0, 0}));
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Annot(dict).GetAppearance(), nullptr);

    // Endings: the open arrow's two strokes meet at the start; the closed
    // arrow is filled only with /IC.
    dict = Make("/Subtype /Line /Rect [0 0 120 20] /L [10 10 110 10] /C [0]"
                " /LE [/OpenArrow /ClosedArrow] /IC [1 0 0]");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    // The open arrow lets its half run up to the tip at 10, since nothing filled covers the end of
    // the line.
    EXPECT_NE(content.find("60 10 m 10 10 l"), std::string::npos) << content;
    EXPECT_NE(content.find("110 10 l"), std::string::npos) << content;
    // The end point's half is written last, so the final operator belongs to the closed arrow: B
    // fills it with /IC and strokes it with /C.
    EXPECT_EQ(content.substr(content.size() - 3), " B ") << content;
    EXPECT_EQ(Annots::Line(dict).GetStartStyle(), Annots::LineEnding::e_OpenArrow);
    // A name that is not a known style reads as e_Unknown, not as e_None.
    EXPECT_EQ(Annots::Line(Make("/Subtype /Line /L [0 0 1 1] /LE [/Foo /None]")).GetStartStyle(),
              Annots::LineEnding::e_Unknown);

    // /L moves with the rectangle.
    dict = Make("/Subtype /Line /Rect [0 0 100 100] /L [10 10 90 90]");
    Annots::Line(dict).ChangeRectImpl(Rect(0, 0, 200, 100));
    // The points scale with the whole rectangle: x doubles and y stays. No border is taken off
    // first; with an inset of 0.5 the 10 would become about 19.6.
    EXPECT_EQ(Rect4(dict, "L"), std::vector<double>({20, 10, 180, 90}));
    // The subtype is /Ink, yet the complaint is about /L: the length of the array is what gets
    // checked here.
    EXPECT_EQ(testing::CaughtException(
                  [&] { Annots::Line(Make("/Subtype /Ink /L [1 2]")).GetEndPoint(); })
                  .message,
              "Line annotation does not have a correct L entry, which is required.");
}

} // namespace
} // namespace PDF
} // namespace vqz
