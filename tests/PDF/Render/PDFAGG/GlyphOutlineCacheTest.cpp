// The glyph outline cache: its two limits, its outlines in glyph space, and
// fonts whose document is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Content/Element.h"
#include "PDF/Folian.h"
#include "PDF/Render/PDFAGG/GlyphOutlineCache.h"
#include "TestFontsDocument.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::FontOf;
using ::vqz::test::FontsDocument;

class GlyphOutlineCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }
    ::vqz::test::ScratchDir m_dir;
};

TEST_F(GlyphOutlineCacheTest, KeepsTheMostRecentFontsAndTheNewestGlyphs)
{
    auto doc = FontsDocument(m_dir, "fonts.pdf", 33);
    GlyphOutlineCache cache;
    cache.SelectFont(FontOf(*doc, 0));
    cache.Get('X');
    for (int i = 1; i <= 30; ++i)
        cache.SelectFont(FontOf(*doc, i));
    EXPECT_EQ(cache.FontCount(), 31u);
    // A hit keeps the font's glyphs and makes it the most recent, so the
    // next miss drops font 1 instead.
    cache.SelectFont(FontOf(*doc, 0));
    EXPECT_EQ(cache.GlyphCount(), 1u);
    cache.SelectFont(FontOf(*doc, 31));
    EXPECT_EQ(cache.FontCount(), 31u);
    cache.SelectFont(FontOf(*doc, 0));
    EXPECT_EQ(cache.GlyphCount(), 1u);
    cache.SelectFont(FontOf(*doc, 1));
    EXPECT_EQ(cache.GlyphCount(), 0u);

    // Glyphs: at most 257 a font, the oldest dropped first, and an outline
    // made again after eviction is the same.
    cache.SelectFont(FontOf(*doc, 32));
    const GlyphOutlineCache::Glyph first = cache.Get('X');
    ASSERT_TRUE(first.has_glyph);
    EXPECT_EQ(first.x1, 0);
    EXPECT_EQ(first.x2, 600);
    EXPECT_EQ(first.y1, -700);  // glyph space: y points down
    EXPECT_EQ(first.y2, 0);
    for (uint32_t code = 1000; code < 1300; ++code)
        EXPECT_FALSE(cache.Get(code).has_glyph);
    EXPECT_EQ(cache.GlyphCount(), 257u);
    const GlyphOutlineCache::Glyph again = cache.Get('X');
    EXPECT_EQ(again.operators, first.operators);
    EXPECT_EQ(again.points, first.points);
}

TEST_F(GlyphOutlineCacheTest, FontsOfAClosedDocumentAreForgotten)
{
    GlyphOutlineCache cache;
    {
        auto gone = FontsDocument(m_dir, "gone.pdf", 2);
        cache.SelectFont(FontOf(*gone, 0));
        cache.SelectFont(FontOf(*gone, 1));
        EXPECT_TRUE(cache.Get('X').has_glyph);
    }
    auto doc = FontsDocument(m_dir, "kept.pdf", 1);
    cache.SelectFont(FontOf(*doc, 0));
    EXPECT_EQ(cache.FontCount(), 1u);
    EXPECT_EQ(cache.GlyphCount(), 0u);
    EXPECT_TRUE(cache.Get('X').has_glyph);
}

} // namespace
// The box used to cull glyphs holds every point that can be drawn, also
// when the operators ask for more points than the outline has.
TEST(GlyphOutlineBox, CoversWhatCanBeDrawn)
{
    const uint8_t move = Element::e_moveto, line = Element::e_lineto, cubic = Element::e_cubicto;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    EXPECT_TRUE(GlyphOutlineCache::OutlineBox({move, line}, {1, 2, 5, -3}, x1, y1, x2, y2));
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), (std::vector<double>{1, -3, 5, 2}));
    // A curve missing its end point: the box of the points there are.
    EXPECT_TRUE(GlyphOutlineCache::OutlineBox({move, cubic}, {0, 0, 4, 9, -2, 1}, x1, y1, x2, y2));
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), (std::vector<double>{-2, 0, 4, 9}));
    EXPECT_FALSE(GlyphOutlineCache::OutlineBox({move}, {}, x1, y1, x2, y2));
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), (std::vector<double>{0, 0, 0, 0}));
}

} // namespace vqz::PDF
