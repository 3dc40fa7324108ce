// Fonts with embedded programs: the program stream that fits the font type,
// the face opened once, glyph outlines with exact control points from
// TrueType, Type 1, bare CFF and OpenType CFF programs, glyph metrics, and
// damaged programs reported once in the document's issue log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "FontSupport/GlyphOutlineSink.h"
#include "PDF/Content/Element.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"

namespace vqz::PDF::testing {
namespace {

using namespace FontSupport;  // path operators

// Glyph paths are drawn as the content elements' vector paths are.
constexpr bool SameOp(GlyphPathOp glyph, Element::PathOperator element) {
    return static_cast<int>(glyph) == static_cast<int>(element);
}
static_assert(SameOp(e_moveto, Element::e_moveto) && SameOp(e_lineto, Element::e_lineto) &&
              SameOp(e_cubicto, Element::e_cubicto) && SameOp(e_conicto, Element::e_conicto) &&
              SameOp(e_closepath, Element::e_closepath));

// The arch of glyph A from (0,0) to (600,0): a quadratic through (300,600)
// in the TrueType program, a cubic through (0,300) and (600,300) in the
// others; FreeType closes each contour with a line back to its start.
const std::vector<uint8_t> kArchOps = {e_moveto, e_cubicto, e_lineto, e_closepath};
const std::vector<double> kQuadraticArchAsCubic = {0, 0, 200, -400, 400, -400, 600, 0, 0, 0};
const std::vector<double> kCubicArch = {0, 0, 0, -300, 600, -300, 600, 0, 0, 0};

std::string Type1Lengths() {
    std::ifstream in(test::DataPath("Fonts/glyphs.t1.lengths"));
    int l1 = 0, l2 = 0, l3 = 0;
    in >> l1 >> l2 >> l3;
    return "<< /Length1 " + std::to_string(l1) + " /Length2 " + std::to_string(l2) +
           " /Length3 " + std::to_string(l3) + " >>";
}

class EmbeddedFontTest : public FreeTypeTest {
protected:
    // With an explicit encoding the program opens on first use, not in the
    // constructor.
    Font TrueType(const std::string& file = "glyphs.ttf") {
        return Font(AddEmbeddedFont(m_doc,
                                    "/Subtype /TrueType /BaseFont /TestSans "
                                    "/Encoding /WinAnsiEncoding",
                                    "FontFile2",
                                    FontFixture(file), "<< >>",
                                    "/FontBBox [0 0 600 750] /Ascent 905"));
    }
};

TEST_F(EmbeddedFontTest, GlyphOutlinesOfEveryProgramKind) {
    struct Case {
        const char* name;
        std::string font_entries;
        std::string key;
        std::string file;
        std::string stream_entries;
        const std::vector<double>* arch;
        bool cff;
    } cases[] = {
        {"TrueType", "/Subtype /TrueType", "FontFile2", "glyphs.ttf", "<< >>",
         &kQuadraticArchAsCubic, false},
        {"Type 1", "/Subtype /Type1", "FontFile", "glyphs.t1", Type1Lengths(), &kCubicArch, false},
        {"bare CFF", "/Subtype /Type1", "FontFile3", "glyphs.cff", "<< /Subtype /Type1C >>",
         &kCubicArch, true},
        {"OpenType CFF", "/Subtype /Type1", "FontFile3", "glyphs.otf",
         "<< /Subtype /OpenType >>", &kCubicArch, false},
        {"OpenType CFF as TrueType", "/Subtype /TrueType", "FontFile3", "glyphs.otf",
         "<< /Subtype /OpenType >>", &kCubicArch, false},
    };
    LogIssues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font(AddEmbeddedFont(m_doc, c.font_entries + " /BaseFont /Test", c.key,
                                  FontFixture(c.file), c.stream_entries));
        ASSERT_TRUE(font.IsEmbedded());
        EXPECT_EQ(font.IsCFF(), c.cff);
        std::vector<uint8_t> ops;
        std::vector<double> points;
        uint32_t glyph = 99;
        ASSERT_TRUE(font.GetGlyphPath('A', ops, points, true, nullptr, false, &glyph));
        EXPECT_EQ(glyph, 1u);
        EXPECT_EQ(ops, kArchOps);
        EXPECT_EQ(points, *c.arch);
        EXPECT_EQ(font.GetUnitsPerEm(), 1000);
        EXPECT_EQ(font.GetGIDHorzAdvance(glyph), 700);

        // Two contours: the first is closed where the second starts.
        ASSERT_TRUE(font.GetGlyphPath('B', ops, points, true));
        EXPECT_EQ(ops, (std::vector<uint8_t>{e_moveto, e_lineto, e_lineto, e_lineto, e_lineto,
                                             e_closepath, e_moveto, e_lineto, e_lineto, e_lineto,
                                             e_lineto, e_closepath}));
        EXPECT_EQ(points.size(), 20u);
    }
    // Every program fitted its font type.
    EXPECT_FALSE(IssueLog().IsSeen(FontImpl::kProgramMismatchIssue));
    EXPECT_FALSE(IssueLog().IsSeen(FontImpl::kProgramNotLoadedIssue));
}

TEST_F(EmbeddedFontTest, QuadraticSegmentsStayWithoutTheSwitchAndMatricesMapPoints) {
    Font font = TrueType();
    std::vector<uint8_t> ops;
    std::vector<double> points;
    ASSERT_TRUE(font.GetGlyphPath('A', ops, points, false));
    EXPECT_EQ(ops, (std::vector<uint8_t>{e_moveto, e_conicto, e_lineto, e_closepath}));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 300, -600, 600, 0, 0, 0}));

    const Common::Matrix2D m(0.01, 0, 0, -0.01, 5, 0);
    ASSERT_TRUE(font.GetGlyphPath('A', ops, points, false, &m));
    EXPECT_EQ(points, (std::vector<double>{5, 0, 8, 6, 11, 0, 5, 0}));
}

