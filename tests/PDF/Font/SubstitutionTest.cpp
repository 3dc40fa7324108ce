// Font substitution: the order in which a font without a usable program
// finds what draws it (a registered file, the file configured for its CID
// ordering, its standard program, a system font, the standard font its
// flags suggest), the character drawn for a code, and faces shared between
// fonts that stand in with the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FontFamilyRegistry.h"
#include "FontSupport/FontFileRegistry.h"
#include "FontSupport/SharedFaceFiles.h"
#include "FontSupport/StandardFontFile.h"
#include "FontSupport/SystemFonts.h"
#include "PDF/CaughtException.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"
#include "PDF/Font/SubstCharacter.h"
#include "PDF/Resources.h"
#include "support/TestFontConfig.h"

namespace vqz::PDF::testing {
namespace {

const bool kTestFontConfig = test::UseTestFontConfig();

// A machine without any installed font.
class NoInstalledFaces : public FontSupport::InstalledFaceSource {
public:
    std::vector<FontSupport::InstalledFace> ListFaces(const std::string&, bool) const override {
        return {};
    }
    bool MatchFace(const FontSupport::InstalledFaceQuery&,
                   FontSupport::InstalledFace&) const override {
        return false;
    }
};

class SubstitutionTest : public FreeTypeTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kTestFontConfig);
        FreeTypeTest::SetUpTestSuite();
    }
    void SetUp() override { ClearRegistry(); }
    void TearDown() override {
        ClearRegistry();
        FontSupport::SystemFonts::SetSource(nullptr);
        FontSupport::StandardFontFile::SetHidden(false);
    }
    static void ClearRegistry() {
        FontFamilyRegistry::Instance().ClearFamilies();
        FontFamilyRegistry::Instance().ClearOrderingFiles();
    }
    static UString Fixture(const char* name) {
        return UString(test::DataPath(std::string("Fonts/") + name));
    }
    static bool HasStandardPrograms() {
        std::string file;
        return FontSupport::StandardFontFile::Find(0, file) &&
               FontSupport::StandardFontFile::Find(2, file);
    }

    Font Make(const std::string& entries) {
        return Font(AddDict(m_doc, "<< /Type /Font " + entries + " >>"));
    }
    // A CIDFont without a program whose /CIDSystemInfo says `ordering`.
    Font CIDFont(const std::string& ordering) {
        return Make("/Subtype /CIDFontType2 /BaseFont /Unregistered /CIDSystemInfo "
                    "<< /Registry (Adobe) /Ordering (" + ordering + ") /Supplement 0 >> "
                    "/FontDescriptor << /Flags 32 >>");
    }
    // The /FontName the substitute writes into the font's descriptor: the
    // family of the file that stands in.
    static std::string DescriptorFontName(const Font& font) {
        SDF::Obj* descriptor = font.GetImpl()->InitSubstFontDescriptor();
        SDF::Obj* name = descriptor != nullptr ? descriptor->FindObj("FontName") : nullptr;
        return name != nullptr ? name->GetDirectObj()->GetName() : "";
    }
    static std::vector<double> Points(const Font& font, uint32_t code, bool* drawn = nullptr) {
        std::vector<uint8_t> ops;
        std::vector<double> points;
        const bool ok = font.GetGlyphPath(code, ops, points, true);
        if (drawn != nullptr)
            *drawn = ok;
        return ok ? points : std::vector<double>();
    }
};

// X of the test faces is the box (0,0)-(600,700), y inverted.
const std::vector<double> kBoxX = {0, 0, 0, -700, 600, -700, 600, 0, 0, 0};

