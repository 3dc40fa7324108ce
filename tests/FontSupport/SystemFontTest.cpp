// Installed fonts through fontconfig and FreeType, with the fonts pinned by
// the project's fontconfig file: the face a logical font or a font request
// resolves to, its metrics and its outlines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FontSupport/FaceCache.h"
#include "FontSupport/FaceStore.h"
#include "FontSupport/FontBuffer.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/LogicalFont.h"
#include "FontSupport/SystemFont.h"
#include "FontSupport/SystemFonts.h"
#include "FontSupport/iFontProvider.h"
#include "support/TestFontConfig.h"

namespace vqz::FontSupport {
namespace {

const bool kTestFontConfig = test::UseTestFontConfig();

class SystemFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kTestFontConfig);
        if (!FT::GetGlobalFreeTypeLibrary())
            FT::SetGlobalFreeTypeLibrary(std::make_shared<FT::FreeTypeLibrary>(UString(), nullptr));
    }

    static LogicalFont Logical(const std::string& face, int weight = 400, bool italic = false,
                               uint8_t charset = e_ansi_charset) {
        LogicalFont lf;
        lf.height = -1000;
        lf.face_name = face;
        lf.weight = weight;
        lf.italic = italic ? 1 : 0;
        lf.charset = charset;
        lf.pitch_and_family = e_ff_swiss;
        return lf;
    }
};

TEST_F(SystemFontTest, CommercialNamesResolveToMetricCompatibleFaces) {
    struct Case {
        const char* face;
        int weight;
        bool italic;
        const char* family;
        const char* style;
        int advance_of_A;  // at an em of 1000 pixels
    } cases[] = {
        {"Arial", 400, false, "Liberation Sans", "Regular", 667},
        {"Arial", 700, true, "Liberation Sans", "Bold Italic", 722},
        {"Helvetica", 400, false, "Liberation Sans", "Regular", 667},
        {"TimesNewRoman", 400, false, "Liberation Serif", "Regular", 722},
        {"Courier New", 400, false, "Liberation Mono", "Regular", 600},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SystemFont> font = SystemFont::Create(Logical(c.face, c.weight, c.italic));
        ASSERT_NE(font, nullptr) << c.face;
        EXPECT_EQ(font->GetTextFace(), c.family) << c.face;
        EXPECT_EQ(font->GetInstalledFace().style, c.style) << c.face;
        ABCFloat abc;
        ASSERT_TRUE(font->GetCharABCWidths('A', abc)) << c.face;
        EXPECT_EQ(static_cast<int>(abc.a + abc.b + abc.c + 0.5f), c.advance_of_A) << c.face;
    }
}

TEST_F(SystemFontTest, JapaneseRequestsResolveToTheCjkFallback) {
    // A family that is not installed, in the Japanese character set.
    std::unique_ptr<SystemFont> font =
        SystemFont::Create(Logical("MS Mincho", 400, false, e_shiftjis_charset));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetTextFace(), "Droid Sans Fallback");
    EXPECT_NE(font->GetGlyphOfCharacter(0x3042), 0u);  // HIRAGANA LETTER A
    EXPECT_NE(font->GetGlyphOfCharacter(0x65E5), 0u);  // CJK ideograph "day"

    // The enumeration of the Japanese set offers only faces that cover it.
    LogicalFont filter;
    filter.charset = e_shiftjis_charset;
    int faces = 0;
    SystemFonts::EnumFontFamilies(filter, [&faces](const EnumeratedFont& f, int type) {
        EXPECT_EQ(f.logfont.face_name, "Droid Sans Fallback");
        EXPECT_EQ(f.logfont.charset, e_shiftjis_charset);
        EXPECT_EQ(type, e_truetype_fonttype);
        ++faces;
        return 1;
    });
    EXPECT_EQ(faces, 1);
    EXPECT_STREQ(SystemFonts::CharsetLanguage(e_chinesebig5_charset), "zh-tw");
    EXPECT_STREQ(SystemFonts::CharsetLanguage(e_ansi_charset), "");

    // The provider reads the program of the face that answers the request,
    // once, and hands out the sized face again while it lives.
    FontRequest request;
    request.family = "MS Mincho";
    request.language = FontRequest::e_lang_ja;
    request.code_points = {{0x3042, 1}};
    std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    std::shared_ptr<FT::FreeTypeFace> face = library->GetFontProvider().GetFont(request, 12 * 64, 72);
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->GetHandle()->GetFamilyName(), "Droid Sans Fallback");
    EXPECT_NE(face->GetHandle()->GetCharIndex(0x3042), 0u);
    EXPECT_EQ(library->GetFontProvider().GetFont(request, 12 * 64, 72), face);
    FaceCache& cache = library->GetFaceStore().GetCache();
    EXPECT_EQ(cache.Find(request.GetKey()), face->GetBuffer());
    EXPECT_EQ(cache.GetUsedBytes(), face->GetBuffer()->GetSize());
    // Another size is a new face on the same program.
    std::shared_ptr<FT::FreeTypeFace> larger = library->GetFontProvider().GetFont(request, 24 * 64, 72);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger, face);
    EXPECT_EQ(larger->GetBuffer(), face->GetBuffer());
    EXPECT_EQ(library->GetFontProvider().GetName(), "CachedFontProvider");
    EXPECT_EQ(library->GetFontProvider().GetFont(request, -1, 72), nullptr);
}