TEST_F(EmbeddedFontTest, GlyphIndicesAndNames) {
    Font font = TrueType();
    font.GetImpl()->GetSDFObj()->Put(
        "ToUnicode", MakeStream(m_doc, "<< >>", "1 beginbfchar <44> <D855DD5B> endbfchar"));
    std::vector<uint8_t> ops;
    std::vector<double> points;
    uint32_t glyph = 99;
    // A glyph index as code: the last glyph is 5, the glyph count 6.
    EXPECT_TRUE(font.GetGlyphPath(5, ops, points, true, nullptr, true, &glyph));
    EXPECT_EQ(glyph, 5u);
    EXPECT_FALSE(font.GetGlyphPath(6, ops, points, true, nullptr, true, &glyph));
    EXPECT_EQ(glyph, 0u);
    EXPECT_TRUE(ops.empty());

    // A code the program does not map draws glyph 0, which has no outline.
    EXPECT_TRUE(font.GetGlyphPath(' ', ops, points, true, nullptr, false, &glyph));
    EXPECT_EQ(glyph, 0u);
    EXPECT_EQ(ops, (std::vector<uint8_t>{e_closepath}));
    EXPECT_FALSE(font.GetImpl()->HasGlyphOutline(' '));
    EXPECT_TRUE(font.GetImpl()->HasGlyphOutline('A'));
    // A space is not told of; a code the program lacks is told once, by its
    // whole character when that lies beyond the Basic Multilingual Plane.
    std::string problem;
    EXPECT_FALSE(font.TakeDrawingProblem(problem)) << problem;
    EXPECT_TRUE(font.GetGlyphPath('D', ops, points, true, nullptr, false, &glyph));
    EXPECT_EQ(glyph, 0u);
    ASSERT_TRUE(font.TakeDrawingProblem(problem));
    EXPECT_EQ(problem,
              "font \"TestSans\": its embedded program has no glyph for code 0x44 (U+2555B)");

    FontImpl& impl = *font.GetImpl();
    EXPECT_TRUE(impl.GetGlyphPath("A", ops, points, false));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 300, -600, 600, 0, 0, 0}));
    EXPECT_FALSE(impl.GetGlyphPath(".notdef", ops, points, false));
    EXPECT_EQ(ops, (std::vector<uint8_t>{e_closepath}));  // still delivered
    EXPECT_FALSE(impl.GetGlyphPath(nullptr, ops, points, false));
    EXPECT_EQ(impl.GetGlyphWidthByName("x"), 520);
    EXPECT_EQ(impl.GetGlyphWidthByName("nosuchglyph"), 500);  // glyph 0
}