TEST_F(SubstitutionTest, RegisteredFileServesTheFontsName) {
    ASSERT_TRUE(Fnt::RegisterFontFile("Foo", Fixture("glyphs.ttf")));
    ASSERT_TRUE(Fnt::RegisterFontFile("Helvetica", Fixture("big-em.ttf")));
    const std::string widths = "/FirstChar 88 /Widths [600] /FontDescriptor << /Flags 32 >>";
    const Font foo = Make("/Subtype /TrueType /BaseFont /Foo " + widths);
    EXPECT_EQ(Points(foo, 'X'), kBoxX);
    EXPECT_EQ(foo.GetUnitsPerEm(), 1000);
    EXPECT_EQ(foo.GetSubstGlyphWidth('X'), 600);  // 1000 pixels per em
    EXPECT_EQ(DescriptorFontName(foo), "TestSansFace");
    SDF::Obj* dict = foo.GetImpl()->GetSDFObj()->GetDirectObj();
    EXPECT_EQ(dict->FindObj("DW")->GetNumber(), dict->FindObj("FontDescriptor")
                                                   ->GetDirectObj()->FindObj("MaxWidth")
                                                   ->GetNumber());

    // A registered file comes before a standard font's own program, and its
    // outlines come in its own units per em.
    const Font helvetica = Make("/Subtype /Type1 /BaseFont /Helvetica");
    EXPECT_EQ(helvetica.GetUnitsPerEm(), 16384);
    EXPECT_EQ(DescriptorFontName(helvetica), "TestBigEm");
}

TEST_F(SubstitutionTest, ConfiguredFileOfTheCIDOrdering) {
    FontFamilyRegistry& registry = FontFamilyRegistry::Instance();
    registry.SetOrderingFile(static_cast<int32_t>(CIDOrdering::e_identity), Fixture("glyphs.ttf"));
    registry.SetOrderingFile(static_cast<int32_t>(CIDOrdering::e_japan1), Fixture("big-em.ttf"));
    registry.SetOrderingFile(static_cast<int32_t>(CIDOrdering::e_japan2),
                             Fixture("mono-italic.ttf"));
    registry.SetOrderingFile(static_cast<int32_t>(CIDOrdering::e_korea1),
                             Fixture("no-such-file.ttf"));
    struct Case {
        const char* ordering;
        std::string family;  // of the file that stands in; "" for a system font
    } cases[] = {
        {"Japan2", "TestMono"}, {"japan1", "TestBigEm"}, {"Identity", "TestSansFace"},
        {"Other", "TestSansFace"},  // an ordering without a file of its kind
        {"GB1", ""},                // its own file is not configured: the system font
        {"Korea1", ""},             // a file that does not open: the system font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ordering);
        const Font font = CIDFont(c.ordering);
        if (c.family.empty()) {
            font.GetUnitsPerEm();
            EXPECT_NE(font.GetImpl()->GetGdiFont(), nullptr);
        } else {
            EXPECT_EQ(DescriptorFontName(font), c.family);
        }
    }
    // The identity file serves simple fonts the registry does not.
    const Font simple = Make("/Subtype /TrueType /BaseFont /Bar /FirstChar 88 /Widths [600] "
                             "/FontDescriptor << /Flags 32 >>");
    EXPECT_EQ(Points(simple, 'X'), kBoxX);

    // A composite font of a broken file without /CIDSystemInfo takes the
    // identity file too.
    const Font bare = Make("/Subtype /CIDFontType2 /BaseFont /Bar /FontDescriptor << /Flags 32 >>");
    EXPECT_EQ(Points(bare, 'X'), kBoxX);
}

