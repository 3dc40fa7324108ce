// Sampling a pattern's tile space: TileSpanGenerator against a plain
// per-pixel reference in doubles, spans cut anywhere, and
// WindowSpanGenerator against the tile it unfolds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/BufferSpanGenerator.h"

namespace vqz::PDF {
namespace {

// A tile of varied bytes, each pixel premultiplied (colours at most alpha).
struct Tile {
    std::vector<uint8_t> bytes;
    BufferView view;
    Tile(int width, int height, int bpp) : bytes(static_cast<size_t>(width) * height * bpp)
    {
        for (size_t p = 0; p < bytes.size() / bpp; ++p) {
            const uint8_t alpha = static_cast<uint8_t>(255 - (p * 37 % 90));
            for (int k = 0; k + 1 < bpp; ++k)
                bytes[p * bpp + k] = static_cast<uint8_t>((p * 131 + k * 77 + p / 7) % (alpha + 1u));
            bytes[p * bpp + bpp - 1] = alpha;
        }
        view = BufferView{bytes.data(), width, height, int64_t{width} * bpp, bpp - 1};
    }
};

// The sample of device pixel (x, y) read in doubles, pixel by pixel, as the
// tile's generator did before it stepped in fixed point.
void Reference(const BufferView& view, const Common::Matrix2D& m, int x, int y, uint8_t* out)
{
    const auto wrap = [](double v, double period) {
        const double r = v - std::floor(v / period) * period;
        return r < 0 || r >= period ? 0 : r;
    };
    const double dx = x + 0.5, dy = y + 0.5;
    const double u = wrap(m.m_a * dx + m.m_c * dy + m.m_h - 0.5, view.width);
    const double v = wrap(m.m_b * dx + m.m_d * dy + m.m_v - 0.5, view.height);
    const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
    const uint32_t fx = static_cast<uint32_t>((u - x0) * 256), fy = static_cast<uint32_t>((v - y0) * 256);
    const int x1 = x0 + 1 == view.width ? 0 : x0 + 1, y1 = y0 + 1 == view.height ? 0 : y0 + 1;
    Bilinear(view.Pixel(x0, y0), view.Pixel(x1, y0), view.Pixel(x0, y1), view.Pixel(x1, y1), fx, fy,
             view.BytesPerPixel(), out);
}

// The bytes of a row of `len` pixels from x, generated in pieces of `piece`.
template <class Gen>
std::vector<uint8_t> Row(Gen& gen, int bpp, int x, int y, int len, int piece)
{
    std::vector<DeviceColor> span(static_cast<size_t>(len));
    for (int at = 0; at < len; at += piece)
        gen.generate(span.data() + at, x + at, y, static_cast<unsigned>(std::min(piece, len - at)));
    std::vector<uint8_t> bytes;
    for (const DeviceColor& c : span)
        bytes.insert(bytes.end(), c.Data(), c.Data() + bpp);
    return bytes;
}

// Tile pixels to the page's: a scale of sx, sy, turned by `degrees`, moved.
Common::Matrix2D ToTile(double sx, double sy, double degrees, double h, double v)
{
    const double r = degrees * std::acos(-1.0) / 180;
    return Common::Matrix2D(sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r), h, v).Inverse();
}

// Where two rows of bytes first differ ("same" when they do not), and by
// how much.
std::string Apart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " and " + std::to_string(b[i]);
    return "same";
}

struct Lattice {
    const char* name;
    Common::Matrix2D to_tile;
};

const Lattice kLattices[] = {
    {"whole period", ToTile(1, -1, 0, 0, 400)},
    {"whole period, moved by a fraction", ToTile(1, -1, 0, 0.37, 400.61)},
    {"fractional period", ToTile(1.000077, -0.999923, 0, 0.3, 400)},
    {"short fractional period", ToTile(1.0037, -1.0037, 0, 0.3, 400)},
    {"turned by 30 degrees", ToTile(1.02, -0.97, 30, 13.2, 400.5)},
    {"turned by -71 degrees", ToTile(0.93, -1.11, -71, 13.2, 400.5)},
    {"mirrored", ToTile(-1.13, 0.87, 0, 500.2, 0.4)},
    {"period under a pixel", ToTile(0.23, -0.31, 0, 0.1, 400)},
    {"sheared", Common::Matrix2D(1.1, 0.3, 0.9, -0.8, 40.5, 300.25).Inverse()},
};

TEST(TileSpanGeneratorTest, SamplesAsThePixelByPixelReadingInDoublesWhereverASpanBegins)
{
    for (const int bpp : {4, 5}) {
        const Tile tile(53, 37, bpp);
        for (const Lattice& l : kLattices) {
            SCOPED_TRACE(::testing::Message() << l.name << ", " << bpp << " bytes a pixel");
            TileSpanGenerator gen(tile.view, l.to_tile);
            for (const int y : {0, 17, 390}) {
                const std::vector<uint8_t> whole = Row(gen, bpp, -40, y, 1000, 1000);
                // Fixed point moves a sample by billionths of a pixel: where
                // it lies that close to a weight's step (a sample on a
                // pixel's centre, say), the weight steps once and the byte
                // by a level at most.
                int apart = 0, most = 0;
                for (int i = 0; i < 1000; ++i) {
                    uint8_t expected[kDeviceColorSize];
                    Reference(tile.view, l.to_tile, -40 + i, y, expected);
                    for (int k = 0; k < bpp; ++k) {
                        const int d = std::abs(expected[k] - whole[static_cast<size_t>(i * bpp + k)]);
                        apart += d > 0;
                        most = std::max(most, d);
                    }
                }
                EXPECT_LE(most, 1) << "row " << y;
                EXPECT_LE(apart, 20 * bpp) << "row " << y;
                for (const int piece : {1, 7, 64, 333})
                    EXPECT_EQ(Apart(Row(gen, bpp, -40, y, 1000, piece), whole), "same")
                        << "row " << y << " in pieces of " << piece;
            }
        }
    }
}

