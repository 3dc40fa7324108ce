// The element writer: content read from small pages is written back and the
// bytes compared with what the writer must produce; pages and streams as
// targets; the graphics-state writer's choices; refused paths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/ShadowElement.h"
#include "PDF/ElementTestUtil.h"
#include "SDF/Name.h"

namespace vqz::PDF::testing {
namespace {

using vqz::test::ReadAll;

// Widths for the codes 'A' (65) to 'z' (122), so no font program is needed.
std::string FontText() {
    // One width for each code from 65 to 122 makes 58 entries, which is what /FirstChar and
    // /LastChar declare. A change to the loop bounds has to be made in the dictionary text too.
    std::string widths;
    for (int c = 65; c <= 122; ++c)
        widths += "500 ";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 122"
           " /Widths [" + widths + "] >>";
}

// A page of one content stream with a font, ExtGState dictionaries, an image
// and a form, and optional extra page entries.
std::unique_ptr<PDFDoc> PageOf(const std::string& content, const std::string& extra = "",
                               const std::string& font_extra = "") {
    ContentDoc d;
    std::string font = FontText();
    // The font text ends in ">>", so inserting two characters before its end puts the extra
    // entries inside the dictionary. An empty font_extra leaves the font as it was.
    font.insert(font.size() - 2, font_extra);
    const int f = d.Object(font);
    const int image = d.Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
                               " /ColorSpace /DeviceGray", "x");
    const int form = d.Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m S");
    const int group = d.Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]"
                               " /Group << /S /Transparency >>", "");
    // The mask is the fifth object made here, after the font, image, form and group.
    // ExtGStateDictionaryGathersEveryChangeOfOneElement fetches it as object 5, so an object added
    // before this one breaks that test.
    const int mask = d.Object("<< /S /Luminosity /G " + Ref(group) + " >>");
    const int stream = d.Stream("", content);
    d.Page(Ref(stream),
           "<< /Font << /F1 " + Ref(f) + " >> /XObject << /I " + Ref(image) + " /X " + Ref(form) +
               " >> /ExtGState << /A << /ca 0.5 >> /B << /ca 1 >> /M << /BM /Multiply /ca 0.5 >>"
               " /S << /SMask " + Ref(mask) + " >> /N << /SMask /None >> >> >>",
           extra);
    return d.Open();
}

// Reads through the stream's filters, so the same comparison works for compressed and plain
// streams.
std::string Decoded(SDF::Obj* stream) { return ReadAll(*stream->GetDecodedStream()); }

// Every element of page `number` written with `writer`.
void CopyPage(PDFDoc& doc, ElementWriterImpl& writer, int number = 1) {
    // The caller begins the writer beforehand and ends it afterwards. That lets one helper serve
    // new streams and lets a test look at the stream that End returns.
    ElementReaderImpl reader;
    reader.Begin(PageObj(doc, number), nullptr);
    while (Element* e = reader.Next())
        writer.WriteElement(*e);
}

// The content the writer makes of the page's elements on a new stream.
std::string Rewritten(const std::string& content) {
    // The document has to outlive the call to Decoded, because the new stream belongs to it. Each
    // call also gets a fresh writer, so the expected resource names start from 0 again: the page's
    // /F1 comes back as /F0.
    std::unique_ptr<PDFDoc> doc = PageOf(content);
    ElementWriterImpl writer;
    writer.BeginNewStream(doc->GetSDFDoc());
    CopyPage(*doc, writer);
    return Decoded(writer.End());
}

