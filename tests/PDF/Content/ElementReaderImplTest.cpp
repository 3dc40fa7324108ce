/*
 * Runs short content streams through a reader at page level and checks the elements, the graphics
 * state and the logged issues that result. Content is wrapped in a one-page document, Begin opens
 * the page, Next hands out elements until it gives null, and End closes the reading. A Next that
 * throws need not end the reading, since later calls can go on with the content that follows.
 * Other tests cover failing begins, content split over several streams, reading a stream that is
 * no page, and the public reader on top. The document has to stay alive until End, after which the
 * same reader can begin another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"

namespace vqz::PDF::testing {
namespace {

constexpr int kMalformed = ElementReaderImpl::kIssueMalformed;
constexpr int kUnknown = ElementReaderImpl::kIssueUnknownOperator;

// A simple font whose widths need no font program.
const char* const kFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 /LastChar 98"
    " /Widths [500 600] >>";

// A page of one content stream with the font F1.
std::unique_ptr<PDFDoc> PageOf(const std::string& content) {
    // The objects are created first because the page's text needs their numbers.
    ContentDoc d;
    const int font = d.Object(kFont);
    const int stream = d.Stream("", content);
    d.Page(Ref(stream), "<< /Font << /F1 " + Ref(font) + " >> >>");
    return d.Open();
}

// Each row is read to its end before the log is examined, since issues are recorded during
// reading. Examples: in "q ... Q Q" the second Q has nothing to close and yields no element, and a
// TJ array gives one text element per string while the number between them gives none.
TEST(ElementReaderImplTest, SnippetsReadAsElementsWithTheirIssues) {
    const struct {
        const char* content;
        // Element names in reading order. A "!" stands for a Next that threw, as an array still
        // open at the end does; in "! path" the reading went on after the failure.
        const char* types;
        std::vector<int> issues;  // codes that must be logged; the others must not
    } cases[] = {
        {"0 0 m 10 10 l f*", "path", {}},
        {"f", "path", {}},
        {"q 1 0 0 1 5 5 cm Q Q", "q Q", {}},
        {"1 0 0 RG 0 0 m S", "path", {}},
        {"1 0 RG 0 0 m S", "path", {kMalformed}},
        {"foo 0 0 m S", "path", {kUnknown}},
        {"BT /F1 12 Tf (ab) Tj ET", "BT text ET", {}},
        {"BT /F1 12 Tf (ab) Tjx ET", "BT ET", {kMalformed}},
        {"BT /F1 12 Tf (a) Tj", "BT text", {}},  // no ET: the stream just ends
        {"ET ET", "ET ET", {}},
        {"BT (ab) Tj ET", "BT ET", {}},  // no font: no text element
        {"BT /F1 12 Tf [(a) -120 (b)] TJ ET", "BT text text ET", {}},
        {"BT /F1 12 Tf 1 0 0 1 5 5 Tm T* (a) ' ET", "BT newline newline text ET", {}},
        {"BT /F1 12 Tf 1 0 0 1 5 5 Tm (a) Tj ET", "BT text ET", {}},
        {"0 0 m endstream 10 10 l S", "path", {}},
        {"\x01\x02 0 0 m S", "path", {kUnknown}},
        {"5 0 R 0 0 m S", "path", {kMalformed}},
        {"BX foo EX 0 0 m S", "path", {kUnknown}},
        {"PS 1 PS", "", {kMalformed, kUnknown}},
        {"ri 0 0 m S", "path", {kUnknown}},
        {"/Perceptual ri /Tag MP /Tag << /A 1 >> DP", "MP MP", {}},
        {"/Tag BMC EMC", "BMC EMC", {}},
        {"BMC EMC", "EMC", {kMalformed}},
        {"[1 2 re] 0 0 m S", "path", {kMalformed}},
        {"[0 0 10 10 re f] 0 0 m S", "path path", {kMalformed, kUnknown}},
        // TJ ends the array it stands in, which becomes its operand.
        {"BT /F1 9 Tf [(a) TJ] ET", "BT text ET", {kMalformed, kUnknown}},
        {") 0 0 m S", "! path", {}},
        {"/a /b m 0 0 m S", "! path", {}},
        {"0 0 m /X0 Do 10 10 l S", "! path", {}},
        {"(unterminated", "!", {}},
        {"[1 2", "!", {}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<PDFDoc> doc = PageOf(c.content);
        ElementReaderImpl reader;
        reader.Begin(PageObj(*doc), nullptr);
        EXPECT_EQ(ReadTypes(reader), c.types) << c.content;
        for (int code : {kMalformed, kUnknown}) {
            const bool expected = std::find(c.issues.begin(), c.issues.end(), code) != c.issues.end();
            EXPECT_EQ(Issues(*doc).IsSeen(code), expected) << c.content << " code " << code;
        }
        // The page was the one open level, also in the rows where Next threw.
        EXPECT_TRUE(reader.End());
    }
}

// One line of operators sets the whole state before the single path, so the values are read from
// the state of that element.
TEST(ElementReaderImplTest, OperatorsChangeTheGraphicsState) {
    std::unique_ptr<PDFDoc> doc = PageOf(
        "2 w 1 J 2 j 7 M [3 1] 2 d 0.5 i /Saturation ri 10 Tz 1 0 RG 2 0 0 2 5 5 cm 0 0 m S");
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    GState& gs = *e->GetGState();
    EXPECT_EQ(gs.GetLineWidth(), 2);
    EXPECT_EQ(gs.GetLineCap(), 1);
    EXPECT_EQ(gs.GetLineJoin(), 2);
    EXPECT_EQ(gs.GetMiterLimit(), 7);
    std::vector<double> dashes;
    gs.GetDashArray(dashes);
    EXPECT_EQ(dashes, (std::vector<double>{3, 1}));
    EXPECT_EQ(gs.GetDashPhase(), 2);
    EXPECT_EQ(gs.GetFlatness(), 0.5);
    EXPECT_EQ(gs.GetRenderingIntent(), 2);
    // The operand of Tz as written, 10, and not the fraction 0.1.
    EXPECT_EQ(gs.GetHorizontalScale(), 10);
    EXPECT_EQ(e->GetCTM(), Common::Matrix2D(2, 0, 0, 2, 5, 5));
    // Changes pile up over the operators passed on the way to an element, w among them, and stay
    // listed until the caller clears them.
    EXPECT_TRUE(reader.IsChanged(GState::e_line_width));
    EXPECT_FALSE(reader.IsChanged(GState::e_stroke_color));  // RG with two operands
    reader.ClearChangeList();
    EXPECT_FALSE(reader.IsChanged(GState::e_line_width));
    EXPECT_TRUE(reader.ChangesBegin() == reader.ChangesEnd());
}

TEST(ElementReaderImplTest, ColorComponentsAndMarkedContentProperties) {
    ContentDoc d;
    const int props = d.Object("<< /MCID 7 >>");
    d.Page(Ref(d.Stream("", "1 0.2 0.3 rg 0.5 sc 0 0 m f /Span << /MCID 3 >> BDC EMC "
                            "/Span /Missing BDC EMC /Span /P0 BDC")),
           "<< /Properties << /P0 " + Ref(props) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    // sc with one operand in an RGB space changes the first component only.
    const ColorValue& fill = e->GetGState()->GetFillColor();
    EXPECT_DOUBLE_EQ(fill[0], 0.5);
    EXPECT_DOUBLE_EQ(fill[1], 0.2);
    EXPECT_DOUBLE_EQ(fill[2], 0.3);

    e = reader.Next();  // an inline property dictionary
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetMCPropertyDict(), nullptr);
    EXPECT_EQ(e->GetStructMCID(), 3);
    // Steps over the EMC, as does the bare Next further down; the expected order is BDC, EMC, BDC,
    // EMC, BDC.
    ASSERT_NE(reader.Next(), nullptr);
    e = reader.Next();  // a name missing from /Properties stands for itself
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetMCPropertyDict(), nullptr);
    EXPECT_TRUE(e->GetMCPropertyDict()->IsName());
    ASSERT_NE(reader.Next(), nullptr);
    e = reader.Next();  // a named property list
    ASSERT_NE(e, nullptr);
    // /P0 leads through the page's /Properties to the separate object that holds MCID 7.
    EXPECT_EQ(e->GetStructMCID(), 7);
    // Neither the single operand of sc nor the unknown property name counts as malformed, unlike
    // an RG with too few operands.
    EXPECT_FALSE(Issues(*doc).IsSeen(kMalformed));
}

TEST(ElementReaderImplTest, PageWithoutContentsYieldsNothing) {
    ContentDoc d;
    // An empty text leaves the page without contents, which Begin accepts: the reading is over at
    // once and does not fail.
    d.Page("");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_TRUE(reader.End());
    EXPECT_TRUE(reader.End());  // nothing open: still true
}

TEST(ElementReaderImplTest, ContentsArraysJoinAcrossTheSeams) {
    ContentDoc d;
    // Operands before a seam and their operator after it; an array cut in
    // two; an entry that is no stream.
    const int s1 = d.Stream("", "0 0 m 10");
    const int s2 = d.Stream("", "10 l S [3");
    const int s3 = d.Stream("", "1] 0 d 5 5 m S");
    // The entry 42 stands between two streams, in the middle of the array that they share, so
    // skipping it must not lose the open array.
    d.Page("[" + Ref(s1) + " " + Ref(s2) + " 42 " + Ref(s3) + "]");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    // One path of m and l: the first 10 waited as an operand until the second stream brought the
    // other 10 and the l.
    ASSERT_EQ(e->GetPathOperatorCount(), 2);
    EXPECT_EQ(e->GetPathPoints()[2], 10);
    EXPECT_EQ(e->GetPathPoints()[3], 10);
    e = reader.Next();
    ASSERT_NE(e, nullptr);
    std::vector<double> dashes;
    e->GetGState()->GetDashArray(dashes);
    // A seam separates tokens like white space. Joined byte to byte, the 3 and the 1 would become
    // a single dash of 31.
    EXPECT_EQ(dashes, (std::vector<double>{3, 1}));
    EXPECT_EQ(reader.Next(), nullptr);
    // The entry 42 is skipped and logged; the streams around it are still read.
    EXPECT_TRUE(Issues(*doc).IsSeen(kMalformed));
}

TEST(ElementReaderImplTest, AnArrayLeftOpenAtTheEndFails) {
    std::unique_ptr<PDFDoc> doc = PageOf("0 0 m S [1 2");
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    ASSERT_NE(reader.Next(), nullptr);
    const Caught e = CaughtException([&] { reader.Next(); });
    EXPECT_EQ(e.message, "Illegal content stream end");
    EXPECT_EQ(e.condition, "m_content_end == false");
    // The failure is reported once. After it the content is at its end, and a loop that catches
    // and calls Next again terminates.
    EXPECT_EQ(reader.Next(), nullptr);
}

TEST(ElementReaderImplTest, BeginChecksThePage) {
    ElementReaderImpl reader;
    Caught e = CaughtException([&] { reader.Begin(static_cast<SDF::Obj*>(nullptr), nullptr); });
    EXPECT_EQ(e.message, "The page is not valid");
    EXPECT_EQ(e.condition, "doc");
    EXPECT_EQ(e.function, "vqz::PDF::ElementReaderImpl::Begin");

    ContentDoc d;
    // /Contents is the number 42, neither a stream nor an array.
    d.Page("42");
    std::unique_ptr<PDFDoc> doc = d.Open();
    e = CaughtException([&] { reader.Begin(PageObj(*doc), nullptr); });
    EXPECT_EQ(e.message, "Bad page");
    EXPECT_EQ(e.condition, "mp_contents->IsArray() == true");
    // After a failed Begin nothing is open, so Next gives null instead of reading from a
    // half-opened page.
    EXPECT_EQ(reader.Next(), nullptr);
}

// These filters decode to images and not to operators. The refusal comes from Begin already,
// before any element is asked for, and its message names the filter.
TEST(ElementReaderImplTest, ImageFiltersAreRefusedForContent) {
    for (const char* filter : {"JBIG2Decode", "DCTDecode", "JPXDecode", "CCITTFaxDecode"}) {
        ContentDoc d;
        StreamOptions options;
        options.filters = {filter};
        const int stream = d.Stream("", "0 0 m S", options);
        d.Page(Ref(stream));
        std::unique_ptr<PDFDoc> doc = d.Open();
        ElementReaderImpl reader;
        const Caught e = CaughtException([&] { reader.Begin(PageObj(*doc), nullptr); });
        EXPECT_NE(e.message.find(filter), std::string::npos) << e.message;
        EXPECT_EQ(reader.Next(), nullptr);
        EXPECT_TRUE(reader.End());
    }
}

TEST(ElementReaderImplTest, BeginStreamTakesTheMatrixAndResources) {
    ContentDoc d;
    const int res = d.Object("<< /Font << /F1 << /Type /Font >> >> >>");
    const int stream = d.Stream("/Matrix [2 0 0 2 10 10] /Resources " + Ref(res), "0 0 m S");
    const int other = d.Stream("", "0 0 m S");
    // The last argument adds an entry to the page dictionary, which gives the test a way to reach
    // the stream object.
    d.Page(Ref(other), Ref(res), "/Appearance " + Ref(stream));
    std::unique_ptr<PDFDoc> doc = d.Open();
    SDF::Obj* form = PageObj(*doc)->FindObj("Appearance");
    SDF::Obj* resources = PageObj(*doc)->FindObj("Resources");

    ElementReaderImpl reader;
    reader.BeginStream(form, resources, nullptr, false);
    EXPECT_EQ(reader.GetResources().Size(), 1u);  // the same dictionary once
    auto* e = static_cast<ElementBuilderImpl*>(reader.Next());
    ASSERT_NE(e, nullptr);
    // The stream's /Matrix goes into the default matrix; the CTM starts at the identity all the
    // same.
    EXPECT_EQ(e->GetDefaultMatrix(), Common::Matrix2D(2, 0, 0, 2, 10, 10));
    EXPECT_EQ(e->GetCTM(), Common::Matrix2D());

    // A new begin discards the unfinished reading.
    reader.BeginStream(form, nullptr, nullptr, true);
    e = static_cast<ElementBuilderImpl*>(reader.Next());
    ASSERT_NE(e, nullptr);
    // The last argument of BeginStream is true this time, and the stream's /Matrix is then left
    // out.
    EXPECT_EQ(e->GetDefaultMatrix(), Common::Matrix2D());
    // One level and not two: the second begin replaced the first reading, although that was never
    // ended.
    EXPECT_EQ(reader.GetDepth(), 1);
    EXPECT_TRUE(reader.End());
}

TEST(ElementReaderImplTest, AfterTheLastEndTheDocumentMayClose) {
    // Declared outside the block so that it outlives the first document.
    ElementReaderImpl reader;
    {
        std::unique_ptr<PDFDoc> doc = PageOf("0 0 m S 1 1 m S");
        reader.Begin(PageObj(*doc), nullptr);
        ASSERT_NE(reader.Next(), nullptr);  // left before the content ends
        // Has to run before the block closes and the document goes; the reader is then free to
        // begin on another one.
        EXPECT_TRUE(reader.End());
    }
    std::unique_ptr<PDFDoc> next = PageOf("q Q");
    reader.Begin(PageObj(*next), nullptr);
    EXPECT_EQ(ReadTypes(reader), "q Q");
    EXPECT_TRUE(reader.End());
}

// Before any Begin there is no current element, and calls that need one throw.
TEST(ElementReaderImplTest, WithoutAnElementChangeTrackingFails) {
    ElementReaderImpl reader;
    const Caught e = CaughtException([&] { reader.ChangesBegin(); });
    EXPECT_EQ(e.message, "Bad stream");
    EXPECT_EQ(e.condition, "mp_element");
    EXPECT_THROW(reader.IsFormEmpty(), Common::Exception);
    // This call is the exception: a null graphics state gives the identity.
    EXPECT_EQ(reader.GetDefaultMatrixAt(nullptr, true), Common::Matrix2D());
}

TEST(ElementReaderImplTest, MillionsOfOperandsWithoutOperatorAreRefused) {
    std::string content;
    // Two bytes for each "1 ", one operand more than the limit, and some room for the path.
    content.reserve(2 * (ElementReaderImpl::kMaxOperands + 1) + 16);
    // The <= makes one operand more than kMaxOperands, the smallest number that is refused.
    for (size_t i = 0; i <= ElementReaderImpl::kMaxOperands; ++i)
        content += "1 ";
    content += "0 0 m S";
    std::unique_ptr<PDFDoc> doc = PageOf(content);
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    // The operands gathered so far are dropped with the failure; otherwise the path after them
    // could not be read.
    EXPECT_EQ(ReadTypes(reader), "! path");
}

TEST(ElementReaderImplTest, PublicReaderForwardsAndCountsGroups) {
    std::unique_ptr<PDFDoc> doc = PageOf("q q 0 0 m S Q");
    ElementReader reader;
    reader.Begin(PageObj(*doc), nullptr);
    int open = 0;
    // Adds one for a q and takes one off for a Q. For "q q ... Q" that is 1 + 1 - 1 = 1: no
    // closing element is made up for the q left open at the end.
    for (Element* e = reader.Next(); e; e = reader.Next())
        open += e->GetType() == Element::e_group_begin ? 1 : e->GetType() == Element::e_group_end ? -1 : 0;
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(reader.End());
    ElementBuilderImpl element;
    // A fresh element with nothing read into it has no image to look up.
    EXPECT_THROW(reader.GetCachedImage(element), Common::Exception);
    EXPECT_FALSE(reader.IsImageCachingOn());
}

} // namespace
} // namespace vqz::PDF::testing
