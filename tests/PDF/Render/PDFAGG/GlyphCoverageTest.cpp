// Glyph coverage masks: made as the page's rasterizer sweeps the outline,
// summed into a run's coverage that sweeps like a shape, and kept by the
// cache within its bytes, apart per font, transform and origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <agg_conv_transform.h>
#include <agg_trans_affine.h>

#include "PDF/Content/Element.h"
#include "PDF/Folian.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"
#include "PDF/Render/PDFAGG/GlyphMask.h"
#include "PDF/Render/PDFAGG/GlyphRunCoverage.h"
#include "PDF/Render/PDFAGG/GlyphRunMasks.h"
#include "PDF/Render/PDFAGG/PathSource.h"
#include "TestFontsDocument.h"

namespace vqz::PDF {
namespace {

// Covers over device pixels [kOrigin, kOrigin + kSide) on both axes.
constexpr int kOrigin = -40;
constexpr int kSide = 160;
using Image = std::vector<int>;

// Every row a shape sweeps, written into an image. Covers of 0 are never
// handed out by the rasterizer, and must not be by any other shape.
template <class Shape, class Scanline>
Image Sweep(Shape& shape, Scanline& sl)
{
    Image out(kSide * kSide, 0);
    if (!shape.rewind_scanlines())
        return out;
    sl.reset(shape.min_x(), shape.max_x());
    while (shape.sweep_scanline(sl)) {
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int cover = span->covers[span->len < 0 ? 0 : i];
                EXPECT_GT(cover, 0) << "at " << span->x + i << ", " << sl.y();
                out[(sl.y() - kOrigin) * kSide + span->x + i - kOrigin] = cover;
            }
        }
    }
    return out;
}

// The rows a run's coverage hands out whole, written into an image.
Image CoverRows(GlyphRunCoverage& run)
{
    Image out(kSide * kSide, 0);
    if (!run.rewind_scanlines())
        return out;
    run.ForEachCoverRow([&](int y, int x, unsigned len, const uint8_t* covers) {
        for (unsigned i = 0; i < len; ++i)
            out[(y - kOrigin) * kSide + x + static_cast<int>(i) - kOrigin] = covers[i];
        return true;
    });
    return out;
}

Image MaskImage(const GlyphMask& m, int dx = 0, int dy = 0)
{
    Image out(kSide * kSide, 0);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            out[(m.y + dy + y - kOrigin) * kSide + m.x + dx + x - kOrigin] = m.covers[y * m.width + x];
    return out;
}

struct Outline {
    std::vector<uint8_t> ops;
    std::vector<double> pts;
    double box[4];
};

// Glyph space, y down: an arch of one cubic curve, and a box with a hole
// (the inner contour the other way round).
Outline Arch()
{
    const uint8_t m = Element::e_moveto, c = Element::e_cubicto, z = Element::e_closepath;
    return {{m, c, z}, {0, 0, 0, -300, 600, -300, 600, 0}, {0, -300, 600, 0}};
}
Outline BoxWithHole()
{
    const uint8_t m = Element::e_moveto, l = Element::e_lineto, z = Element::e_closepath;
    return {{m, l, l, l, z, m, l, l, l, z},
            {0, 0, 0, -500, 400, -500, 400, 0, 100, -100, 300, -100, 300, -400, 100, -400},
            {0, -500, 400, 0}};
}

// An outline as the glyph cache holds it.
GlyphOutlineCache::Glyph GlyphOf(const Outline& o)
{
    GlyphOutlineCache::Glyph g;
    g.operators = o.ops;
    g.points = o.pts;
    g.has_glyph = true;
    g.x1 = o.box[0];
    g.y1 = o.box[1];
    g.x2 = o.box[2];
    g.y2 = o.box[3];
    return g;
}