TEST_F(SubstitutionTest, WithoutInstalledFontsTheFlagsChooseAStandardFont) {
    ASSERT_TRUE(HasStandardPrograms()) << "fonts-urw-base35 is not installed (scripts/install-deps.sh installs it)";
    FontSupport::SystemFonts::SetSource(std::make_shared<NoInstalledFaces>());
    // Italic serif: Times-Italic measures and draws. Every code is 1000
    // wide, so no glyph is squeezed.
    const std::string descriptor =
        "/FontDescriptor << /Flags 66 /MissingWidth 1000 >> /Widths [] ";
    const Font font =
        Make("/Subtype /TrueType /BaseFont /Foo " + descriptor +
             "/Encoding << /Differences [1 /A 65 /foo 66 /f_i 67 /fi 68 /uni0378 97 /a] >>");
    EXPECT_EQ(font.GetImpl()->GetGdiFont(), nullptr);
    EXPECT_EQ(font.GetSubstGlyphWidth('A'), 611);   // Times-Italic
    EXPECT_EQ(font.GetSubstGlyphWidth(0x0378), 1000);  // no glyph name
    const Font times = Make("/Subtype /Type1 /BaseFont /Times-Italic /FirstChar 65 "
                            "/Widths [1000] /Encoding /WinAnsiEncoding");
    const std::vector<double> times_a = Points(times, 'A');
    ASSERT_FALSE(times_a.empty());

    struct Case {
        uint32_t code;
        bool drawn;
        uint32_t like;  // a code of the same font drawn the same, 0: nothing
    } cases[] = {
        {1, true, 'A'},         // named A
        {0x41, true, 0},        // /foo names nothing: the code itself, U+0041
        {0x10, false, 0},       // unnamed control code of a non-symbolic font
        {0x11, false, 0},
        {0x42, true, 0x43},     // f_i draws the fi ligature
        {0x44, false, 0},       // U+0378 has no glyph name
        {0x20, true, 0},        // a space draws nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bool drawn = false;
        const std::vector<double> points = Points(font, c.code, &drawn);
        EXPECT_EQ(drawn, c.drawn);
        if (c.like != 0) {
            EXPECT_EQ(points, Points(font, c.like));
        }
    }
    EXPECT_EQ(Points(font, 0x41), times_a);
    EXPECT_TRUE(Points(font, 0x20).empty());
    // Without a missing width every code is 0 wide: the glyphs keep their
    // shape rather than being squeezed to nothing.
    const Font no_widths = Make("/Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 66 >> "
                                "/Widths []");
    EXPECT_EQ(Points(no_widths, 0x41), times_a);

    // A symbolic font draws an unnamed low code as the code itself; an
    // all-cap font draws small letters as capitals.
    const Font symbolic = Make("/Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 4 "
                               "/MissingWidth 1000 >> /Widths [] "
                               "/Encoding << /Differences [16 /foo] >>");
    bool drawn = false;
    Points(symbolic, 0x10, &drawn);
    EXPECT_TRUE(drawn);  // U+0010 is white space: nothing to draw
    const Font caps = Make("/Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 65634 "
                           "/MissingWidth 1000 >> /Widths [] /Encoding /WinAnsiEncoding");
    EXPECT_EQ(Points(caps, 'a'), Points(caps, 'A'));
    EXPECT_NE(Points(font, 'a'), Points(font, 1));
}

