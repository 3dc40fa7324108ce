// The system-font back end of font substitution, over the fonts pinned by
// the project's fontconfig file: the logical font built from what the PDF
// says, the installed face it resolves to, and the descriptor, widths and
// outlines answered from that face.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/GlyphOutlineSink.h"
#include "FontSupport/LogicalFont.h"
#include "FontSupport/SystemFont.h"
#include "FontSupport/SystemFonts.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"
#include "PDF/Font/GdiFontSearch.h"
#include "PDF/Resources.h"
#include "SDF/Obj.h"
#include "support/TestFontConfig.h"

namespace vqz::PDF::testing {
namespace {

const bool kTestFontConfig = test::UseTestFontConfig();

class GdiFontTest : public FreeTypeTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kTestFontConfig);
        FreeTypeTest::SetUpTestSuite();
    }
};

TEST_F(GdiFontTest, LogicalFontFromNameDescriptorAndFlags) {
    struct Case {
        const char* dict;
        std::string face;
        int32_t weight;
        bool italic;
        uint8_t charset;
        uint8_t pitch_and_family;
    } cases[] = {
        {"/Subtype /TrueType /BaseFont /Arial,BoldItalic", "Arial", 700, true, 0, 0x20},
        {"/Subtype /TrueType /BaseFont /ABCDEF+TimesNewRomanPS-BoldMT", "TimesNewRoman", 700,
         false, 0, 0x20},
        {"/Subtype /TrueType /BaseFont /ComicSansMS", "ComicSans", 400, false, 0, 0x20},
        {"/Subtype /TrueType /BaseFont /Trebuchet-Italic", "TrebuchetMS", 400, true, 0, 0x20},
        {"/Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 32 /FontWeight 1000 "
         "/FontFamily (Georgia) >>",
         "Georgia", 900, false, 0, 0x20},
        {"/Subtype /TrueType /BaseFont /X /FontDescriptor << /Flags 34 /FontWeight 50 >>", "X",
         100, false, 0, 0x10},  // serif
        {"/Subtype /TrueType /BaseFont /Y /FontDescriptor << /Flags 262177 >>", "Y", 900, false,
         0, 0x21},  // fixed pitch and force bold
        {"/Subtype /TrueType /BaseFont /Wingdings /FontDescriptor << /Flags 4 >>", "Wingdings",
         400, false, 2, 0x20},
        {"/Subtype /TrueType /BaseFont /Wingdings /Encoding /WinAnsiEncoding "
         "/FontDescriptor << /Flags 4 >>",
         "Wingdings", 400, false, 1, 0x20},
        {"/Subtype /TrueType /BaseFont /Z /_CharSet 204", "Z", 400, false, 204, 0x20},
        // Installed families are found by enumeration, under their own name.
        {"/Subtype /TrueType /BaseFont /LiberationSans-Bold", "Liberation Sans", 700, false, 0,
         0x20},
        {"/Subtype /TrueType /BaseFont /DejaVuSans", "DejaVu Sans", 400, false, 0, 0x20},
    };
    for (const Case& c : cases) {
        // Fonts that are not standard fonts need a descriptor and widths.
        std::string text = std::string("<< /Type /Font ") + c.dict;
        if (text.find("/FontDescriptor") == std::string::npos)
            text += " /FontDescriptor << /Flags 32 >>";
        auto dict = ParseObj(text + " /Widths [] >>");
        Font font(dict.get());
        FontSupport::LogicalFont lf;
        uint8_t charset = 0xFF;
        ASSERT_TRUE(font.GetImpl()->MatchGdiFont(lf, charset)) << c.dict;
        EXPECT_EQ(lf.face_name, c.face) << c.dict;
        EXPECT_EQ(lf.weight, c.weight) << c.dict;
        EXPECT_EQ(lf.italic != 0, c.italic) << c.dict;
        EXPECT_EQ(lf.charset, c.charset) << c.dict;
        EXPECT_EQ(lf.pitch_and_family, c.pitch_and_family) << c.dict;
        EXPECT_EQ(lf.height, -1000) << c.dict;
    }
}

