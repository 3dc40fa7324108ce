// The element builder of generated content: arcs cut into Bezier pieces,
// rectangles, ellipses and text runs, and what the writer makes of them.
#include "PDF/Content/ElementBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterTestUtil.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "SDF/Indirect.h"

namespace vqz::PDF::testing {
namespace {

using vqz::test::ReadAll;

constexpr double kRad = 3.14159265358979323846 / 180;

struct ArcCase {
    double start, sweep;
    // End angles of the pieces, in degrees.
    std::vector<double> ends;
};

TEST(ElementBuilderTest, ArcsAreCutIntoQuarterTurnPieces) {
    const ArcCase cases[] = {
        {0, 360, {90, 180, 270, 360}},
        {0, 100, {90, 100}},
        {0, 91, {90, 91}},  // 1 degree is more than 0.01 radian
        {0, 90.5, {90.5}},
        {30, -100, {-60, -70}},
        {450, 45, {135}},  // the start is taken modulo a full turn
        {0, 720, {90, 180, 270, 360}},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.sweep));
        // The unit circle, around the origin.
        std::vector<PointD> points;
        ArcToBezierPoints(-1, -1, 2, 2, c.start, c.sweep, points);
        ASSERT_EQ(points.size(), 1 + 3 * c.ends.size());
        EXPECT_NEAR(points[0].x, std::cos(c.start * kRad), 1e-12);
        EXPECT_NEAR(points[0].y, std::sin(c.start * kRad), 1e-12);
        for (size_t k = 0; k < c.ends.size(); ++k) {
            EXPECT_NEAR(points[3 * k + 3].x, std::cos(c.ends[k] * kRad), 1e-12) << k;
            EXPECT_NEAR(points[3 * k + 3].y, std::sin(c.ends[k] * kRad), 1e-12) << k;
        }
    }
    // The control points of a quarter on a 100 x 50 box.
    std::vector<PointD> quarter;
    ArcToBezierPoints(0, 0, 100, 50, 0, 90, quarter);
    const double k = 4.0 / 3 * (std::sqrt(2.0) - 1);
    EXPECT_NEAR(quarter[1].x, 100, 1e-9);
    EXPECT_NEAR(quarter[1].y, 25 + 25 * k, 1e-9);
    EXPECT_NEAR(quarter[2].x, 50 + 50 * k, 1e-9);
    EXPECT_NEAR(quarter[3].y, 50, 1e-9);

    // No sweep, or values that are not numbers: the list is left alone.
    std::vector<PointD> kept(2);
    ArcToBezierPoints(0, 0, 10, 10, 0, 0, kept);
    ArcToBezierPoints(0, 0, 10, 10, 0, 1e-12, kept);
    ArcToBezierPoints(0, 0, NAN, 10, 0, 90, kept);
    ArcToBezierPoints(0, 0, 10, 10, 0, INFINITY, kept);
    EXPECT_EQ(kept.size(), 2u);
}

std::vector<int> Operators(const Element& e) {
    return std::vector<int>(e.GetPathOperators(), e.GetPathOperators() + e.GetPathOperatorCount());
}

