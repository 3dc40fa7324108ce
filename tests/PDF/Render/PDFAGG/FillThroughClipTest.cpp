/*
 * Paints small shapes into a 100 x 100 BGRA buffer and reads the bytes back to check fills with
 * and without a clip path, and checks separately when overprint is switched on. Pixel tests build
 * a Page, optionally narrow its clip, put a shape in the shared rasterizer and call
 * RenderScanlines. The rasterizer serves both clip paths and fills, so a clip has to be set before
 * the shape to be filled is added. The overprint tests paint nothing: they change one condition at
 * a time and read the resulting state from RenderState.
 */
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/PixFmt.h"

#include "FakeColorSpaces.h"
#include "PDF/Content/GStateImpl.h"

#include <agg_ellipse.h>
#include <agg_renderer_base.h>
#include <agg_renderer_mclip.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vqz::PDF {
namespace {

constexpr int W = 100, H = 100;

// Members are built in declaration order, which the initializers rely on: bytes exists before rbuf
// is attached to it, rbuf is attached before pf receives it, and rs and clips exist before fill.
struct Page {
    Page() : bytes(W * H * 4, 0), pf((rbuf.attach(bytes.data(), W, H, W * 4), rbuf), 4, rs), ren(pf), fill(rs, clips)
    {
        rs.SetTarget(&rbuf, 4);
        clips.ClipToRect(ras, Rect(0, 0, W, H));
    }
    // Alpha is the last of a pixel's four bytes: (15, 15) is at (15 * 100 + 15) * 4 + 3 = 6063,
    // and its red byte is one before, at 6062.
    uint8_t Alpha(int x, int y) const { return bytes[static_cast<size_t>((y * W + x) * 4 + 3)]; }
    int RowsTouched() const
    {
        int rows = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Alpha(x, y) != 0) {
                    ++rows;
                    break;
                }
        return rows;
    }
    // The reset drops whatever outline was left, such as the clip ellipse. The fourth side is not
    // drawn; the rasterizer closes the polygon.
    void AddRect(double x1, double y1, double x2, double y2)
    {
        ras.reset();
        ras.move_to_d(x1, y1);
        ras.line_to_d(x2, y1);
        ras.line_to_d(x2, y2);
        ras.line_to_d(x1, y2);
    }
    // The ellipse stays in ras afterwards, so callers must reset it before adding the shape to
    // fill.
    void ClipEllipse()
    {
        ras.reset();
        agg::ellipse e(50, 50, 30, 30, 64);
        ras.add_path(e);
        clips.Push();
        clips.ClipToPath(ras);
    }

    std::vector<uint8_t> bytes;
    agg::rendering_buffer rbuf;
    RenderState rs;
    PixFmt pf;
    agg::renderer_base<PixFmt> ren;
    Rasterizer ras;
    ClipStack clips;
    FillThroughClip fill;
};

FillThroughClip::ColorRequest Red()
{
    FillThroughClip::ColorRequest req;
    req.space = ColorSpace::CreateDeviceRGB();
    req.color = ColorValue{1, 0, 0};
    return req;
}

TEST(FillThroughClip, SolidFillPaintsTheShape)
{
    Page pg;
    pg.AddRect(10, 10, 20, 20);
    pg.fill.RenderScanlines(pg.ren, pg.ras, Red());
    EXPECT_EQ(pg.Alpha(15, 15), 255);
    EXPECT_EQ(pg.bytes[(15 * W + 15) * 4 + 2], 255);
    EXPECT_EQ(pg.Alpha(25, 15), 0);
}

TEST(FillThroughClip, ClipPathCutsTheFill)
{
    Page pg;
    pg.ClipEllipse();
    pg.AddRect(0, 0, W, H);
    pg.fill.RenderScanlines(pg.ren, pg.ras, Red());
    EXPECT_EQ(pg.Alpha(50, 50), 255);
    // The point is about 35.4 from the centre, beyond the radius of 30, yet within the box 20 to
    // 80.
    EXPECT_EQ(pg.Alpha(25, 25), 0);  // inside the clip box, outside the clip path
    EXPECT_EQ(pg.Alpha(5, 50), 0);
    bool partial = false;
    for (int x = 0; x < W; ++x)
        partial |= pg.Alpha(x, 50) > 0 && pg.Alpha(x, 50) < 255;
    EXPECT_TRUE(partial);  // anti-aliased edge
}

TEST(FillThroughClip, AntiAliasingOffGivesBiLevelPixelsAlsoAlongTheClip)
{
    for (bool clip : {false, true}) {
        Page pg;
        pg.fill.SetAntiAlias(false);
        if (clip)
            pg.ClipEllipse();
        pg.ras.reset();
        // Fractional radii make the outline cross pixels, and its left end at 14.7 reaches past
        // the clip ellipse, so both kinds of edge are exercised.
        agg::ellipse e(40, 40, 25.3, 17.7, 64);
        pg.ras.add_path(e);
        pg.fill.RenderScanlines(pg.ren, pg.ras, Red());
        int painted = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t a = pg.Alpha(x, y);
                ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
                painted += a == 255;
            }
        // An empty page would also pass the bi-level check, so a minimum painted area is required.
        EXPECT_GT(painted, 100);
    }
}