// A font whose embedded program cannot be used is drawn as if it were not
// embedded, from its first glyph on: by its substitute (here the file
// registered for its name, whose X is kBoxX), each code by its character,
// and that is told once. A composite font finds the character through its
// ToUnicode map.
TEST_F(SubstitutionTest, FontsWhoseProgramCannotBeReadDrawWithTheSubstitute) {
    ASSERT_TRUE(Fnt::RegisterFontFile("Foo", Fixture("glyphs.ttf")));
    const std::string garbage(200, 'x');
    const std::string no_hhea = FontFixture("no-hhea.otf");
    const std::string cid = " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                            "/Supplement 0 >>";
    const std::string to_unicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
        "1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "1 beginbfchar <0003> <0058> endbfchar endcmap end end";
    struct Case {
        const char* name;
        std::string font_entries;
        const char* key;
        const std::string* program;
        std::string stream_entries;
        const char* reason;
    } cases[] = {
        {"Type 1", "/Subtype /Type1", "FontFile", &garbage,
         "<< /Length1 100 /Length2 100 /Length3 0 >>", "unknown file format"},
        {"CFF", "/Subtype /Type1", "FontFile3", &garbage, "<< /Subtype /Type1C >>",
         "unknown file format"},
        {"OpenType", "/Subtype /Type1", "FontFile3", &no_hhea, "<< /Subtype /OpenType >>",
         "horizontal header (hhea) table missing"},
        {"TrueType", "/Subtype /TrueType", "FontFile2", &garbage, "<< >>", "unknown file format"},
        {"CIDFontType0", "/Subtype /CIDFontType0" + cid, "FontFile3", &garbage,
         "<< /Subtype /CIDFontType0C >>", "unknown file format"},
        {"CID OpenType", "/Subtype /CIDFontType0" + cid, "FontFile3", &no_hhea,
         "<< /Subtype /OpenType >>", "horizontal header (hhea) table missing"},
        {"CIDFontType2", "/Subtype /CIDFontType2" + cid, "FontFile2", &garbage, "<< >>",
         "unknown file format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDF::Indirect* dict = AddEmbeddedFont(m_doc, c.font_entries + " /BaseFont /Foo", c.key,
                                              *c.program, c.stream_entries);
        const bool composite = c.font_entries.find("/CIDFontType") != std::string::npos;
        uint32_t code = 'X';
        if (composite) {
            SDF::Indirect* type0 = AddDict(m_doc, "<< /Type /Font /Subtype /Type0 /BaseFont /Foo "
                                                  "/Encoding /Identity-H >>");
            type0->GetDirectObj()->PutArray("DescendantFonts")->PushBack(dict);
            type0->Put("ToUnicode", MakeStream(m_doc, "<< >>", to_unicode));
            dict = type0;
            code = 3;
        }
        const Font font(dict);
        EXPECT_EQ(Points(font, code), kBoxX);
        std::string problem;
        ASSERT_TRUE(font.TakeDrawingProblem(problem));
        EXPECT_EQ(problem, std::string("font \"Foo\" is drawn with a substitute, as its embedded "
                                       "program could not be read: ") + c.reason);
        EXPECT_EQ(Points(font, code), kBoxX);
        EXPECT_FALSE(font.TakeDrawingProblem(problem)) << problem;
    }

    // Without Unicode for its codes, a composite font's codes are glyph
    // numbers of the program that is gone: nothing draws them. The font is
    // told of once, with both reasons; when the substitute was told of
    // before (it drew the codes that have Unicode), the codes nothing draws
    // are told of after it.
    for (const bool some_unicode : {false, true}) {
        SCOPED_TRACE(some_unicode ? "some codes with Unicode" : "no Unicode");
        SDF::Indirect* descendant = AddEmbeddedFont(
            m_doc, "/Subtype /CIDFontType2 /BaseFont /Foo" + cid, "FontFile2", garbage);
        SDF::Indirect* type0 = AddDict(
            m_doc, "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H >>");
        type0->GetDirectObj()->PutArray("DescendantFonts")->PushBack(descendant);
        if (some_unicode)
            type0->Put("ToUnicode", MakeStream(m_doc, "<< >>", to_unicode));
        const Font glyphs(type0);
        std::string problem;
        if (some_unicode) {
            EXPECT_EQ(Points(glyphs, 3), kBoxX);
            ASSERT_TRUE(glyphs.TakeDrawingProblem(problem));
            EXPECT_EQ(problem, "font \"Foo\" is drawn with a substitute, as its embedded "
                               "program could not be read: unknown file format");
        }
        bool drawn = true;
        Points(glyphs, 4, &drawn);
        EXPECT_FALSE(drawn);
        ASSERT_TRUE(glyphs.TakeDrawingProblem(problem));
        EXPECT_EQ(problem, some_unicode
                               ? "no font can draw font \"Foo\": its codes are glyph numbers of "
                                 "its embedded program, which could not be read"
                               : "no font can draw font \"Foo\": its embedded program could not "
                                 "be read (unknown file format), and its codes are glyph numbers "
                                 "of that program");
        EXPECT_FALSE(glyphs.TakeDrawingProblem(problem)) << problem;
    }

    // A standard font keeps the standard encoding of a font without a
    // program: 0xE1 is AE there, drawn with the standard program.
    const Font helvetica = Make("/Subtype /Type1 /BaseFont /Helvetica");
    const Font broken(AddEmbeddedFont(m_doc, "/Subtype /Type1 /BaseFont /Helvetica", "FontFile",
                                      garbage, "<< /Length1 100 /Length2 100 /Length3 0 >>"));
    for (uint32_t c : {0x41u, 0xE1u}) {
        bool broken_drawn = false;
        const std::vector<double> points = Points(broken, c, &broken_drawn);
        EXPECT_TRUE(broken_drawn) << c;
        EXPECT_FALSE(points.empty()) << c;
        EXPECT_EQ(points, Points(helvetica, c)) << c;
    }
}

