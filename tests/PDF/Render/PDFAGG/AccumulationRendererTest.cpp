// The accumulation renderer: averages of source blocks, one map build for
// slices of one level, and magnified rows repeated.
#include <gtest/gtest.h>

#include <vector>

#include "PDF/Render/PDFAGG/AccumulationRenderer.h"

namespace vqz::PDF::ImageSliceRenderers {
namespace {

using parallel_pipeline::ImageSliceJob;
using parallel_pipeline::ImageSliceLevel;

// Builds a one-channel, 8-bit slice over caller-owned bytes. Rows are 16 bytes apart whatever the
// width, so data must hold level_rows * 16 bytes and outlive the view; the pointer starts at row
// first of the level.
ImageSliceLevel View(std::vector<uint8_t>& data, int width, int rows, int first, int level_rows) {
    ImageSliceLevel v;
    v.rows = rows;
    v.width = width;
    v.channels = 1;
    v.bits = 8;
    v.stride = 16;
    v.data = data.data() + size_t(first) * 16;
    v.firstRow = first;
    v.levelRows = level_rows;
    v.kind = 32;
    return v;
}

struct Mask {
    // 0xEE (238) is a value neither test expects, so a pixel left unwritten fails its check.
    Mask(int w, int h) : bytes(size_t(w) * h, 0xEE) {
        view.rows = h;
        view.width = w;
        view.channels = 1;
        view.bits = 8;
        view.stride = w;
        // Points into this object's own bytes, so a copied Mask would still have its view on the
        // original's buffer.
        view.data = bytes.data();
    }
    std::vector<uint8_t> bytes;
    ImageSliceLevel view;
};

TEST(AccumulationRenderer, AveragesBlocksAcrossSlices) {
    // 8 x 8 source of 2 x 2 blocks into 4 x 4 device pixels, in two slices.
    std::vector<uint8_t> src(8 * 16, 0);
    // Block number times 10 plus a checkerboard of 0 and 1: y = 2, x = 3 gives 5 * 10 + 1 = 51.
    // The largest value, 151, still fits a byte.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) src[y * 16 + x] = static_cast<uint8_t>(((y / 2) * 4 + x / 2) * 10 + (x + y) % 2);
    Mask mask(4, 4);
    AccumulationRenderer r(Common::Matrix2D(4, 0, 0, -4, 0, 4), 8, 8, {0, 0, 4, 4}, mask.view);
    r.Prepare();
    ImageSliceJob job;
    SliceQuad quad{};
    const SliceEdgeCodes edges{e_edge_image, e_edge_image, e_edge_image, e_edge_image};
    job.primary = View(src, 8, 4, 0, 8);
    r.Render(job, quad, edges);
    // Source rows 4 to 7 fill mask rows 2 and 3. The level keeps its 8 rows, so the map built for
    // the first slice must serve again.
    job.primary = View(src, 8, 4, 4, 8);
    r.Render(job, quad, edges);
    EXPECT_EQ(r.GetMapBuilds(), 1u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each block averages two bytes of v and two of v + 1.
            const int v = (y * 4 + x) * 10;
            EXPECT_EQ(mask.bytes[y * 4 + x], v + 1) << x << "," << y;  // (2v + 2(v + 1)) / 4 rounded
        }
}

TEST(AccumulationRenderer, MagnifiedRowsAreRepeatedAndCopiesStartFresh) {
    std::vector<uint8_t> src(2 * 16, 0);
    src[0] = src[1] = 40;
    src[16] = src[17] = 200;
    Mask mask(2, 6);
    // Two source rows over six device rows: rows 0 to 2 show 40, rows 3 to 5 show 200.
    AccumulationRenderer proto(Common::Matrix2D(2, 0, 0, -6, 0, 6), 2, 2, {0, 0, 2, 6}, mask.view);
    // Only the copy is prepared and rendered; proto just supplies the set-up.
    AccumulationRenderer r(proto);
    r.Prepare();
    ImageSliceJob job;
    job.primary = View(src, 2, 2, 0, 2);
    r.Render(job, SliceQuad{}, {e_edge_image, e_edge_image, e_edge_image, e_edge_image});
    for (int y = 0; y < 6; ++y) EXPECT_EQ(mask.bytes[y * 2], y < 3 ? 40 : 200) << y;
    r.Reset();
    EXPECT_EQ(r.GetMapLevel(), -1);
}

} // namespace
} // namespace vqz::PDF::ImageSliceRenderers
