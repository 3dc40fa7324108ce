// The value of text and choice fields written into a widget appearance:
// the text shown, single lines with automatic size, combs, word-wrapped
// lines and list boxes.
#include "PDF/Annots/TextFieldValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Annots/Field.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Folian.h"
#include "PDF/Font/Font.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace {

using acroforms::WriteTextFieldValue;

// One text run or filled path of a written value.
struct Shown {
    bool is_text = false;
    std::u16string text;  // the run's units
    double e = 0, f = 0;  // text matrix offsets
    double size = 0;
    double width = 0;     // the run's advance
    std::vector<double> fill;  // fill colour of a path
};

std::string Utf8(const std::u16string& s) { return UString(s).ToUtf8(); }

class TextFieldValueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }

    // A field merged with its widget, made from `entries`, in a form whose
    // default appearance is Helvetica at `size`.
    SDF::Obj* Make(const std::string& entries, const std::string& da = "/Helv 12 Tf 0 g") {
        testing::ContentDoc d;
        const int widget = d.Object("<< /Subtype /Widget /T (f) " + entries + " >>");
        const int helv = d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int form = d.Object("<< /Fields [" + testing::Ref(widget) + "] /DA (" + da +
                                  ") /DR << /Font << /Helv " + testing::Ref(helv) + " >> >> >>");
        d.Catalog("/AcroForm " + testing::Ref(form));
        d.Page("");
        m_doc = d.Open();
        return m_doc->GetSDFDoc().GetObj(widget);
    }

    // Writes the value of the field for `rect` inside a text object, as the
    // appearance frame does, and reads back what was shown.
    std::vector<Shown> Write(SDF::Obj* widget, const Rect& rect) {
        ElementWriter writer;
        writer.BeginNewStream(m_doc->GetSDFDoc());
        ElementBuilder builder;
        writer.WriteElement(builder.MakeTextBegin());
        Field field(widget);
        WriteTextFieldValue(field, rect, writer);
        ElementBuilderImpl& e = builder.GetImpl();
        e.PrepareNext();
        e.SetType(Element::e_text_end);
        e.SetReady(true);
        writer.WriteElement(e);
        SDF::Obj* stream = writer.End();
        return Read(stream);
    }

    static std::vector<Shown> Read(SDF::Obj* stream) {
        std::vector<Shown> out;
        ElementReaderImpl reader;
        reader.BeginStream(stream, stream->FindObj("Resources"), nullptr, false);
        while (Element* e = reader.Next()) {
            Shown s;
            if (e->GetType() == Element::e_text) {
                s.is_text = true;
                const uint8_t* bytes = e->GetTextData();
                const uint32_t n = e->GetTextDataSize();
                const bool simple = e->GetGState()->GetFont().IsSimple();
                for (uint32_t i = 0; i < n; i += simple ? 1 : 2)
                    s.text.push_back(simple || i + 1 >= n
                                         ? bytes[i]
                                         : static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]));
                s.e = e->GetTextMatrix().m_h;
                s.f = e->GetTextMatrix().m_v;
                s.size = e->GetGState()->GetFontSize();
                s.width = std::fabs(e->GetTextLength());
                if (s.text.empty())
                    continue;
            } else if (e->GetType() == Element::e_path && e->IsFilled()) {
                Rect box;
                if (e->GetBBox(box)) {
                    s.e = box.x1;
                    s.f = box.y1;
                    s.width = box.Width();
                }
                // The highlight is an RGB colour.
                const ColorValue& c = e->GetGState()->GetFillColor();
                for (int32_t i = 0; i < std::min(c.GetCount(), 3); ++i)
                    s.fill.push_back(c.Data()[i]);
            } else {
                continue;
            }
            out.push_back(s);
        }
        return out;
    }

    // The units of all text runs, joined with "|".
    static std::string Texts(const std::vector<Shown>& shown) {
        std::string out;
        for (const Shown& s : shown) {
            if (!s.is_text)
                continue;
            if (!out.empty())
                out += "|";
            out += Utf8(s.text);
        }
        return out;
    }

    std::unique_ptr<PDFDoc> m_doc;
};

