// Simple fonts from their dictionaries alone: the class the subtype picks,
// base encodings and Differences, widths from the dictionary or the standard
// fonts' metrics, glyph names read as Unicode, and Type 3 fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/CaughtException.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"
#include "PDF/Font/SimpleFont.h"
#include "PDF/Font/StandardEncodings.h"

namespace vqz::PDF::testing {
namespace {

// A font over the dictionary written in `text` (inside << >>).
struct DictFontFixture {
    explicit DictFontFixture(const std::string& text)
        : dict(ParseObj("<< /Type /Font " + text + " >>")), font(dict.get()) {}
    // Null when the encoding gives the code no name. The index is not checked, so keep it between
    // 0 and 255.
    const char* Name(int code) const { return font.GetImpl()->GetEncoding()[code]; }
    // The cast is unchecked, so this may be called only when the font's implementation really is a
    // SimpleFont.
    int Kind() const { return static_cast<Fnt::SimpleFont*>(font.GetImpl())->GetEncodingKind(); }
    // The text is returned even when the mapping fails, because the fallback character is tested
    // too; success is reported through `found`. The string is built from its length, so a zero
    // unit would not cut it short.
    std::u16string Unicode(uint32_t code, bool* found = nullptr) const {
        UString out;
        const bool ok = font.MapToUnicode(code, out);
        if (found != nullptr)
            *found = ok;
        return std::u16string(out.CStr(), static_cast<size_t>(out.GetLength()));
    }