// A tile of blocks of two colours apart by one level of alpha, 3 x 2
// pixels each: samples of four equal pixels beside samples across an edge.
Tile Blocks(int bpp)
{
    Tile tile(53, 37, bpp);
    for (int y = 0; y < 37; ++y) {
        for (int x = 0; x < 53; ++x) {
            uint8_t* p = tile.bytes.data() + (static_cast<size_t>(y) * 53 + x) * bpp;
            for (int k = 0; k + 1 < bpp; ++k)
                p[k] = static_cast<uint8_t>(10 * k + 10);
            p[bpp - 1] = static_cast<uint8_t>((x / 3 + y / 2) % 2 == 0 ? 200 : 201);
        }
    }
    return tile;
}

TEST(TileSamplingTest, ATurnedRunGivesEachSampleTheBilinearBlendOfItsPosition)
{
    // Runs of every length up to 13 from a few starting samples (the
    // vector paths take four or two at a time, the rest one by one), turned
    // both ways and steep, on the last row of a tile (whose next row is its
    // first): each sample is the blend of its own four pixels, exactly. Of
    // a tile of varied bytes, and of one of flat blocks (where four equal
    // pixels are copied) in runs up to 29 long.
    for (const auto& [bpp, blocks] :
         {std::pair{4, false}, std::pair{5, false}, std::pair{4, true}, std::pair{5, true}}) {
        const Tile tile = blocks ? Blocks(bpp) : Tile(53, 37, bpp);
        struct Run {
            int64_t u, v, step_u, step_v;
        };
        const int64_t one = kTileFixedOne;
        for (const Run r : {Run{3 * one + 12345, 2 * one + 999, one * 7 / 8 + 3, one / 2 - 77},
                            Run{40 * one + 1, 30 * one - 5, -one * 2 / 3, one / 3 + 9},
                            Run{10 * one + 77777, 36 * one + 123456789, one / 5 + 1, -one / 7 - 1},
                            Run{2 * one, 35 * one + one / 2, one, one / 256}}) {
            for (int64_t n = 1; n <= (blocks ? 29 : 13); ++n) {
                SCOPED_TRACE(::testing::Message() << bpp << " bytes a pixel, run of " << n << " from " << r.u << ", "
                                                  << r.v << (blocks ? ", blocks" : ""));
                std::vector<DeviceColor> out(static_cast<size_t>(n));
                SampleTurnedRun(tile.view.first_row, tile.view.stride, tile.view.height, bpp, r.u, r.v, r.step_u,
                                r.step_v, n, out.data());
                for (int64_t k = 0; k < n; ++k) {
                    const int64_t u = r.u + k * r.step_u, v = r.v + k * r.step_v;
                    const int x0 = static_cast<int>(u >> 32), y0 = static_cast<int>(v >> 32);
                    const int y1 = y0 + 1 == tile.view.height ? 0 : y0 + 1;
                    uint8_t expected[kDeviceColorSize];
                    Bilinear(tile.view.Pixel(x0, y0), tile.view.Pixel(x0 + 1, y0), tile.view.Pixel(x0, y1),
                             tile.view.Pixel(x0 + 1, y1), static_cast<uint32_t>(u) >> 24, static_cast<uint32_t>(v) >> 24,
                             bpp, expected);
                    EXPECT_TRUE(std::equal(expected, expected + bpp, out[static_cast<size_t>(k)].Data())) << k;
                }
            }
        }
    }
}

TEST(WindowSpanGeneratorTest, AWindowOfTheTileRepeatedGivesTheTilesBytes)
{
    // One window holding the tile repeated over the tile pixels from (-400,
    // -400), slabs of 29 columns: each row is sampled slab by slab, and the
    // bytes are those of the tile.
    constexpr int kWidth = 47, kHeight = 31, kSide = 1400, kFrom = -400;
    const Tile tile(kWidth, kHeight, 4);
    std::vector<uint8_t> unfolded(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            std::copy_n(tile.view.Pixel((x + kFrom - kWidth * kFrom) % kWidth, (y + kFrom - kHeight * kFrom) % kHeight),
                        4, unfolded.begin() + (static_cast<ptrdiff_t>(y) * kSide + x) * 4);
    const BufferView window{unfolded.data(), kSide, kSide, int64_t{kSide} * 4, 3};
    for (const Lattice& l : kLattices) {
        if (std::fabs(l.to_tile.m_a) > 1.5 || std::fabs(l.to_tile.m_b) > 1.5)
            continue;  // samples too far apart for the window
        SCOPED_TRACE(l.name);
        TileSpanGenerator tiled(tile.view, l.to_tile);
        int drawn = 0;
        WindowSpanGenerator windows(l.to_tile, 0, 0, IntRect{0, 0, 400, 400}, 400, kFrom, 29,
                                    [&](int64_t, int64_t) {
                                        ++drawn;
                                        return WindowSpanGenerator::Window{window, kFrom, kFrom};
                                    });
        for (const int y : {0, 133, 399})
            for (const int piece : {400, 13})
                EXPECT_EQ(Apart(Row(windows, 4, 0, y, 400, piece), Row(tiled, 4, 0, y, 400, 400)), "same")
                    << "row " << y << " in pieces of " << piece;
        EXPECT_GT(drawn, 1) << "one slab";
    }
}

} // namespace
} // namespace vqz::PDF