TEST_F(EmbeddedFontTest, MetricsComeFromTheProgram) {
    Font font = TrueType();
    FontImpl& impl = *font.GetImpl();
    // Not opened yet: the built-in width does not open the face.
    EXPECT_EQ(font.GetBuiltInWidth('A'), -1);
    int count = -1, mask = -1;
    impl.GetCharMapInfo(count, mask);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(font.GetAscent(), 800);  // the program's, not the descriptor's 905
    EXPECT_EQ(font.GetDescent(), -200);
    EXPECT_EQ(font.GetFamilyName(), "Test Sans Face");
    const Rect box = font.GetBBox();
    EXPECT_EQ(box.y2, 750);
    EXPECT_EQ(box.mp_rect, nullptr);  // detached from the descriptor's array
    EXPECT_EQ(font.GetBuiltInWidth('A'), 700);
    EXPECT_EQ(font.GetGIDHorzAdvance(3), 600);   // X
    EXPECT_EQ(font.GetGIDVertAdvance(3), 1000);  // OS/2 typographic 800 - (-200)
    EXPECT_EQ(font.GetGIDDescender(3), 200);
    const Caught e = CaughtException([&] { font.GetGIDHorzAdvance(6); });
    EXPECT_EQ(e.message, "Font does not contain the given glyph index.");
    EXPECT_EQ(e.function, "vqz::PDF::FontImpl::GetGIDHorzAdvance");

    impl.GetCharMapInfo(count, mask);
    EXPECT_EQ(count, 2);  // (0,3) and (3,1)
    EXPECT_EQ(mask, 1);
    Font mac_win = TrueType("cmap-mac-win.ttf");
    ASSERT_TRUE(mac_win.IsEmbedded());
    mac_win.GetUnitsPerEm();  // opens the face
    mac_win.GetImpl()->GetCharMapInfo(count, mask);
    EXPECT_EQ(mask, 5);  // (3,1) and (1,0)

    std::vector<int64_t> codes;
    for (CharCodeIterator it = font.CharCodeBegin(); !(it == font.CharCodeEnd()); ++it)
        codes.push_back(*it);
    EXPECT_EQ(codes, (std::vector<int64_t>{'A', 'B', 'X', 'l', 'x'}));
}

TEST_F(EmbeddedFontTest, ProgramStreamsAndTheirSizeHints) {
    LogIssues();
    // A Type 1 font holding a TrueType program: logged, and still drawn.
    SDF::Indirect* dict = AddEmbeddedFont(m_doc, "/Subtype /Type1 /BaseFont /T", "FontFile2",
                                          FontFixture("glyphs.ttf"), "<< /Length1 764 >>");
    Font mismatch(dict);
    EXPECT_NE(mismatch.GetImpl()->GetEmbeddedFont(), nullptr);
    EXPECT_EQ(IssueLog().GetObjNums(FontImpl::kProgramMismatchIssue),
              std::vector<uint32_t>{dict->GetObjNum()});
    std::vector<uint8_t> ops;
    std::vector<double> points;
    EXPECT_TRUE(mismatch.GetGlyphPath('A', ops, points, true));
    EXPECT_FALSE(IssueLog().IsSeen(FontImpl::kProgramNotLoadedIssue));

    // (An explicit encoding keeps the constructors from opening the programs.)
    const std::string lengths = "<< /Length1 10 /Length2 20 /Length3 30 >>";
    const std::string type1_entries = "/Subtype /Type1 /Encoding /WinAnsiEncoding";
    Font type1(AddEmbeddedFont(m_doc, type1_entries, "FontFile", "x", lengths));
    Font truetype(AddEmbeddedFont(m_doc, "/Subtype /TrueType /Encoding /WinAnsiEncoding",
                                  "FontFile2", "x", lengths));
    EXPECT_EQ(type1.GetImpl()->GetEmbeddedFontBufSize(), 60);
    EXPECT_EQ(truetype.GetImpl()->GetEmbeddedFontBufSize(), 10);

    Font no_subtype(AddEmbeddedFont(m_doc, type1_entries, "FontFile3", "x"));
    EXPECT_THROW(no_subtype.GetImpl()->GetEmbeddedFont(), Common::Exception);

    Font not_embedded(AddEmbeddedFont(m_doc, "/Subtype /Type1", "", ""));
    EXPECT_EQ(not_embedded.GetImpl()->GetEmbeddedFont(), nullptr);
    EXPECT_EQ(not_embedded.GetImpl()->GetEmbeddedFontBufSize(), 0);
}