// The expected text depends on what the writer believes is already in force. In the colour case
// the first fill needs "1 0 0 rg" because the space changes, the second only "0 1 0 scn" because
// the space is now RGB, and the third nothing. Likewise "0.5 G" becomes "0.5 SCN", since the
// initial space is already DeviceGray.
TEST(ElementWriterTest, ElementsAreWrittenAsMinimalContent) {
    // Expected strings are compared byte by byte: lines end in \r and "re" has two spaces before
    // it. The case with a zero byte in its image data passes explicit lengths, 46 and 75, because
    // a plain literal would be cut at that byte; editing the text means recounting them. Its row
    // of 9 one-bit pixels fills two bytes.
    const struct {
        std::string content;
        std::string written;
    } cases[] = {
        {"10 20 m 30.5 40 l h S", "10 20 m\r30.5 40 l\rh\rS\r"},
        {"0 0 100 50 re f", "0 0 100 50  re\rf\r"},
        {"0 0 m 1 2 3 4 5 6 c B*", "0 0 m\r1 2 3 4 5 6 c\rB*\r"},
        {"0 0 m 1 1 l W* n 0 0 m b", "0 0 m\r1 1 l\rW*\rn\r0 0 m\rh\rB\r"},
        // Runs without adjustment merge into one string; adjustments make a TJ.
        {"BT /F1 12 Tf (A) Tj (B) Tj [-120 (C)] TJ ET", "BT\r/F0 12 Tf\r[(AB)-120(C)] TJ\rET\r"},
        {"BT /F1 12 Tf (x) Tj ET", "BT\r/F0 12 Tf\r(x) Tj\rET\r"},
        {"BT /F1 12 Tf [-50 (x)] TJ ET", "BT\r/F0 12 Tf\r[-50(x)] TJ\rET\r"},
        {"BT /F1 12 Tf 1 0 0 1 5 5.25 Tm (x) Tj ET", "BT\r1 0 0 1 5 5.25 Tm\r/F0 12 Tf\r(x) Tj\rET\r"},
        {"BT /F1 12 Tf 14 TL T* (x) Tj 3 -14 Td (y) Tj ET",
         "BT\r14 TL\r/F0 12 Tf\rT*\r(x) Tj\r3 -14 Td\r(y) Tj\rET\r"},
        // Only what differs from the written state is written.
        {"1 0 0 rg 0 0 m f 0 1 0 rg 0 0 m f 0 1 0 rg 0 0 m f",
         "1 0 0 rg\r0 0 m\rf\r0 1 0 scn\r0 0 m\rf\r0 0 m\rf\r"},
        // The same space: the components alone.
        {"0.5 G 0 0 m S", "0.5 SCN\r0 0 m\rS\r"},
        {"0 0 0 1 K 0 0 m S", "0 0 0 1 K\r0 0 m\rS\r"},
        {"1 J 0.25 w 2 j 3 M 0.5 i 0 0 m S", "0.5 i\r1 J\r2 j\r0.25 w\r3 M\r0 0 m\rS\r"},
        {"[3 2] 0 d 0 0 m S [3 2] 1 d 0 0 m S [] 0 d 0 0 m S",
         "[3 2 ] 0 d\r0 0 m\rS\r[3 2 ] 1 d\r0 0 m\rS\r[] 0 d\r0 0 m\rS\r"},
        {"/Perceptual ri 0 0 m S", "/Perceptual ri\r0 0 m\rS\r"},
        {"q 2 0 0 2 10 10 cm 0 0 m S Q 0 0 m S", "q\r2 0 0 2 10 10 cm\r0 0 m\rS\rQ\r0 0 m\rS\r"},
        // Equal ExtGState dictionaries are shared; names count across categories.
        {"/A gs 0 0 m S /B gs 0 0 m S /A gs 0 0 m S",
         "/G0 gs\r0 0 m\rS\r/G1 gs\r0 0 m\rS\r/G0 gs\r0 0 m\rS\r"},
        {"/A gs /I Do /X Do /I Do", "/G0 gs\r/Im1 Do\r/Fm2 Do\r/Im1 Do\r"},
        // A soft mask is applied where the CTM equals the one it was set under.
        {"/S gs 2 0 0 2 0 0 cm 0 0 m S", "/G0 gs\r2 0 0 2 0 0 cm\r0 0 m\rS\r"},
        {"2 0 0 2 0 0 cm /S gs 0 0 m S /N gs 0 0 m S",
         "2 0 0 2 0 0 cm\r/G0 gs\r0 0 m\rS\r/G1 gs\r0 0 m\rS\r"},
        {"/Tag BMC /Tag MP EMC", "/Tag BMC\r/Tag MP\rEMC\r"},
        {"/Tag << /MCID 3 >> BDC EMC", "/Tag <</MCID 3>> BDC\rEMC\r"},
        {"BI /W 2 /H 1 /BPC 8 /CS /G /I true ID \x01\xfe EI",
         "BI\r/W 2/H 1/BPC 8\r/CS /G\r/I true\r/Intent /RelativeColorimetric\rID\r\x01\xfe\rEI\r"},
        {std::string("BI /W 9 /H 1 /BPC 1 /IM true /D [1 0] ID \x80\x00 EI", 46),
         std::string("BI\r/W 9/H 1/BPC 1\r/D [1 0]\r/IM true\r/Intent /RelativeColorimetric\rID\r"
                     "\x80\x00\rEI\r", 75)},
        // A text run that no other element follows is written at End.
        {"BT /F1 12 Tf (x) Tj", "BT\r/F0 12 Tf\r(x) Tj\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rewritten(c.content), c.written) << c.content;
}

TEST(ElementWriterTest, ExtGStateDictionaryGathersEveryChangeOfOneElement) {
    // /M sets both a blend mode and an opacity. The writer must collect them in one dictionary and
    // emit one gs, not one for each change.
    std::unique_ptr<PDFDoc> doc = PageOf("/M gs 0 0 m S");
    ElementWriterImpl writer;
    writer.BeginNewStream(doc->GetSDFDoc());
    CopyPage(*doc, writer);
    SDF::Obj* stream = writer.End();
    EXPECT_EQ(Decoded(stream), "/G0 gs\r0 0 m\rS\r");
    SDF::Obj* g0 = stream->FindObj("Resources")->FindObj("ExtGState")->FindObj("G0");
    ASSERT_NE(g0, nullptr);
    EXPECT_TRUE(g0->IsIndirect());
    EXPECT_STREQ(g0->FindObj("BM")->GetName(), "Multiply");
    EXPECT_EQ(g0->FindObj("ca")->GetNumber(), 0.5);
    // Exactly two entries: the dictionary carries only what differs from the state already
    // written, so an added default entry would fail here.
    EXPECT_EQ(g0->Size(), 2u);

    std::unique_ptr<PDFDoc> masked = PageOf("/S gs 0 0 m S");
    SDF::Obj* mask = masked->GetSDFDoc().GetObj(5);  // the /SMask dictionary
    // The same writer is used again for another document. Its name counter runs on, so the mask's
    // dictionary is G1 here, although a fresh writer would call it G0.
    writer.BeginNewStream(masked->GetSDFDoc());
    CopyPage(*masked, writer);
    SDF::Obj* res = writer.End()->FindObj("Resources");
    // Pointer equality shows that the new dictionary refers to the document's own mask object and
    // not to a copy.
    EXPECT_EQ(res->FindObj("ExtGState")->FindObj("G1")->FindObj("SMask"), mask);
}

TEST(ElementWriterTest, SubstitutedFontsRecordTheCodesTheyShow) {
    // The two strings show b, a and a. The empty /_Subst array in the font is what the writer
    // fills in.
    std::unique_ptr<PDFDoc> doc = PageOf("BT /F1 12 Tf (ba) Tj (a) Tj ET", "", " /_Subst []");
    ElementWriterImpl writer;
    writer.BeginNewStream(doc->GetSDFDoc());
    CopyPage(*doc, writer);
    writer.End();
    // The source page is read again because the codes are recorded in the font dictionary that it
    // shares with the new stream. The first Next passes the text begin, the second returns the run
    // whose state holds the font.
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    reader.Next();
    SDF::Obj* subst =
        reader.Next()->GetGState()->GetFont().GetImpl()->GetSDFObj()->FindObj("_Subst");
    // Three glyphs leave two entries: repeats are dropped and the codes are in ascending order,
    // although b was shown first. Each entry is 2^32 plus the code times 2^24, so for 'a' (97) it
    // is 4294967296 + 1627389952 = 5922357248, which a double holds exactly.
    ASSERT_EQ(subst->Size(), 2u);
    EXPECT_EQ(subst->GetAt(0)->GetNumber(), 4294967296.0 + ('a' * 16777216.0));
    EXPECT_EQ(subst->GetAt(1)->GetNumber(), 4294967296.0 + ('b' * 16777216.0));
}

TEST(ElementWriterTest, RotatedPageGetsTheInverseOfItsBoxMatrix) {
    ContentDoc d;
    d.Page("", "<< >>", "/Rotate 90 /MediaBox [0 0 612 792]");
    // ContentDoc writes its own MediaBox first; the later one wins in the dictionary.
    std::unique_ptr<PDFDoc> doc = d.Open();
    SDF::Obj* page = PageObj(*doc);
    // The 612 in the expected matrix is the width set here.
    page->PutRect("MediaBox", 0, 0, 612, 792);
    ElementWriterImpl writer;
    writer.Begin(page, ElementWriterImpl::e_underlay);
    SDF::Obj* stream = writer.End();
    // The matrix takes a point of the upright, rotated view back to page space by x = 612 - y', y
    // = x'. The view's lower left corner (0, 0) thus lands on (612, 0), the lower right corner of
    // the unrotated page. No element was written, yet the q, cm and Q are there.
    EXPECT_EQ(Decoded(stream), " q\r0 1 -1 0 612 0 cm\r Q ");
    // The page had no content before, so /Contents is the stream itself and not an array.
    EXPECT_EQ(page->FindObj("Contents"), stream);
    EXPECT_TRUE(stream->FindObj("Filter") != nullptr);
}

TEST(ElementWriterTest, TwoOverlaysCloseTheOpenGroupsOnceAndWrapTheOldContentOnce) {
    // Two q and one Q leave one group open at the end of the old content, which the overlay has to
    // close before it draws.
    std::unique_ptr<PDFDoc> doc = PageOf("q q 0 0 m S Q");
    SDF::Obj* page = PageObj(*doc);
    SDF::Obj* old = page->FindObj("Contents");
    ElementBuilderImpl e;
    e.Reset();
    e.MoveTo(1, 2);
    e.LineTo(3, 4);
    e.PaintPath(true, false, false, true);

    ElementWriterImpl writer;
    writer.Begin(page, ElementWriterImpl::e_overlay);
    writer.WriteElement(e);
    SDF::Obj* first = writer.End();
    // The leading Q closes the group the page left open. Counted over the whole array, the wrapper
    // opens one level, the old content two and closes one, the wrapper's Q closes another and this
    // Q the last, so the overlay starts at depth 0 in the page's initial state.
    EXPECT_EQ(Decoded(first), " Q\r q\r1 2 m\r3 4 l\rS\r Q ");
    SDF::Obj* contents = page->FindObj("Contents");
    ASSERT_TRUE(contents->IsArray());
    ASSERT_EQ(contents->Size(), 4u);
    EXPECT_EQ(Decoded(contents->GetAt(0)), " q ");
    EXPECT_TRUE(contents->GetAt(0)->FindObj("_q")->GetBool());
    EXPECT_EQ(contents->GetAt(1), old);
    EXPECT_EQ(Decoded(contents->GetAt(2)), " Q ");
    EXPECT_TRUE(contents->GetAt(2)->FindObj("_Q")->GetBool());
    EXPECT_EQ(contents->GetAt(3), first);
    // The marks _q, _Q and _qQ identify the streams the writer added.
    EXPECT_TRUE(first->FindObj("_qQ")->GetBool());

    writer.Begin(page, ElementWriterImpl::e_overlay);
    writer.WriteElement(e);
    SDF::Obj* second = writer.End();
    // The second overlay finds the old content already wrapped and balanced, so it has no leading
    // Q and adds just one stream. The array grows in place from 4 to 5, which is why the earlier
    // contents pointer can still be used.
    EXPECT_EQ(Decoded(second), " q\r1 2 m\r3 4 l\rS\r Q ");
    ASSERT_EQ(contents->Size(), 5u);
    EXPECT_EQ(contents->GetAt(4), second);
}

TEST(ElementWriterTest, UnderlayAndReplacementPlaceTheNewStream) {
    std::unique_ptr<PDFDoc> doc = PageOf("0 0 m S");
    SDF::Obj* page = PageObj(*doc);
    SDF::Obj* old = page->FindObj("Contents");
    ElementWriterImpl writer;
    writer.Begin(page, ElementWriterImpl::e_underlay);
    SDF::Obj* under = writer.End();
    SDF::Obj* contents = page->FindObj("Contents");
    ASSERT_TRUE(contents->IsArray());
    EXPECT_EQ(contents->GetAt(0), under);
    EXPECT_EQ(contents->GetAt(1), old);

    writer.Begin(page, ElementWriterImpl::e_replacement);
    // The resources are fetched while the writer is open and compared with the page's after End,
    // which proves that the page receives this same dictionary.
    SDF::Obj* res = writer.GetResources();
    SDF::Obj* replaced = writer.End();
    // A replacement has no old content to be shielded from, so without elements the stream is
    // empty, with no q and Q around it.
    EXPECT_EQ(Decoded(replaced), "");
    EXPECT_EQ(page->FindObj("Contents"), replaced);
    EXPECT_EQ(page->FindObj("Resources"), res);
}

TEST(ElementWriterTest, BeginStreamReplacesTheDataAndTheResources) {
    SDF::SDFDoc doc;
    SDF::Obj* stream = MakeStream(doc, "<< /Resources << /Font << >> >> >>", "old");
    ElementBuilderImpl e;
    e.Reset();
    e.Rect(0, 0, 10, 10);
    e.PaintPath(false, true, true, false);
    ElementWriter writer;
    // The false turns compression off, hence the missing /Filter checked below.
    writer.BeginStream(stream, false);
    writer.WriteElement(e);
    // WriteBuffer passes its bytes through unchanged, and they must follow the element already
    // written.
    writer.WriteBuffer(" EMC\r");
    EXPECT_EQ(writer.End(), stream);
    EXPECT_EQ(Decoded(stream), "0 0 10 10  re\rf*\r EMC\r");
    EXPECT_EQ(stream->FindObj("Filter"), nullptr);
    EXPECT_EQ(stream->FindObj("Resources")->FindObj("Font"), nullptr);
}

TEST(ElementWriterTest, GraphicsStateWrittenDirectlyConsumesTheTransform) {
    SDF::SDFDoc doc;
    ElementBuilderImpl e;
    e.Reset();
    GState& g = *e.GetGState();
    g.Concat(2, 0, 0, 2, 10, 10);
    g.SetLineCap(1);
    ElementWriterImpl writer;
    writer.BeginNewStream(doc);
    // The first call writes the cm and the J and resets the transform in g to identity. Since cm
    // multiplies onto the current matrix, a second one would scale by 4 instead of 2; the repeated
    // calls must therefore add nothing.
    writer.WriteGState(e, Element::e_path, g, true);
    EXPECT_EQ(g.GetTransform(), Common::Matrix2D());
    writer.WriteGState(e, Element::e_path, g, true);
    g.SetFont(Font(), 12);  // no font: nothing to write
    writer.WriteGState(e, Element::e_path, g, true);
    EXPECT_EQ(Decoded(writer.End()), "2 0 0 2 10 10 cm\r1 J\r");
}

TEST(ElementWriterTest, PathsTheWriterCannotWriteAreRefusedWhole) {
    SDF::SDFDoc doc;
    ElementBuilderImpl e;
    e.Reset();
    e.MoveTo(0, 0);
    e.PaintPath(true, false, false, true);
    ShadowElement shadow;
    // The shadow replaces only the operators and points; the stroke flag still comes from the
    // builder element, which is why the last path ends in S.
    shadow.Attach(&e);
    ElementWriterImpl writer;
    writer.BeginNewStream(doc);

    // A moveto and a cubic need 2 + 6 = 8 numbers, but only four are given.
    const uint8_t cubic[] = {Element::e_moveto, Element::e_cubicto};
    const double four[] = {0, 0, 1, 1};
    shadow.SetPathOperators(cubic, 2);
    shadow.SetPathPoints(four, 4);
    EXPECT_EQ(Thrown([&] { writer.WriteElement(shadow); }).GetMessage(), "Corrupted path data.");
    const uint8_t unknown[] = {Element::e_moveto, 9};
    shadow.SetPathOperators(unknown, 2);
    EXPECT_EQ(Thrown([&] { writer.WriteElement(shadow); }).GetMessage(), "Unknown path operator 9.");

    // A quadratic segment becomes its cubic.
    const uint8_t conic[] = {Element::e_moveto, Element::e_conicto};
    // Each cubic control point lies two thirds of the way from an end point to the quadratic
    // control point (3, 3): from (0, 0) that is (2, 2), from (6, 0) it is (4, 2).
    const double six[] = {0, 0, 3, 3, 6, 0};
    shadow.SetPathOperators(conic, 2);
    shadow.SetPathPoints(six, 6);
    writer.WriteElement(shadow);
    // Only the third path appears. The refused ones left no stray "0 0 m" behind, and the writer
    // stayed usable after both exceptions.
    EXPECT_EQ(Decoded(writer.End()), "0 0 m\r2 2 4 2 6 0 c\rS\r");
    EXPECT_EQ(e.GetPathOperatorCount(), 1);  // the element itself is unchanged
}

TEST(ElementWriterTest, IdleWriterAndNullPageAreErrors) {
    ElementWriterImpl writer;
    EXPECT_EQ(Thrown([&] { writer.End(); }).GetMessage(), "The element writer has not begun");
    const Common::Exception e = Thrown([&] { writer.Begin(nullptr, 1); });
    // The exception also records the condition that failed and the qualified function name, so
    // renaming either one breaks this test.
    EXPECT_EQ(e.GetConditionalExpression(), "m_page");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::ElementWriterImpl::Begin");
}

} // namespace
} // namespace vqz::PDF::testing