TEST_F(TextFieldValueTest, TextShown) {
    struct Case {
        const char* entries;
        const char* shown;
    };
    const Case cases[] = {
        {"/FT /Tx /V (abc)", "abc"},
        {"/FT /Tx /DV (default)", "default"},
        {"/FT /Tx /V (abc) /Ff 8192", "***"},
        {"/FT /Tx /V <FEFF00E9D83DDE00> /Ff 8192", "***"},
        // A combo box shows the display text of the option exported.
        {"/FT /Ch /Ff 131072 /Opt [[(e1) (One)] [(e2) (Two)]] /V (e2)", "Two"},
        // Plain-string options export the empty text.
        {"/FT /Ch /Ff 131072 /Opt [(a) (b)] /V ()", "a"},
        // With multiple selection the value stands.
        {"/FT /Ch /Ff 2228224 /Opt [[(e1) (One)] [(e2) (Two)]] /V (e2)", "e2"},
        // Values that show nothing.
        {"/FT /Tx /V 5", ""},
        {"/FT /Tx /V [(a)]", ""},
        {"/FT /Tx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SDF::Obj* widget = Make(c.entries);
        EXPECT_EQ(Texts(Write(widget, Rect(0, 0, 200, 20))), c.shown);
    }
}

TEST_F(TextFieldValueTest, StreamValue) {
    testing::ContentDoc d;
    const int value = d.Stream("", "from a stream");
    const int widget = d.Object("<< /Subtype /Widget /T (f) /FT /Tx /V " + testing::Ref(value) +
                                " /DA (/Helv 10 Tf) >>");
    d.Page("");
    m_doc = d.Open();
    EXPECT_EQ(Texts(Write(m_doc->GetSDFDoc().GetObj(widget), Rect(0, 0, 200, 20))),
              "from a stream");
}

TEST_F(TextFieldValueTest, RightToLeft) {
    using acroforms::IsRightToLeft;
    using acroforms::ReverseForDisplay;
    EXPECT_TRUE(IsRightToLeft(UString()));
    EXPECT_FALSE(IsRightToLeft(UString("abc")));
    EXPECT_TRUE(IsRightToLeft(UString(u"ab\u05D0\u05D1")));
    EXPECT_FALSE(IsRightToLeft(UString(u"abc\u05D0\u05D1")));

    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"", u""},
        {u"\u05E9\u05DC\u05D5\u05DD", u"\u05DD\u05D5\u05DC\u05E9"},
        // A surrogate pair stays whole.
        {u"\u05D0\U0001F600\u05D1", u"\u05D1\U0001F600\u05D0"},
        // Combining marks stay after their base.
        {u"\u05E9\u05BC\u05C1\u05D0", u"\u05D0\u05E9\u05BC\u05C1"},
        {u"\u0628\u064E\u062A", u"\u062A\u0628\u064E"},
        // A lone surrogate is a character of its own.
        {u"\u05D0\xD800", u"\xD800\u05D0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReverseForDisplay(UString(c.in)).ToWString(), c.out) << Utf8(c.in);

    // A Hebrew value with a character beyond the BMP is shown reversed.
    SDF::Obj* widget = Make("/FT /Tx /V <FEFF05E905DCD83DDE0005D505DD>");
    const std::vector<Shown> shown = Write(widget, Rect(0, 0, 200, 20));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"\u05DD\u05D5\U0001F600\u05DC\u05E9");
}

TEST_F(TextFieldValueTest, SingleLine) {
    // Size 12 in a 100 x 20 widget with the default border of 1: the
    // baseline 5.5 up, left at the border, centred, or right at the border.
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        SDF::Obj* widget = Make("/FT /Tx /V (Hi) /Q " + std::to_string(q));
        EXPECT_FALSE(widget->FindObj("_folian_default_AP"));
        widget->PutBool("_folian_default_AP", true);
        const std::vector<Shown> shown = Write(widget, Rect(10, 10, 110, 30));
        EXPECT_FALSE(widget->FindObj("_folian_default_AP"));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].size, 12);
        EXPECT_NEAR(shown[0].f, 5.5, 1e-6);
        const double w = shown[0].width;
        EXPECT_GT(w, 1);
        const double expected[3] = {1, (100 - w) / 2, 100 - w - 1};
        EXPECT_NEAR(shown[0].e, expected[q], 1e-3);
    }

    // /MK /R 90 turns the frame: the width is the rectangle's height.
    SDF::Obj* widget = Make("/FT /Tx /V (Hi) /Q 2 /MK << /R 90 >> /BS << /W 0 >>");
    std::vector<Shown> shown = Write(widget, Rect(0, 0, 20, 100));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0].e, 100 - shown[0].width, 1e-3);
    EXPECT_NEAR(shown[0].f, 5.5, 1e-6);

    // Automatic size shrinks by 5 % steps from 0.85 of the height until the
    // run fits 0.95 of the width.
    widget = Make("/FT /Tx /V (A value much too long for this field)", "/Helv 0 Tf");
    shown = Write(widget, Rect(0, 0, 100, 20));
    ASSERT_EQ(shown.size(), 1u);
    const double steps = std::log(shown[0].size / 17) / std::log(0.95);
    EXPECT_GT(steps, 0.5);
    EXPECT_NEAR(steps, std::round(steps), 1e-4);
    EXPECT_LE(shown[0].width, 95);
    EXPECT_GT(shown[0].width / 0.95, 95);
    // Without a font in the default appearance a substitute shows the value.
    widget = Make("/FT /Tx /V (ab)", "0 0 1 rg");
    shown = Write(widget, Rect(0, 0, 100, 20));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Utf8(shown[0].text), "ab");
    // A short value keeps 0.85 of the height.
    widget = Make("/FT /Tx /V (ab)", "/Helv 0 Tf");
    shown = Write(widget, Rect(0, 0, 100, 20));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0].size, 17, 1e-9);
}