TEST(GlyphMaskTest, MasksCoverWhatTheRasterizerSweeps)
{
    struct Case {
        const char* name;
        Outline outline;
        Common::Matrix2D m;
        bool clip;  // cut by the box below, as a text run's rasterizer is
        double cut[4];
    };
    const double s = 0.05;
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const Case cases[] = {
        {"arch at a quarter pixel", Arch(), Common::Matrix2D(s, 0, 0, s, 0.25, 0.75), false, {}},
        {"box with a hole", BoxWithHole(), Common::Matrix2D(s, 0, 0, s, 0.5, 0), false, {}},
        {"rotated and moved", Arch(), Common::Matrix2D(s * c30, s * s30, -s * s30, s * c30, 13.3, -7.9), false, {}},
        {"skewed, mirrored", BoxWithHole(), Common::Matrix2D(-s, 0, 0.4 * s, s, 40.1, 12.6), false, {}},
        {"cut mid-pixel", Arch(), Common::Matrix2D(s, 0, 0, s, 0.75, 0.25), true, {6.3, -12.6, 22.5, -3.3}},
        {"hole cut mid-pixel", BoxWithHole(), Common::Matrix2D(s, 0, 0, s, 0, 0.5), true, {-4, -14.8, 12.7, -2}},
    };
    GlyphMaskRasterizer maker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rasterizer ras;
        ras.filling_rule(agg::fill_non_zero);
        if (c.clip)
            ras.clip_box(c.cut[0], c.cut[1], c.cut[2], c.cut[3]);
        PathSource src(c.outline.ops.data(), c.outline.ops.size(), c.outline.pts.data(), c.outline.pts.size());
        agg::trans_affine mtx(c.m.m_a, c.m.m_b, c.m.m_c, c.m.m_d, c.m.m_h, c.m.m_v);
        agg::conv_transform<PathSource> transformed(src, mtx);
        CurveConverter<agg::conv_transform<PathSource>> curve(transformed);
        ras.add_path(curve);
        ScanlineU sl;
        const Image swept = Sweep(ras, sl);

        GlyphMask mask;
        ASSERT_EQ(maker.Make(c.outline.ops, c.outline.pts, c.outline.box, c.m, c.clip ? c.cut : nullptr, mask),
                  GlyphMaskRasterizer::e_made);
        EXPECT_EQ(MaskImage(mask), swept);
        EXPECT_GT(std::count_if(swept.begin(), swept.end(), [](int v) { return v == 255; }), 10);
    }
}

// The rasterizer's clip box cuts nothing from the pixels inside it when its
// edges lie on pixel boundaries: a run's coverage may then cut a mask made
// without the clip.
TEST(GlyphMaskTest, AClipOnPixelBoundariesLeavesTheCoverInsideAlone)
{
    const Outline arch = Arch();
    const Common::Matrix2D m(0.05, 0, 0, 0.05, 0.25, 0.5);
    const int box[4] = {5, -13, 21, -4};
    Rasterizer ras;
    ras.filling_rule(agg::fill_non_zero);
    ras.clip_box(box[0], box[1], box[2], box[3]);
    PathSource src(arch.ops.data(), arch.ops.size(), arch.pts.data(), arch.pts.size());
    agg::trans_affine mtx(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
    agg::conv_transform<PathSource> transformed(src, mtx);
    CurveConverter<agg::conv_transform<PathSource>> curve(transformed);
    ras.add_path(curve);
    ScanlineU sl;
    const Image swept = Sweep(ras, sl);
    EXPECT_GT(std::count_if(swept.begin(), swept.end(), [](int v) { return v == 255; }), 10);

    GlyphMaskRasterizer maker;
    GlyphMask mask;
    ASSERT_EQ(maker.Make(arch.ops, arch.pts, arch.box, m, nullptr, mask), GlyphMaskRasterizer::e_made);
    uint8_t linear[256];
    for (int i = 0; i < 256; ++i)
        linear[i] = static_cast<uint8_t>(i);
    GlyphRunCoverage run;
    run.Begin(box[0], box[1], box[2], box[3]);
    run.SetGamma(linear, 0);
    run.Add(mask, mask.x, mask.y);
    ScanlineAA packed;
    EXPECT_EQ(Sweep(run, packed), swept);
}

// A flattened outline's mask cut by a clip box whose edges lie inside
// pixels differs from the uncut mask only in the pixels the edges cut: a
// glyph cut where one part of the page ends keeps the covers it has in
// another part, where nothing cuts it.
TEST(GlyphMaskTest, AMaskCutInsidePixelsKeepsItsOtherCovers)
{
    const Outline arch = Arch();
    FlatOutline flat;
    const Common::Matrix2D m(0.05, 0, 0, 0.05, 0, 0);
    ASSERT_EQ(GlyphMaskRasterizer::Flatten(arch.ops, arch.pts, arch.box, m, flat), GlyphMaskRasterizer::e_made);
    GlyphMaskRasterizer maker;
    GlyphMask whole;
    ASSERT_EQ(maker.Make(flat, 0.375, 0.25, whole, nullptr), GlyphMaskRasterizer::e_made);
    const double cut[4] = {6.3, -12.6, 22.5, -3.3};
    GlyphMask part;
    ASSERT_EQ(maker.Make(flat, 0.375, 0.25, part, nullptr, cut), GlyphMaskRasterizer::e_made);
    const Image a = MaskImage(whole);
    const Image b = MaskImage(part);
    int kept = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int px = x + kOrigin, py = y + kOrigin;
            const int v = b[y * kSide + x];
            if (px < 6 || px > 22 || py < -13 || py > -4) {
                EXPECT_EQ(v, 0) << px << ", " << py;  // outside the box
            } else if (px != 6 && px != 22 && py != -13 && py != -4 && a[y * kSide + x] > 0) {
                EXPECT_EQ(v, a[y * kSide + x]) << px << ", " << py;
                ++kept;
            }
        }
    EXPECT_GT(kept, 40);
}

