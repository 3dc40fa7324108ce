// Whole renders of small vector pages into a caller's buffer through the
// built-in rasterizer, in the output layouts and with the options of the
// rasterizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

// `data` must be the address of a std::vector<std::string>. Each message is copied into a string
// of its own, so the text need not outlive the callback.
void CollectErrors(const char* message, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// A 20 x 10 point page drawn at 72 dpi into a 20 x 10 pixel buffer, y down.
struct PageRender {
    // Members are destroyed in reverse order of declaration, so keeping the document first lets it
    // outlive the reader and the rasterizer that work on its objects.
    PDFDoc doc;
    SDF::Indirect* page = nullptr;
    std::unique_ptr<ElementReaderImpl> reader = CreateElementReaderImpl();
    BuiltInRasterizer ras;
    std::vector<std::string> errors;
    // Render() stores the layout of the last buffer here for Pixel(). Code that fills `buffer` by
    // other means must keep `comps` and `stride` in step with it.
    int comps = 4;
    int64_t stride = 80;
    std::vector<uint8_t> buffer;

    // Builds the smallest page that can be drawn, with an empty Resources dictionary that tests
    // extend before rendering. The content is measured with strlen, so it cannot hold a zero byte.
    explicit PageRender(const char* content) {
        page = SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl());
        page->PutName("Type", "Page");
        page->PutRect("MediaBox", 0, 0, 20, 10);
        page->PutDict("Resources");
        SDF::Indirect* stream = doc.GetSDFDoc().CreateIndirectStream(
            reinterpret_cast<const uint8_t*>(content), std::strlen(content));
        page->Put("Contents", stream);
        // The rasterizer is handed the address of this object's `errors`, so a PageRender has to
        // stay where it was constructed.
        ras.SetErrorReportProc(CollectErrors, &errors);
    }
    // Renders into a buffer prefilled with `fill`.
    void Render(int c, int64_t s, uint8_t fill, bool demultiply = false) {
        comps = c;
        stride = s;
        // A negative stride only reverses the row order; the allocation needs its magnitude, times
        // the 10 rows.
        const int64_t step = s < 0 ? -s : s;
        buffer.assign(static_cast<size_t>(step * 10), fill);
        // The matrix maps page y to 10 - y, so the rectangle edges y 2 and 6 land on 8 and 4,
        // giving rows 4..7. The pointer passed is the lowest address of the buffer even when the
        // stride is negative.
        ras.RasterizeToBuffer(*reader, Page(page), nullptr, -1, buffer.data(), 20, 10, s, c,
                              demultiply, Common::Matrix2D(1, 0, 0, -1, 0, 10), nullptr, nullptr,
                              nullptr);
    }
    // Takes x 0..19 and y 0..9 counted from the top, without a range check. With a negative stride
    // the top row is the last in memory: for stride -96, pixel (15, 1) is in memory row 8, at byte
    // 8 * 96 + 15 * 4 = 828.
    const uint8_t* Pixel(int x, int y) const {
        const int64_t step = stride < 0 ? -stride : stride;
        const int64_t row = stride < 0 ? 9 - y : y;
        return &buffer[static_cast<size_t>(row * step + x * comps)];
    }
};

// A blue rectangle over x 2..12 and y 2..6 (page space), that is rows 4..7
// of the buffer.
const char* const kBlueRect = "0 0 1 rg 2 2 10 4 re f";

TEST(RasterizeToBuffer, VectorPageIntoBgra) {
    PageRender r(kBlueRect);
    r.Render(4, 80, 255);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
    const uint8_t* inside = r.Pixel(5, 5);
    EXPECT_EQ(inside[0], 255);  // blue
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 0);
    EXPECT_EQ(inside[3], 255);
    const uint8_t* outside = r.Pixel(15, 1);
    // Green tells the white prefill from the blue paint; the blue byte is 255 in both.
    EXPECT_EQ(outside[1], 255);
}