TEST_F(TextFieldValueTest, Comb) {
    struct Case {
        const char* entries;
        std::vector<int> cells;  // the cell of each character
    };
    const Case cases[] = {
        {"/MaxLen 5 /V (ab) /Q 1", {3, 4}},
        {"/MaxLen 5 /V (ab) /Q 2", {3, 4}},
        {"/MaxLen 5 /V (ab)", {0, 1}},
        // Characters beyond /MaxLen are not shown.
        {"/MaxLen 2 /V (abcd)", {0, 1}},
        {"/MaxLen 0 /V (ab)", {}},
        {"/MaxLen (5) /V (ab)", {}},
        // A surrogate pair takes one cell.
        {"/MaxLen 4 /V <FEFFD83DDE000041>", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SDF::Obj* widget = Make(std::string("/FT /Tx /Ff 16777216 ") + c.entries);
        const std::vector<Shown> shown = Write(widget, Rect(0, 0, 100, 20));
        ASSERT_EQ(shown.size(), c.cells.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            const double w = 100 / widget->FindObj("MaxLen")->GetNumber();
            EXPECT_GE(shown[i].e, c.cells[i] * w) << i;
            EXPECT_LT(shown[i].e, (c.cells[i] + 1) * w) << i;
            EXPECT_NEAR(shown[i].f, 5.5, 1e-6);
        }
    }
    // A password field is never a comb.
    SDF::Obj* widget = Make("/FT /Tx /Ff 16785408 /MaxLen 5 /V (ab)");
    EXPECT_EQ(Texts(Write(widget, Rect(0, 0, 100, 20))), "**");
}

TEST_F(TextFieldValueTest, Multiline) {
    // A line feed gives two lines, the first baseline 0.8 x size below the
    // top, left-aligned 2 past the border.
    SDF::Obj* widget = Make("/FT /Tx /Ff 4096 /V (a\\nb)");
    std::vector<Shown> shown = Write(widget, Rect(0, 0, 200, 100));
    ASSERT_EQ(Texts(shown), "a|b");
    EXPECT_NEAR(shown[0].f, 100 - 0.8 * 12, 1e-6);
    EXPECT_NEAR(shown[0].f - shown[1].f, 14.4, 1e-6);
    EXPECT_NEAR(shown[0].e, 3, 1e-6);

    // One line: the baseline 1.2 x size and 1.5 below the top.
    widget = Make("/FT /Tx /Ff 4096 /V (a)");
    shown = Write(widget, Rect(0, 0, 200, 100));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0].f, 100 - 14.4 - 1.5, 1e-6);

    // Automatic size: a text that fits at any size ends at 12.
    widget = Make("/FT /Tx /Ff 4096 /V (a\\nb)", "/Helv 0 Tf");
    shown = Write(widget, Rect(0, 0, 200, 100));
    ASSERT_EQ(Texts(shown), "a|b");
    EXPECT_EQ(shown[0].size, 12);
    EXPECT_NEAR(shown[0].f - shown[1].f, 14.4, 1e-6);
    // A tiny widget ends at 4.
    widget = Make("/FT /Tx /Ff 4096 /V (a b c d e f g h i j k l)", "/Helv 0 Tf");
    shown = Write(widget, Rect(0, 0, 20, 4));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].size, 4);

    // A word wider than the line is cut; the pieces make up the word.
    widget = Make("/FT /Tx /Ff 4096 /V (abcdefghijklmnop)");
    shown = Write(widget, Rect(0, 0, 40, 200));
    ASSERT_GT(shown.size(), 2u);
    std::u16string joined;
    for (const Shown& s : shown) {
        joined += s.text;
        EXPECT_LE(s.width, 38 + 1e-9);
    }
    EXPECT_EQ(Utf8(joined), "abcdefghijklmnop");
}