// A machine with neither installed fonts nor the standard programs: the
// copies in the SDK's resources draw the standard fonts and the standard
// font that the flags suggest; a character none of them has draws nothing
// and is told once.
TEST_F(SubstitutionTest, WithoutAnyInstalledFontTheBuiltInProgramsDraw) {
    FontSupport::SystemFonts::SetSource(std::make_shared<NoInstalledFaces>());
    FontSupport::StandardFontFile::SetHidden(true);
    const Font helvetica = Make("/Subtype /Type1 /BaseFont /Helvetica");
    const Font serif = Make("/Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 34 "
                            "/MissingWidth 1000 >> /Widths [] /Encoding << /Differences "
                            "[65 /A /uni4E2D] >>");
    const std::vector<double> sans_a = Points(helvetica, 'A');
    const std::vector<double> serif_a = Points(serif, 'A');
    EXPECT_FALSE(sans_a.empty());
    EXPECT_FALSE(serif_a.empty());
    EXPECT_NE(sans_a, serif_a);  // Helvetica's A and Times' A
    std::string problem;
    EXPECT_FALSE(serif.TakeDrawingProblem(problem));
    bool drawn = true;
    Points(serif, 'B', &drawn);
    EXPECT_FALSE(drawn);
    ASSERT_TRUE(serif.TakeDrawingProblem(problem));
    EXPECT_EQ(problem, "no font can draw U+4E2D of font \"Foo\": no installed font has it");
    Points(serif, 'B', &drawn);
    EXPECT_FALSE(serif.TakeDrawingProblem(problem));

    // Helvetica-Bold sent to the system fonts by a glyph name outside the
    // standard set draws with the bold program all the same.
    const Font bold = Make("/Subtype /Type1 /BaseFont /Helvetica-Bold");
    const Font bold_differences = Make("/Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << "
                                       "/Differences [1 /ff] >>");
    EXPECT_EQ(Points(bold_differences, 'H'), Points(bold, 'H'));
    EXPECT_NE(Points(bold, 'H'), Points(helvetica, 'H'));

    // Glyph numbers of a composite font without Unicode for its codes mean
    // nothing to a standard program: nothing is drawn, and that is told.
    const Font glyphs = Make("/Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry "
                             "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor << "
                             "/Flags 32 >>");
    glyphs.GetImpl()->SetGIDMap(1, 36);
    Points(glyphs, 36, &drawn);
    EXPECT_FALSE(drawn);
    ASSERT_TRUE(glyphs.TakeDrawingProblem(problem));
    EXPECT_EQ(problem, "no font can draw font \"Arial\": its codes are glyph numbers of a "
                       "program that is not embedded, and no installed font stands in");
}

// Without installed fonts the standard font that stands in is the font's
// own, or the one its name names, else the family its flags suggest in the
// weight and slant it asks for by flags, /FontWeight or the style words of
// its name.
TEST_F(SubstitutionTest, WithoutInstalledFontsTheStandInKeepsWeightAndSlant) {
    FontSupport::SystemFonts::SetSource(std::make_shared<NoInstalledFaces>());
    struct Case {
        std::string entries;
        const char* standard;
        int flags;  // of the descriptor written for it
    } cases[] = {
        {"/Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /Differences [1 /ff] >>",
         "Helvetica-Bold", 0},
        {"/Subtype /Type1 /BaseFont /Courier-BoldOblique /Encoding << /Differences [1 /ff] >>",
         "Courier-BoldOblique", 67},
        {"/Subtype /CIDFontType2 /BaseFont /Arial-BoldMT /FontDescriptor << /Flags 32 >>",
         "Helvetica-Bold", 0},
        {"/Subtype /TrueType /BaseFont /Foo /Widths [] /FontDescriptor << /Flags 34 "
         "/FontWeight 700 >>", "Times-Bold", 0},
        {"/Subtype /TrueType /BaseFont /Foo,BoldItalic /Widths [] /FontDescriptor << /Flags 32 >>",
         "Helvetica-BoldOblique", 64},
        {"/Subtype /TrueType /BaseFont /Foo /Widths [] /FontDescriptor << /Flags 262177 >>",
         "Courier-Bold", 3},
        {"/Subtype /TrueType /BaseFont /Foo /Widths [] /FontDescriptor << /Flags 96 "
         "/FontWeight 400 >>", "Helvetica-Oblique", 64},
        {"/Subtype /TrueType /BaseFont /Foo /Widths [] /FontDescriptor << /Flags 98 >>",
         "Times-Italic", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const Font font = Make(c.entries);
        EXPECT_EQ(DescriptorFontName(font), c.standard);
        EXPECT_EQ(font.GetImpl()->GetGdiFont(), nullptr);
        SDF::Obj* descriptor = font.GetImpl()->InitSubstFontDescriptor();
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->FindObj("Flags")->GetDirectObj()->GetNumber(), c.flags);
    }
}

