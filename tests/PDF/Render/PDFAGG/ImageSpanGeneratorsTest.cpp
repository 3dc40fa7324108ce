// The image span generators: every sampling over every layout on 2 x 2
// slices, edge clamping, bilinear weights, alpha and the level blend.
#include <gtest/gtest.h>

#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"

#include <agg_image_filters.h>

#include <string>
#include <vector>

namespace vqz::PDF {
namespace {

// A 2 x 2 slice of `bpp`-byte pixels (rows padded to 16 bytes).
struct Slice {
    std::vector<uint8_t> bytes;
    AGGBitmapAccessor<> view;
    Slice(int bpp, const std::vector<std::vector<int>>& pixels, int w = 2, int h = 2) : bytes(16 * h, 0) {
        for (int i = 0; i < w * h; ++i)
            for (int k = 0; k < bpp; ++k)
                bytes[(i / w) * 16 + (i % w) * bpp + k] = static_cast<uint8_t>(pixels[i][k]);
        view.rows = h;
        view.width = w;
        view.channels = bpp;
        view.bits = 8;
        view.stride = 16;
        view.data = bytes.data();
        view.levelRows = h;
    }
};

enum Filter { kNearest, kBilinear, kResample };

// Runs one generator over `len` pixels of device row y from x, with the
// level matrix `m` (slice pixel to device).
struct Sampler {
    agg::image_filter_lut lut{agg::image_filter_bilinear(), true};
    std::vector<DeviceColor> out;

    template <class Gen>
    void Go(Gen& gen, int x, int y, unsigned len) {
        out.assign(len, DeviceColor());
        gen.prepare();
        gen.generate(out.data(), x, y, len);
    }

    void Direct(Filter f, const Slice& s, const ImageSpanLayout& layout, agg::trans_affine m, int x, int y,
                unsigned len) {
        m.invert();
        ImageSpanInterpolator inter(m);
        ImageSpanSource src(s.view);
        if (f == kNearest) {
            SpanImageNNDirect g(src, inter, layout);
            Go(g, x, y, len);
        } else if (f == kBilinear) {
            SpanImageBilinearDirect g(src, inter, layout);
            Go(g, x, y, len);
        } else {
            SpanImageResampleDirect g(src, inter, lut, layout);
            Go(g, x, y, len);
        }
    }

    void Palette(Filter f, const Slice& s, IndexedPaletteCache& cache, agg::trans_affine m, int x, int y,
                 unsigned len) {
        m.invert();
        ImageSpanInterpolator inter(m);
        ImageSpanSource src(s.view);
        if (f == kNearest) {
            SpanImageNNPalette g(src, inter, cache);
            Go(g, x, y, len);
        } else if (f == kBilinear) {
            SpanImageBilinearPalette g(src, inter, cache);
            Go(g, x, y, len);
        } else {
            SpanImageResamplePalette g(src, inter, lut, cache);
            Go(g, x, y, len);
        }
    }