TEST(FillThroughClip, CancelFlagStopsTheFillAfterOneRow)
{
    for (bool clip : {false, true}) {
        Page pg;
        // The flag is already set when the fill starts; without it the unclipped rectangle would
        // touch all 100 rows.
        const volatile uint8_t cancel = 1;
        pg.fill.SetCancelFlag(&cancel);
        if (clip)
            pg.ClipEllipse();
        pg.AddRect(0, 0, W, H);
        pg.fill.RenderScanlines(pg.ren, pg.ras, Red());
        EXPECT_LE(pg.RowsTouched(), 1);
    }
}

TEST(FillThroughClip, OverprintNeedsAGraphicsState)
{
    Page pg;
    pg.rs.SetOverprintSimulation(true);
    FillThroughClip::ColorRequest req = Red();
    req.overprint = true;
    pg.fill.PrepareSpanColor(req);
    EXPECT_FALSE(pg.rs.GetOverprint());

    GStateImpl gs;
    req.gstate = &gs;
    pg.fill.PrepareSpanColor(req);
    EXPECT_TRUE(pg.rs.GetOverprint());
    pg.rs.FinishFill();

    // Overprint never applies while a soft mask is rendered.
    pg.rs.SetSoftMaskRendering(true);
    pg.fill.PrepareSpanColor(req);
    EXPECT_FALSE(pg.rs.GetOverprint());
}

TEST(FillThroughClip, SetOverprintStateFollowsItsConditions)
{
    RenderState rs;
    std::vector<uint8_t> bytes(4 * 4 * 5);
    agg::rendering_buffer rbuf(bytes.data(), 4, 4, 20);
    rs.SetTarget(&rbuf, 5);
    GStateImpl gs;
    gs.SetOverprintMode(1);
    SetOverprintState(rs, ColorSpace::CreateDeviceCMYK(), &gs, true, e_paint_shading);
    EXPECT_FALSE(rs.GetOverprint());  // simulation off
    rs.SetOverprintSimulation(true);
    SetOverprintState(rs, ColorSpace::CreateDeviceCMYK(), &gs, true, e_paint_shading);
    EXPECT_TRUE(rs.GetOverprint());
    EXPECT_EQ(rs.GetOverprintMode(), 1);
    EXPECT_EQ(rs.GetColorClass(), e_class_cmyk);  // a DeviceCMYK shading never gets class 8
    uint8_t ko = 0;
    // The other conditions still hold, so the buffer pointer alone turns overprint off here.
    rs.SetKnockoutBuffer(&ko);
    SetOverprintState(rs, ColorSpace::CreateDeviceCMYK(), &gs, true, e_paint_shading);
    EXPECT_FALSE(rs.GetOverprint());
    rs.SetKnockoutBuffer(nullptr);
    SetOverprintState(rs, ColorSpace(), nullptr, true, e_paint_group);
    EXPECT_FALSE(rs.GetOverprint());
}

TEST(FillThroughClip, SeparationShadingUnderOverprintSelectsItsPlate)
{
    RenderState rs;
    std::vector<uint8_t> bytes(4 * 4 * 5);
    agg::rendering_buffer rbuf(bytes.data(), 4, 4, 20);
    rs.SetTarget(&rbuf, 5);
    rs.SetOverprintSimulation(true);
    rs.SetColorantNameSource([](const ColorSpace&, int) { return std::string("Copper"); });
    FakeCs::FakeSpace sep(ColorSpace::e_separation, 1);
    GStateImpl gs;
    SetOverprintState(rs, sep.cs, &gs, true, e_paint_shading);
    EXPECT_TRUE(rs.GetOverprint());
    EXPECT_EQ(rs.GetColorClass(), e_class_spot);
    EXPECT_EQ(rs.GetSpotCount(), 1);
    // Asserted, not just expected, because the next line indexes the first plate.
    ASSERT_EQ(rs.GetPlateList()->size(), 1u);
    EXPECT_EQ((*rs.GetPlateList())[0]->name, "Copper");
}

// Span generator: a horizontal ramp of grey.
struct Ramp {
    void prepare() {}
    void generate(DeviceColor* span, int x, int, unsigned len)
    {
        for (unsigned i = 0; i < len; ++i) {
            // The value follows the absolute x, so a span started at the wrong column shows: x =
            // 10 gives 20 and x = 70 gives 140. The page's last column gives 198, within a byte.
            const uint8_t v = static_cast<uint8_t>((x + static_cast<int>(i)) * 2);
            span[i] = DeviceColor::BGRA(v, v, v, 255);
        }
    }
};

TEST(FillThroughClip, SpanGeneratorFillThroughSeveralClipBoxes)
{
    Page pg;
    agg::renderer_mclip<PixFmt> mren(pg.pf);
    // Box limits are inclusive: columns 0 to 19 and 60 to 79 are painted, and column 40 falls in
    // the gap.
    mren.add_clip_box(0, 0, 19, 99);
    mren.add_clip_box(60, 0, 79, 99);
    pg.AddRect(0, 10, W, 20);
    Ramp ramp;
    pg.fill.RenderScanlines(mren, ramp, pg.ras, Red());
    EXPECT_EQ(pg.bytes[(15 * W + 10) * 4], 20);
    EXPECT_EQ(pg.bytes[(15 * W + 70) * 4], 140);
    EXPECT_EQ(pg.Alpha(40, 15), 0);
}

} // namespace
} // namespace vqz::PDF
