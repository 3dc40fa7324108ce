// Measuring text and laying it out in boxes for generated appearances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterTestUtil.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/SimpleFontEncoder.h"
#include "PDF/Folian.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

using Annots::DrawTextBox;
using Annots::LayoutTextBox;

UString U(const std::u16string& text) { return UString(text); }

// Runs TokenizeText and turns its output parameter into plain UTF-16 strings, so that a whole
// token list can be compared with one EXPECT_EQ.
std::vector<std::u16string> Tokens(const std::u16string& text, bool char_mode) {
    std::vector<UString> tokens;
    Annots::TokenizeText(U(text), tokens, char_mode);
    std::vector<std::u16string> out;
    for (const UString& t : tokens)
        out.push_back(t.ToWString());
    return out;
}

// Courier (every glyph 600 units wide) and Helvetica, both in WinAnsi.
class TextBoxLayoutTest : public ::testing::Test {
protected:
    // Standard fonts need the SDK's metrics.
    static void SetUpTestSuite() { Folian::Initialize(); }

    // Both fonts must be added before the document is opened; the numbers returned by Object then
    // find them in the opened document. Courier's fixed width lets expected positions be worked
    // out by hand: at size 10 a character is 600 / 1000 * 10 = 6 units wide.
    void SetUp() override {
        testing::ContentDoc d;
        const int courier = d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier"
                                     " /Encoding /WinAnsiEncoding >>");
        const int helvetica = d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                       " /Encoding /WinAnsiEncoding >>");
        d.Page("");
        m_doc = d.Open();
        m_courier = Font(m_doc->GetSDFDoc().GetObj(courier));
        m_helvetica = Font(m_doc->GetSDFDoc().GetObj(helvetica));
    }

    // What `draw` writes, line ends as blanks.
    template <typename Draw>
    std::string Written(Draw draw) {
        ElementWriterImpl writer;
        ElementBuilder builder;
        // The stream has to be begun before the callback draws and ended before its decoded bytes
        // can be read back.
        writer.BeginNewStream(m_doc->GetSDFDoc(), false);
        draw(writer, builder);
        std::string text = test::ReadAll(*writer.End()->GetDecodedStream());
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        return text;
    }

    // Declared before the fonts, which are built on its objects: members are destroyed in reverse
    // order, so the fonts go first.
    std::unique_ptr<PDFDoc> m_doc;
    Font m_courier;
    Font m_helvetica;
};

