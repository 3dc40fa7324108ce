// Default-appearance strings read into a graphics state.
#include "PDF/Annots/DAParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

// Object 1 is the resource dictionary, 2 a font, 3.. the strings under test.
class DAParserTest : public ::testing::Test {
protected:
    // Fonts named by the strings need the SDK's built-in font data.
    static void SetUpTestSuite() { Folian::Initialize(); }
    void Open(const std::vector<std::string>& strings) {
        testing::ContentDoc d;
        d.Object("<< /Font << /Helv 2 0 R >> /ExtGState << /Half << /LW 7 >> >> "
                 "/ColorSpace << /Cs1 /DeviceCMYK >> >>");
        d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        for (const std::string& s : strings)
            d.Object(s);
        d.Page("");
        doc = d.Open();
    }
    SDF::Obj* Obj(int n) { return doc->GetSDFDoc().GetObj(n); }
    GStateImpl& Parse(DAParser& parser, int n) {
        parser.Parse(builder, nullptr, Obj(n), nullptr, Obj(1));
        return *builder.GetGStateImpl();
    }

    std::unique_ptr<PDFDoc> doc;
    ElementBuilderImpl builder;
};

std::vector<double> Components(const ColorValue& c, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(c[static_cast<size_t>(i)]);
    return v;
}

TEST_F(DAParserTest, OperatorTable) {
    struct Case {
        const char* da;
        std::vector<double> fill;    // in the fill space's components
        std::vector<double> stroke;  // in the stroke space's components
        const char* font_name;
        double font_size;  // the parser's remembered size
        double state_size;
    };
    const std::vector<Case> cases = {
        {"0 g /Helv 12 Tf", {0}, {0}, "Helv", 12, 12},
        {"1 0 0 rg 0 0 1 RG", {1, 0, 0}, {0, 0, 1}, "", 0, 0},
        // sc with two operands is dropped; parsing goes on.
        {"0.5 0.5 sc 0.25 g", {0.25}, {0}, "", 0, 0},
        // Tf without a name: no effect.
        {"12 Tf", {0}, {0}, "", 0, 0},
        {"/Helv 0 Tf", {0}, {0}, "Helv", 0, 0},
        // Only the first character of G is tested.
        {"0.3 Gx", {0}, {0.3}, "", 0, 0},
        {"", {0}, {0}, "", 0, 0},
        // A font that is not among the resources: remembered, not set.
        {"/Helv 9 Tf /Nope 10 Tf", {0}, {0}, "Nope", 10, 0},
        {"0 0 0 1 k 1 0 0 0 K", {0, 0, 0, 1}, {1, 0, 0, 0}, "", 0, 0},
        {"/DeviceRGB cs 0 1 0 sc /Cs1 CS 0.1 0.2 0.3 0.4 SC", {0, 1, 0}, {0.1, 0.2, 0.3, 0.4},
         "", 0, 0},
        {"/DeviceGray cs 0.6 scn", {0.6}, {0}, "", 0, 0},
        // Unknown keywords and wrong operands.
        {"1 2 foo 0.7 g (x) g /A 1 rg", {0.7}, {0}, "", 0, 0},
    };
    std::vector<std::string> strings;
    for (const Case& c : cases)
        strings.push_back("(" + std::string(c.da) + ")");
    Open(strings);
    DAParser parser(&doc->GetSDFDoc().GetImpl());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.da);
        GStateImpl& gs = Parse(parser, static_cast<int>(i) + 3);
        EXPECT_EQ(gs.GetFillColorSpace().GetComponentNum(), static_cast<int>(c.fill.size()));
        EXPECT_EQ(Components(gs.GetFillColor(), static_cast<int>(c.fill.size())), c.fill);
        EXPECT_EQ(gs.GetStrokeColorSpace().GetComponentNum(), static_cast<int>(c.stroke.size()));
        EXPECT_EQ(Components(gs.GetStrokeColor(), static_cast<int>(c.stroke.size())), c.stroke);
        EXPECT_EQ(parser.GetFontName(), c.font_name);
        EXPECT_EQ(parser.GetFontSize(), c.font_size);
        EXPECT_EQ(gs.GetFontSize(), c.state_size);
        EXPECT_TRUE(builder.HasTextMatrix());
    }
}

TEST_F(DAParserTest, LineAndTextState) {
    Open({"(2 w 1 J 2 j [3 1] 0.5 d 0.2 i 0.5 Tc 2 Tw 90 Tz 14 TL 2 Tr 3 Ts 1 0 0 1 5 6 Tm)",
          "(/Half gs /Saturation ri)"});
    DAParser parser(&doc->GetSDFDoc().GetImpl());
    GStateImpl& gs = Parse(parser, 3);
    EXPECT_EQ(gs.GetLineWidth(), 2);
    EXPECT_EQ(gs.GetLineCap(), 1);
    EXPECT_EQ(gs.GetLineJoin(), 2);
    std::vector<double> dash;
    gs.GetDashArray(dash);
    EXPECT_EQ(dash, (std::vector<double>{3, 1}));
    EXPECT_EQ(gs.GetDashPhase(), 0.5);
    EXPECT_EQ(gs.GetFlatness(), 0.2);
    EXPECT_EQ(gs.GetCharSpacing(), 0.5);
    EXPECT_EQ(gs.GetWordSpacing(), 2);
    EXPECT_EQ(gs.GetHorizontalScale(), 90);
    EXPECT_EQ(gs.GetLeading(), 14);
    EXPECT_EQ(gs.GetTextRenderMode(), 2);
    EXPECT_EQ(gs.GetTextRise(), 3);
    EXPECT_EQ(builder.GetTextMatrix().m_h, 5);
    EXPECT_EQ(builder.GetTextMatrix().m_v, 6);

    // Each parse starts from a fresh state.
    GStateImpl& next = Parse(parser, 4);
    EXPECT_EQ(next.GetLineWidth(), 7);
    EXPECT_EQ(next.GetLineCap(), 0);
    EXPECT_EQ(next.GetRenderingIntent(), 2);  // saturation
}

TEST_F(DAParserTest, TextCutOffInsideAnObjectIsAnError) {
    Open({"(/Helv 12 Tf \\(abc)", "(/Helv 12 Tf [1 2)", "(<4142)", "(<< /A 1)", "(1 g)"});
    DAParser parser(&doc->GetSDFDoc().GetImpl());
    for (int n = 3; n <= 6; ++n)
        EXPECT_THROW(Parse(parser, n), Common::Exception) << n;
    // The parser is usable afterwards.
    EXPECT_EQ(Parse(parser, 7).GetFillColor()[0], 1);
}

} // namespace
} // namespace PDF
} // namespace vqz