// A program that cannot be used is logged, told once as a drawing problem
// with the reason, and the font is drawn by its substitute from then on.
TEST_F(EmbeddedFontTest, DamagedProgramsAreReportedOnceAndNotEmbeddedAfterwards) {
    LogIssues();
    const std::string whole = FontFixture("glyphs.ttf");
    struct Case {
        const char* name;
        std::string key;
        std::string program;
        std::string stream_entries;
        std::string descriptor_entries;
        std::string reason;
    } cases[] = {
        {"truncated", "FontFile2", whole.substr(0, 40), "<< >>", "", "invalid stream operation"},
        {"garbage", "FontFile2", std::string(300, '\x7F'), "<< >>", "", "unknown file format"},
        {"empty", "FontFile2", "", "<< >>", "", "it is empty"},
        {"not a stream", "", "", "<< >>", "/FontFile2 5",
         "its descriptor holds no usable program stream (Embedded font not found)"},
        // OpenType without the horizontal metrics that FreeType requires.
        {"no hhea", "FontFile3", FontFixture("no-hhea.otf"), "<< /Subtype /OpenType >>", "",
         "horizontal header (hhea) table missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssueLog().Clear();
        SDF::Indirect* dict =
            AddEmbeddedFont(m_doc, "/Subtype /TrueType /BaseFont /Broken /Encoding /WinAnsiEncoding",
                            c.key, c.program, c.stream_entries, c.descriptor_entries);
        Font font(dict);
        ASSERT_TRUE(font.IsEmbedded());
        std::vector<uint8_t> ops;
        std::vector<double> points;
        // The font falls back to an installed stand-in.
        EXPECT_EQ(GlyphPathError(font, 'A', ops, points), "");
        EXPECT_FALSE(font.IsEmbedded());
        EXPECT_EQ(IssueLog().GetObjNums(FontImpl::kProgramNotLoadedIssue),
                  std::vector<uint32_t>{dict->GetObjNum()});
        std::string problem;
        ASSERT_TRUE(font.TakeDrawingProblem(problem));
        const std::string told = "font \"Broken\" is drawn with a substitute, as its embedded "
                                 "program could not be read: ";
        EXPECT_EQ(problem, told + c.reason);
        // Tried once: later calls neither load, log nor tell again.
        IssueLog().Clear();
        GlyphPathError(font, 'A', ops, points);
        EXPECT_EQ(font.GetUnitsPerEm(), 1000);
        EXPECT_EQ(font.GetAscent(), 950);
        EXPECT_FALSE(IssueLog().IsSeen(FontImpl::kProgramNotLoadedIssue));
        EXPECT_FALSE(font.TakeDrawingProblem(problem)) << problem;
    }
}

TEST_F(EmbeddedFontTest, LargeEmsAreDrawnUnscaled) {
    // 16384 units per em cannot be sized at 256 x the em: the face stays
    // unscaled and outlines still come in font units.
    Font font = TrueType("big-em.ttf");
    std::vector<uint8_t> ops;
    std::vector<double> points;
    ASSERT_TRUE(font.GetGlyphPath('A', ops, points, false));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 4915, -9830, 9830, 0, 0, 0}));
    EXPECT_EQ(font.GetUnitsPerEm(), 16384);
    EXPECT_DOUBLE_EQ(font.GetGIDHorzAdvance(1), 11468 * 1000.0 / 16384);
}

// A glyph several ems wide, as calligraphic ligatures are: faces are loaded
// at a size where its advance passes 32768 pixels, which must not keep its
// outline from being read. The wide glyph is 5000 units of 1000 wide, 10240
// of the program's 2048.
TEST_F(EmbeddedFontTest, GlyphsManyEmsWideAreDrawn) {
    Font font(AddEmbeddedFont(m_doc,
                              "/Subtype /CIDFontType2 /BaseFont /T /CIDSystemInfo << /Registry "
                              "(Adobe) /Ordering (Identity) /Supplement 0 >>",
                              "FontFile2", FontFixture("wide-glyph.ttf")));
    std::vector<uint8_t> ops;
    std::vector<double> points;
    ASSERT_TRUE(font.GetGlyphPath(6, ops, points, true));
    ASSERT_EQ(points.size(), 10u);
    double right = 0;
    for (size_t i = 0; i < points.size(); i += 2)
        right = std::max(right, points[i]);
    EXPECT_EQ(right, 10240);
    EXPECT_EQ(font.GetGIDHorzAdvance(6), 5000);
}

TEST_F(EmbeddedFontTest, FailingHintingProgramsFallBackToUnhintedOutlines) {
    // The font program starts with an undefined instruction: hinted loading
    // fails, and this glyph and all later ones come unhinted in font units.
    LogIssues();
    Font font = TrueType("bad-fpgm.ttf");
    std::vector<uint8_t> ops;
    std::vector<double> points;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(font.GetGlyphPath('A', ops, points, true));
        EXPECT_EQ(ops, kArchOps);
        EXPECT_EQ(points, kQuadraticArchAsCubic);
    }
    EXPECT_FALSE(IssueLog().IsSeen(FontImpl::kProgramNotLoadedIssue));
}

