// The inputs the page-drawing fuzz target found (kept under
// tests/data/PDF/Render/fuzz), drawn through the target's own routine:
// errors are fine, crashes and hangs are not. Most faults they caught show
// only under AddressSanitizer (scripts/fuzz.sh); here they guard against
// hangs and aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/TestFiles.h"

// The routine the fuzz target runs, built into this test as well so that
// both exercise the same steps.
#include "../../../fuzz/RenderPageFuzzer.cpp"

namespace vqz::PDF {
namespace {

TEST(RenderFuzzFindingsTest, FindingsStayFixed) {
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(test::DataPath("PDF/Render/fuzz"))) {
        if (!e.is_regular_file() || e.path().extension() == ".md")
            continue;
        SCOPED_TRACE(e.path().string());
        const std::string bytes = test::ReadFileBytes(e.path().string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

TEST(RenderFuzzFindingsTest, APageIsDrawnInAFewBandsAndWindowsAtMost)
{
    // The bands a page image 1,237 pixels wide is drawn in, for the header's
    // smallest budget (1 KiB: a band a row), in CMYK with alpha (5 bytes a
    // pixel) and BGRA, and the windows of a band for the smallest window (8
    // columns): as the header asks up to 32 bands and 8 windows, at most
    // that many past them; the default budget, one band.
    const auto bands = [](uint64_t budget, uint32_t height, uint64_t pixel_bytes) {
        const uint64_t row = (1237 * pixel_bytes + 3) / 4 * 4 * 2;  // held twice while drawn
        const uint64_t rows = std::max<uint64_t>(1, FlooredBandBudget(budget, 1237, height) / row);
        return (height + rows - 1) / rows;
    };
    struct Case {
        uint32_t height;
        uint64_t cmyk, bgra;
    };
    const Case cases[] = {{31, 31, 31}, {33, 17, 17}, {3001, 32, 26}};
    for (const Case& c : cases) {
        EXPECT_EQ(bands(1024, c.height, 5), c.cmyk) << c.height << " rows";
        EXPECT_EQ(bands(1024, c.height, 4), c.bgra) << c.height << " rows";
    }
    EXPECT_EQ(bands(PDFDraw::kDefaultBandBudget, 3001, 5), 1u);
    const auto windows = [](uint32_t window, uint32_t width) {
        const uint32_t w = FlooredWindowWidth(window, width);
        return (width + w - 1) / w;
    };
    EXPECT_EQ(FlooredWindowWidth(8, 63), 8u);
    EXPECT_EQ(FlooredWindowWidth(8, 65), 9u);
    EXPECT_EQ(windows(8, 65), 8u);
    EXPECT_EQ(windows(8, 1237), 8u);
    EXPECT_EQ(windows(512, 1237), 3u);
}

} // namespace
} // namespace vqz::PDF
