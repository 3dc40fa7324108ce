// The page renderer's output set-up and compositing: drawing into its own
// buffer (mode 2) and composing the result into caller buffers of every
// layout, the cached result, margins and the flattening id map.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/QuadGeometry.h"

namespace vqz {
namespace PDF {
namespace {

// Checks how the page renderer sets up its output and hands finished pixels to a caller's buffer.
// Most tests build a small buffer and a one-rectangle path element, then go through BeginPage,
// PrepareOutput, RenderPath and EndRender in that order on one RenderPage, and read single pixels
// back. The compositing tests use mode 2, where drawing reaches the caller's bytes on an update or
// at EndRender. The flattening tests use mode 0 and look at the id map and the marks kept per
// element id.
struct FilledRect : ElementBuilderImpl {
    FilledRect(double x, double y, double w, double h) {
        const uint8_t op = 5;
        const double pts[4] = {x, y, w, h};
        Reset();
        SetType(e_path);
        SetPathOperators(&op, 1);
        SetPathPoints(pts, 4);
        SetPathFill(true);
    }
};

// A caller buffer of `comps` components with a given stride (negative: the
// first image row is last in memory), prefilled with `fill`.
struct Caller {
    int w, h, comps;
    int stride;
    std::vector<uint8_t> bytes;
    Caller(int width, int height, int c, int s, uint8_t fill)
        : w(width), h(height), comps(c), stride(s),
          bytes(static_cast<size_t>((s < 0 ? -s : s) * height), fill) {}
    // The lowest address of the buffer, whatever the sign of the stride; PrepareOutput gets this
    // address together with the signed stride.
    uint8_t* Base() { return bytes.data(); }
    // Takes image coordinates and finds the byte in memory. With a negative stride the rows are
    // counted from the far end: for height 8 and stride -48, image row 0 is memory row 7 and
    // starts at byte 336.
    const uint8_t* Pixel(int x, int y) const {
        const int step = stride < 0 ? -stride : stride;
        const int row = stride < 0 ? h - 1 - y : y;
        return &bytes[static_cast<size_t>(row * step + x * comps)];
    }
};

// Renders a black 4 x 4 square at (2, 2) into the caller's buffer in mode 2.
void RenderSquare(RenderPage& page, Caller& out, int own_comps, int flag = 0) {
    page.GetActiveHinter()->BeginPage(out.w, out.h);
    // A failed ASSERT returns from this helper but not from the test that called it, so the
    // caller's own checks still run and fail as well.
    ASSERT_TRUE(page.PrepareOutput(out.Base(), out.w, out.h, out.stride, out.comps, own_comps, 2,
                                   Common::Matrix2D(), Rect(0, 0, out.w, out.h), nullptr,
                                   nullptr, nullptr));
    FilledRect sq(2, 2, 4, 4);
    // Under the identity matrix the square covers pixels 2 to 5 in both directions, so the tests
    // probe (3, 3) as painted and (0, 0), (7, 6) or (9, 7) as blank.
    page.RenderPath(Common::Matrix2D(), sq, false, false);
    page.EndRender(2, flag);
}

TEST(RenderPageOutput, OwnBufferComposedIntoPaddedAndUpsideDownRows) {
    // 40 bytes of pixels plus 8 of padding per row, once top-down and once upside down.
    for (int stride : {10 * 4 + 8, -(10 * 4 + 8)}) {
        RenderPage page;
        Caller out(10, 8, 4, stride, 0x77);
        // Paper: opaque white where the page is, padding left alone.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                // The cast is valid because the vector behind the pointer is not const.
                uint8_t* p = const_cast<uint8_t*>(out.Pixel(x, y));
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        RenderSquare(page, out, 4);
        EXPECT_EQ(out.Pixel(3, 3)[1], 0) << stride;
        EXPECT_EQ(out.Pixel(3, 3)[3], 255) << stride;
        EXPECT_EQ(out.Pixel(0, 0)[1], 255) << stride;
        EXPECT_EQ(out.Pixel(7, 6)[1], 255) << stride;
        const int step = stride < 0 ? -stride : stride;
        // Walks memory rows, not image rows: the padding is bytes 40 to 47 of each one for either
        // sign of the stride, and must still hold the 0x77 it was filled with.
        for (int row = 0; row < 8; ++row)
            for (int b = 40; b < step; ++b)
                ASSERT_EQ(out.bytes[static_cast<size_t>(row * step + b)], 0x77) << stride;
        EXPECT_TRUE(page.GetOutput().UpdatesClosed());
    }
}

TEST(RenderPageOutput, TransparentPageOverCheckerboard) {
    RenderPage page;
    page.GetOutput().SetCheckerboard(true);
    Caller out(10, 8, 4, 40, 0);
    // Starting at 3 and stepping by 4 touches just the alpha bytes, which makes each pixel opaque
    // black.
    for (size_t i = 3; i < out.bytes.size(); i += 4)
        out.bytes[i] = 255;  // opaque, so the checkerboard shows under blank pixels
    RenderSquare(page, out, 4);
    // Blank own pixels (alpha 0) leave the caller's pixel as it was.
    EXPECT_EQ(out.Pixel(0, 0)[1], 0);
    EXPECT_EQ(out.Pixel(3, 3)[1], 0);
    EXPECT_EQ(out.Pixel(3, 3)[3], 255);
}

TEST(RenderPageOutput, CmykAndGrayCallers) {
    {
        RenderPage page;  // BGRA drawing composed into CMYKA
        // Five components per pixel: ink in bytes 0 to 3 and alpha in byte 4, with no padding
        // since 10 * 5 = 50.
        Caller out(10, 8, 5, 50, 0);
        RenderSquare(page, out, 4);
        EXPECT_EQ(out.Pixel(3, 3)[4], 255);
        EXPECT_GT(out.Pixel(3, 3)[3], 200);  // black ink
        EXPECT_EQ(out.Pixel(0, 0)[4], 0);
    }
    {
        RenderPage page;  // BGRA drawing composed into gray and alpha
        // Gray starts at 0, the same value as the black paint, so it is the alpha of 255 that
        // shows the square has arrived.
        Caller out(10, 8, 2, 20, 0);
        RenderSquare(page, out, 4);
        EXPECT_EQ(out.Pixel(3, 3)[0], 0);
        EXPECT_EQ(out.Pixel(3, 3)[1], 255);
        EXPECT_EQ(out.Pixel(9, 7)[1], 0);
    }
}

TEST(RenderPageOutput, SecondIdenticalRenderCompletesFromTheKeptResult) {
    RenderPage page;
    Caller out(10, 8, 4, 40, 0);
    RenderSquare(page, out, 4);
    const std::vector<uint8_t> first = out.bytes;

    Caller again(10, 8, 4, 40, 0);
    // Same size and stride as the first render, but a different address, so the kept result does
    // not apply.
    EXPECT_FALSE(page.TryCachedResult(4, true, 2, again.Base(), 10, 8, 40, 0));  // other buffer
    // Assigning the same size does not reallocate, so the address still matches the one rendered
    // to. The zeros ensure that the comparison below sees pixels written by the cached completion,
    // not leftovers.
    out.bytes.assign(out.bytes.size(), 0);
    EXPECT_FALSE(page.TryCachedResult(4, false, 2, out.Base(), 10, 8, 40, 0));  // not asked
    EXPECT_TRUE(page.TryCachedResult(4, true, 2, out.Base(), 10, 8, 40, 0));
    EXPECT_EQ(out.bytes, first);

    page.ClearCaches();
    page.GetOutput().FreeOwnBuffer();
    EXPECT_FALSE(page.TryCachedResult(4, true, 2, out.Base(), 10, 8, 40, 0));
}

TEST(RenderPageOutput, ProgressiveUpdatesOnlyDuringARender) {
    RenderPage page;
    Caller out(10, 8, 4, 40, 0);
    // No output has been prepared yet, so there is nothing to update from.
    EXPECT_FALSE(page.UpdateTarget(true, false, false, false));
    page.GetActiveHinter()->BeginPage(10, 8);
    ASSERT_TRUE(page.PrepareOutput(out.Base(), 10, 8, 40, 4, 4, 2, Common::Matrix2D(),
                                   Rect(0, 0, 10, 8), nullptr, nullptr, nullptr));
    FilledRect sq(2, 2, 4, 4);
    page.RenderPath(Common::Matrix2D(), sq, false, false);
    // Composes what has been drawn so far: the caller's alpha at (3, 3) goes from 0 to 255 before
    // EndRender is called.
    EXPECT_TRUE(page.UpdateTarget(true, false, false, false));
    EXPECT_EQ(out.Pixel(3, 3)[3], 255);
    page.EndRender(2, 0);
    EXPECT_FALSE(page.UpdateTarget(true, false, false, false));
}

TEST(RenderPageOutput, CancelledRenderComposesNothing) {
    RenderPage page;
    Caller out(10, 8, 4, 40, 0);
    // Set before the render starts. PrepareOutput still succeeds; the effect shows at the end,
    // where the caller's bytes stay zero although updates are closed as usual.
    const uint8_t cancel = 1;
    page.GetActiveHinter()->BeginPage(10, 8);
    ASSERT_TRUE(page.PrepareOutput(out.Base(), 10, 8, 40, 4, 4, 2, Common::Matrix2D(),
                                   Rect(0, 0, 10, 8), nullptr, &cancel, nullptr));
    FilledRect sq(2, 2, 4, 4);
    page.RenderPath(Common::Matrix2D(), sq, false, false);
    page.EndRender(2, 0);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(out.bytes.size(), 0));
    EXPECT_TRUE(page.GetOutput().UpdatesClosed());
}

TEST(RenderPageOutput, ClipOutsideTheOutputPreparesNothing) {
    RenderPage page;
    Caller out(10, 8, 4, 40, 0);
    // The clip begins at 20, beyond the 10 x 8 output, so the intersection is empty.
    EXPECT_FALSE(page.PrepareOutput(out.Base(), 10, 8, 40, 4, 4, 0, Common::Matrix2D(),
                                    Rect(20, 20, 30, 30), nullptr, nullptr, nullptr));
    EXPECT_FALSE(page.PrepareOutput(nullptr, 10, 8, 40, 4, 4, 0, Common::Matrix2D(),
                                    Rect(0, 0, 10, 8), nullptr, nullptr, nullptr));
    // A row needs 10 * 4 = 40 bytes, but the stride is 20.
    EXPECT_FALSE(page.PrepareOutput(out.Base(), 10, 8, 20, 4, 4, 0, Common::Matrix2D(),
                                    Rect(0, 0, 10, 8), nullptr, nullptr, nullptr));  // rows overlap
    // The one nonzero margin yields a single strip ending at x = 3. The call also shows that the
    // page can still be prepared after three refusals.
    const double margins[4] = {3, 0, 0, 0};
    EXPECT_TRUE(page.PrepareOutput(out.Base(), 10, 8, 40, 4, 4, 0, Common::Matrix2D(),
                                   Rect(0, 0, 10, 8), margins, nullptr, nullptr));
    EXPECT_TRUE(page.IsMarginsMode());
    ASSERT_EQ(page.GetOutput().GetStrips().size(), 1u);
    EXPECT_EQ(page.GetOutput().GetStrips()[0].x2, 3);
}

TEST(RenderPageOutput, DemultiplyInModeOne) {
    RenderPage page;
    Caller out(2, 1, 4, 8, 0);
    uint8_t* p = out.Base();
    p[0] = p[1] = p[2] = 64;
    p[3] = 128;
    ASSERT_TRUE(page.PrepareOutput(out.Base(), 2, 1, 8, 4, 4, 1, Common::Matrix2D(),
                                   Rect(0, 0, 2, 1), nullptr, nullptr, nullptr));
    // Nothing is drawn, so the change comes from EndRender's flag alone: 64 at alpha 128 becomes
    // 64 * 255 / 128 = 127.5, stored as 127, and alpha is kept.
    page.EndRender(1, 1);
    EXPECT_EQ(p[0], 127);
    EXPECT_EQ(p[3], 128);
}

TEST(RenderPageFlattening, IdsOfDrawnElementsAndTheLimit) {
    RenderPage page;
    page.SetFlattening(true);
    Caller out(10, 8, 4, 40, 0);
    page.GetActiveHinter()->BeginPage(10, 8);
    ASSERT_TRUE(page.PrepareOutput(out.Base(), 10, 8, 40, 4, 4, 0, Common::Matrix2D(),
                                   Rect(0, 0, 10, 8), nullptr, nullptr, nullptr));
    // Ids start at -1, meaning no element, so three increments give 2, the id that the next drawn
    // path leaves in the map.
    EXPECT_EQ(page.GetFlattenState().GetZId(), -1);
    for (int i = 0; i < 3; ++i)
        page.IncrementZId();
    EXPECT_EQ(page.GetFlattenState().GetZId(), 2);
    FilledRect sq(2, 2, 4, 4);
    page.RenderPath(Common::Matrix2D(), sq, false, false);
    EXPECT_EQ(page.GetElementIdAt(3, 3), 2);
    EXPECT_EQ(page.GetElementIdAt(0, 0), -1);
    // x = 10 is one past the last column; the lookup answers -1 instead of running on into the
    // next row.
    EXPECT_EQ(page.GetElementIdAt(10, 0), -1);

    // The last id allowed, so the next increment must throw. The exception is caught by hand
    // because its message, condition and function name are checked too.
    page.GetFlattenState().SetZId(FlattenState::kMaxZElements - 1);
    try {
        page.IncrementZId();
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Document has too many elements for flattener");
        EXPECT_EQ(e.GetConditionalExpression(), "m_z_id < MaxZElements()");
        EXPECT_EQ(e.GetFunction(), "vqz::PDF::RenderPage::IncrementZId");
    }
    page.MarkZId(1, 250);
    // A lower mark does not replace a higher one: 1 after 250 leaves 250.
    page.MarkZId(1, 1);
    EXPECT_EQ(page.GetFlattenState().GetMark(1), 250);
}

// An element mostly outside a shape clip is marked as partly hidden; one
// inside it keeps its mark.
TEST(RenderPageFlattening, PartlyHiddenElementsAreMarked) {
    // The diamond clip has an area of 12 * 12 / 2 = 72 pixels, so it shows 18 percent of the
    // 400-pixel square, which gets 254. The 2 x 2 square lies wholly inside the diamond and keeps
    // its 1.
    for (const auto& [x, y, w, h, mark] :
         {std::tuple<double, double, double, double, int>{0, 0, 20, 20, 254},
          std::tuple<double, double, double, double, int>{5, 5, 2, 2, 1}}) {
        RenderPage page;
        page.SetFlattening(true);
        page.GetFlattenState().SetThresholds(0.5, 0, 0);
        Caller out(20, 20, 4, 80, 0);
        page.GetActiveHinter()->BeginPage(20, 20);
        ASSERT_TRUE(page.PrepareOutput(out.Base(), 20, 20, 80, 4, 4, 0, Common::Matrix2D(),
                                       Rect(0, 0, 20, 20), nullptr, nullptr, nullptr));
        // A diamond clip around (6, 6): a shape, so it is stored.
        const QuadPoint diamond[4] = {{6, 0}, {12, 6}, {6, 12}, {0, 6}};
        // The outline must be in the page's rasterizer before ClipToPath, which takes the clip
        // shape from there.
        AddQuadToRasterizer(page.GetRasterizer(), diamond);
        page.GetClipStack().ClipToPath(page.GetRasterizer());
        ASSERT_NE(page.GetClipStack().GetStoredClip(), nullptr);
        // Moves the id from -1 to 0, the index used for the marks here. The mark of 1 is set
        // before drawing, so a 254 found afterwards comes from RenderPath.
        page.IncrementZId();
        page.MarkZId(0, 1);
        FilledRect r(x, y, w, h);
        page.RenderPath(Common::Matrix2D(), r, false, false);
        EXPECT_EQ(page.GetFlattenState().GetMark(0), mark) << w;
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