TEST_F(GdiFontTest, EnumerationPrefersTheFamilyThenTheStyle) {
    auto face = [](const char* family, const char* style) {
        FontSupport::EnumeratedFont f;
        f.logfont.face_name = family;
        f.style = style;
        return f;
    };
    // Prefix match on letters and digits; the style decides between faces.
    GdiFontSearch search("LiberationSans", "BoldItalic");
    EXPECT_EQ(GdiEnumFontProc(face("Liberation Sans", "Regular"), 4, search), 1);
    EXPECT_TRUE(search.found_any);
    EXPECT_FALSE(search.found_exact);
    EXPECT_EQ(GdiEnumFontProc(face("Liberation Sans", "Bold Italic"), 4, search), 0);
    EXPECT_TRUE(search.found_exact);
    // Raster fonts and other families are passed over; a longer family
    // is noted, and the family itself then matches exactly.
    GdiFontSearch plain("DejaVuSans", "");
    EXPECT_EQ(GdiEnumFontProc(face("DejaVu Sans", "Book"), 1, plain), 1);
    EXPECT_EQ(GdiEnumFontProc(face("Liberation Sans", "Book"), 4, plain), 1);
    EXPECT_FALSE(plain.found_any);
    EXPECT_EQ(GdiEnumFontProc(face("DejaVu Sans Mono", "Book"), 4, plain), 1);
    EXPECT_TRUE(plain.found_any);
    EXPECT_EQ(plain.best.face_name, "DejaVu Sans Mono");
    EXPECT_EQ(GdiEnumFontProc(face("DejaVu Sans", "Book"), 4, plain), 0);
    EXPECT_TRUE(plain.found_exact);
    EXPECT_EQ(plain.best.face_name, "DejaVu Sans");
    // The family alone, first met, without a wanted style stops at once.
    GdiFontSearch first("DejaVuSans", "");
    EXPECT_EQ(GdiEnumFontProc(face("DejaVu Sans", "Book"), 4, first), 0);
    EXPECT_FALSE(first.found_exact);
}

TEST_F(GdiFontTest, CommercialAndJapaneseFontsResolveToInstalledFaces) {
    struct Case {
        const char* dict;
        const char* family;
    } cases[] = {
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold >>", "Liberation Sans"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique >>", "Liberation Sans"},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRomanPSMT "
         "/FontDescriptor << /Flags 34 >> >>",
         "Liberation Serif"},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-H "
         "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho "
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
         "/FontDescriptor << /Flags 4 >> >>] >>",
         "Droid Sans Fallback"},
    };
    for (const Case& c : cases) {
        auto dict = ParseObj(c.dict);
        Font font(dict.get());
        FontImpl& impl = *font.GetImpl();
        ASSERT_TRUE(impl.LoadGdiFont()) << c.dict;
        ASSERT_NE(impl.GetGdiFont(), nullptr);
        EXPECT_EQ(impl.GetGdiFont()->GetTextFace(), c.family) << c.dict;
    }
    // The Japanese face answers a kana; Arial's metric twin answers A with
    // Arial's advance.
    auto japanese = ParseObj(cases[3].dict);
    Font cid(japanese.get());
    ASSERT_TRUE(cid.GetImpl()->LoadGdiFont());
    EXPECT_GT(cid.GetImpl()->GetGdiGlyphWidth(0x3042), 0);
    auto arial = ParseObj(cases[0].dict);
    Font sans(arial.get());
    ASSERT_TRUE(sans.GetImpl()->LoadGdiFont());
    EXPECT_EQ(sans.GetImpl()->GetGdiGlyphWidth('A'), 722);  // bold
}