TEST_F(EmbeddedFontTest, FontsOfTheSystemsFontPackages) {
    // Real programs as Debian ships them: Type 1 and
    // OpenType CFF of one family must agree on the advance of A (667).
    const std::string dir = "/usr/share/fonts/";
    const std::string t1 = dir + "type1/urw-base35/NimbusSans-Regular.t1";
    const std::string otf = dir + "opentype/urw-base35/NimbusSans-Regular.otf";
    ASSERT_TRUE(std::ifstream(t1) && std::ifstream(otf))
        << "fonts-urw-base35 is not installed (scripts/install-deps.sh installs it)";
    Font type1(AddEmbeddedFont(m_doc, "/Subtype /Type1", "FontFile", test::ReadFileBytes(t1)));
    Font opentype(AddEmbeddedFont(m_doc, "/Subtype /Type1", "FontFile3", test::ReadFileBytes(otf),
                                  "<< /Subtype /OpenType >>"));
    for (const Font* font : {&type1, &opentype}) {
        std::vector<uint8_t> ops;
        std::vector<double> points;
        uint32_t glyph = 0;
        ASSERT_TRUE(font->GetGlyphPath('A', ops, points, true, nullptr, false, &glyph));
        EXPECT_GT(ops.size(), 4u);
        EXPECT_EQ(font->GetGIDHorzAdvance(glyph), 667);
        EXPECT_EQ(font->GetImpl()->GetGlyphWidthByName("A"), 667);
    }
}