TEST_F(TextFieldValueTest, LayoutMultilineText) {
    SDF::Obj* widget = Make("/FT /Tx");
    const Font font = Font::Create(m_doc->GetSDFDoc(), Font::e_courier);
    ElementBuilder builder;
    builder.GetImpl().GetGStateImpl()->SetFont(font, 10);  // 6 per character
    struct Case {
        const char* text;
        double width;
        int lines;
    };
    const Case cases[] = {
        {"", 100, 0},
        {"ab", 100, 1},
        {"a\nb", 100, 2},
        {"a\n\nb", 100, 3},
        {"a\r\nb", 100, 3},
        {"\n", 100, 1},
        // "aaa " fits 24, "bbb" the next line.
        {"aaa bbb", 30, 2},
        // A word wider than the line: cut into 4 + 4 + 2.
        {"aaaaaaaaaa", 24, 3},
        // A wide word after another starts the next line whole, uncut.
        {"a aaaaaaaaaa", 24, 2},
        // After a line end a wide word is cut.
        {"a\naaaaaaaaaa", 24, 4},
        // Not one character fits: the layout stops.
        {"ab", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Common::Matrix2D m;
        EXPECT_EQ(acroforms::LayoutMultilineText(UString(c.text), font, c.width, 0, m, 12,
                                                 builder, nullptr),
                  c.lines);
        EXPECT_NEAR(m.m_v, -12.0 * c.lines, 1e-9);
    }
    (void)widget;
}

TEST_F(TextFieldValueTest, ListBox) {
    std::string options = "/Opt [";
    for (int i = 0; i < 10; ++i)
        options += "(o" + std::to_string(i) + ") ";
    options += "]";
    // Size 12: lines of 14.4 in a content height of 4.9 (or 4.5) lines.
    const double fits_most = 2 + 14.4 * 4.9;
    const double fits_half = 2 + 14.4 * 4.5;
    struct Case {
        std::string entries;
        double height;
        const char* shown;
        std::vector<int> bars;  // for each highlight, the runs shown before it
    };
    const Case cases[] = {
        {options, fits_most, "o0|o1|o2|o3", {}},
        {options + " /V (o9)", fits_most, "o6|o7|o8|o9", {3}},
        {options + " /V (o9)", fits_half, "o7|o8|o9", {2}},
        {options + " /V (o2)", fits_most, "o2|o3|o4|o5", {0}},
        {options + " /V [(o3) (o5)]", fits_most, "o3|o4|o5|o6", {0, 2}},
        {"/Opt [(a) 5 [(x) (b)] [(y)]]", fits_most, "a|b", {}},
        {"/V (a)", fits_most, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SDF::Obj* widget = Make("/FT /Ch " + c.entries);
        const std::vector<Shown> shown = Write(widget, Rect(0, 0, 100, c.height));
        EXPECT_EQ(Texts(shown), c.shown);
        std::vector<int> bars;
        int texts = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const Shown& s = shown[i];
            if (s.is_text) {
                ++texts;
                continue;
            }
            bars.push_back(texts);
            EXPECT_EQ(s.fill, std::vector<double>({0.6, 0.75, 0.85}));
            // Across the content width, from just below the baseline of the
            // option it highlights.
            EXPECT_NEAR(s.e, 1, 1e-6);
            EXPECT_NEAR(s.width, 98, 1e-6);
            ASSERT_LT(i + 1, shown.size());
            EXPECT_LT(s.f, shown[i + 1].f);
            EXPECT_GT(s.f, shown[i + 1].f - 0.5 * 12);
        }
        EXPECT_EQ(bars, c.bars);
        // Lines step down by 14.4.
        for (size_t i = 1; i < shown.size(); ++i) {
            if (shown[i].is_text && shown[i - 1].is_text) {
                EXPECT_NEAR(shown[i - 1].f - shown[i].f, 14.4, 1e-6);
            }
        }
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