TEST_F(GdiFontTest, OutlinesAreFittedToThePdfWidth) {
    // X is a box from 0 to 600 on an advance of 600.
    Font font(AddDict(m_doc,
                      "<< /Type /Font /Subtype /TrueType /BaseFont /TestOutline /FirstChar 79 "
                      "/Widths [600 0 0 0 0 0 0 0 0 700 480] /FontDescriptor << /Flags 32 >> >>"));
    FontImpl& impl = *font.GetImpl();
    ASSERT_TRUE(impl.LoadGdiFont());
    ASSERT_EQ(impl.GetGdiFont()->GetTextFace(), "Test Outline");

    std::vector<uint8_t> ops;
    std::vector<double> points;
    auto x_range = [&points](double& lo, double& hi) {
        lo = 1e9;
        hi = -1e9;
        for (size_t i = 0; i < points.size(); i += 2) {
            lo = std::min(lo, points[i]);
            hi = std::max(hi, points[i]);
        }
    };
    double lo = 0, hi = 0;
    // A PDF width of 700 centres the glyph: shifted right by 50.
    ASSERT_TRUE(impl.GetGdiGlyphPath('X', 88, ops, points, false));
    x_range(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 50);
    EXPECT_DOUBLE_EQ(hi, 650);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front(), FontSupport::e_moveto);
    EXPECT_EQ(ops.back(), FontSupport::e_closepath);
    // A width of 480 squeezes it by 0.8.
    ASSERT_TRUE(impl.GetGdiGlyphPath('X', 89, ops, points, false));
    x_range(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 480);
    // A width of 0 (code 80: Widths that leave the glyph no advance) keeps
    // the glyph as it is; squeezed to it, the glyph would vanish.
    ASSERT_TRUE(impl.GetGdiGlyphPath('X', 80, ops, points, false));
    x_range(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 600);
    // y is inverted.
    double top = 0;
    for (size_t i = 1; i < points.size(); i += 2)
        top = std::min(top, points[i]);
    EXPECT_DOUBLE_EQ(top, -700);

    // O's quadratic spline of four control points gives four conic
    // segments; each control point is the next source point, each end the
    // midpoint of two of them, and the last ends at the start.
    ASSERT_TRUE(impl.GetGdiGlyphPath('O', 79, ops, points, false));
    const std::vector<uint8_t> conics = {FontSupport::e_moveto, FontSupport::e_conicto,
                                         FontSupport::e_conicto, FontSupport::e_conicto,
                                         FontSupport::e_conicto, FontSupport::e_closepath};
    EXPECT_EQ(ops, conics);
    const std::vector<double> expected = {150, -150, 0,   -300, 150, -450, 300, -600, 450,
                                          -450, 600, -300, 450, -150, 300, 0,   150, -150};
    EXPECT_EQ(points, expected);
    ASSERT_TRUE(impl.GetGdiGlyphPath('O', 79, ops, points, true));
    EXPECT_EQ(ops[1], FontSupport::e_cubicto);

    // The descriptor filled from the face, made and put into the font.
    SDF::Obj* descriptor = impl.GdiInitFontDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(impl.GetSDFObj()->GetDirectObj()->FindObj("FontDescriptor")
                  ->GetDirectObj(),
              descriptor);
    EXPECT_EQ(descriptor->FindObj("Ascent")->GetNumber(), 800);
    EXPECT_EQ(descriptor->FindObj("Descent")->GetNumber(), -200);
    EXPECT_EQ(descriptor->FindObj("ItalicAngle")->GetNumber(), 0);
    EXPECT_EQ(descriptor->FindObj("Flags")->GetNumber(), 4);  // variable pitch, symbolic
    EXPECT_EQ(descriptor->FindObj("CapHeight")->GetNumber(), 1000);

    // Without a font nothing is answered.
    impl.ReleaseGdiFont();
    EXPECT_FALSE(impl.GetGdiGlyphPath('X', 88, ops, points, false));
    EXPECT_EQ(impl.GetGdiGlyphWidth('X'), 0);
    EXPECT_EQ(impl.GdiInitFontDescriptor(), nullptr);
}

// A Chinese, Japanese or Korean font without its program: the CIDFont of a
// Type 0 font of the ordering, with a family that is not installed.
std::string CJKFont(const char* family, const char* ordering) {
    return std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + family +
           " /Encoding /Identity-H /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 "
           "/BaseFont /" + family + " /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
           ordering + ") /Supplement 2 >> /FontDescriptor << /Flags 4 >> >>] >>";
}

