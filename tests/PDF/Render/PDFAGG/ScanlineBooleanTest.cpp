// The library's span combiners start their iterators before a loop that the
// compiler cannot prove runs; at this optimisation level it warns inside them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "PDF/Render/PDFAGG/ScanlineBoolean.h"
#include "PDF/Render/PDFAGG/ScanlineStorage.h"

#include <agg_ellipse.h>
#include <agg_scanline_storage_aa.h>

#include <gtest/gtest.h>

#include <vector>

namespace vqz::PDF {
namespace {

// A coverage image of a shape: one byte per pixel of a W x H grid.
constexpr int W = 200, H = 200;
using Image = std::vector<uint8_t>;

// Output that records every rendered row into an image, and counts rows.
struct ImageOut {
    Image img = Image(W * H, 0);
    // Counts render calls, not distinct rows, so a row handed over twice shows here even where the
    // image stays the same.
    int rows = 0;
    void prepare() {}
    template <class SL>
    void render(const SL& sl)
    {
        ++rows;
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
            // A negative length marks a run that shares one cover: a length of -5 means five
            // pixels, all with covers[0]. A positive length has one cover per pixel.
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int x = span->x + i;
                // Pixels off the grid are dropped, so a shape may reach past it without writing
                // outside the image.
                if (x >= 0 && x < W && sl.y() >= 0 && sl.y() < H)
                    img[sl.y() * W + x] = span->len < 0 ? span->covers[0] : span->covers[i];
            }
        }
    }
};

void AddEllipse(Rasterizer& ras, double cx, double cy, double rx, double ry)
{
    // The step count is fixed at 64, so each operand that is compared starts from the same
    // polygon.
    agg::ellipse e(cx, cy, rx, ry, 64);
    ras.add_path(e);
}

void AddRect(Rasterizer& ras, double x1, double y1, double x2, double y2)
{
    ras.move_to_d(x1, y1);
    ras.line_to_d(x2, y1);
    ras.line_to_d(x2, y2);
    ras.line_to_d(x1, y2);
    ras.close_polygon();
}

// Works for the library's storage as well as ours, which lets one rasterizer fill both with the
// same rows.
template <class Storage>
void Store(Rasterizer& ras, Storage& st)
{
    ScanlineAA sl;
    st.prepare();
    RenderScanlines(ras, sl, st, nullptr);
}

TEST(ScanlineStorage, SweepsBackWhatWasStored)
{
    Rasterizer ras;
    AddEllipse(ras, 100, 100, 60, 40);
    ScanlineStorage ours;
    Store(ras, ours);
    ImageOut a, b;
    ScanlineAA sl;
    // The rasterizer was already swept by Store; this second sweep must give the same rows for the
    // comparison to hold.
    RenderScanlines(ras, sl, a, nullptr);
    RenderScanlines(ours, sl, b, nullptr);
    EXPECT_EQ(a.img, b.img);
    EXPECT_EQ(ours.min_y(), 60);
    // The ellipse spans y 60 to 140, and the bottom edge at 140 only closes row 139, so the bounds
    // are inclusive rows.
    EXPECT_EQ(ours.max_y(), 139);
    ScanlineStorage copy;
    CopyShape(ours, copy, sl);
    ImageOut c;
    RenderScanlines(copy, sl, c, nullptr);
    EXPECT_EQ(a.img, c.img);
}

TEST(ScanlineStorage, SeekMovesForwardToTheLastRowAtOrAboveY)
{
    Rasterizer ras;
    AddRect(ras, 10, 50, 20, 60);  // rows 50..59
    AddRect(ras, 10, 80, 20, 90);  // rows 80..89
    ScanlineStorage st;
    Store(ras, st);
    ASSERT_EQ(st.RowCount(), 20u);
    st.rewind_scanlines();
    st.SeekScanline(85);
    // Indices count stored rows, not y: ten rows for 50..59, then 85 is the sixth of the second
    // block, 10 + 5 = 15.
    EXPECT_EQ(st.SweepIndex(), 15u);
    st.SeekScanline(70);  // in the gap: the last row above, but never backward
    EXPECT_EQ(st.SweepIndex(), 15u);
    st.rewind_scanlines();
    st.SeekScanline(70);
    // After the rewind the same y gives row 59, the tenth stored row.
    EXPECT_EQ(st.SweepIndex(), 9u);
    st.SeekScanline(1000);
    // A y past the end stops on the last row rather than running off it.
    EXPECT_EQ(st.SweepIndex(), 19u);
}