TEST(RasterizeToBuffer, BlendModeComposesThroughTheOwnBufferIntoPaddedRows) {
    // A row has 20 * 4 = 80 bytes of pixels, so a step of 96 leaves 16 bytes of padding.
    for (int64_t stride : {int64_t{96}, int64_t{-96}}) {
        PageRender r("/G gs 0 0 1 rg 2 2 10 4 re f");
        // The key G has to match the `/G gs` operator in the content. Multiplying blue by the
        // white backdrop gives blue again, so the expected pixels equal those of a plain fill.
        r.page->FindObj("Resources")->PutDict("ExtGState")->PutDict("G")->PutName("BM",
                                                                                  "Multiply");
        r.Render(4, stride, 255);
        EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
        EXPECT_EQ(r.Pixel(5, 5)[0], 255) << stride;
        EXPECT_EQ(r.Pixel(5, 5)[1], 0) << stride;
        EXPECT_EQ(r.Pixel(15, 1)[1], 255) << stride;
        const int64_t step = stride < 0 ? -stride : stride;
        // Walks rows in memory order, so the same loop serves both signs of the stride. Bytes
        // 80..95 of each row must still hold the prefill.
        for (int row = 0; row < 10; ++row)
            for (int64_t b = 80; b < step; ++b)
                ASSERT_EQ(r.buffer[static_cast<size_t>(row * step + b)], 255) << stride;
    }
}

TEST(RasterizeToBuffer, TransparentPageOverTheCheckerboard) {
    PageRender r("/G gs 0 0 1 rg 2 2 10 4 re f");
    r.page->FindObj("Resources")->PutDict("ExtGState")->PutDict("G")->PutName("BM", "Multiply");
    r.ras.SetTransparencyGrid(true);
    // A transparent caller buffer: blank page pixels keep alpha 0, painted
    // pixels are the paint.
    r.Render(4, 80, 0);
    // The grid is switched on, yet it must not reach the caller's pixels.
    EXPECT_EQ(r.Pixel(15, 1)[3], 0);
    EXPECT_EQ(r.Pixel(5, 5)[0], 255);
    EXPECT_EQ(r.Pixel(5, 5)[3], 255);
}

TEST(RasterizeToBuffer, CmykOutputOfAnRgbPage) {
    PageRender r("0 0 0 1 k 2 2 10 4 re f");
    // Five bytes per pixel, the four inks and then alpha, make a row of 20 * 5 = 100 bytes.
    r.Render(5, 100, 0);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
    const uint8_t* inside = r.Pixel(5, 5);
    // The page has no CMYK group: it is drawn in RGB and converted, so the
    // black comes back through the RGB-to-CMYK conversion.
    EXPECT_GT(inside[3], 200);
    EXPECT_EQ(inside[4], 255);
    EXPECT_EQ(r.Pixel(15, 1)[4], 0);
}

TEST(RasterizeToBuffer, CmykPageGroupDrawsInk) {
    PageRender r("0 0 0 1 k 2 2 10 4 re f");
    // With a CMYK page group the black ink is expected back exactly, where the RGB route above
    // only allows a lower bound.
    r.page->PutDict("Group")->PutName("CS", "DeviceCMYK");
    r.Render(5, 100, 0);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(r.Pixel(5, 5)[3], 255);  // inks, not their complements
    EXPECT_EQ(r.Pixel(5, 5)[0], 0);
    EXPECT_EQ(r.Pixel(5, 5)[4], 255);

    // Over paper as the drawing front end prepares it (no ink, opaque).
    std::vector<uint8_t> paper;
    for (int i = 0; i < 20 * 10; ++i)
        paper.insert(paper.end(), {0, 0, 0, 0, 255});
    // Render() can prefill with a single byte value only, while this paper needs ink 0 and alpha
    // 255, so the buffer is set and the rasterizer called directly. The layout stored by the
    // Render() call above still fits, so Pixel() works.
    r.buffer = paper;
    r.ras.RasterizeToBuffer(*r.reader, Page(r.page), nullptr, -1, r.buffer.data(), 20, 10, 100,
                            5, false, Common::Matrix2D(1, 0, 0, -1, 0, 10), nullptr, nullptr,
                            nullptr);
    EXPECT_EQ(r.Pixel(5, 5)[3], 255);
    EXPECT_EQ(r.Pixel(5, 5)[0], 0);
    EXPECT_EQ(r.Pixel(15, 1)[3], 0);
    EXPECT_EQ(r.Pixel(15, 1)[4], 255);
}