// A system font is taken for the characters it draws: a Chinese font gets a
// face with Chinese characters, though the generic sans-serif family ranks a
// Latin face first for it (the test set's Droid face does not claim
// Simplified Chinese, but has its characters); a character the face lacks
// (Latin letters in the Japanese face) comes from an installed face that has
// it, and one that no installed face has (Hangul here) is told once.
TEST_F(GdiFontTest, CJKFontsDrawWithFacesThatHaveTheirCharacters) {
    auto chinese = ParseObj(CJKFont("SimSun", "GB1"));
    Font gb(chinese.get());
    ASSERT_TRUE(gb.GetImpl()->LoadGdiFont());
    EXPECT_EQ(gb.GetImpl()->GetGdiFont()->GetTextFace(), "Droid Sans Fallback");

    // The CIDFont is the font that is substituted.
    auto japanese = ParseObj(CJKFont("MS-Mincho", "Japan1"));
    Font ja(japanese.get());
    const Font cid = ja.GetDescendant();
    FontImpl& impl = *cid.GetImpl();
    ASSERT_TRUE(impl.LoadGdiFont());
    const FontSupport::SystemFont* face = impl.GetGdiFont();
    ASSERT_EQ(face->GetTextFace(), "Droid Sans Fallback");
    EXPECT_EQ(impl.GetFallbackFont(0x3042), face);
    const FontSupport::SystemFont* latin = impl.GetFallbackFont('A');
    ASSERT_NE(latin, nullptr);
    EXPECT_NE(latin, face);
    EXPECT_TRUE(latin->DrawsCharacter('A'));
    EXPECT_EQ(impl.GetFallbackFont('B'), latin);  // found again, not made again
    std::vector<uint8_t> ops;
    std::vector<double> points;
    ASSERT_TRUE(impl.GetGdiGlyphPath('A', 1, ops, points, true));
    EXPECT_GT(points.size(), 8u);

    std::string problem;
    EXPECT_FALSE(impl.TakeDrawingProblem(problem));
    EXPECT_FALSE(impl.GetGdiGlyphPath(0xD55C, 1, ops, points, true));
    EXPECT_EQ(impl.GetFallbackFont(0xD55C), nullptr);
    ASSERT_TRUE(impl.TakeDrawingProblem(problem));
    EXPECT_EQ(problem, "no font can draw U+D55C of font \"MS-Mincho\": no installed font has it");
    EXPECT_FALSE(impl.TakeDrawingProblem(problem));  // told once
}

// A Japanese font without its program over the CIDFont /Ryumin-Light, with
// the encoding CMap `encoding` and, when given, a ToUnicode map of the
// `to_unicode` bfchar entries.
Font JapaneseFont(SDF::SDFDoc& doc, const std::string& encoding,
                  const std::string& to_unicode = "") {
    SDF::Indirect* type0 = AddDict(
        doc, "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /" + encoding +
                 " >>");
    type0->GetDirectObj()->PutArray("DescendantFonts")->PushBack(AddDict(
        doc, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo "
             "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> /FontDescriptor "
             "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 >> >>"));
    if (!to_unicode.empty())
        type0->Put("ToUnicode", MakeStream(doc, "<< >>", "9 beginbfchar " + to_unicode +
                                                             " endbfchar"));
    return Font(type0);
}

std::vector<double> GlyphPoints(const Font& font, uint32_t code) {
    std::vector<uint8_t> ops;
    std::vector<double> points;
    return font.GetGlyphPath(code, ops, points, true) ? points : std::vector<double>();
}

// A machine whose only installed face is one font file.
class OneInstalledFace : public FontSupport::InstalledFaceSource {
public:
    explicit OneInstalledFace(const std::string& fixture) {
        m_face.family = "Test Face";
        m_face.style = "Regular";
        m_face.file = test::DataPath("Fonts/" + fixture);
    }
    std::vector<FontSupport::InstalledFace> ListFaces(const std::string&,
                                                      bool symbol_only) const override {
        return symbol_only ? std::vector<FontSupport::InstalledFace>{}
                           : std::vector<FontSupport::InstalledFace>{m_face};
    }
    bool MatchFace(const FontSupport::InstalledFaceQuery&,
                   FontSupport::InstalledFace& face) const override {
        face = m_face;
        return true;
    }

private:
    FontSupport::InstalledFace m_face;
};