    std::vector<int> Rec(size_t i, int n) const { return std::vector<int>(out[i].c, out[i].c + n); }
};

const Filter kFilters[] = {kNearest, kBilinear, kResample};

// The resampling filter at scale 1 lets about 1/256 of each neighbour in (the
// library's footprint starts a subpixel early): two units of tolerance.
void ExpectRecord(Filter f, const std::vector<int>& got, const std::vector<int>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (f == kResample)
            EXPECT_NEAR(got[i], want[i], 2) << what << " byte " << i;
        else
            EXPECT_EQ(got[i], want[i]) << what << " filter " << f << " byte " << i;
    }
}

// Under the identity matrix every sampling returns the pixel itself, written
// in the record form of its layout.
TEST(ImageSpanGenerators, IdentityTableOverLayouts) {
    struct Case {
        const char* name;
        ImageSpanLayout layout;
        std::vector<std::vector<int>> pixels;  // source bytes of the 4 pixels
        std::vector<std::vector<int>> records; // expected record bytes, alpha included
    } cases[] = {
        {"grey", {0, 1, false}, {{10}, {20}, {30}, {40}}, {{10, 255}, {20, 255}, {30, 255}, {40, 255}}},
        {"grey+alpha", {0, 1, true}, {{10, 255}, {0, 0}, {30, 255}, {40, 255}},
         {{10, 255}, {0, 0}, {30, 255}, {40, 255}}},
        {"bgr", {0, 3, false}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}},
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}},
        {"bgra", {0, 3, true}, {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}},
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}},
        {"cmyk", {0, 4, false}, {{0, 10, 20, 255}, {255, 0, 0, 0}, {1, 2, 3, 4}, {5, 6, 7, 8}},
         {{255, 245, 235, 0, 255}, {0, 255, 255, 255, 255}, {254, 253, 252, 251, 255}, {250, 249, 248, 247, 255}}},
        {"cmyka", {0, 4, true}, {{0, 10, 20, 255, 255}, {9, 9, 9, 9, 255}, {1, 2, 3, 4, 255}, {5, 6, 7, 8, 255}},
         {{255, 245, 235, 0, 255}, {246, 246, 246, 246, 255}, {254, 253, 252, 251, 255}, {250, 249, 248, 247, 255}}},
        {"2 spots", {2, 4, false}, {{0, 200}, {50, 60}, {70, 80}, {255, 1}},
         {{0, 200, 255}, {50, 60, 255}, {70, 80, 255}, {255, 1, 255}}},
        {"5 spots+alpha", {5, 4, true},
         {{1, 2, 3, 4, 5, 255}, {6, 7, 8, 9, 10, 255}, {11, 12, 13, 14, 15, 255}, {16, 17, 18, 19, 20, 255}},
         {{1, 2, 3, 4, 5, 255}, {6, 7, 8, 9, 10, 255}, {11, 12, 13, 14, 15, 255}, {16, 17, 18, 19, 20, 255}}},
    };
    for (const Case& c : cases) {
        const Slice s(c.layout.SourceBytes(), c.pixels);
        const int n = c.layout.Colorants() + 1;
        for (Filter f : kFilters) {
            for (int row = 0; row < 2; ++row) {
                Sampler r;
                r.Direct(f, s, c.layout, agg::trans_affine(), 0, row, 2);
                for (int col = 0; col < 2; ++col)
                    ExpectRecord(f, r.Rec(col, n), c.records[row * 2 + col], c.name);
            }
        }
    }
}

TEST(ImageSpanGenerators, PaletteTableOverEntrySizes) {
    const Slice s(1, {{0}, {1}, {254}, {255}});
    struct Case {
        int n;
        std::vector<std::vector<int>> records;
    } cases[] = {
        {1, {{0, 255}, {1, 255}, {254, 255}, {255, 255}}},
        {3, {{0, 0, 0, 255}, {1, 1, 1, 255}, {254, 254, 254, 255}, {255, 255, 255, 255}}},
        // Without a colour space a CMYK entry is the ink 255 - i; records hold
        // its complement, i.
        {4, {{0, 0, 0, 0, 255}, {1, 1, 1, 1, 255}, {254, 254, 254, 254, 255}, {255, 255, 255, 255, 255}}},
    };
    for (const Case& c : cases) {
        for (Filter f : kFilters) {
            IndexedPaletteCache cache(c.n, nullptr, false);
            for (int row = 0; row < 2; ++row) {
                Sampler r;
                r.Palette(f, s, cache, agg::trans_affine(), 0, row, 2);
                for (int col = 0; col < 2; ++col)
                    ExpectRecord(f, r.Rec(col, c.n + 1), c.records[row * 2 + col], std::to_string(c.n));
            }
        }
    }
    // The tint form writes the sampled byte itself.
    IndexedPaletteCache tint(4, nullptr, true);
    Sampler r;
    r.Palette(kNearest, s, tint, agg::trans_affine(), 0, 1, 2);
    EXPECT_EQ(r.Rec(0, 2), (std::vector<int>{254, 255}));
    EXPECT_EQ(r.Rec(1, 2), (std::vector<int>{255, 255}));
}

TEST(ImageSpanGenerators, RunOutsideTheSliceRepeatsTheEdge) {
    const Slice s(3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
    for (Filter f : kFilters) {
        Sampler r;
        r.Direct(f, s, {0, 3, false}, agg::trans_affine(), 20, -30, 5);  // right of and above the slice
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(r.Rec(i, 4), (std::vector<int>{4, 5, 6, 255})) << "filter " << f;
        r.Direct(f, s, {0, 3, false}, agg::trans_affine(), -40, 50, 3);  // left of and below
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.Rec(i, 4), (std::vector<int>{7, 8, 9, 255})) << "filter " << f;
    }
}