// Every operation gives the same coverage as the library's own shape loops.
TEST(ScanlineBoolean, AllOperationsMatchTheLibrary)
{
    Rasterizer a_ras, b_ras;
    AddEllipse(a_ras, 90, 90, 60, 50);
    // The fractional edges give partial covers, so the operations are compared on blended pixels
    // and not just on full ones.
    AddRect(b_ras, 60.5, 110.25, 170.75, 190.5);
    AddEllipse(b_ras, 150, 40, 30, 30);
    for (int op = 0; op <= 6; ++op) {
        ScanlineStorage a, b;
        agg::scanline_storage_aa8 ra, rb;
        Store(a_ras, a);
        Store(b_ras, b);
        Store(a_ras, ra);
        Store(b_ras, rb);
        ScanlineAA sl1, sl2;
        ScanlineU sl;
        ImageOut ours, theirs;
        CombineShapes(op, a, b, sl1, sl2, sl, ours, nullptr);
        // The cast relies on our operation numbers running in the library's order.
        agg::sbool_combine_shapes_aa(static_cast<agg::sbool_op_e>(op), ra, rb, sl1, sl2, sl, theirs);
        EXPECT_EQ(ours.img, theirs.img) << "operation " << op;
        // The same against a rasterized second operand.
        ImageOut ours_ras;
        CombineShapes(op, a, b_ras, sl1, sl2, sl, ours_ras, nullptr);
        EXPECT_EQ(ours_ras.img, theirs.img) << "operation " << op << " with the rasterizer";
    }
}

TEST(ScanlineBoolean, IntersectionSeeksIntoAStoredClipFarBelow)
{
    Rasterizer clip_ras, path;
    AddRect(clip_ras, 0, 0, 200, 3);  // a few rows far above
    AddEllipse(clip_ras, 100, 150, 80, 40);
    // The path starts in row 120, while the clip has rows 0..2 and 110..119 before it, which the
    // intersection has to pass over.
    AddRect(path, 20.5, 120.5, 180.5, 199);
    ScanlineStorage clip;
    agg::scanline_storage_aa8 ref_clip;
    Store(clip_ras, clip);
    Store(clip_ras, ref_clip);
    ScanlineAA sl1, sl2;
    ScanlineU sl;
    ImageOut ours, theirs;
    CombineShapes(e_shape_and, clip, path, sl1, sl2, sl, ours, nullptr);
    agg::sbool_intersect_shapes_aa(ref_clip, path, sl1, sl2, sl, theirs);
    EXPECT_EQ(ours.img, theirs.img);
    // Two empty images would also compare equal, so this makes sure something was drawn.
    EXPECT_GT(ours.rows, 0);
}

TEST(ScanlineBoolean, EmptyOperands)
{
    Rasterizer a_ras;
    AddRect(a_ras, 10, 10, 50, 50);
    ScanlineStorage a, empty;
    Store(a_ras, a);
    ScanlineAA sl1, sl2;
    ScanlineU sl;
    // Indexed by operation. The square covers rows 10..49, so 40 rows survive wherever the first
    // operand alone is kept; intersection (1) and second minus first (6) leave none.
    const int expected_rows[7] = {40, 0, 40, 40, 40, 40, 0};
    for (int op = 0; op <= 6; ++op) {
        ImageOut out;
        CombineShapes(op, a, empty, sl1, sl2, sl, out, nullptr);
        EXPECT_EQ(out.rows, expected_rows[op]) << "operation " << op;
    }
}

TEST(ScanlineBoolean, CancelFlagStopsAfterOneRowStep)
{
    const volatile uint8_t cancelled = 1;
    const volatile uint8_t running = 0;
    Rasterizer ras;
    AddRect(ras, 0, 0, 100, 80);
    ScanlineAA sl;
    {
        ImageOut out;
        RenderScanlines(ras, sl, out, &cancelled);
        // The flag is already set at the start, yet one of the 80 rows comes out: it ends the
        // sweep only after a row is rendered.
        EXPECT_EQ(out.rows, 1);
    }
    {
        ImageOut out;
        RenderScanlines(ras, sl, out, &running);
        // A flag that stays 0 and a null pointer both let the sweep run to its end.
        EXPECT_EQ(out.rows, 80);
        ImageOut out2;
        RenderScanlines(ras, sl, out2, nullptr);
        EXPECT_EQ(out2.rows, 80);
    }
    ScanlineStorage clip;
    Rasterizer clip_ras;
    AddRect(clip_ras, 10, 10, 90, 70);
    Store(clip_ras, clip);
    ScanlineAA sl1, sl2;
    ScanlineU slr;
    for (int op = 0; op <= 6; ++op) {
        if (op == e_shape_a_minus_b)
            continue;  // the clip lies inside the path: nothing is left
        ImageOut out;
        CombineShapes(op, clip, ras, sl1, sl2, slr, out, &cancelled);
        // This holds for intersection too, although its first common row is 10 and the path starts
        // at row 0.
        EXPECT_EQ(out.rows, 1) << "operation " << op;
    }
}

} // namespace
} // namespace vqz::PDF