// Written vertically (UniJIS-UCS2-V), the corner brackets and the
// ideographic full stop of a font drawn with the system font (the test set's
// Droid face, which has the vertical presentation forms) are drawn as those
// forms, as a font that shows U+FE41, U+FE42 and U+FE12 themselves draws
// them; a character without a vertical form is drawn as it is. With only a
// face that lacks the forms of the ideographic comma and full stop
// (vertical-forms.ttf, which has U+FE41), those are drawn as they are.
TEST_F(GdiFontTest, VerticalWritingDrawsTheVerticalFormsOfTheSystemFont) {
    Resource::OpenResources();  // the predefined CMaps
    const Font vertical = JapaneseFont(m_doc, "UniJIS-UCS2-V");
    const Font shown = JapaneseFont(
        m_doc, "Identity-H",
        "<0001> <FE41> <0002> <FE42> <0003> <FE12> <0004> <300C> <0005> <3042>");
    const std::vector<double> left_form = GlyphPoints(shown, 1);
    ASSERT_FALSE(left_form.empty());
    EXPECT_NE(left_form, GlyphPoints(shown, 4));  // the form is not the bracket
    EXPECT_EQ(GlyphPoints(vertical, 0x300C), left_form);
    EXPECT_EQ(GlyphPoints(vertical, 0x300D), GlyphPoints(shown, 2));
    EXPECT_EQ(GlyphPoints(vertical, 0x3002), GlyphPoints(shown, 3));
    EXPECT_EQ(GlyphPoints(vertical, 0x3042), GlyphPoints(shown, 5));
    EXPECT_EQ(vertical.GetDescendant().GetImpl()->GetGdiFont()->GetTextFace(),
              "Droid Sans Fallback");

    const auto installed = FontSupport::SystemFonts::SetSource(
        std::make_shared<OneInstalledFace>("vertical-forms.ttf"));
    const Font lacking = JapaneseFont(m_doc, "UniJIS-UCS2-V");
    // The boxes of uniFE41, uni3001 and uni3002, centred in the width of 1000.
    EXPECT_EQ(OutlineBox(GlyphPoints(lacking, 0x300C)), (std::vector<double>{750, -300, 1150, 0}));
    EXPECT_EQ(OutlineBox(GlyphPoints(lacking, 0x3001)), (std::vector<double>{350, -200, 550, 0}));
    EXPECT_EQ(OutlineBox(GlyphPoints(lacking, 0x3002)), (std::vector<double>{350, -300, 650, 0}));
    FontSupport::SystemFonts::SetSource(installed);
}

// A character beyond U+FFFF (a surrogate pair in the ToUnicode map of a
// composite font, a glyph name u2555B of a simple font's encoding) is
// looked up whole among the installed faces: the test set's test-outline.ttf
// maps U+2555B to X (the box from 0 to 600, centred in the width of 1000).
// One that no installed face has is told by its code point.
TEST_F(GdiFontTest, CharactersBeyondTheBasicPlaneAreLookedUpWhole) {
    const Font composite =
        JapaneseFont(m_doc, "Identity-H", "<0001> <D855DD5B> <0002> <D869DED6>");
    const Font simple(AddDict(
        m_doc, "<< /Type /Font /Subtype /TrueType /BaseFont /Ryumin-Light /FirstChar 65 "
               "/Widths [1000 1000] /FontDescriptor << /Flags 32 >> "
               "/Encoding << /Differences [65 /u2555B /u2A6D6] >> >>"));
    for (const auto& [font, first] : {std::pair{&composite, 1u}, std::pair{&simple, 65u}}) {
        SCOPED_TRACE(font == &simple ? "glyph names" : "ToUnicode");
        EXPECT_EQ(OutlineBox(GlyphPoints(*font, first)), (std::vector<double>{200, -700, 800, 0}));
        std::string problem;
        EXPECT_FALSE(font->TakeDrawingProblem(problem)) << problem;
        EXPECT_TRUE(GlyphPoints(*font, first + 1).empty());
        ASSERT_TRUE(font->TakeDrawingProblem(problem));
        EXPECT_EQ(problem,
                  "no font can draw U+2A6D6 of font \"Ryumin-Light\": no installed font has it");
    }
}