// The charmap a TrueType font goes by, and how codes reach glyphs through it:
// the glyph orders are .notdef, A, B, X, l, x (Q is glyph 290 of
// many-glyphs.ttf; the notdef-box fonts have .notdef, A, B, l).
TEST_F(EmbeddedFontTest, TrueTypeCodesReachGlyphsThroughTheChosenCharmap) {
    struct Case {
        const char* file;
        const char* entries;
        int flags;
        std::vector<std::pair<uint32_t, uint32_t>> glyphs;  // code, glyph
    } cases[] = {
        // Symbolic with a (3,0) map: the codes in the U+F000 and U+F100 rows;
        // a code the map lacks finds the glyph of its WinAnsi name.
        {"cmap-mac-symbol.ttf", "", 4, {{0x41, 1}, {0x42, 2}, {0x58, 3}, {0x43, 0}}},
        // WinAnsi names through a (3,1) map: Euro is U+20AC, ellipsis U+2026.
        {"cmap-win-euro.ttf", "/Encoding /WinAnsiEncoding", 32, {{0x80, 3}, {0x85, 4}, {0x41, 1}}},
        // MacRomanEncoding with a (1,0) map: 0x8A (adieresis) is Mac code 0x8A.
        {"cmap-mac-roman.ttf", "/Encoding /MacRomanEncoding", 32, {{0x8A, 1}, {0x41, 2}}},
        // Names without a Unicode map go through their Mac codes (FreeType
        // makes a Unicode map of its own from glyph names, so this program
        // has none).
        {"cmap-mac.ttf", "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 200 /B ] >>",
         32, {{200, 1}, {0x41, 2}}},
        // No encoding and only a Mac map: the codes themselves.
        {"cmap-mac.ttf", "", 32, {{0x41, 2}, {0x42, 1}}},
        // The same with glyph names, from which FreeType makes a Unicode map
        // of its own: the codes still go through the program's Mac map,
        // symbolic or not (in the Unicode map 0x41 would be A).
        {"cmap-mac-roman.ttf", "", 4, {{0x41, 2}, {0x8A, 1}}},
        {"cmap-mac-roman.ttf", "", 32, {{0x41, 2}, {0x8A, 1}}},
        // A name the symbol map does not reach finds its glyph, past 255.
        {"many-glyphs.ttf", "/Encoding << /Differences [ 81 /Q ] >>", 4,
         {{0x51, 290}, {0x41, 1}, {0x43, 0}}},
        // A name beyond the Basic Multilingual Plane is looked up whole: the
        // program's Unicode map has U+2555B on X (glyph 3), U+555B on B.
        {"supplementary.ttf", "/Encoding << /Differences [ 65 /u2555B /u555B ] >>", 32,
         {{0x41, 3}, {0x42, 2}}},
        // Symbolic with a (3,0) map alone (B at U+F042): the map is asked for
        // the code's value, so a code named .notdef still draws the glyph
        // the map gives it, and one the map lacks draws glyph 0.
        {"notdef-box-symbol.ttf", "/Encoding << /Differences [ 66 /.notdef /.notdef ] >>", 4,
         {{0x42, 2}, {0x43, 0}, {0x41, 1}}},
        // Not symbolic: the same map is not chosen, the codes go by their
        // names, and .notdef is glyph 0; a name the program lacks (foo on
        // 0x6C) still finds the glyph its code has in the map.
        {"notdef-box-symbol.ttf", "/Encoding << /Differences [ 66 /.notdef /.notdef 108 /foo ] >>",
         32, {{0x42, 0}, {0x43, 0}, {0x41, 1}, {0x6C, 3}}},
        // Symbolic with a (1,0) map alone, which is asked for the code's
        // value just as a (3,0) map is: B for a code named .notdef.
        {"notdef-box-mac.ttf", "/Encoding << /Differences [ 66 /.notdef /.notdef ] >>", 4,
         {{0x42, 2}, {0x43, 0}, {0x41, 1}}},
        // Not symbolic: the same map is asked for the names' Mac codes.
        {"notdef-box-mac.ttf", "/Encoding << /Differences [ 66 /.notdef /.notdef ] >>", 32,
         {{0x42, 0}, {0x43, 0}, {0x41, 1}}},
        // Not symbolic with an encoding, a (3,0) map alone and no glyph
        // names: nothing else finds the codes, so the map is asked for their
        // values (A at 0x41), then in the U+F000 (B) and U+F100 (l) rows.
        // Without names no code is found through its name, one named
        // .notdef neither: it too takes the map's glyph (B).
        {"notdef-box-unnamed.ttf", "/Encoding /WinAnsiEncoding", 32,
         {{0x41, 1}, {0x42, 2}, {0x6C, 3}, {0x43, 0}}},
        {"notdef-box-unnamed.ttf", "/Encoding << /Differences [ 66 /.notdef ] >>", 32,
         {{0x42, 2}, {0x41, 1}, {0x6C, 3}}},
        // The same with a map that uses every row, the U+F200 one for X, with
        // an encoding (the codes nothing else found) and without one (the
        // map is the font's own).
        {"symbol-rows.ttf", "/Encoding /WinAnsiEncoding", 32,
         {{0x41, 1}, {0x42, 2}, {0x6C, 4}, {0x58, 3}, {0x43, 0}}},
        {"symbol-rows.ttf", "", 32, {{0x41, 1}, {0x42, 2}, {0x6C, 4}, {0x58, 3}, {0x43, 0}}},
        // A name whose character (or Mac code) the map lacks but the program
        // names (X) takes that glyph, not the one the map has for the code's
        // own value (A); through a Unicode map, symbolic or not, and through
        // a Mac map under MacRomanEncoding. A name the program lacks too (Z)
        // keeps the code's value.
        {"unmapped-glyph.ttf", "/Encoding << /Differences [ 65 /X ] >>", 32,
         {{0x41, 3}, {0x42, 2}}},
        {"unmapped-glyph.ttf", "/Encoding << /Differences [ 65 /X ] >>", 4, {{0x41, 3}}},
        {"unmapped-glyph.ttf",
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /X /Z ] >>", 32,
         {{0x41, 3}, {0x42, 2}, {0x58, 3}}},
        {"unmapped-glyph.ttf",
         "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [ 65 /X ] >>", 32,
         {{0x41, 3}}},
        {"cmap-mac-roman.ttf",
         "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [ 65 /X ] >>", 4,
         {{0x41, 3}, {0x8A, 1}}},
        // A symbolic font's Mac map of codes under no base encoding goes by
        // the code's value (B at 0x41) all the same.
        {"cmap-mac-roman.ttf", "/Encoding << /Differences [ 65 /X ] >>", 4, {{0x41, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.entries + " flags " +
                     std::to_string(c.flags));
        SDF::Indirect* dict =
            AddEmbeddedFont(m_doc, std::string("/Subtype /TrueType /BaseFont /T ") + c.entries,
                            "FontFile2", FontFixture(c.file));
        dict->FindObj("FontDescriptor")->GetDirectObj()->PutNumber("Flags", c.flags);
        Font font(dict);
        ASSERT_TRUE(font.IsEmbedded());
        for (const auto& [code, expected] : c.glyphs) {
            uint32_t glyph = 99;
            EXPECT_TRUE(font.GetImpl()->GetGlyphIndex(code, glyph)) << code;
            EXPECT_EQ(glyph, expected) << code;
        }
        uint32_t glyph = 99;
        EXPECT_FALSE(font.GetImpl()->GetGlyphIndex(256, glyph));
        EXPECT_EQ(glyph, 0u);
    }
}

// A code that /Differences names .notdef draws the program's glyph 0 in
// every way a TrueType font reaches its glyphs by name, never the glyph its
// code has in a character map. notdef-box.ttf has a visible glyph 0, a frame
// (50,0)-(450,700), then A, B and l (glyphs 1 to 3); its (3,1), (1,0) and
// (3,0) maps all put B on code 0x42, the (3,0) map in the U+F100 row, which
// a code named .notdef does not reach (where a (3,0) map has the code's own
// value, the charmap test above shows it gives the glyph).
// notdef-box-twice.ttf also names l .notdef in its post table.
TEST_F(EmbeddedFontTest, ACodeNamedNotdefDrawsGlyphZeroOfATrueTypeProgram) {
    const std::string differences = "/Differences [ 66 /.notdef ] >>";
    const std::string win_ansi = "/Encoding << /BaseEncoding /WinAnsiEncoding " + differences;
    struct Case {
        const char* name;
        const char* file;
        std::string encoding;
        int flags;
    } cases[] = {
        {"Unicode map", "notdef-box.ttf", win_ansi, 32},
        {"Unicode map, Differences alone", "notdef-box.ttf", "/Encoding << " + differences, 32},
        {"symbol map", "notdef-box.ttf", win_ansi, 4},
        {"symbol map, Differences alone", "notdef-box.ttf", "/Encoding << " + differences, 4},
        {"Mac map", "notdef-box.ttf",
         "/Encoding << /BaseEncoding /MacRomanEncoding " + differences, 32},
        {"another glyph named .notdef", "notdef-box-twice.ttf", win_ansi, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDF::Indirect* dict = AddEmbeddedFont(
            m_doc, "/Subtype /TrueType /BaseFont /TestNotdefBox " + c.encoding, "FontFile2",
            FontFixture(c.file));
        dict->FindObj("FontDescriptor")->GetDirectObj()->PutNumber("Flags", c.flags);
        Font font(dict);
        std::vector<uint8_t> ops;
        std::vector<double> points;
        uint32_t glyph = 99;
        ASSERT_TRUE(font.GetGlyphPath('B', ops, points, true, nullptr, false, &glyph));
        EXPECT_EQ(glyph, 0u);
        EXPECT_EQ(OutlineBox(points), (std::vector<double>{50, -700, 450, 0}));
        EXPECT_EQ(std::count(ops.begin(), ops.end(), e_moveto), 2);  // the frame and its hole
        // Glyph 0 is what the code asked for: nothing is missing.
        std::string problem;
        EXPECT_FALSE(font.TakeDrawingProblem(problem)) << problem;
        // The other codes keep their glyphs.
        EXPECT_TRUE(font.GetImpl()->GetGlyphIndex('A', glyph));
        EXPECT_EQ(glyph, 1u);
        EXPECT_STREQ(font.GetImpl()->GetEncoding()['B'], ".notdef");
    }
}

// Type 1 and CFF programs have a .notdef glyph of their own (empty in the
// test programs): a code named so draws it without a word, while a name
// the program lacks is still told.
TEST_F(EmbeddedFontTest, ACodeNamedNotdefIsNoMissingGlyphOfType1AndCFFPrograms) {
    struct Case {
        const char* name;
        const char* key;
        const char* file;
        std::string stream_entries;
    } cases[] = {
        {"Type 1", "FontFile", "glyphs.t1", Type1Lengths()},
        {"bare CFF", "FontFile3", "glyphs.cff", "<< /Subtype /Type1C >>"},
        {"OpenType CFF", "FontFile3", "glyphs.otf", "<< /Subtype /OpenType >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font(AddEmbeddedFont(m_doc,
                                  "/Subtype /Type1 /BaseFont /TestType1 /Encoding << /Differences "
                                  "[ 66 /.notdef /nosuchglyph ] >>",
                                  c.key, FontFixture(c.file), c.stream_entries));
        ASSERT_TRUE(font.IsEmbedded());
        std::vector<uint8_t> ops;
        std::vector<double> points;
        uint32_t glyph = 99;
        ASSERT_TRUE(font.GetGlyphPath('B', ops, points, true, nullptr, false, &glyph));
        EXPECT_EQ(glyph, 0u);
        EXPECT_EQ(ops, (std::vector<uint8_t>{e_closepath}));  // an empty .notdef
        std::string problem;
        EXPECT_FALSE(font.TakeDrawingProblem(problem)) << problem;
        font.GetGlyphPath('C', ops, points, true, nullptr, false, &glyph);
        EXPECT_EQ(glyph, 0u);
        ASSERT_TRUE(font.TakeDrawingProblem(problem));
        EXPECT_EQ(problem, "font \"TestType1\": its embedded program has no glyph for code 0x43");
    }
}

// A suffixed glyph name (x.sc) names a glyph of its own: the program is asked
// for the whole name first, and only a program without it draws the glyph of
// the base name (x). small-caps.ttf has x.sc as glyph 6 beside x (glyph 5),
// which its character map reaches; the CFF program has no suffixed glyphs.
TEST_F(EmbeddedFontTest, SuffixedGlyphNamesAskTheProgramForTheWholeNameFirst) {
    const std::string differences = "/Differences [ 120 /x.sc 65 /A.sc /X.oldstyle ] >>";
    Font truetype(AddEmbeddedFont(
        m_doc, "/Subtype /TrueType /BaseFont /T /Encoding << /BaseEncoding /WinAnsiEncoding " +
                   differences,
        "FontFile2", FontFixture("small-caps.ttf")));
    Font type1(AddEmbeddedFont(m_doc, "/Subtype /Type1 /BaseFont /T /Encoding << " + differences,
                               "FontFile3", FontFixture("glyphs.cff"), "<< /Subtype /Type1C >>"));
    struct Case {
        const Font* font;
        uint32_t code;
        uint32_t glyph;
    } cases[] = {
        {&truetype, 'x', 6}, {&truetype, 'A', 1}, {&truetype, 'B', 3}, {&truetype, 'l', 4},
        {&type1, 'x', 5},    {&type1, 'A', 1},    {&type1, 'B', 3},
    };
    for (const Case& c : cases) {
        uint32_t glyph = 99;
        EXPECT_TRUE(c.font->GetImpl()->GetGlyphIndex(c.code, glyph)) << c.code;
        EXPECT_EQ(glyph, c.glyph) << (c.font == &type1 ? "Type 1 " : "TrueType ") << c.code;
    }
}

// A Type 1 font without an Encoding entry takes its program's encoding: only
// the codes of glyphs the program has get names.
TEST_F(EmbeddedFontTest, Type1ProgramsDefineTheEncodingOfFontsWithoutOne) {
    Font font(AddEmbeddedFont(m_doc, "/Subtype /Type1 /BaseFont /T", "FontFile",
                              FontFixture("glyphs.t1"), Type1Lengths()));
    ASSERT_TRUE(font.IsEmbedded());
    const char* const* encoding = font.GetImpl()->GetEncoding();
    EXPECT_STREQ(encoding['A'], "A");
    EXPECT_STREQ(encoding['x'], "x");
    EXPECT_EQ(encoding['C'], nullptr);
    uint32_t a = 0, c = 99;
    EXPECT_TRUE(font.GetImpl()->GetGlyphIndex('A', a));
    EXPECT_NE(a, 0u);
    EXPECT_TRUE(font.GetImpl()->GetGlyphIndex('C', c));
    EXPECT_EQ(c, 0u);
    const Caught e = CaughtException([&] { font.GetImpl()->GetGlyphIndex(300, c); });
    EXPECT_EQ(e.message, "Invalid charcode");
    EXPECT_EQ(e.condition, "char_code<256");

    // A program FreeType cannot read leaves the standard encoding, as for a
    // font that is not embedded, so that a substitute finds its glyphs by
    // name (0xE1 is AE there, not the Latin-1 aacute).
    Font broken(AddEmbeddedFont(m_doc, "/Subtype /Type1 /BaseFont /T", "FontFile", "x",
                                "<< /Length1 1 /Length2 0 /Length3 0 >>"));
    EXPECT_STREQ(broken.GetImpl()->GetEncoding()['A'], "A");
    EXPECT_STREQ(broken.GetImpl()->GetEncoding()[0xE1], "AE");
    EXPECT_FALSE(broken.IsEmbedded());
    EXPECT_FALSE(broken.GetImpl()->GetGlyphIndex('A', c));
}

} // namespace
} // namespace vqz::PDF::testing