// A mask made at one origin is, cover for cover, the mask of every origin
// within its reach, and the glyph's flattened outline gives the same masks
// as its curves.
TEST(GlyphMaskTest, AMaskServesEveryOriginWithinItsReach)
{
    const double s = 0.05;
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const struct {
        const char* name;
        Outline outline;
        Common::Matrix2D m;
    } cases[] = {
        {"arch", Arch(), Common::Matrix2D(s, 0, 0, s, 0, 0)},
        {"box with a hole, rotated", BoxWithHole(), Common::Matrix2D(s * c30, s * s30, -s * s30, s * c30, 0, 0)},
        {"arch, skewed and mirrored", Arch(), Common::Matrix2D(-0.037, 0, 0.4 * 0.037, 0.041, 0, 0)},
    };
    const double origins[][2] = {{0, 0}, {0.25, 0.75}, {0.613, 0.387}, {0.999, 0.001}};
    GlyphMaskRasterizer maker;
    int served = 0;
    for (const auto& c : cases) {
        FlatOutline flat;
        ASSERT_EQ(GlyphMaskRasterizer::Flatten(c.outline.ops, c.outline.pts, c.outline.box, c.m, flat),
                  GlyphMaskRasterizer::e_made);
        for (const auto& o : origins) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(o[0]) + ", " + std::to_string(o[1]));
            Common::Matrix2D m = c.m;
            m.m_h = o[0];
            m.m_v = o[1];
            GlyphMask made;
            OriginReach reach;
            ASSERT_EQ(maker.Make(c.outline.ops, c.outline.pts, c.outline.box, m, nullptr, made, &reach),
                      GlyphMaskRasterizer::e_made);
            // None where a point lies on a half step of the grid.
            EXPECT_GE(std::min({reach.left, reach.right, reach.up, reach.down}), 0);
            const Image image = MaskImage(made);
            // Just inside the reach (it leaves a margin for rounding).
            auto in = [](double r) { return std::max(0.0, std::min(0.99 * r, r - 2e-6)); };
            const double moves[][2] = {{0, 0},
                                       {-in(reach.left), -in(reach.up)},
                                       {in(reach.right), in(reach.down)},
                                       {-in(reach.left), in(reach.down)},
                                       {in(reach.right), -in(reach.up)}};
            for (const auto& d : moves) {
                if (!reach.Holds(d[0], d[1]))
                    continue;
                ++served;
                Common::Matrix2D at = m;
                at.m_h += d[0];
                at.m_v += d[1];
                GlyphMask there;
                ASSERT_EQ(maker.Make(c.outline.ops, c.outline.pts, c.outline.box, at, nullptr, there),
                          GlyphMaskRasterizer::e_made);
                EXPECT_EQ(MaskImage(there), image);
                GlyphMask from_flat;
                OriginReach flat_reach;
                ASSERT_EQ(maker.Make(flat, at.m_h, at.m_v, from_flat, &flat_reach), GlyphMaskRasterizer::e_made);
                EXPECT_EQ(MaskImage(from_flat), image);
                EXPECT_EQ(from_flat.x, there.x);
                EXPECT_EQ(from_flat.width, there.width);
            }
            EXPECT_FALSE(reach.Holds(-1.01 * reach.left, 0));
            EXPECT_FALSE(reach.Holds(0, 1.01 * reach.down));
        }
    }
    EXPECT_GE(served, 50);
}

TEST(GlyphMaskTest, HugeOrBrokenGlyphsAreLeftToTheOutlines)
{
    GlyphMaskRasterizer maker;
    GlyphMask mask;
    const Outline arch = Arch();
    EXPECT_EQ(maker.Make(arch.ops, arch.pts, arch.box, Common::Matrix2D(4, 0, 0, 4, 0, 0), nullptr, mask),
              GlyphMaskRasterizer::e_too_large);
    Outline broken = Arch();
    broken.pts[3] = std::nan("");
    EXPECT_EQ(maker.Make(broken.ops, broken.pts, broken.box, Common::Matrix2D(0.05, 0, 0, 0.05, 0, 0), nullptr,
                         mask),
              GlyphMaskRasterizer::e_not_finite);
    EXPECT_EQ(maker.Make(arch.ops, arch.pts, arch.box, Common::Matrix2D(1e300, 0, 0, 1e300, 0, 0), nullptr, mask),
              GlyphMaskRasterizer::e_too_large);
    FlatOutline flat;
    EXPECT_EQ(GlyphMaskRasterizer::Flatten(arch.ops, arch.pts, arch.box, Common::Matrix2D(4, 0, 0, 4, 0, 0), flat),
              GlyphMaskRasterizer::e_too_large);
    EXPECT_EQ(GlyphMaskRasterizer::Flatten(broken.ops, broken.pts, broken.box,
                                           Common::Matrix2D(0.05, 0, 0, 0.05, 0, 0), flat),
              GlyphMaskRasterizer::e_not_finite);
}