TEST_F(SystemFontTest, ProviderKeepsTheEightMostRecentFacesAlive) {
    std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    iFontProvider& provider = library->GetFontProvider();
    FontRequest request;
    request.family = "Test Outline";
    std::weak_ptr<FT::FreeTypeFace> first = provider.GetFont(request, 64, 72);
    ASSERT_FALSE(first.expired());  // no user holds it: the recent list does
    std::shared_ptr<FT::FreeTypeFace> held = first.lock();
    EXPECT_EQ(provider.GetFont(request, 64, 72), held);
    EXPECT_STREQ(held->GetHandle()->GetFamilyName(), "Test Outline");
    held.reset();
    // Eight other sizes push it out of the list; its entry goes stale and
    // the face is made anew from the cached program.
    std::shared_ptr<FontBuffer> program;
    for (int size = 2; size <= 9; ++size) {
        std::shared_ptr<FT::FreeTypeFace> face = provider.GetFont(request, size * 64, 72);
        ASSERT_NE(face, nullptr);
        program = face->GetBuffer();
    }
    EXPECT_EQ(library->GetFaceStore().GetRecentCount(), FT::FaceStore::kRecentFaces);
    EXPECT_TRUE(first.expired());
    std::shared_ptr<FT::FreeTypeFace> again = provider.GetFont(request, 64, 72);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetBuffer(), program);
}

TEST_F(SystemFontTest, MetricsAndOutlinesOfTheChosenFace) {
    std::unique_ptr<SystemFont> font = SystemFont::Create(Logical("Test Outline"));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetTextFace(), "Test Outline");
    OutlineTextMetrics otm;
    ASSERT_TRUE(font->GetOutlineTextMetrics(otm));
    EXPECT_EQ(otm.em_square, 1000u);
    EXPECT_EQ(otm.text.ascent, 800);
    EXPECT_EQ(otm.text.descent, 200);
    EXPECT_EQ(otm.ascent, 800);
    EXPECT_EQ(otm.descent, -200);
    EXPECT_EQ(otm.italic_angle, 0);

    // X is a box 600 wide on an advance of 600; its outline comes as lines.
    GlyphOutlineMetrics metrics;
    NativeGlyphOutline outline;
    ASSERT_TRUE(font->GetGlyphOutline('X', false, metrics, outline));
    EXPECT_EQ(metrics.cell_inc_x, 600);
    EXPECT_EQ(metrics.black_box_x, 600u);
    ASSERT_EQ(outline.polygons.size(), 1u);
    for (const auto& curve : outline.polygons[0].curves)
        EXPECT_EQ(curve.type, NativeGlyphOutline::e_prim_line);

    // O has only control points: one quadratic spline that starts at the
    // midpoint of its last and first points and returns there.
    ASSERT_TRUE(font->GetGlyphOutline('O', false, metrics, outline));
    ASSERT_EQ(outline.polygons.size(), 1u);
    const auto& polygon = outline.polygons[0];
    EXPECT_EQ(polygon.start.x, 150 << 16);
    EXPECT_EQ(polygon.start.y, 150 << 16);
    ASSERT_EQ(polygon.curves.size(), 1u);
    EXPECT_EQ(polygon.curves[0].type, NativeGlyphOutline::e_prim_qspline);
    ASSERT_EQ(polygon.curves[0].points.size(), 5u);
    EXPECT_EQ(polygon.curves[0].points.back().x, polygon.start.x);
    EXPECT_EQ(polygon.curves[0].points.back().y, polygon.start.y);

    // An italic request of a face without italic is slanted.
    std::unique_ptr<SystemFont> slanted = SystemFont::Create(Logical("Test Outline", 400, true));
    ASSERT_NE(slanted, nullptr);
    ASSERT_TRUE(slanted->GetOutlineTextMetrics(otm));
    EXPECT_EQ(otm.italic_angle, -120);
    EXPECT_EQ(otm.fs_selection & 1, 1);
}

TEST_F(SystemFontTest, SymbolFontsAnswerThroughTheirSymbolCharmap) {
    std::unique_ptr<SystemFont> font =
        SystemFont::Create(Logical("Test Symbol", 400, false, e_symbol_charset));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetTextFace(), "Test Symbol");
    EXPECT_TRUE(font->GetInstalledFace().symbol);
    EXPECT_NE(font->GetGlyphOfCharacter('A'), 0u);

    // The symbol set lists symbol fonts only; the ANSI set leaves them out.
    LogicalFont filter;
    filter.charset = e_symbol_charset;
    int symbols = 0;
    SystemFonts::EnumFontFamilies(filter, [&symbols](const EnumeratedFont& f, int) {
        EXPECT_EQ(f.logfont.face_name, "Test Symbol");
        ++symbols;
        return 1;
    });
    EXPECT_EQ(symbols, 1);
    filter.charset = e_ansi_charset;
    filter.face_name = "testsymbol";
    EXPECT_EQ(SystemFonts::EnumFontFamilies(filter, [](const EnumeratedFont&, int) { return 0; }),
              1);  // never called
}

} // namespace
} // namespace vqz::FontSupport