// A Japanese font without its program, written vertically (UniJIS-UCS2-V)
// and drawn with a substitute that has the corner brackets and the vertical
// form of the left one (vertical-forms.ttf, the file configured for the
// ordering): the left bracket is drawn as its vertical form, the right one,
// whose form the face lacks, as it is. Written horizontally, both are drawn
// as they are.
TEST_F(SubstitutionTest, VerticalWritingDrawsTheVerticalFormsOfTheSubstitute) {
    FontFamilyRegistry::Instance().SetOrderingFile(static_cast<int32_t>(CIDOrdering::e_japan1),
                                                   Fixture("vertical-forms.ttf"));
    Resource::OpenResources();  // the predefined CMaps
    const std::vector<double> left = {0, -700, 300, 0};      // U+300C
    const std::vector<double> right = {0, -300, 300, 0};     // U+300D
    const std::vector<double> vertical = {500, -300, 900, 0};  // U+FE41
    for (const bool vertical_mode : {false, true}) {
        SCOPED_TRACE(vertical_mode ? "vertical" : "horizontal");
        SDF::Indirect* type0 = AddDict(
            m_doc, std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light "
                               "/Encoding /UniJIS-UCS2-") + (vertical_mode ? "V" : "H") + " >>");
        type0->GetDirectObj()->PutArray("DescendantFonts")->PushBack(AddDict(
            m_doc, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light "
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> "
                   "/FontDescriptor << /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 >> "
                   ">>"));
        const Font font(type0);
        EXPECT_EQ(OutlineBox(Points(font, 0x300C)), vertical_mode ? vertical : left);
        EXPECT_EQ(OutlineBox(Points(font, 0x300D)), right);
    }
}

// A glyph name of the encoding that no font has and that has no Unicode
// value is told once: Symbol's standard program draws nothing for it; a
// system font, and without one a standard program, draws the code's own
// character in its place. A code named .notdef draws nothing and is not
// told of. A name beyond the Basic Multilingual Plane is told by its whole
// character.
TEST_F(SubstitutionTest, GlyphNamesThatNoFontHasAreTold) {
    ASSERT_TRUE(HasStandardPrograms()) << "fonts-urw-base35 is not installed (scripts/install-deps.sh installs it)";
    const std::string differences = "/Encoding << /Differences [65 /zzznoglyph /.notdef] >>";
    const std::string descriptor = " /FontDescriptor << /Flags 32 >> /Widths [] ";
    struct Case {
        std::string entries;
        bool installed_fonts;
        bool drawn;
        std::string problem;
    } cases[] = {
        {"/Subtype /Type1 /BaseFont /Symbol " + differences, true, false,
         "no font can draw glyph \"zzznoglyph\" (code 0x41) of font \"Symbol\": its standard "
         "program has no glyph of that name"},
        {"/Subtype /Type1 /BaseFont /Helvetica " + differences, true, true,
         "no font can draw glyph \"zzznoglyph\" (code 0x41) of font \"Helvetica\": the name has "
         "no Unicode value; U+0041 is drawn in its place"},
        {"/Subtype /TrueType /BaseFont /Foo " + differences + descriptor, false, true,
         "no font can draw glyph \"zzznoglyph\" (code 0x41) of font \"Foo\": the name has no "
         "Unicode value; U+0041 is drawn in its place"},
        // A control character of the name is not printed.
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [65 /zz#0Az /.notdef] >>",
         true, false,
         "no font can draw glyph \"zz?z\" (code 0x41) of font \"Symbol\": its standard program has "
         "no glyph of that name"},
        {"/Subtype /TrueType /BaseFont /Foo /Encoding << /Differences [65 /u1F600 /.notdef] >>" +
             descriptor,
         false, false, "no font can draw U+1F600 of font \"Foo\": no installed font has it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        FontSupport::SystemFonts::SetSource(
            c.installed_fonts ? nullptr : std::make_shared<NoInstalledFaces>());
        const Font font = Make(c.entries);
        std::string problem;
        bool notdef_drawn = true;
        EXPECT_EQ(Points(font, 'B', &notdef_drawn), std::vector<double>());  // .notdef
        EXPECT_FALSE(notdef_drawn);
        EXPECT_FALSE(font.TakeDrawingProblem(problem)) << problem;
        bool drawn = !c.drawn;
        Points(font, 'A', &drawn);
        EXPECT_EQ(drawn, c.drawn);
        ASSERT_TRUE(font.TakeDrawingProblem(problem));
        EXPECT_EQ(problem, c.problem);
        Points(font, 'A');
        EXPECT_FALSE(font.TakeDrawingProblem(problem)) << problem;
    }
}