TEST_F(TextBoxLayoutTest, LinesAndTokens) {
    // CR LF is two line ends.
    EXPECT_EQ(Annots::CountTextLines(U(u"A\r\nB")), 3);
    EXPECT_EQ(Annots::GetTextLine(U(u"A\r\nB"), 1).GetLength(), 0);
    EXPECT_EQ(Annots::GetTextLine(U(u"A\r\nB"), 2).ToWString(), u"B");

    struct Case {
        std::u16string text;
        bool char_mode;
        std::vector<std::u16string> tokens;
    };
    // In character mode "ab cd" gives two blanks: one is the text's own, the other is put in front
    // of the second piece, "cd".
    const Case cases[] = {
        {u"Hello world", false, {u"Hello ", u"world"}},
        {u"  AB", false, {u"  ", u"AB"}},          // leading separators: a token
        {u"A\r\nB", false, {u"A\r\n", u"B"}},      // the line end stays with its word
        {u"a,b. c", false, {u"a,", u"b. ", u"c"}},
        {u"A,,", false, {u"A,", u","}},
        {u"ab cd", true, {u"a", u"b", u" ", u" ", u"c", u"d"}},
        {u"\r\r\r", false, {}},                     // CRs alone make no token
        {u"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UString(c.text).ToUtf8());
        EXPECT_EQ(Tokens(c.text, c.char_mode), c.tokens);
    }
    // A later piece in character mode starts with a blank token.
    std::vector<UString> pushed;
    // Start 2 and length 2 select "cd"; with the leading blank that makes three tokens.
    Annots::PushTextToken(U(u"abcd"), 2, 2, pushed, true);
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(pushed[0].ToWString(), u" ");
    EXPECT_EQ(pushed[2].ToWString(), u"d");
}

TEST_F(TextBoxLayoutTest, MeasureAndExceeds) {
    // The width is that of the longest line, CDE: 3 * 6 = 18. The height is two lines of 12, which
    // is 1.2 times the font size.
    const Rect r = Annots::MeasureTextBlock(m_courier, 10, U(u"AB\nCDE"), false);
    EXPECT_DOUBLE_EQ(r.x2, 18);
    EXPECT_DOUBLE_EQ(r.y2, 24);
    // True when the second argument is the larger one: 22 exceeds 20, but 20 does not exceed 22.
    EXPECT_TRUE(Annots::ExceedsBy(20, 22));
    EXPECT_FALSE(Annots::ExceedsBy(20, 20));
    EXPECT_FALSE(Annots::ExceedsBy(1, 1 + 1e-16));
    EXPECT_FALSE(Annots::ExceedsBy(22, 20));
}

// Each case gives both the operators written and the text that did not fit, so text lost between
// the two would show up.
TEST_F(TextBoxLayoutTest, Layouts) {
    struct Case {
        const char* name;
        std::u16string text;
        Rect box;
        // 0 sets lines to the left, 1 centres them and 2 sets them to the right.
        int32_t quadding;
        // Counted in quarter turns: 1 makes the text run upwards, with the matrix 0 1 -1 0.
        int32_t rotation;
        std::string content;
        std::u16string overflow;
    };
    // Positions follow from a padding of 2 at the sides and a line height of 12. In a box 50 high
    // the baselines are 50 - 12 = 38 and then 26. AB is 12 wide, so it starts at (100 - 12) / 2 =
    // 44 when centred and at 100 - 2 - 12 = 86 on the right. A box 40 wide leaves 36, which is six
    // characters. In a box 25 high the baselines are 13 and 1; a third would be at -11, so EF is
    // handed back.
    const Case cases[] = {
        {"line ends and width", u"AB CD\r\nEF", Rect(0, 0, 100, 50), 0, 0,
         "/F0 10 Tf () Tj 1 0 0 1 2 38 Tm (AB CD) Tj 1 0 0 1 2 26 Tm (EF) Tj ", u""},
        {"centred", u"AB", Rect(0, 0, 100, 50), 1, 0, "/F0 10 Tf () Tj 1 0 0 1 44 38 Tm (AB) Tj ",
         u""},
        {"right", u"AB", Rect(0, 0, 100, 50), 2, 0, "/F0 10 Tf () Tj 1 0 0 1 86 38 Tm (AB) Tj ", u""},
        {"quarter turn", u"AB", Rect(0, 0, 50, 100), 0, 1,
         "/F0 10 Tf () Tj 0 1 -1 0 12 2 Tm (AB) Tj ", u""},
        // A word wider than the box is broken between characters.
        {"too narrow for the word", u"ABCDEFGHIJ", Rect(0, 0, 40, 30), 0, 0,
         "/F0 10 Tf () Tj 1 0 0 1 2 18 Tm (ABCDEF) Tj 1 0 0 1 2 6 Tm (GHIJ) Tj ", u""},
        // Lines past the bottom are handed back.
        {"too low", u"AB\nCD\nEF", Rect(0, 0, 100, 25), 0, 0,
         "/F0 10 Tf () Tj 1 0 0 1 2 13 Tm (AB) Tj 1 0 0 1 2 1 Tm (CD) Tj ", u"EF"},
        // Narrower than the padding and half a character: nothing at all.
        {"too narrow", u"AB", Rect(0, 0, 8, 50), 0, 0, "", u"AB"},
        {"only CRs", u"\r\r", Rect(0, 0, 100, 50), 0, 0, "/F0 10 Tf () Tj 1 0 0 1 2 38 Tm () Tj ",
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UString overflow;
        // The callback fills overflow while Written runs, so it can be checked only after this
        // call.
        const std::string content = Written([&](ElementWriterImpl& w, ElementBuilder& b) {
            overflow = Annots::TryLayoutTextBox(c.box, U(c.text), m_courier, 10, c.quadding, w, b,
                                                false, true, c.rotation);
        });
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(overflow.ToWString(), c.overflow);
    }
}

TEST_F(TextBoxLayoutTest, UnicodeRunsDropLineEnds) {
    UString overflow;
    const std::string content = Written([&](ElementWriterImpl& w, ElementBuilder& b) {
        // Unlike TryLayoutTextBox, this returns whether the layout succeeded and hands the
        // remaining text back through its last argument.
        EXPECT_TRUE(LayoutTextBox(Rect(0, 0, 100, 50), U(u"A\r\nB"), m_courier, 10, 0, w, b, true,
                                  true, 0, false, overflow));
    });
    // Characters are written as two-byte codes here, A as 00 41, shown as \000 followed by A. The
    // closing parenthesis right after it proves that no code for the CR or LF went into the run.
    EXPECT_NE(content.find("Tm (\\000A) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("Tm (\\000B) Tj"), std::string::npos) << content;
    EXPECT_TRUE(overflow.IsEmpty());
}

TEST_F(TextBoxLayoutTest, AutomaticSize) {
    // Fits at 20.
    std::string content = Written([&](ElementWriterImpl& w, ElementBuilder& b) {
        // A font size of 0 asks for a size to be chosen. At 20 the text is 3 * 12 = 36 wide and 24
        // high, well inside the box.
        DrawTextBox(Rect(0, 0, 200, 40), U(u"ABC"), m_courier, 0, 0, w, b, false, 0);
    });
    EXPECT_NE(content.find("20 Tf"), std::string::npos) << content;
    // Ten characters in a box 100 wide and 30 high fit on one line at 14.
    content = Written([&](ElementWriterImpl& w, ElementBuilder& b) {
        // At 20 the ten characters take 120 units, so they would need two lines, 48 high in a box
        // of 30. At 14 they take 84 of the 96 units left between the paddings.
        DrawTextBox(Rect(0, 0, 100, 30), U(u"ABCDEFGHIJ"), m_courier, 0, 0, w, b, false, 0);
    });
    EXPECT_NE(content.find("14 Tf"), std::string::npos) << content;
    // No stream is begun on this writer, unlike in Written, so fitting a size has to work without
    // one.
    ElementWriterImpl w;
    ElementBuilder b;
    // Called directly with 20 as the size to start from, this must agree with the size DrawTextBox
    // chose for the same box and text.
    EXPECT_EQ(Annots::FitFontSize(Rect(0, 0, 100, 30), U(u"ABCDEFGHIJ"), m_courier, 20, 0, w, b,
                                  false, 0),
              14);
    // Nothing fits: 8; a size of 8 or less is kept.
    EXPECT_EQ(Annots::FitFontSize(Rect(0, 0, 10, 5), U(u"ABCDEFGHIJ"), m_courier, 20, 0, w, b,
                                  false, 0),
              8);
    // At 7 the text is 12.6 wide and 8.4 high, too large for this box, yet the size is neither
    // reduced nor raised to 8.
    EXPECT_EQ(Annots::FitFontSize(Rect(0, 0, 10, 5), U(u"ABC"), m_courier, 7, 0, w, b, false, 0),
              7);
}

TEST_F(TextBoxLayoutTest, SimpleFontsShowTheirEncoding) {
    SDF::DocIssueLog& log = m_doc->GetSDFDoc().GetImpl().GetIssueLog();
    // Logging is turned on before drawing so that the character left out can be looked up in the
    // log afterwards.
    log.SetEnabled(true);
    // Ä and the euro sign in WinAnsi; the smiley is not in it and is left out.
    const std::string content = Written([&](ElementWriterImpl& w, ElementBuilder& b) {
        DrawTextBox(Rect(0, 0, 200, 40), U(u"\u00C4\u20AC\u263A"), m_helvetica, 12, 0, w, b,
                    false, 0);
    });
    // In WinAnsi Ä is C4, octal 304, and the euro sign is 80, octal 200. The string closes right
    // after them, so nothing stands in for the smiley.
    EXPECT_NE(content.find("(\\304\\200) Tj"), std::string::npos) << content;
    EXPECT_EQ(content.find("\\u"), std::string::npos) << content;
    // The omission is not silent: it leaves an issue in the document's log.
    EXPECT_TRUE(log.IsSeen(SimpleFontEncoder::kIssueCharacterNotInEncoding));
}

} // namespace
} // namespace PDF
} // namespace vqz