// Masks overlap where glyphs of a run share pixels: their covers add up to
// full coverage, the gamma table applies to the sums, and the box cuts.
TEST(GlyphRunCoverageTest, SumsMasksUpToFullCoverageThenAppliesTheGamma)
{
    GlyphMask a;
    a.width = 8;
    a.height = 2;
    a.covers = {10, 100, 200, 255, 255, 255, 255, 255,  // a full run long enough for a solid span
                0, 60, 0, 120, 0, 0, 0, 7};
    GlyphMask b;
    b.width = 3;
    b.height = 1;
    b.covers = {50, 100, 150};
    uint8_t gamma[256];
    for (int i = 0; i < 256; ++i)
        gamma[i] = static_cast<uint8_t>(i == 0 ? 0 : 255 - (255 - i) / 2);
    auto g = [&](int v) { return int{gamma[std::min(v, 255)]}; };

    GlyphRunCoverage run;
    run.Begin(kOrigin, kOrigin, kOrigin + kSide, kOrigin + kSide);
    run.SetGamma(gamma, 1);
    EXPECT_FALSE(run.rewind_scanlines());
    run.Add(a, 10, 20);
    run.Add(b, 9, 20);
    run.Add(b, 12, 21);
    run.Add(a, 1000, 20);  // outside the box: dropped
    EXPECT_EQ(run.min_x(), 9);
    EXPECT_EQ(run.max_x(), 17);
    EXPECT_EQ(run.min_y(), 20);
    EXPECT_EQ(run.max_y(), 21);
    Image expected(kSide * kSide, 0);
    auto at = [&](int x, int y) -> int& { return expected[(y - kOrigin) * kSide + x - kOrigin]; };
    const int row20[] = {50, 10 + 100, 100 + 150, 200, 255, 255, 255, 255, 255};
    for (int i = 0; i < 9; ++i)
        at(9 + i, 20) = g(row20[i]);
    const int row21[] = {0, 60, 50, 120 + 100, 150, 0, 0, 7};
    for (int i = 0; i < 8; ++i)
        at(10 + i, 21) = row21[i] ? g(row21[i]) : 0;
    ScanlineAA packed;
    EXPECT_EQ(Sweep(run, packed), expected);
    ScanlineU unpacked;
    EXPECT_EQ(Sweep(run, unpacked), expected) << "swept again";
    EXPECT_EQ(CoverRows(run), expected) << "handed out as whole rows";

    // The box cuts the masks to whole pixels.
    run.Begin(11, 0, 14, 21);
    run.Add(a, 10, 20);
    Image cut(kSide * kSide, 0);
    for (int x = 11; x < 14; ++x)
        cut[(20 - kOrigin) * kSide + x - kOrigin] = g(a.covers[x - 10]);
    EXPECT_EQ(Sweep(run, packed), cut);
    EXPECT_EQ(CoverRows(run), cut);
}

// Covers are added in blocks of sixteen where a mask's bytes allow it: masks
// wider and narrower than a block, cut by the box on either side, overlapping
// and summed past full coverage, come out as added one by one.
TEST(GlyphRunCoverageTest, WideAndCutMasksSumAsOneByOne)
{
    uint8_t linear[256];
    for (int i = 0; i < 256; ++i)
        linear[i] = static_cast<uint8_t>(i);
    auto mask = [](int width, int height, int seed) {
        GlyphMask m;
        m.width = width;
        m.height = height;
        for (int i = 0; i < width * height; ++i)
            m.covers.push_back(static_cast<uint8_t>((i * 37 + seed * 11) % 256));
        return m;
    };
    const GlyphMask masks[] = {mask(37, 5, 1), mask(7, 13, 2), mask(16, 3, 3), mask(1, 20, 4), mask(21, 1, 5)};
    const int places[][2] = {{-5, 0}, {20, -3}, {28, 2}, {0, 1}, {30, 9}, {-9, 4}, {3, 3}};
    const int box[4] = {-3, -2, 45, 11};

    GlyphRunCoverage run;
    run.Begin(box[0], box[1], box[2], box[3]);
    run.SetGamma(linear, 0);
    Image expected(kSide * kSide, 0);
    for (size_t i = 0; i < std::size(places); ++i) {
        const GlyphMask& m = masks[i % std::size(masks)];
        const int px = places[i][0], py = places[i][1];
        run.Add(m, px, py);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                if (px + x < box[0] || px + x >= box[2] || py + y < box[1] || py + y >= box[3])
                    continue;
                int& v = expected[(py + y - kOrigin) * kSide + px + x - kOrigin];
                v = std::min(255, v + m.covers[y * m.width + x]);
            }
    }
    EXPECT_EQ(CoverRows(run), expected);
    ScanlineAA packed;
    EXPECT_EQ(Sweep(run, packed), expected);
}

class GlyphCoverageCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }

    // Serves origins up to a hundredth of a pixel away.
    static constexpr OriginReach kAnywhere{0.01, 0.01, 0.01, 0.01};

    static GlyphMask MaskOf(size_t bytes, uint8_t value)
    {
        GlyphMask m;
        m.width = static_cast<int32_t>(bytes);
        m.height = 1;
        m.covers.assign(bytes, value);
        return m;
    }

    ::vqz::test::ScratchDir m_dir;
    const Common::Matrix2D m_size10{0.01, 0, 0, 0.01, 0, 0};
    const Common::Matrix2D m_size12{0.012, 0, 0, 0.012, 0, 0};
};

TEST_F(GlyphCoverageCacheTest, MasksAreFoundByFontTransformOriginAndCode)
{
    auto doc = ::vqz::test::FontsDocument(m_dir, "fonts.pdf", 2);
    GlyphCoverageCache cache;
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size10);
    cache.Insert('X', 0.25, 0.5, kAnywhere, MaskOf(10, 1));
    ASSERT_NE(cache.Find('X', 0.25, 0.5), nullptr);
    EXPECT_EQ(cache.Find('X', 0.25, 0.5)->covers[0], 1);
    EXPECT_EQ(cache.Find('X', 0.5, 0.25), nullptr);
    EXPECT_EQ(cache.Find('x', 0.25, 0.5), nullptr);
    // The same program under another font dictionary, the same font at
    // another size: other masks.
    cache.Select(::vqz::test::FontOf(*doc, 1), m_size10);
    EXPECT_EQ(cache.Find('X', 0.25, 0.5), nullptr);
    cache.Insert('X', 0.25, 0.5, kAnywhere, MaskOf(10, 2));
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size12);
    EXPECT_EQ(cache.Find('X', 0.25, 0.5), nullptr);
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size10);
    ASSERT_NE(cache.Find('X', 0.25, 0.5), nullptr);
    EXPECT_EQ(cache.Find('X', 0.25, 0.5)->covers[0], 1);
    cache.Select(::vqz::test::FontOf(*doc, 1), m_size10);
    ASSERT_NE(cache.Find('X', 0.25, 0.5), nullptr);
    EXPECT_EQ(cache.Find('X', 0.25, 0.5)->covers[0], 2);
}

TEST_F(GlyphCoverageCacheTest, AMaskServesOnlyOriginsWithinItsReachAndKeepsItsPlace)
{
    auto doc = ::vqz::test::FontsDocument(m_dir, "fonts.pdf", 1);
    GlyphCoverageCache cache;
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size10);
    const OriginReach reach{0.001, 0.002, 0.003, 0.004};
    cache.Insert('X', 0.51, 0.51, reach, MaskOf(10, 1));
    EXPECT_NE(cache.Find('X', 0.51, 0.51), nullptr);
    EXPECT_NE(cache.Find('X', 0.51 - 0.0009, 0.51 + 0.0039), nullptr);
    EXPECT_NE(cache.Find('X', 0.51 + 0.0019, 0.51 - 0.0029), nullptr);
    bool taken = false;
    EXPECT_EQ(cache.Find('X', 0.51 - 0.0011, 0.51, &taken), nullptr);
    EXPECT_TRUE(taken) << "a mask of another origin holds the place";
    EXPECT_EQ(cache.Find('X', 0.51, 0.51 + 0.0041, &taken), nullptr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(cache.Find('X', 0.9, 0.51, &taken), nullptr);
    EXPECT_FALSE(taken);
    EXPECT_EQ(cache.Find('Y', 0.51, 0.51, &taken), nullptr);
    EXPECT_FALSE(taken);
    // The mask in the place may be in use: it is not replaced.
    EXPECT_ANY_THROW(cache.Insert('X', 0.5105, 0.51, reach, MaskOf(10, 2)));
    EXPECT_EQ(cache.Find('X', 0.51, 0.51)->covers[0], 1);

    // The glyph's flattened outline is kept beside its masks, per transform.
    EXPECT_EQ(cache.FindOutline('X'), nullptr);
    FlatOutline flat;
    flat.points.assign(2000, 1.5);
    flat.commands.assign(1000, agg::path_cmd_line_to);
    const size_t before = cache.Bytes();
    cache.InsertOutline('X', std::move(flat));
    ASSERT_NE(cache.FindOutline('X'), nullptr);
    EXPECT_EQ(cache.FindOutline('X')->points.size(), 2000u);
    EXPECT_GE(cache.Bytes(), before + 17000);
    EXPECT_NE(cache.Find('X', 0.51, 0.51), nullptr);
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size12);
    EXPECT_EQ(cache.FindOutline('X'), nullptr);

    // A transform whose masks are seldom found again stops keeping them,
    // and keeps them again once they are found often enough.
    for (uint32_t i = 0; i < GlyphCoverageCache::kTrialMisses; ++i) {
        EXPECT_TRUE(cache.KeepsMasks());
        EXPECT_EQ(cache.Find('Z', 0.3, 0.3), nullptr);
    }
    EXPECT_FALSE(cache.KeepsMasks());
    cache.Insert('Z', 0.3, 0.3, kAnywhere, MaskOf(10, 3));
    for (uint32_t i = 0; i < GlyphCoverageCache::kTrialMisses / GlyphCoverageCache::kMissesPerHit; ++i)
        EXPECT_NE(cache.Find('Z', 0.3, 0.3), nullptr);
    EXPECT_TRUE(cache.KeepsMasks());
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size10);
    EXPECT_TRUE(cache.KeepsMasks()) << "counted per transform";
}