TEST_F(SubstitutionTest, CharacterOfACodeTable) {
    struct Case {
        std::u16string units;
        uint32_t code;
        bool symbolic;
        bool drawn;
        uint32_t character;
    } cases[] = {
        {u"A", 0x41, false, true, 'A'},
        {u"fi", 0x41, false, true, 0xFB01},
        {u"ffi", 0x41, false, true, 0xFB03},
        {u"ffl", 0x41, false, true, 0xFB04},
        {u"\u017Ft", 0x41, false, true, 0xFB05},
        {u"st", 0x41, false, true, 0xFB06},
        {u"\u0574\u056D", 0x41, false, true, 0xFB17},
        {u"fj", 0x41, false, true, 'f'},    // no such ligature: the first unit
        {u"ffii", 0x41, false, true, 'f'},  // four units: the first
        {u"\xD855\xDD5B", 0x41, false, true, 0x2555B},  // a surrogate pair is one character
        {u"\xD855\xDD5Bx", 0x41, false, true, 0x2555B},
        {u"\xD855", 0x41, false, true, 0xD855},  // a lone surrogate stays as it is
        {u"", 0x1D, false, false, 0},       // control code
        {u"", 0x1E, false, true, 0x1E},
        {u"", 0x10, true, true, 0x10},      // symbolic fonts draw it
        {u"", 0x41, false, true, 0x41},
    };
    for (const Case& c : cases) {
        uint32_t character = 0;
        EXPECT_EQ(Fnt::SubstCharacterOf(c.units.data(), static_cast<int>(c.units.size()), c.code,
                                        c.symbolic, character),
                  c.drawn)
            << c.code;
        if (c.drawn) {
            EXPECT_EQ(character, c.character) << c.code;
        }
    }
    const uint32_t upper[][2] = {
        {'a', 'A'},       {'z', 'Z'},       {'A', 'A'},       {'1', '1'},       {0xE9, 0xC9},
        {0xF7, 0xF7},     {0xDF, 0xDF},     {0xFF, 0x178},    {0x101, 0x100},   {0x100, 0x100},
        {0x13A, 0x139},   {0x149, 0x149},   {0x17E, 0x17D},   {0x131, 0x131},   {0x3B1, 0x391},
        {0x3C2, 0x3A3},   {0x3C9, 0x3A9},   {0x430, 0x410},   {0x44F, 0x42F},   {0x451, 0x401},
        {0x4E00, 0x4E00},
    };
    for (const auto& [c, u] : upper)
        EXPECT_EQ(Fnt::UpperCaseCharacter(c), u) << std::hex << c;
}

TEST_F(SubstitutionTest, FontsOfOneFileShareItsFace) {
    ASSERT_TRUE(HasStandardPrograms()) << "fonts-urw-base35 is not installed (scripts/install-deps.sh installs it)";
    FontSupport::SharedFaceFiles::Clear();
    const Font first = Make("/Subtype /Type1 /BaseFont /Times-Roman");
    const Font second = Make("/Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding");
    const std::vector<double> a = Points(first, 'A');
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(FontSupport::SharedFaceFiles::GetOpenCount(), 1u);
    EXPECT_EQ(Points(second, 'A'), a);
    EXPECT_EQ(FontSupport::SharedFaceFiles::GetOpenCount(), 1u);
    Points(Make("/Subtype /Type1 /BaseFont /Times-Italic"), 'A');
    EXPECT_EQ(FontSupport::SharedFaceFiles::GetOpenCount(), 2u);
    // A standard font keeps its glyphs' shape whatever width the document
    // gives them (the difference is spacing).
    EXPECT_EQ(Points(Make("/Subtype /Type1 /BaseFont /Times-Roman /FirstChar 65 /Widths [100]"),
                     'A'),
              a);
    // Faces stay open for later documents until the cache lets them go.
    FontSupport::SharedFaceFiles::Clear();
    EXPECT_EQ(FontSupport::SharedFaceFiles::GetOpenCount(), 0u);
    EXPECT_EQ(Points(first, 'A'), a);  // the font keeps its own
}

} // namespace
} // namespace vqz::PDF::testing