    // Members are initialized in the order of declaration, so dict must stay above font, whose
    // constructor takes the raw pointer. Destruction runs the other way, and the font goes before
    // the dictionary it was built on.
    std::unique_ptr<SDF::Obj> dict;
    Font font;
};

// Builds a font that must fail; its error.
Caught FontError(const std::string& text) {
    // The font is built inside the lambda, so that an exception from its constructor is the one
    // caught.
    return CaughtException([&] { DictFontFixture f(text); });
}

// A name that is no standard font, together with a descriptor. The descriptor matters: with it a
// font lacking Widths is refused, while the bare name is measured as Times-Roman. The trailing
// space lets further entries be appended directly.
const std::string kCustom = "/BaseFont /Custom /FontDescriptor << /Flags 32 >> ";

TEST(SimpleFontTest, SubtypePicksTheFontClass) {
    struct Case {
        const char* subtype;
        int type;
    } cases[] = {
        {"Type1", FontImpl::e_Type1}, {"MMType1", FontImpl::e_MMType1},
        {"TrueType", FontImpl::e_TrueType}, {"OpenType", FontImpl::e_TrueType},
    };
    // OpenType is reported as TrueType. The dictionaries hold no Widths, so 667 for A can come
    // only from the metrics of Helvetica.
    for (const Case& c : cases) {
        DictFontFixture f(std::string("/Subtype /") + c.subtype + " /BaseFont /Helvetica");
        EXPECT_EQ(f.font.GetType(), c.type) << c.subtype;
        EXPECT_TRUE(f.font.IsSimple());
        EXPECT_TRUE(f.font.IsHorizontalMode());
        EXPECT_EQ(f.font.GetImpl()->GetBase14Type(), Font::e_helvetica);
        EXPECT_EQ(f.font.GetWidth('A'), 667);
    }
}

// Each case gives the dictionary entries, the base encoding the font should report, and a few
// codes with the names they should end up with.
TEST(SimpleFontTest, BaseEncodingsAndDifferences) {
    struct Case {
        std::string entries;
        int kind;
        std::vector<std::pair<int, const char*>> names;  // null: no name
    } cases[] = {
        // Without an encoding a Type 1 font has StandardEncoding, a TrueType
        // font WinAnsiEncoding.
        {"/Subtype /Type1 /BaseFont /Times-Roman", Fnt::e_standard_encoding,
         {{0x27, "quoteright"}, {0x80, nullptr}}},
        {"/Subtype /TrueType /BaseFont /Times-Roman", Fnt::e_winansi_encoding,
         {{0x27, "quotesingle"}, {0x80, "Euro"}}},
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding",
         Fnt::e_winansi_encoding, {{0x80, "Euro"}}},
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding /MacExpertEncoding",
         Fnt::e_macexpert_encoding, {{0x21, "exclamsmall"}}},
        // Unknown names and strings are no base encoding.
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding /Foo", Fnt::e_standard_encoding,
         {{0x27, "quoteright"}}},
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding (WinAnsiEncoding)",
         Fnt::e_standard_encoding, {{0x80, nullptr}}},
        // A negative number counts from its absolute value.
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /MacRomanEncoding "
         "/Differences [ -3 /a /b ] >>",
         Fnt::e_macroman_encoding, {{3, "a"}, {4, "b"}, {5, nullptr}, {0x8A, "adieresis"}}},
        // Names past 255 are dropped.
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 255 /x /y ] >>",
         Fnt::e_standard_encoding, {{255, "x"}, {0, nullptr}}},
        // Differences alone: the codes left keep StandardEncoding's names.
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 65 /Q ] >>",
         Fnt::e_standard_encoding, {{65, "Q"}, {66, "B"}, {0x80, nullptr}}},
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 1 /a 1.9 /b "
         "2 /c /d 0 /e ] >>",
         Fnt::e_standard_encoding, {{0, "e"}, {1, "b"}, {2, "c"}, {3, "d"}}},
        // Entries that are neither numbers nor names are passed over without
        // moving the code; the rest still count.
        {"/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 65 /X (A) /Y "
         "<< /Z 1 >> [/W] 67 true /V ] >>",
         Fnt::e_standard_encoding, {{65, "X"}, {66, "Y"}, {67, "V"}, {68, "D"}}},
        // The built-in encoding of non-embedded Symbol and ZapfDingbats fonts
        // replaces any base encoding; Differences still apply.
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /BaseEncoding /WinAnsiEncoding "
         "/Differences [ 66 /B ] >>",
         Fnt::e_winansi_encoding, {{0x41, "Alpha"}, {0x42, "B"}, {0xA0, "Euro"}}},
        {"/Subtype /TrueType /BaseFont /ZapfDingbats", Fnt::e_winansi_encoding,
         {{0x21, "a1"}, {0x80, nullptr}}},
    };
    // Numbers in Differences need not rise, and the later name wins. In [ 1 /a 1.9 /b 2 /c /d 0 /e
    // ] code 1 first gets a, then 1.9 is cut to 1 and b replaces it, c and d take 2 and 3, and e
    // goes back to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        DictFontFixture f(c.entries);
        // The kind is the base encoding chosen, not proof of where the names come from: the Symbol
        // case reports WinAnsiEncoding, yet its code 0x41 is Alpha.
        EXPECT_EQ(f.Kind(), c.kind);
        for (const auto& [code, name] : c.names) {
            if (name == nullptr)
                EXPECT_EQ(f.Name(code), nullptr) << code;
            else
                EXPECT_STREQ(f.Name(code), name) << code;
        }
    }

    // A string as the whole Encoding entry is passed over, as a case above shows, but a string as
    // BaseEncoding inside a dictionary makes the construction fail.
    const Caught string_base = FontError(
        "/Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding (WinAnsiEncoding) >>");
    EXPECT_NE(string_base.message.find("GetName()"), std::string::npos);
}