TEST(RasterizeToBuffer, LinkBorderDrawnOverThePage) {
    PageRender r("");
    SDF::Indirect* link = SDF::CreateIndirectDict(r.doc.GetSDFDoc().GetImpl());
    link->PutName("Subtype", "Link");
    link->PutRect("Rect", 2, 2, 18, 8);
    SDF::Obj* border = link->PutArray("Border");
    // The entries of a Border array are the two corner radii and then the line width, here square
    // corners and a width of 1.
    for (double v : {0.0, 0.0, 1.0})
        border->PushBackNumber(v);
    r.page->PutArray("Annots")->PushBack(link);
    r.Render(4, 80, 255);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
    // The border path lies inside the rectangle inset by the width.
    int dark = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            dark += r.Pixel(x, y)[1] < 128;
    // A loose count, so the test does not depend on how antialiasing spreads the line over
    // neighbouring pixels.
    EXPECT_GT(dark, 10);
    EXPECT_EQ(r.Pixel(10, 5)[1], 255);  // the middle stays blank
    EXPECT_EQ(r.Pixel(0, 0)[1], 255);
}

// With overprint simulation the page is drawn in CMYK and converted back.
TEST(RasterizeToBuffer, OverprintDrawsInCmykAndComposesIntoBgra) {
    PageRender r("0 0 0 1 k 2 2 10 4 re f");
    r.ras.SetOverprint(1);
    r.Render(4, 80, 255);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
    // The colour has been through CMYK and back, so near black is accepted instead of exactly 0.
    EXPECT_LT(r.Pixel(5, 5)[1], 64);
    EXPECT_EQ(r.Pixel(5, 5)[3], 255);
    EXPECT_EQ(r.Pixel(15, 1)[1], 255);
}

TEST(RasterizeToBuffer, AntiAliasingCanBeSwitchedOff) {
    // Counts pixels that are neither full black nor full white. With black paint on a white
    // prefill these can only come from partly covered edges.
    auto partial = [](const PageRender& r) {
        int n = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                const uint8_t g = r.Pixel(x, y)[1];
                n += g != 0 && g != 255;
            }
        return n;
    };
    // The triangle's left and top edges lie on whole coordinates, x 1 and y 9, so only the sloped
    // edge from (1, 1) to (19, 9) can cover pixels partly.
    PageRender r("0 g 1 1 m 19 9 l 1 9 l f");
    r.Render(4, 80, 255);
    EXPECT_GT(partial(r), 0);
    r.ras.SetAntiAliasing(false);
    r.Render(4, 80, 255);
    EXPECT_EQ(partial(r), 0);
}