TEST_F(GlyphCoverageCacheTest, FontsOfAClosedDocumentAreNeverFoundAgain)
{
    GlyphCoverageCache cache;
    {
        auto gone = ::vqz::test::FontsDocument(m_dir, "gone.pdf", 1);
        cache.Select(::vqz::test::FontOf(*gone, 0), m_size10);
        cache.Insert('X', 0, 0, kAnywhere, MaskOf(10, 1));
    }
    // The next document's font may take the freed font's place in memory;
    // its glyphs are its own.
    auto doc = ::vqz::test::FontsDocument(m_dir, "next.pdf", 1);
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size10);
    EXPECT_EQ(cache.Find('X', 0, 0), nullptr);
}

TEST_F(GlyphCoverageCacheTest, KeepsItsBytesAfterATrimAndTheMasksOfARunUntilThen)
{
    auto doc = ::vqz::test::FontsDocument(m_dir, "fonts.pdf", 1);
    GlyphCoverageCache cache;
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size10);
    constexpr size_t kMaskBytes = 100000;
    const size_t count = GlyphCoverageCache::kMaxBytes / kMaskBytes + 20;
    std::vector<const GlyphMask*> kept;
    for (uint32_t code = 0; code < count; ++code)
        kept.push_back(&cache.Insert(code, 0, 0, kAnywhere, MaskOf(kMaskBytes, static_cast<uint8_t>(code))));
    EXPECT_GT(cache.Bytes(), GlyphCoverageCache::kMaxBytes);
    // Until the trim, every mask handed out is there.
    for (uint32_t code = 0; code < count; ++code)
        EXPECT_EQ(kept[code]->covers.back(), static_cast<uint8_t>(code));
    ASSERT_NE(cache.Find(0, 0, 0), nullptr);  // the oldest, used again
    cache.Trim();
    EXPECT_LE(cache.Bytes(), GlyphCoverageCache::kTrimmedBytes);
    EXPECT_LT(cache.MaskCount(), count);
    EXPECT_NE(cache.Find(0, 0, 0), nullptr);
    EXPECT_EQ(cache.Find(1, 0, 0), nullptr);  // the least recently used went first
    EXPECT_NE(cache.Find(static_cast<uint32_t>(count - 1), 0, 0), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.Find(static_cast<uint32_t>(count - 1), 0, 0), nullptr);
}