TEST(SimpleFontTest, WidthsFromTheDictionary) {
    // FirstChar and LastChar span 95 codes but the array holds ten widths, so only 32 to 41 are
    // covered. The other codes up to 255 fall back to MissingWidth.
    DictFontFixture f("/Subtype /Type1 /BaseFont /Custom /FontDescriptor << /MissingWidth 99 >> "
                      "/FirstChar 32 /LastChar 126 /Widths [1 2 3 4 5 6 7 8 9 10]");
    EXPECT_EQ(f.font.GetWidth(31), 99);
    EXPECT_EQ(f.font.GetWidth(32), 1);
    // The tenth and last element, since 41 - 32 = 9 is its index.
    EXPECT_EQ(f.font.GetWidth(41), 10);
    EXPECT_EQ(f.font.GetWidth(42), 99);  // past the array
    // A code above 255 gives 0, not the missing width.
    EXPECT_EQ(f.font.GetWidth(300), 0);
    // The largest width in the array is 10, so the missing width counts towards the maximum.
    EXPECT_EQ(f.font.GetMaxWidth(), 99);

    // Without LastChar a short array ends at code 255.
    DictFontFixture tail("/Subtype /TrueType " + kCustom +
                         "/FirstChar 250 /Widths [1 2 3 4 5 6 7 8] /Encoding /WinAnsiEncoding");
    // Code 255 has index 5 and so the sixth width. The last two elements would belong to codes 256
    // and 257 and are ignored.
    EXPECT_EQ(tail.font.GetWidth(255), 6);
    // An empty array still counts as present, so the font is accepted where one without the entry
    // would be refused.
    DictFontFixture empty("/Subtype /TrueType " + kCustom + "/Widths [] /Encoding /WinAnsiEncoding");
    EXPECT_EQ(empty.font.GetMaxWidth(), 0);

    // Codes must stay within 0 to 255, so a LastChar of 256 and a FirstChar of -1 are both
    // refused. The empty entry leaves kCustom without any widths.
    struct Bad {
        std::string entries;
        const char* message;
    } bad[] = {
        {"/LastChar 256 /Widths [1]", "Font has invalid advance widths."},
        {"/FirstChar -1 /Widths [1]", "Font has invalid advance widths."},
        {"", "Non-standard font is missing 'Widths' array"},
    };
    for (const Bad& b : bad) {
        const Caught e = FontError("/Subtype /Type1 " + kCustom + b.entries);
        EXPECT_EQ(e.message, b.message) << b.entries;
        EXPECT_EQ(e.function, "vqz::PDF::Fnt::SimpleFont::InitWidths");
    }
    // An element that is not a number fails with a different error, of which only the part naming
    // the accessor is compared.
    EXPECT_NE(FontError("/Subtype /Type1 " + kCustom + "/Widths [1 /x]").message.find("GetNumber"),
              std::string::npos);
}

TEST(SimpleFontTest, StandardFontsTakeTheBuiltInMetrics) {
    // The name tab is put at code 9 to get a glyph name for which the metrics have no width.
    DictFontFixture helvetica(
        "/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 9 /tab ] >>");
    EXPECT_EQ(helvetica.font.GetWidth('A'), 667);
    EXPECT_EQ(helvetica.font.GetWidth(' '), 278);
    EXPECT_EQ(helvetica.font.GetWidth(9), 278);  // white space without a width of its own
    // Code 0 has no name in StandardEncoding and is still measured like the space. Code 1, just as
    // nameless, is not.
    EXPECT_EQ(helvetica.font.GetWidth(0), 278);
    EXPECT_EQ(helvetica.font.GetWidth(1), 0);    // the missing width
    // No descriptor: ascent, descent and box are the standard font's.
    EXPECT_EQ(helvetica.font.GetDescriptor(), nullptr);
    EXPECT_EQ(helvetica.font.GetAscent(), 718);
    EXPECT_EQ(helvetica.font.GetDescent(), -207);
    EXPECT_EQ(helvetica.font.GetBBox().x1, -166);
    EXPECT_EQ(helvetica.font.GetBBox().y2, 931);
    EXPECT_EQ(helvetica.font.GetFamilyName(), "unknown");

    // An alias with a descriptor keeps the descriptor's values.
    DictFontFixture arial("/Subtype /TrueType /BaseFont /Arial,Bold /FontDescriptor "
                          "<< /Ascent 905 /Flags 32 >>");
    // The style after the comma counts: Arial,Bold is taken for Helvetica Bold, not for the
    // regular face.
    EXPECT_EQ(arial.font.GetImpl()->GetBase14Type(), Font::e_helvetica_bold);
    // 905 is the descriptor's value; the regular Helvetica above, without a descriptor, has 718.
    EXPECT_EQ(arial.font.GetAscent(), 905);
    // With no Widths entry the widths still come from the standard font, descriptor or not. 722 is
    // the bold A, against 667 in the regular face.
    EXPECT_EQ(arial.font.GetWidth('A'), 722);

    DictFontFixture symbol("/Subtype /Type1 /BaseFont /Symbol");
    // The code is looked up through Symbol's built-in encoding, so the letter A here measures the
    // glyph Alpha.
    EXPECT_EQ(symbol.font.GetWidth('A'), 722);  // Alpha
    EXPECT_EQ(symbol.font.GetWidth(0xA0), 750);  // Euro

    // A font that gives only its name is a serif text font without a
    // program, measured as Times-Roman unless it has widths of its own.
    for (const char* subtype : {"Type1", "TrueType"}) {
        SCOPED_TRACE(subtype);
        // There is no descriptor here, unlike in kCustom, and that is what allows the font to be
        // built without widths.
        DictFontFixture custom(std::string("/Subtype /") + subtype + " /BaseFont /Custom");
        EXPECT_FALSE(custom.font.IsEmbedded());
        EXPECT_TRUE(custom.font.IsSerif());
        EXPECT_FALSE(custom.font.IsSymbolic());
        EXPECT_EQ(custom.font.GetWidth('A'), 722);
        EXPECT_EQ(custom.font.GetWidth('a'), 444);
        // A single width for code 65 is enough to take the place of the Times-Roman value of 722.
        DictFontFixture widths(std::string("/Subtype /") + subtype +
                               " /BaseFont /Custom /FirstChar 65 /Widths [500]");
        EXPECT_EQ(widths.font.GetWidth('A'), 500);
    }

    // Before set-up and after shutdown there are no built-in widths.
    Fnt::FreeBase14Metrics();
    const Caught e = FontError("/Subtype /Type1 /BaseFont /Courier");
    Fnt::InitBase14Metrics();
    EXPECT_EQ(e.message, "Folian is not initialized");
    EXPECT_EQ(DictFontFixture("/Subtype /Type1 /BaseFont /Courier").font.GetWidth('i'), 600);
}

