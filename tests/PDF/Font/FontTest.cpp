/*
 * Tests the Font handle on small dictionaries parsed from PDF text, and on fonts that the font
 * code writes into a new document. The dictionary tests build a Font straight from the parsed
 * object and compare its answers with the entries, or with the defaults that replace absent or
 * unusable ones. Refused calls go through CaughtException, whose message, condition and function
 * fields are compared with the expected text, so rewording an error or moving its check to another
 * method breaks these tests. The document tests compare GetImpl() pointers to tell a shared font
 * from a new one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "PDF/Font/Font.h"
#include "PDF/Function/FunctionTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz::PDF::testing {
namespace {

// ParseFontName cuts a tag and a style off the name, and drops spaces, periods and non-ASCII bytes
// but keeps underscores. "ABCDEF+Arial,BoldItalic" loses its seven-character tag, then gives
// family Arial with both flags set. A trailing MS goes from ArialMS, yet both Trebuchet spellings
// end as TrebuchetMS. Forty letters are cut to 31.
TEST(FontTest, ParseFontNameSplitsFamilyAndStyle) {
    struct Case {
        std::string name;
        // Style text and a bold flag the caller already has. They change how the name is split:
        // Courier-Condensed loses its unknown style when bold comes in set, but is joined to
        // CourierCondensed when nothing is known.
        std::string style_in;
        bool bold_in;
        std::string family;
        bool bold;
        bool italic;
    } cases[] = {
        {"ABCDEF+Arial,BoldItalic", "", false, "Arial", true, true},
        {"TimesNewRomanPSMT", "", false, "TimesNewRoman", false, false},
        {"Arial-Black", "", false, "Arial", true, false},
        {"Arial,Italic", "", false, "Arial", false, true},
        {"Helvetica-Oblique", "", false, "Helvetica", false, true},
        {"Trebuchet MS", "", false, "TrebuchetMS", false, false},
        {"trebuchet-Demi", "", false, "TrebuchetMS", true, false},
        {"ArialMS", "", false, "Arial", false, false},
        {"MS", "", false, "", false, false},
        {"ABC+Font", "", false, "ABCFont", false, false},  // the '+' is not at index 6
        {"ABCDEF+", "", false, "ABCDEF", false, false},   // too short for a tag
        {"-Bold", "", false, "Bold", false, false},       // no style from index 0
        {"-Bold", "Bold", false, "", true, false},
        {"Courier-Condensed", "", true, "Courier", true, false},  // a flag passed in
        {"Courier-Condensed", "", false, "CourierCondensed", false, false},
        {std::string(40, 'a'), "", false, std::string(31, 'a'), false, false},
        {"Ab\xC3\xA9 c.d_9", "", false, "Abcd_9", false, false},
    };
    // The name and both flags are read back after the call, so each case works on fresh copies and
    // italic starts again at false. The resulting style text is not compared.
    for (const Case& c : cases) {
        std::string name = c.name;
        std::string style = c.style_in;
        bool bold = c.bold_in;
        bool italic = false;
        Font::ParseFontName(name, style, bold, italic);
        EXPECT_EQ(name, c.family) << c.name;
        EXPECT_EQ(bold, c.bold) << c.name;
        EXPECT_EQ(italic, c.italic) << c.name;
    }
}

TEST(FontTest, EmptyHandlesAndForeignResourcesAreBadFonts) {
    Font empty;
    // An empty handle can be constructed, and the error comes only when a method needs the font.
    // The function field names the method that was called, so two different calls are tried.
    const Caught e = CaughtException([&] { empty.GetWidth(65); });
    EXPECT_EQ(e.message, "Bad font");
    EXPECT_EQ(e.condition, "mp_impl");
    EXPECT_EQ(e.function, "vqz::PDF::Font::GetWidth");
    EXPECT_EQ(CaughtException([&] { empty.GetUnitsPerEm(); }).function,
              "vqz::PDF::Font::GetUnitsPerEm");
    EXPECT_FALSE(Font(nullptr).IsValid());
}

TEST(FontTest, DictionaryAnswersWithoutAFontProgram) {
    // The descriptor's numbers differ from the defaults (950, -350 and 0) tested further down, so
    // a default cannot pass for a value that was read.
    auto dict = ParseObj(
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold /FirstChar 32 "
        "/Widths [250 333 408] /FontDescriptor << /Flags 262178 /Ascent 905 /Descent -212 "
        "/MissingWidth 500 /FontBBox [2000 -325 -665 1040] /FontFamily (Arial) >> >>");
    Font font(dict.get());
    EXPECT_EQ(font.GetType(), FontImpl::e_TrueType);
    EXPECT_TRUE(font.IsSimple());
    EXPECT_EQ(font.GetName(), "ABCDEF+Arial,Bold");
    // GetName keeps the subset tag, while the family name comes without it.
    EXPECT_TRUE(font.GetImpl()->IsSubset());
    EXPECT_EQ(font.GetFamilyName(), "Arial");
    EXPECT_EQ(font.GetUnitsPerEm(), 1000);  // not embedded
    EXPECT_FALSE(font.IsEmbedded());
    // Flags 262178: Serif (2), Nonsymbolic (6), ForceBold (19).
    EXPECT_TRUE(font.IsSerif());
    EXPECT_TRUE(font.IsForceBold());
    EXPECT_FALSE(font.IsFixedWidth());
    EXPECT_FALSE(font.IsItalic());
    EXPECT_FALSE(font.IsSymbolic());
    // Code 33 is entry 33 - 32 = 1 of Widths, which is 333. Code 200 would be entry 168 of an
    // array of three, so it gets MissingWidth.
    EXPECT_EQ(font.GetWidth(33), 333);
    EXPECT_EQ(font.GetWidth(200), 500);
    EXPECT_EQ(font.GetAscent(), 905);
    EXPECT_EQ(font.GetDescent(), -212);
    EXPECT_EQ(font.GetBBox().x1, -665);  // normalised
    EXPECT_EQ(font.GetBBox().x2, 2000);
    EXPECT_TRUE(font.IsHorizontalMode());
    std::vector<uint8_t> ops;
    std::vector<double> points;
    // Drawn with an installed stand-in, or the standard font the flags
    // suggest when none can be made.
    EXPECT_EQ(GlyphPathError(font, 65, ops, points), "");

    // A Subtype of no font kind is read as a Type 1 font; without Subtype
    // the font is refused.
    for (const char* subtype : {"/Type9", "/CIDFontType0C", "(Type0)"}) {
        // The subtype must match exactly and be a name object: CIDFontType0C is not taken for
        // CIDFontType0, and the string (Type0) does not make a composite font.
        auto other = ParseObj(std::string("<< /Type /Font /BaseFont /Helvetica /Subtype ") +
                              subtype + " >>");
        EXPECT_EQ(Font(other.get()).GetType(), FontImpl::e_Type1) << subtype;
    }
    auto missing = ParseObj("<< /Type /Font /BaseFont /Helvetica >>");
    EXPECT_EQ(CaughtException([&] { Font f(missing.get()); }).message,
              "The dictionary does not contain required key: Subtype");
}

// An Ascent of 0 or of the wrong type counts as absent and gives 950, and a missing Descent gives
// -350. A positive Descent has its sign turned, so 200 becomes -200. With both Symbolic (4) and
// Nonsymbolic (32) set, as in 36, the font is not symbolic.
TEST(FontTest, DescriptorDefaultsAndFlags) {
    struct Case {
        const char* descriptor;
        double ascent, descent, missing;
        bool symbolic;
    } cases[] = {
        {"/FontDescriptor << /Ascent 0 /Descent 200 /MissingWidth 250 >>", 950, -200, 250, false},
        {"/FontDescriptor << /Flags 36 /Ascent (x) >>", 950, -350, 0, false},  // 4 and 32
        {"/FontDescriptor << /Flags 4 /Descent -300 >>", 950, -300, 0, true},
        {"/FontDescriptor << /Flags 99999999999 >>", 950, -350, 0, false},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        auto dict = ParseObj(std::string("<< /Type /Font /Subtype /Type1 /Widths [] ") +
                             c.descriptor + " >>");
        Font font(dict.get());
        EXPECT_EQ(font.GetAscent(), c.ascent) << c.descriptor;
        EXPECT_EQ(font.GetDescent(), c.descent) << c.descriptor;
        EXPECT_EQ(font.GetMissingWidth(), c.missing) << c.descriptor;
        EXPECT_EQ(font.IsSymbolic(), c.symbolic) << c.descriptor;
        EXPECT_FALSE(font.IsEmbedded());
        EXPECT_EQ(font.GetImpl()->GetEmbeddedFontName(), "");
    }
    // No descriptor at all (a Type 3 font needs none).
    auto bare = ParseObj("<< /Type /Font /Subtype /Type3 /CharProcs << >> /Widths [] "
                         "/FontMatrix [1 0 0 1 0 0] >>");
    Font font(bare.get());
    EXPECT_EQ(font.GetDescriptor(), nullptr);
    EXPECT_EQ(font.GetAscent(), 950);
    EXPECT_EQ(font.GetDescent(), -350);
    EXPECT_EQ(font.GetMissingWidth(), 0);
    EXPECT_FALSE(font.IsSymbolic());
    EXPECT_EQ(font.GetBBox().x2, 0);
    EXPECT_EQ(font.GetFamilyName(), "unknown");
    EXPECT_EQ(font.GetImpl()->GetBase14Type(), Font::e_null);
}

// A subset tag needs six letters, a plus sign and at least one character after it, so five letters
// or a bare tag do not count. A BaseFont that is a number gives an empty name instead of an error.
TEST(FontTest, NamesAndSubsetTags) {
    struct Case {
        const char* base_font;
        const char* name;
        bool subset;
    } cases[] = {
        {"/ABCDEF+Arial", "ABCDEF+Arial", true},
        {"/ABCDE+Arial", "ABCDE+Arial", false},
        {"/ABCDEF+", "ABCDEF+", false},
        {"(Caf\351)", "Caf\\U00E9", false},  // a PDFDocEncoded string, escaped
        {"5", "", false},
    };
    for (const Case& c : cases) {
        auto dict = ParseObj(std::string("<< /Type /Font /Subtype /Type1 /BaseFont ") +
                             c.base_font + " /FontDescriptor << /FontName /Emb >> /Widths [] >>");
        Font font(dict.get());
        EXPECT_EQ(font.GetName(), c.name) << c.base_font;
        EXPECT_EQ(font.GetImpl()->IsSubset(), c.subset) << c.base_font;
        // FontName differs from each BaseFont here, which shows that the embedded name is taken
        // from the descriptor.
        EXPECT_EQ(font.GetImpl()->GetEmbeddedFontName(), "Emb");
    }
}

TEST(FontTest, CompositeOnlyOperationsRefuseSimpleFonts) {
    auto dict = ParseObj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    Font font(dict.get());
    const uint8_t bytes[] = {0, 65};
    uint32_t code = 0, cid = 0;
    double advance = 0, x = 0, y = 0;
    // Both overloads of MapToCID are covered, the one taking a code and the one reading bytes. All
    // four calls have run before the first check.
    for (const Caught& e :
         {CaughtException([&] { font.GetVerticalAdvance(65, advance, x, y); }),
          CaughtException([&] { font.GetDescendant(); }),
          CaughtException([&] { font.MapToCID(65); }),
          CaughtException([&] { font.MapToCID(bytes, 2, code, cid); })}) {
        EXPECT_EQ(e.message, "This method can be used only on Type0 font");
        EXPECT_EQ(e.condition, "false");
    }
    // The refusal is raised in FontImpl, unlike the error for an empty handle, which names Font.
    EXPECT_EQ(CaughtException([&] { font.GetDescendant(); }).function,
              "vqz::PDF::FontImpl::GetDescendant");
    // This query does not refuse other kinds of font: a Type 1 font answers with the identity
    // matrix.
    EXPECT_TRUE(font.GetType3FontMatrix().IsIdentity());
}

TEST(FontTest, StandardFontsAreWrittenIntoTheDocument) {
    SDF::SDFDoc doc;
    Font helvetica = Font::Create(doc, Font::e_helvetica_bold);
    EXPECT_EQ(helvetica.GetName(), "Helvetica-Bold");
    EXPECT_EQ(helvetica.GetType(), FontImpl::e_Type1);
    // A nonzero object number means the dictionary was made an indirect object of the document.
    EXPECT_NE(helvetica.GetImpl()->GetSDFObj()->GetObjNum(), 0u);
    // The document's cache holds it: a handle on the dictionary shares it.
    Font again(helvetica.GetImpl()->GetSDFObj());
    EXPECT_EQ(again.GetImpl(), helvetica.GetImpl());
    // The values just outside the valid range, 0 to 13.
    for (int bad : {-1, 14}) {
        const Caught e = CaughtException([&] { Font::Create(doc, bad); });
        EXPECT_EQ(e.message, "Not a base14 font");
    }
}

TEST(FontTest, SubstituteFontsAreCachedByNameStyleAndCharset) {
    SDF::SDFDoc doc;
    // An empty catalog is put under Root before the first substitute is made. Font::Create in the
    // test above works without one.
    SDF::Indirect* catalog = doc.CreateIndirectNull();
    catalog->SetObj(new SDF::Dict(), true);
    doc.GetImpl().GetTrailer()->Put("Root", catalog);
    Font first = Font::CreateSubstFontByName(doc, "Arial Unicode MS");
    Font second = Font::CreateSubstFontByName(doc, "Arial Unicode MS");
    EXPECT_EQ(first.GetImpl(), second.GetImpl());
    // The key is the parsed name, an underscore and the character set number. "Arial Unicode MS"
    // loses its spaces and its MS, and the 1 is the value found below under _CharSet.
    SDF::Obj* type0 = doc.GetPrivateEntry("ArialUnicode_1");
    // An assertion that ends the test, because type0 is dereferenced below.
    ASSERT_NE(type0, nullptr);
    EXPECT_EQ(first.GetImpl()->GetSDFObj(), type0);
    EXPECT_EQ(first.GetType(), FontImpl::e_Type0);
    EXPECT_EQ(first.GetName(), "ArialUnicode");
    Font descendant = first.GetDescendant();
    EXPECT_EQ(descendant.GetType(), FontImpl::e_CIDType0);
    SDF::Obj* cid = descendant.GetImpl()->GetSDFObj();
    EXPECT_EQ(cid->FindObj("_CharSet")->GetNumber(), 1);
    SDF::Obj* descriptor = cid->FindObj("FontDescriptor");
    EXPECT_STREQ(descriptor->FindObj("FontName")->GetName(), "ArialUnicode");
    EXPECT_STREQ(type0->FindObj("Encoding")->GetName(), "Identity-H");
    EXPECT_TRUE(type0->FindObj("_Subst")->IsArray());

    // Japanese sample text: another character set, another dictionary.
    const UString japanese(std::string("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
    Font jp = Font::CreateSubstFontByName(doc, "Arial Unicode MS", &japanese);
    EXPECT_NE(jp.GetImpl(), first.GetImpl());
    // The number chosen for Japanese is not fixed here. It only has to differ from 1 and to appear
    // in the key of the private entry.
    const double charset =
        jp.GetDescendant().GetImpl()->GetSDFObj()->FindObj("_CharSet")->GetNumber();
    EXPECT_NE(charset, 1);
    EXPECT_NE(doc.GetPrivateEntry(("ArialUnicode_" + std::to_string(int(charset))).c_str()),
              nullptr);

    // Like an italic, force-bold Arial.
    auto like = ParseObj("<< /Type /Font /Subtype /Type1 /BaseFont /Arial "
                         "/FontDescriptor << /Flags 262208 >> >>");
    // The flags 262208 are 262144 (ForceBold) plus 64 (Italic). The style comes from them alone,
    // as BaseFont is plain Arial, and it becomes part of both the key and the new font's name.
    Font styled = Font::CreateSubstFontLike(doc, Font(like.get()));
    EXPECT_NE(doc.GetPrivateEntry("Arial-BoldItalic_1"), nullptr);
    EXPECT_EQ(styled.GetName(), "Arial-BoldItalic");
}

} // namespace
} // namespace vqz::PDF::testing