TEST_F(GlyphCoverageCacheTest, EveryEntryKeptIsFoundAsTheTableGrowsAndTrimsReuseItsPlaces)
{
    auto doc = ::vqz::test::FontsDocument(m_dir, "fonts.pdf", 1);
    GlyphCoverageCache cache;
    cache.Select(::vqz::test::FontOf(*doc, 0), m_size10);
    // Each mask holds its code's byte and each outline its code; the
    // entries found are counted.
    auto byte_of = [](uint32_t code) { return static_cast<uint8_t>(code % 251); };
    auto check = [&](uint32_t first, uint32_t end) {
        size_t found = 0;
        for (uint32_t code = first; code < end; ++code) {
            if (const GlyphMask* m = cache.Find(code, 0.5, 0.5)) {
                ++found;
                EXPECT_EQ(m->covers[0], byte_of(code)) << code;
            }
            if (const FlatOutline* f = cache.FindOutline(code)) {
                ++found;
                EXPECT_EQ(f->points[0], code) << code;
            }
        }
        return found;
    };
    constexpr size_t kMaskBytes = 2000;
    for (uint32_t code = 0; code < 5000; ++code) {
        cache.Insert(code, 0.5, 0.5, kAnywhere, MaskOf(kMaskBytes, byte_of(code)));
        if (code % 7 == 0) {
            FlatOutline flat;
            flat.points.assign(2, code);
            cache.InsertOutline(code, std::move(flat));
        }
    }
    EXPECT_EQ(check(0, 5000), 5000u + 715);
    cache.Trim();
    const size_t kept = check(0, 5000);
    EXPECT_LT(kept, 5000u);
    EXPECT_EQ(kept, cache.MaskCount());
    // New masks take the places of dropped ones; the others keep theirs.
    for (uint32_t code = 5000; code < 7000; ++code)
        cache.Insert(code, 0.5, 0.5, kAnywhere, MaskOf(kMaskBytes, byte_of(code)));
    EXPECT_EQ(check(0, 5000), kept);
    EXPECT_EQ(check(5000, 7000), 2000u);
    EXPECT_EQ(kept + 2000, cache.MaskCount());
}

// Glyphs whose masks the cache does not keep are made into masks the run
// owns. A run that grows too large is painted and emptied before the glyph
// that would grow it is placed: that glyph's mask, made before, stays with
// the next run until it is painted, whatever glyphs are made after it.
TEST_F(GlyphCoverageCacheTest, AMaskMadeInPlaceStaysWithTheRunThatPaintsIt)
{
    auto doc = ::vqz::test::FontsDocument(m_dir, "fonts.pdf", 1);
    // Large type: 1.5 pixels a unit, so that two glyphs far apart pass the
    // run's bound; glyphs keep their exact place.
    const Common::Matrix2D large(1.5, 0, 0, 1.5, 0, 0);
    GlyphCoverageCache cache;
    cache.Select(::vqz::test::FontOf(*doc, 0), large);
    // Running text rarely meets a glyph at the same place in its pixel
    // again: after enough misses the transform keeps no masks.
    for (uint32_t code = 1000; code < 1000 + 2 * GlyphCoverageCache::kTrialMisses; ++code)
        EXPECT_EQ(cache.Find(code, 0.5, 0.5), nullptr);
    ASSERT_FALSE(cache.KeepsMasks());

    const GlyphOutlineCache::Glyph arch = GlyphOf(Arch()), box = GlyphOf(BoxWithHole());
    struct Placed {
        uint32_t code;
        const GlyphOutlineCache::Glyph* g;
        double x, y;
    };
    // The second glyph is far from the first: the run is painted first.
    // Two more glyphs are made after it, of other shapes and places.
    const Placed glyphs[] = {{'A', &arch, 0, 0},
                             {'B', &box, 6000.25, 0.5},
                             {'A', &arch, 6000.75, 900.5},
                             {'A', &arch, 7000.5, 900.25},
                             {'B', &box, 7800, 10.75}};

    // Every pixel a run paints, as a map of rows to covers.
    using Painted = std::vector<std::vector<int>>;
    auto rows_of = [](GlyphRunCoverage& run) {
        Painted rows;
        if (run.rewind_scanlines())
            run.ForEachCoverRow([&](int y, int x, unsigned len, const uint8_t* covers) {
                std::vector<int> row{y, x};
                row.insert(row.end(), covers, covers + len);
                rows.push_back(std::move(row));
                return true;
            });
        return rows;
    };
    uint8_t linear[256];
    for (int i = 0; i < 256; ++i)
        linear[i] = static_cast<uint8_t>(i);
    constexpr int kFar = 1 << 16;

    GlyphMaskRasterizer maker;
    GlyphRunCoverage coverage;
    coverage.Begin(-kFar, -kFar, kFar, kFar);
    coverage.SetGamma(linear, 0);
    // A clip box on whole pixels, far out: it cuts nothing.
    const int32_t far = kFar * static_cast<int32_t>(agg::poly_subpixel_scale);
    GlyphRunMasks masks{cache, maker, coverage, large, {-far, -far, far, far}, {}, 0, 0};
    std::vector<Painted> painted;
    auto flush = [&] {
        painted.push_back(rows_of(coverage));
        coverage.Clear();
    };
    for (const Placed& p : glyphs)
        ASSERT_TRUE(masks.Add(p.code, *p.g, p.x, p.y, flush));
    flush();

    // Each glyph made on its own and placed where the run placed it: the
    // first alone, then the others in one run.
    std::vector<Painted> expected;
    GlyphMaskRasterizer alone;
    GlyphRunCoverage run;
    std::vector<GlyphMask> made(std::size(glyphs));
    for (size_t i = 0; i < std::size(glyphs); ++i) {
        const Placed& p = glyphs[i];
        if (i <= 1) {
            if (i == 1)
                expected.push_back(rows_of(run));
            run.Begin(-kFar, -kFar, kFar, kFar);
            run.SetGamma(linear, 0);
        }
        const double box4[4] = {p.g->x1, p.g->y1, p.g->x2, p.g->y2};
        FlatOutline flat;
        ASSERT_EQ(GlyphMaskRasterizer::Flatten(p.g->operators, p.g->points, box4, large, flat),
                  GlyphMaskRasterizer::e_made);
        const double ix = std::floor(p.x), iy = std::floor(p.y);
        ASSERT_EQ(alone.Make(flat, p.x - ix, p.y - iy, made[i], nullptr), GlyphMaskRasterizer::e_made);
        run.Add(made[i], static_cast<int>(ix) + made[i].x, static_cast<int>(iy) + made[i].y);
    }
    expected.push_back(rows_of(run));
    ASSERT_EQ(painted.size(), expected.size());
    for (size_t i = 0; i < painted.size(); ++i)
        EXPECT_TRUE(painted[i] == expected[i]) << "run " << i << " differs";
}