TEST(SimpleFontTest, GlyphNamesReadAsUnicode) {
    // The names take codes 1 to 11 in order. Between them they cover a suffix after a dot, the uni
    // and u forms, parts joined by underscores, and names that cannot be read.
    DictFontFixture f("/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 1 "
                      "/a.sc /uni20AC /u1F600 /uni20ac /f_f_i /T_h /_a /Asmall /.notdef /A_Xyz "
                      "/dalethatafpatah ] >>");
    struct Case {
        uint32_t code;
        std::u16string units;
        bool found;
    } cases[] = {
        {1, u"a", true},        {2, u"\u20AC", true},  {3, u"\uF600", true},
        {4, u"\uE004", false},  // lower-case digits are no uni name
        {5, u"\uFB03", true},   {6, u"Th", true},      {7, u"\uE007", false},
        {8, u"a", true},        // folded out of the private-use area
        {9, u"\uE009", false},  {10, u"\uE00A", false},  // Xyz is no glyph name
        {11, u"\u05D3", true},  // the first unit of a sequence
        {'A', u"A", true},      {0x80, u"\uE080", false}, {300, u"\uFFFD", false},
    };
    // Joined parts become a single ligature where the case expects one, as f_f_i gives U+FB03, and
    // otherwise separate letters, as T_h gives Th. A code up to 255 that cannot be read gives
    // U+E000 plus the code, so 0x80 becomes U+E080; code 300 is beyond the encoding and gives
    // U+FFFD.
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(f.Unicode(c.code, &found), c.units) << c.code;
        EXPECT_EQ(found, c.found) << c.code;
    }
    uint32_t code = 0;
    // The way back uses the same names: the euro sign is found at code 2, where Differences put
    // uni20AC. A character that no name yields is reported as not found.
    EXPECT_TRUE(f.font.GetImpl()->MapFromUnicode(u'\u20AC', code));
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(f.font.GetImpl()->MapFromUnicode(u'\u2603', code));

    DictFontFixture dingbats("/Subtype /Type1 /BaseFont /ZapfDingbats");
    // Code 0x21 has the built-in name a1, which is read through the ZapfDingbats list as U+2701.
    EXPECT_EQ(dingbats.Unicode(0x21), u"\u2701");
}