TEST(ElementBuilderTest, PathsAreWrittenOneElementAtATime) {
    PDFDoc doc;
    ElementWriterImpl writer;
    writer.BeginNewStream(doc.GetSDFDoc(), false);
    ElementBuilder builder;

    Element& box = builder.MakeRect(0, 0, 100, 50);
    EXPECT_EQ(box.GetType(), Element::e_path);
    box.SetPathFill(true);
    writer.WriteElement(box);
    // The next element starts empty; the paint marks stay.
    Element& ellipse = builder.MakeEllipse(50, 25, 50, 25);
    EXPECT_EQ(Operators(ellipse), (std::vector<int>{1, 3, 3, 3, 3, 6}));
    EXPECT_DOUBLE_EQ(ellipse.GetPathPoints()[0], 100);
    EXPECT_DOUBLE_EQ(ellipse.GetPathPoints()[1], 25);
    EXPECT_TRUE(ellipse.IsFilled());
    ellipse.SetPathFill(false);
    ellipse.SetPathStroke(true);
    writer.WriteElement(ellipse);

    // An arc joins the current path with a line; no sweep adds nothing.
    builder.MakeRect(0, 0, 1, 1);
    builder.AppendArc(0, 0, 10, 10, 0, 0);
    EXPECT_EQ(Operators(builder.GetImpl()), (std::vector<int>{5}));
    Element& arc = builder.AppendArc(0, 0, 10, 10, 0, 180);
    EXPECT_EQ(Operators(arc), (std::vector<int>{5, 2, 3, 3}));

    const std::string written = ReadAll(*writer.End()->GetDecodedStream());
    EXPECT_EQ(written.substr(0, 17), "0 0 100 50  re\rf\r");
    EXPECT_EQ(written.substr(17, 9), "100 25 m\r");
    EXPECT_EQ(written.substr(written.size() - 4), "h\rS\r");
}

TEST(ElementBuilderTest, TextRunsForSimpleAndCompositeFonts) {
    ContentDoc d;
    const int simple = d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                " /Encoding /WinAnsiEncoding"
                                " /FirstChar 196 /LastChar 196 /Widths [667] >>");
    const int cid = d.Object("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X"
                             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity)"
                             " /Supplement 0 >> /DW 500 /FontDescriptor << /Flags 4 >> >>");
    const int composite = d.Object("<< /Type /Font /Subtype /Type0 /BaseFont /X"
                                   " /Encoding /Identity-H /DescendantFonts [" + Ref(cid) +
                                   "] >>");
    d.Page("");
    std::unique_ptr<PDFDoc> doc = d.Open();
    const Font helvetica(doc->GetSDFDoc().GetObj(simple));
    const Font type0(doc->GetSDFDoc().GetObj(composite));

    ElementBuilder builder;
    Element& begin = builder.MakeTextBegin(helvetica, 12);
    EXPECT_EQ(begin.GetType(), Element::e_text_begin);
    EXPECT_TRUE(begin.HasTextMatrix());
    EXPECT_EQ(begin.GetGState()->GetFontSize(), 12);

    const UString a_umlaut(static_cast<UString::Unicode>(0xC4));
    Element& run = builder.MakeTextRunForFont(a_umlaut, helvetica);
    EXPECT_EQ(run.GetType(), Element::e_text);
    ASSERT_EQ(run.GetTextDataSize(), 1u);
    EXPECT_EQ(run.GetTextData()[0], 0xC4);
    EXPECT_DOUBLE_EQ(run.GetTextLength(), 0.667 * 12);
    // Through the font's encoding: the euro sign is 0x80 in WinAnsi; a
    // character it lacks is left out.
    const UString::Unicode euro_smile[] = {0x20AC, 0x263A, 0};
    Element& euro = builder.MakeTextRunForFont(UString(euro_smile), helvetica);
    ASSERT_EQ(euro.GetTextDataSize(), 1u);
    EXPECT_EQ(euro.GetTextData()[0], 0x80);

    // Identity-H: two-byte codes.
    Element& wide = builder.MakeTextRunForFont(a_umlaut, type0);
    ASSERT_EQ(wide.GetTextDataSize(), 2u);
    EXPECT_EQ(wide.GetTextData()[0], 0x00);
    EXPECT_EQ(wide.GetTextData()[1], 0xC4);
    const UString::Unicode units[] = {0x263A};
    Element& smile = builder.MakeUnicodeTextRun(units, 1, type0, 10);
    EXPECT_EQ(smile.GetTextData()[0], 0x26);
    EXPECT_EQ(smile.GetGState()->GetFontSize(), 10);
    Element& bytes = builder.MakeTextRun("AB", helvetica, 9);
    EXPECT_EQ(bytes.GetTextDataSize(), 2u);

    EXPECT_THROW(builder.MakeTextRunForFont(a_umlaut, Font()), Common::Exception);
}

} // namespace
} // namespace vqz::PDF::testing