TEST(ImageSpanGenerators, BilinearWeightsBetweenPixels) {
    // Magnified twice: device pixel centres fall a quarter pixel off the
    // source centres, so neighbours mix 3:1.
    const Slice s(3, {{0, 0, 0}, {200, 100, 40}, {0, 0, 0}, {200, 100, 40}});
    Sampler r;
    r.Direct(kBilinear, s, {0, 3, false}, agg::trans_affine_scaling(2), 0, 0, 4);
    EXPECT_EQ(r.Rec(0, 3), (std::vector<int>{0, 0, 0}));     // clamped left edge
    EXPECT_EQ(r.Rec(1, 3), (std::vector<int>{50, 25, 10}));  // 1/4 of the right pixel
    EXPECT_EQ(r.Rec(2, 3), (std::vector<int>{150, 75, 30})); // 3/4
    EXPECT_EQ(r.Rec(3, 3), (std::vector<int>{200, 100, 40}));
    // CMYK mixes complements.
    const Slice k(4, {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 255, 255, 255}});
    r.Direct(kBilinear, k, {0, 4, false}, agg::trans_affine_scaling(2), 0, 0, 2);
    EXPECT_EQ(r.Rec(1, 5), (std::vector<int>{191, 191, 191, 191, 255}));
    // N channels of opaque pixels equal to v give v back at any fraction.
    const Slice n(4, {{77, 9, 0, 255}, {77, 9, 0, 255}, {77, 9, 0, 255}, {77, 9, 0, 255}});
    r.Direct(kBilinear, n, {3, 4, true}, agg::trans_affine_scaling(3), 0, 0, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.Rec(i, 4), (std::vector<int>{77, 9, 0, 255}));
    // Spot values are complements (255: no ink); a transparent spot pixel
    // counts as no ink: a quarter of an opaque 100 and three quarters of a
    // transparent pixel.
    const Slice t(2, {{100, 255}, {100, 0}, {100, 255}, {100, 0}});
    r.Direct(kBilinear, t, {1, 4, true}, agg::trans_affine_scaling(2), 0, 0, 3);
    EXPECT_EQ(r.Rec(2, 2), (std::vector<int>{216, 64}));
}

TEST(ImageSpanGenerators, ResampledTransparentSourcesGiveZero) {
    const Slice s(5, {{9, 9, 9, 9, 0}, {9, 9, 9, 9, 0}, {9, 9, 9, 9, 0}, {9, 9, 9, 9, 0}});
    Sampler r;
    r.Direct(kResample, s, {0, 4, true}, agg::trans_affine_scaling(0.5), 0, 0, 1);
    EXPECT_EQ(r.Rec(0, 5), (std::vector<int>{0, 0, 0, 0, 0}));
    // Shrunk by two, a 2 x 2 slice averages to one pixel.
    const Slice g(1, {{0}, {100}, {200}, {100}});
    r.Direct(kResample, g, {0, 1, false}, agg::trans_affine_scaling(0.5), 0, 0, 1);
    EXPECT_NEAR(r.out[0].c[0], 100, 1);
    EXPECT_EQ(r.out[0].c[1], 255);
}

TEST(ImageSpanGenerators, BlendOfTwoLevels) {
    const Slice a(3, {{200, 100, 0}, {200, 100, 0}, {200, 100, 0}, {200, 100, 0}});
    const Slice b(3, {{0, 50, 250}, {0, 50, 250}, {0, 50, 250}, {0, 50, 250}});
    const ImageSpanLayout layout{0, 3, false};
    agg::trans_affine inv;
    ImageSpanInterpolator inter(inv);
    ImageSpanSource sa(a.view), sb(b.view);
    SpanImageBilinearDirect ga(sa, inter, layout), gb(sb, inter, layout);
    auto blend = [&](int w) {
        SpanGeneratorBlend<SpanImageBilinearDirect, SpanImageBilinearDirect> g(ga, gb, 4, w);
        std::vector<DeviceColor> out(2);
        g.prepare();
        g.generate(out.data(), 0, 0, 2);
        return std::vector<int>(out[1].c, out[1].c + 4);
    };
    EXPECT_EQ(blend(0), (std::vector<int>{0, 50, 250, 255}));
    EXPECT_EQ(blend(255), (std::vector<int>{199, 99, 0, 255}));
    EXPECT_EQ(blend(128), (std::vector<int>{100, 75, 124, 255}));
}

} // namespace
} // namespace vqz::PDF