// Installed faces where the family asked for is a dingbats face (as a
// fontconfig alias can make it): glyphs named a10 and a60 on A and a.
class DingbatsForImpact : public FontSupport::InstalledFaceSource {
public:
    std::vector<FontSupport::InstalledFace> ListFaces(const std::string&, bool) const override {
        return {};
    }
    bool MatchFace(const FontSupport::InstalledFaceQuery& query,
                   FontSupport::InstalledFace& face) const override {
        const bool impact = !query.families.empty() && query.families[0] == "Impact";
        face.family = impact ? "Test Dingbats" : "Test Outline";
        face.file = test::DataPath(impact ? "Fonts/dingbats.ttf" : "Fonts/system/test-outline.ttf");
        return true;
    }
};

// A text font never stands in with a face that has no Latin letters; a
// symbolic font takes the face it asked for.
TEST_F(GdiFontTest, TextFontsPassOverFacesWithoutLatinLetters) {
    FontSupport::SystemFonts::SetSource(std::make_shared<DingbatsForImpact>());
    auto text = ParseObj("<< /Type /Font /Subtype /TrueType /BaseFont /Impact /Widths [] "
                         "/FontDescriptor << /Flags 32 >> >>");
    auto symbolic = ParseObj("<< /Type /Font /Subtype /TrueType /BaseFont /Impact /Widths [] "
                             "/FontDescriptor << /Flags 4 >> >>");
    Font text_font(text.get());
    Font symbol_font(symbolic.get());
    const bool text_made = text_font.GetImpl()->LoadGdiFont();
    const bool symbol_made = symbol_font.GetImpl()->LoadGdiFont();
    FontSupport::SystemFonts::SetSource(nullptr);
    ASSERT_TRUE(text_made);
    ASSERT_TRUE(symbol_made);
    EXPECT_EQ(text_font.GetImpl()->GetGdiFont()->GetTextFace(), "Test Outline");
    EXPECT_EQ(symbol_font.GetImpl()->GetGdiFont()->GetTextFace(), "Test Dingbats");
    EXPECT_FALSE(symbol_font.GetImpl()->GetGdiFont()->DrawsCharacter('A'));
}

TEST_F(GdiFontTest, GeneratedFontsAreMeasuredWithTheirSystemFont) {
    m_doc.GetImpl().GetTrailer()->Put("Root", AddDict(m_doc, "<< /Type /Catalog >>"));
    const Font made = Font::CreateSubstFontByName(m_doc, "TestOutline");
    const Font cid = made.GetDescendant();
    SDF::Obj* dict = cid.GetImpl()->GetSDFObj()->GetDirectObj();
    SDF::Obj* descriptor = dict->FindObj("FontDescriptor")->GetDirectObj();
    EXPECT_STREQ(descriptor->FindObj("FontName")->GetName(), "TestOutline");
    EXPECT_EQ(descriptor->FindObj("Ascent")->GetNumber(), 800);
    EXPECT_EQ(descriptor->FindObj("Descent")->GetNumber(), -200);
    const double max_width = descriptor->FindObj("MaxWidth")->GetNumber();
    EXPECT_GT(max_width, 0);
    EXPECT_EQ(dict->FindObj("DW")->GetNumber(), max_width);

    // Widths come from the face (X is 600 wide) and are recorded in /W as
    // they are asked for.
    EXPECT_EQ(cid.GetSubstGlyphWidth('X'), 600);
    EXPECT_EQ(cid.GetWidth('X'), 600);
    EXPECT_EQ(cid.GetWidth('X'), 600);
    SDF::Obj* w = dict->FindObj("W");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Size(), 2u);
    EXPECT_EQ(w->GetAt(0)->GetNumber(), 'X');
    EXPECT_EQ(w->GetAt(1)->GetAt(0)->GetNumber(), 600);
}

} // namespace
} // namespace vqz::PDF::testing