TEST(SimpleFontTest, GlyphNamesThatAreNumbers) {
    const std::string helvetica = "/Subtype /Type1 /BaseFont /Helvetica ";
    // Hexadecimal, unless a name of four characters makes them decimal.
    DictFontFixture hex(helvetica + "/Encoding << /Differences [ 48 /c48 /c4A /G3A ] >>");
    EXPECT_EQ(hex.Unicode(48), u"H");
    EXPECT_EQ(hex.Unicode(49), u"J");
    EXPECT_EQ(hex.Unicode(50), u":");
    // One long name changes how the whole font is read. Because c100 is present, c48 is now
    // decimal 48, the digit 0, where the font above gave H; c100 itself is decimal 100, d.
    DictFontFixture decimal(helvetica + "/Encoding << /Differences [ 48 /c48 /c100 ] >>");
    EXPECT_EQ(decimal.Unicode(48), u"0");
    EXPECT_EQ(decimal.Unicode(49), u"d");
    // g names count from 30; a TrueType font takes the codes themselves.
    DictFontFixture g(helvetica + "/Encoding << /Differences [ 65 /g36 /g37 ] >>");
    EXPECT_EQ(g.Unicode(65), u"B");
    EXPECT_EQ(g.Unicode(66), u"C");
    // The same names in a TrueType font: their numbers are ignored, and code 65 is simply A.
    DictFontFixture truetype("/Subtype /TrueType /BaseFont /Helvetica /Encoding << /Differences "
                             "[ 65 /g36 /g37 ] >>");
    EXPECT_EQ(truetype.Unicode(65), u"A");
    EXPECT_EQ(truetype.Unicode(66), u"B");
    // Not read when the font has a ToUnicode entry, nor for a digit alone.
    DictFontFixture with_to_unicode(helvetica + "/ToUnicode /Identity-H /Encoding << "
                                                "/Differences [ 48 /c48 /7 ] >>");
    // The ToUnicode entry is only a name and maps nothing, but its presence alone stops c48 from
    // being read as a number. Code 48 is 0x30, so the fallback is U+E030.
    EXPECT_EQ(with_to_unicode.Unicode(48), u"\uE030");
    EXPECT_EQ(with_to_unicode.Unicode(49), u"\uE031");
}

// Builds Type 3 fonts in the document of the base fixture, with glyph procedures that are present,
// absent or of the wrong kind.
class Type3FontTest : public FreeTypeTest {
protected:
    // With the default encoding the three names differ on purpose: a has a proper procedure, b has
    // a name and a width but no procedure, and c has an entry that is not a stream. Widths cover
    // only a and b.
    Font Type3(const std::string& encoding = "<< /Differences [97 /a /b /c] >>") {
        SDF::Indirect* font = AddDict(
            m_doc, "<< /Type /Font /Subtype /Type3 /Name /T3 /FontBBox [10 20 0 0] "
                   "/FontMatrix [0.001 0 0 0.001 0 0] /Encoding " + encoding +
                       " /FirstChar 97 /LastChar 98 /Widths [500 600] >>");
        SDF::Obj* procs = font->PutDict("CharProcs");
        m_glyph_a = MakeStream(m_doc, "<< >>", "0 0 m 1 1 l f");
        procs->Put("a", m_glyph_a);
        procs->Put("c", AddDict(m_doc, "<< >>"));  // not a stream
        return Font(font);
    }
    // The procedure of the glyph a in the font built last. Each call of Type3 overwrites it, so
    // compare it before building another font.
    SDF::Obj* m_glyph_a = nullptr;
};