// A run too large for one coverage is painted in batches, and glyphs that
// overlap in two batches are painted one over the other. A strip of the page
// culls the glyphs outside it: its batches are split where the whole run's
// are, so it paints what the whole page paints there.
TEST_F(GlyphCoverageCacheTest, ARunIsSplitAlikeInEveryStrip)
{
    auto doc = ::vqz::test::FontsDocument(m_dir, "fonts.pdf", 1);
    const Common::Matrix2D large(1.5, 0, 0, 1.5, 0, 0);
    const GlyphOutlineCache::Glyph g = GlyphOf(BoxWithHole());
    // Boxes 600 x 750 pixels every 500 pixels, up and down by 350: each
    // overlaps the next by 100 columns, and a strip meets some of them. One
    // glyph on a line below.
    struct Placed {
        double x, y;
    };
    std::vector<Placed> glyphs;
    for (int i = 0; i < 14; ++i)
        glyphs.push_back({500.0 * i + 0.25, 1000.5 + 350 * (i % 3)});
    glyphs.push_back({3000.75, 2400.25});

    uint8_t linear[256];
    for (int i = 0; i < 256; ++i)
        linear[i] = static_cast<uint8_t>(i);
    constexpr int kWidth = 7200, kHeight = 2600;
    constexpr int kScale = agg::poly_subpixel_scale;
    // Black ink on white through the coverage of each batch, as the page's
    // fill paints it; rows [y1, y2) of the page drawn into `page`, and the
    // number of batches painted.
    auto draw = [&](int y1, int y2, std::vector<uint8_t>& page) {
        GlyphCoverageCache cache;
        cache.Select(::vqz::test::FontOf(*doc, 0), large);
        GlyphMaskRasterizer maker;
        GlyphRunCoverage coverage;
        coverage.Begin(0, y1, kWidth, y2);
        coverage.SetGamma(linear, 0);
        GlyphRunMasks masks{cache, maker, coverage, large, {0, y1 * kScale, kWidth * kScale, y2 * kScale}, {},
                            0, 0};
        int batches = 0;
        auto flush = [&] {
            if (coverage.rewind_scanlines())
                coverage.ForEachCoverRow([&](int y, int x, unsigned len, const uint8_t* covers) {
                    for (unsigned i = 0; i < len; ++i) {
                        uint8_t& v = page[static_cast<size_t>(y) * kWidth + x + i];
                        const unsigned t = unsigned{v} * covers[i] + 128;
                        v = static_cast<uint8_t>(v - ((t + (t >> 8)) >> 8));
                    }
                    return true;
                });
            coverage.Clear();
            ++batches;
        };
        for (const Placed& p : glyphs) {
            const Rect box = masks.CullBox(g, p.x, p.y);
            if (box.y2 <= y1 || box.y1 >= y2)
                masks.Skip(p.x, p.y, box, flush);
            else
                EXPECT_TRUE(masks.Add('B', g, p.x, p.y, flush));
        }
        flush();
        return batches;
    };
    std::vector<uint8_t> whole(static_cast<size_t>(kWidth) * kHeight, 255);
    EXPECT_GT(draw(0, kHeight, whole), 2) << "the run is painted in batches";
    std::vector<uint8_t> strips(whole.size(), 255);
    for (int y = 0; y < kHeight; y += 97)
        draw(y, std::min(y + 97, kHeight), strips);
    EXPECT_TRUE(strips == whole);
    // Overlapping boxes in two batches are painted one over the other.
    EXPECT_GT(std::count_if(whole.begin(), whole.end(), [](uint8_t v) { return v != 0 && v != 255; }), 0);
}

} // namespace
} // namespace vqz::PDF