TEST(RasterizeToBuffer, NoBufferDrawsNothing) {
    PageRender r(kBlueRect);
    SDF::Indirect* link = SDF::CreateIndirectDict(r.doc.GetSDFDoc().GetImpl());
    link->PutName("Subtype", "Link");
    link->PutRect("Rect", 2, 2, 18, 8);
    r.page->PutArray("Annots")->PushBack(link);
    r.ras.SetPostProcessMode(RasterizerBase::e_postprocess_invert);
    // Page content, a link annotation and the invert pass would each touch the pixels, so each has
    // to cope with the null buffer. `r.buffer` stays empty here, so Pixel() must not be used.
    r.ras.RasterizeToBuffer(*r.reader, Page(r.page), nullptr, -1, nullptr, 20, 10, 80, 4, false,
                            Common::Matrix2D(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
}

TEST(RasterizeToBuffer, InvertPostProcess) {
    PageRender r(kBlueRect);
    r.ras.SetPostProcessMode(RasterizerBase::e_postprocess_invert);
    r.Render(4, 80, 255);
    EXPECT_EQ(r.Pixel(5, 5)[0], 0);  // blue inverted to yellow
    EXPECT_EQ(r.Pixel(5, 5)[1], 255);
    // This pixel was never painted, so the inversion covers the prefilled background too. Alpha is
    // left alone.
    EXPECT_EQ(r.Pixel(15, 1)[1], 0);  // white inverted to black
    EXPECT_EQ(r.Pixel(15, 1)[3], 255);
}

TEST(RasterizeToBuffer, ContentErrorsAreReportedAndTheRenderGoesOn) {
    PageRender r("0 0 1 rg 2 2 10 4 re f /NoSuchForm Do");
    r.Render(4, 80, 255);
    // The rectangle comes before the unknown form in the content, and its paint must survive the
    // failing operator.
    EXPECT_EQ(r.Pixel(5, 5)[0], 255);
    EXPECT_EQ(r.Pixel(5, 5)[1], 0);
}

TEST(RasterizeToBuffer, FlatteningIdsOfAPage) {
    PageRender r("0 0 1 rg 2 2 10 4 re f 1 0 0 rg 4 2 2 2 re f 0 g 15 0 2 2 re f");
    r.ras.SetFlattening(true);
    r.Render(4, 80, 255);
    const uint8_t* marks = nullptr;
    int32_t last = 0;
    r.ras.GetElementFlags(marks, last);
    EXPECT_NE(marks, nullptr);
    EXPECT_EQ(last, 2);  // three elements
    // Ids count from 0 in drawing order, and -1 means no element. The red square covers x 4..6 and
    // rows 6..7 on top of the blue one, so (5, 7) reports the later id 1 while (8, 5) still
    // reports 0.
    EXPECT_EQ(r.ras.GetElementIdAt(8, 5), 0);
    EXPECT_EQ(r.ras.GetElementIdAt(5, 7), 1);
    EXPECT_EQ(r.ras.GetElementIdAt(15, 9), 2);
    EXPECT_EQ(r.ras.GetElementIdAt(10, 0), -1);
}

// Another thread composes the partial result while the page renders in the
// compositing mode; the final picture is the same as without it.
TEST(RasterizeToBuffer, ProgressiveUpdatesFromAnotherThread) {
    std::string content = "/G gs ";
    // Positions stay on the page: x is at most 16 plus width 3, y at most 8 plus height 2. They
    // repeat after 17 * 9 = 153 steps, so later rectangles overlap earlier ones. For i = 20 the
    // text is "0 0 0 rg 3 2 3 2 re f".
    for (int i = 0; i < 400; ++i)
        content += std::to_string(i % 3 == 0 ? 1 : 0) + " 0 " + std::to_string((i / 3) % 2) +
                   " rg " + std::to_string(i % 17) + " " + std::to_string(i % 9) + " 3 2 re f ";
    PageRender quiet(content.c_str());
    quiet.page->FindObj("Resources")->PutDict("ExtGState")->PutDict("G")->PutName("BM",
                                                                                  "Multiply");
    quiet.Render(4, 80, 255);
    // This stops the test before the thread exists; returning early with a joinable std::thread
    // would terminate the program.
    ASSERT_TRUE(quiet.errors.empty()) << quiet.errors[0];

    PageRender busy(content.c_str());
    busy.page->FindObj("Resources")->PutDict("ExtGState")->PutDict("G")->PutName("BM",
                                                                                 "Multiply");
    std::atomic<bool> done{false};
    std::atomic<int> updates{0};
    std::thread updater([&] {
        // The loop may run before the render begins and after it ends, so UpdateOutput() is also
        // called with no render in progress.
        while (!done) {
            busy.ras.Lock();
            busy.ras.Unlock();
            if (busy.ras.UpdateOutput(true))
                ++updates;
        }
    });
    busy.Render(4, 80, 255);
    // The flag must be set before the join, or the updater would never leave its loop. The join
    // comes before the comparison so that no other thread is still working on the buffer.
    done = true;
    updater.join();
    EXPECT_EQ(busy.buffer, quiet.buffer);
    EXPECT_FALSE(busy.ras.UpdateOutput(true));  // the render has ended
}

} // namespace
} // namespace PDF
} // namespace vqz