TEST_F(Type3FontTest, GlyphProceduresAndTheFontsOwnEntries) {
    Font font = Type3();
    EXPECT_EQ(font.GetType(), FontImpl::e_Type3);
    // The dictionary has no BaseFont, so the name comes from its Name entry.
    EXPECT_EQ(font.GetName(), "T3");
    EXPECT_EQ(font.GetImpl()->GetEmbeddedFontName(), "T3");
    EXPECT_TRUE(font.IsEmbedded());
    EXPECT_EQ(font.GetType3FontMatrix().m_a, 0.001);
    // The dictionary gives the corners in reverse, as [10 20 0 0]. The box comes back in order,
    // with 0 as its left edge and 20 as its top.
    const Rect box = font.GetBBox();
    EXPECT_EQ(box.x1, 0);
    EXPECT_EQ(box.y2, 20);
    EXPECT_EQ(font.GetWidth('a'), 500);
    // True even for z, which has neither a name in Differences nor a procedure, so this answer
    // does not show that a glyph exists.
    EXPECT_TRUE(font.GetImpl()->HasGlyphOutline('z'));

    // Compares object identity, not content. m_glyph_a is resolved to the object it refers to
    // first, because the font returns the stream itself.
    EXPECT_EQ(font.GetType3GlyphStream('a'), m_glyph_a->GetDirectObj());
    EXPECT_EQ(font.GetType3GlyphStream('b'), nullptr);  // not in CharProcs
    EXPECT_EQ(font.GetType3GlyphStream('c'), nullptr);  // not a stream
    EXPECT_EQ(font.GetType3GlyphStream(0), nullptr);
    // A code with no procedure gives null, but one past 255 is a caller's error and throws.
    const Caught bad_code = CaughtException([&] { font.GetType3GlyphStream(300); });
    EXPECT_EQ(bad_code.message, "Invalid charcode");
    EXPECT_EQ(bad_code.condition, "char_code<256");

    std::vector<uint8_t> ops;
    std::vector<double> points;
    // The calls run, and their exceptions are caught, while this array is being filled. The loop
    // below then builds the expected message and function name from the operation's name alone.
    struct Refused {
        Caught caught;
        const char* operation;
    } refused[] = {
        {CaughtException([&] { font.GetUnitsPerEm(); }), "GetUnitsPerEm"},
        {CaughtException([&] { font.GetGlyphPath('a', ops, points, true); }), "GetGlyphPath"},
        {CaughtException([&] { font.GetImpl()->GetEmbeddedFont(); }), "GetEmbeddedFont"},
        {CaughtException([&] { font.GetImpl()->GetEmbeddedFontBufSize(); }),
         "GetEmbeddedFontBufSize"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(r.caught.message, std::string(r.operation) + "() can't be applied to Type3 font.");
        EXPECT_EQ(r.caught.function, std::string("vqz::PDF::Fnt::Type3Font::") + r.operation);
    }
}

TEST_F(Type3FontTest, CodesWithoutMappingFallBackToThemselves) {
    Font font = Type3();
    Font unnamed = Type3("<< >>");  // no glyph names at all
    // The cases point to the two fonts above. Without a name, 0x80 and A come back as themselves,
    // while 5 and 300 become U+E000 plus the code: 300 is 0x12C, hence U+E12C, where a Type 1 font
    // gives U+FFFD.
    struct Case {
        const Font* font;
        uint32_t code;
        char16_t unit;
        bool found;
    } cases[] = {
        {&font, 'a', u'a', true},           {&font, 0x80, u'\u0080', false},
        {&font, 5, u'\uE005', false},       {&font, 300, u'\uE12C', false},
        {&unnamed, 'A', u'A', false},
    };
    for (const Case& c : cases) {
        UString out;
        EXPECT_EQ(c.font->MapToUnicode(c.code, out), c.found) << c.code;
        // The text holds exactly one unit even when nothing was found. The check is fatal because
        // the next line reads that unit.
        ASSERT_EQ(out.GetLength(), 1);
        EXPECT_EQ(out.CStr()[0], c.unit) << c.code;
    }
}

TEST_F(Type3FontTest, MissingRequiredEntriesFail) {
    // Everything but the glyph procedures is given, so that nothing else can be the cause of the
    // failure. The second dictionary does the same for the widths.
    SDF::Indirect* no_procs = AddDict(m_doc, "<< /Type /Font /Subtype /Type3 /Widths [1] "
                                             "/FontMatrix [1 0 0 1 0 0] >>");
    // The braces are needed: Font(no_procs) as a statement would declare a new variable of that
    // name instead of building a font from the dictionary.
    EXPECT_THROW(Font{no_procs}, Common::Exception);
    SDF::Indirect* no_widths = AddDict(m_doc, "<< /Type /Font /Subtype /Type3 /CharProcs << >> "
                                              "/FontMatrix [1 0 0 1 0 0] >>");
    // Type 3 fonts have no standard metrics to fall back on, and the message is the one a simple
    // font gives when it lacks its widths.
    EXPECT_EQ(CaughtException([&] { Font{no_widths}; }).message,
              "Non-standard font is missing 'Widths' array");
}

} // namespace
} // namespace vqz::PDF::testing
