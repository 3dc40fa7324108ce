// The shadow element records edits in front of an element read from content;
// the glyph-path element presents an outline as a path of a text element.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GlyphPathElement.h"
#include "PDF/Content/ShadowElement.h"
#include "Filters/FilterTestUtil.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"

namespace vqz::PDF::testing {
namespace {

// Builds a one-page document around `content`. The widths give 'a' 500 and 'b' 600 thousandths of
// the font size, so at size 10 they advance by 5 and 6; the text expectations below rest on these
// numbers.
std::unique_ptr<PDFDoc> PageOf(const std::string& content) {
    ContentDoc d;
    const int font = d.Object(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 /LastChar 98"
        " /Widths [500 600] >>");
    const int image = d.Stream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8", "x");
    d.Page(Ref(d.Stream("", content)),
           "<< /Font << /F1 " + Ref(font) + " >> /XObject << /I " + Ref(image) + " >> >>");
    return d.Open();
}

TEST(ShadowElementTest, EditsStayInTheShadowUntilTheNextAttach) {
    std::unique_ptr<PDFDoc> doc = PageOf("2 w 0 0 m 10 10 l S BT /F1 10 Tf 1 0 0 1 5 5 Tm (a) Tj ET");
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* path = reader.Next();
    ShadowElement shadow;
    shadow.Attach(path);

    const double points[] = {0, 0, 1, 1, 2, 2};
    const uint8_t ops[] = {Element::e_moveto, Element::e_lineto, Element::e_lineto};
    // The counts here are of coordinates, not points: 6 stands for three x, y pairs, and the 4
    // read from the page path stands for its two points.
    shadow.SetPathPoints(points, 6);
    shadow.SetPathOperators(ops, 3);
    EXPECT_EQ(shadow.GetPathPointCount(), 6);
    EXPECT_EQ(path->GetPathPointCount(), 4);
    shadow.SetPathStroke(false);
    EXPECT_FALSE(shadow.IsStroked());
    EXPECT_TRUE(path->IsStroked());
    shadow.GetGState()->SetLineWidth(3);
    EXPECT_EQ(shadow.GetGState()->GetLineWidth(), 3);
    EXPECT_EQ(path->GetGState()->GetLineWidth(), 2);
    // The image is the second object that PageOf adds, after the font, so reordering the calls
    // there changes what this lookup finds.
    SDF::Obj* image = doc->GetSDFDoc().GetObj(2);
    shadow.SetXObject(image);  // no type check, unlike the element object
    EXPECT_EQ(shadow.GetXObject(), image);
    shadow.SetTextMatrix(2, 0, 0, 2, 0, 0);
    EXPECT_TRUE(shadow.HasTextMatrix());

    // The shadow's edits are what the writer writes.
    ElementWriterImpl writer;
    writer.BeginNewStream(doc->GetSDFDoc());
    shadow.SetXObject(nullptr);
    writer.WriteElement(shadow);
    // Line width, points and paint operator come from the shadow: `3 w` rather than the page's `2
    // w`, three points rather than two, and `n` because the stroke was turned off on a path that
    // has no fill.
    EXPECT_EQ(vqz::test::ReadAll(*writer.End()->GetDecodedStream()), "3 w\r0 0 m\r1 1 l\r2 2 l\rn\r");

    reader.Next();  // BT
    Element* text = reader.Next();
    shadow.Attach(text);
    // The text matrix set on the shadow before must not survive the new Attach: it may report one
    // here if the text element has its own.
    EXPECT_FALSE(shadow.HasTextMatrix() && !text->HasTextMatrix());
    // The width is back to the page's 2, so Attach also dropped the edited graphics state in which
    // it was 3.
    EXPECT_EQ(shadow.GetGState()->GetLineWidth(), 2);
    double x = 0, y = 0;
    text->GetTextPos(x, y);
    EXPECT_DOUBLE_EQ(x, 5);  // one 'a' of 500 at size 10

    const uint8_t ab[] = {'a', 'b', 'b'};
    shadow.SetTextData(ab, 3);
    // The new codes are measured here: 5 for 'a' and 6 for each 'b' give a length of 17, while the
    // attached element keeps its own 5.
    shadow.UpdateTextMetrics();
    shadow.GetTextPos(x, y);
    EXPECT_DOUBLE_EQ(x, 5 + 6 + 6);
    EXPECT_DOUBLE_EQ(shadow.GetTextLength(), 17);
    EXPECT_DOUBLE_EQ(text->GetTextLength(), 5);
    std::string codes;
    double last_x = -1;
    for (CharIterator it = shadow.GetCharIterator(); it != shadow.GetCharIteratorEnd(); ++it) {
        codes += static_cast<char>(it.GetCharCode());
        last_x = it.GetX();
    }
    EXPECT_EQ(codes, "abb");
    // The iterator gives the start of a character, so the last one lies at 5 + 6 = 11 and not at
    // the end of the text, 17.
    EXPECT_DOUBLE_EQ(last_x, 11);
}

TEST(ShadowElementTest, GlyphPathAnswersAsAPathOfItsTextElement) {
    std::unique_ptr<PDFDoc> doc = PageOf("2 0 0 2 0 0 cm BT /F1 10 Tf (a) Tj ET");
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    reader.Next();
    Element* text = reader.Next();
    // Four operators go with three points, as closepath takes no coordinates.
    const uint8_t ops[] = {Element::e_moveto, Element::e_lineto, Element::e_lineto, Element::e_closepath};
    const double pts[] = {0, 0, 1, 0, 1, 1};
    GlyphPathElement glyph;
    glyph.SetTextElement(text);
    glyph.SetOutline(ops, 4, pts, 6);
    glyph.SetPaint(false, false, true);
    EXPECT_EQ(glyph.GetType(), Element::e_path);
    EXPECT_TRUE(glyph.IsWindingFill());
    EXPECT_TRUE(glyph.IsFilled());
    EXPECT_FALSE(glyph.IsStroked());
    EXPECT_EQ(glyph.GetCTM(), Common::Matrix2D(2, 0, 0, 2, 0, 0));
    // The same state object is expected, not an equal copy, so a change made through one element
    // shows in the other.
    EXPECT_EQ(glyph.GetGState(), text->GetGState());
    EXPECT_EQ(glyph.GetStructMCID(), -1);
    EXPECT_EQ(glyph.GetCharIterator(), glyph.GetCharIteratorEnd());
    Rect box;
    ASSERT_TRUE(glyph.GetBBox(box));
    // The outline's far corner (1, 1) comes out at (2, 2): the page's `cm` scales it, while the
    // font size of 10 does not.
    EXPECT_EQ(box.x2, 2);
    EXPECT_EQ(box.y2, 2);
}

} // namespace
} // namespace vqz::PDF::testing
