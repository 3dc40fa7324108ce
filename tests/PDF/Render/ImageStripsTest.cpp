// Images too large to be kept decoded, drawn in strips under a small memory
// budget: a strip reads, converts and draws only the slices of rows it
// needs, an image that goes on into the strip below leaves its stream (with
// the rows at the seam) for it, and the strips give the bytes and the
// reports of the page drawn at once. JPEG images (baseline, progressive, cut
// short), JPEG 2000 images (whole and cut short) and Flate samples (whole
// and cut short), drawn upright, upside down, turned and twice on a page;
// large JPEG 2000 images whose bands OpenJPEG decodes otherwise than the
// whole image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/KeptWholeDecodes.h"
#include "Filters/OpenJPEGDecoder.h"
#include "PDF/Folian.h"
#include "PDF/Image/DecodedImageCache.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/PDFDraw.h"
#include "Filters/JPXTestImages.h"
#include "RowRenders.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::PDF::test::DrawRows;
using ::vqz::PDF::test::FirstDifferentRow;

// image-strips.pdf (scripts/make-image-fixtures.py): pages of 240 x 320
// points, 1000 x 1333 pixels at 300 dpi, drawing images of 360 x 480.
constexpr double kDpi = 300;
constexpr uint32_t kImageRows = 480;
// A quarter of it (512 KiB) keeps no image decoded (652 KB with its two
// levels), but the stream of one and the rows at a seam.
constexpr uint64_t kBudget = uint64_t{2} << 20;
// Strips of this many rows, top down: 34 of the 36 draw the upright
// images (from row 42 to row 1292).
constexpr uint32_t kStripRows = 37;
constexpr uint32_t kImageStrips = 34;

struct StripPage {
    const char* id;
    int page;
    // Drawn top down: rows of the page's images that are decoded about once
    // over all strips (0 for pages whose strips need rows over again:
    // turned, upside down, a decoder too large to keep, data that end
    // early), and how many of its images go on, strip after strip, with the
    // stream the strip above left.
    uint32_t rows_once;
    int go_on;
};

void PrintTo(const StripPage& page, std::ostream* os)
{
    *os << page.id;
}

const StripPage kPages[] = {
    {"Upright", 1, kImageRows, 1},     {"UpsideDown", 2, 0, 0},          {"Turned", 3, 0, 0},
    {"DrawnTwice", 4, 2 * kImageRows, 2}, {"QuarterTurn", 5, 0, 0},      {"Progressive", 6, 0, 0},
    {"CutJpeg", 7, kImageRows, 1},     {"Jpeg2000", 8, kImageRows, 1},   {"CutJpeg2000", 9, 0, 0},
    {"Flate", 10, kImageRows, 1},      {"CutFlate", 11, 0, 0},
    // The image and its soft mask of twice the rows; the image mask of 3840.
    {"SoftMask", 12, 3 * kImageRows, 2}, {"ImageMask", 13, 8 * kImageRows, 1},
};
constexpr int kPageCount = 13;

void Collect(const char* message, void* data)
{
    static_cast<std::set<std::string>*>(data)->insert(message);
}

DecodedImageCache::Stats Stats(PDFDraw& draw)
{
    auto& rasterizer = dynamic_cast<BuiltInRasterizer&>(draw.m_rasterizer.GetImpl());
    return rasterizer.GetRenderPage().GetImageCache()->GetStats();
}

class ImageStripsTest : public ::testing::TestWithParam<StripPage> {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }  // the image decoders
};

TEST_P(ImageStripsTest, StripsDecodeTheRowsTheyNeedAndGiveThePageDrawnAtOnce)
{
    const StripPage& p = GetParam();
    PDFDoc doc{UString(::vqz::test::DataPath("PDF/Render/images/image-strips.pdf"))};
    auto nth = [&](int number) {
        PageIterator it = doc.PageBegin();
        for (int i = 1; i < number; ++i)
            ++it;
        return it.Current();
    };
    const Page page = nth(p.page);

    PDFDraw whole(kDpi);
    whole.m_band_budget = UINT64_MAX;
    std::set<std::string> whole_reports;
    whole.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &whole_reports);
    const std::vector<uint8_t> once = DrawRows(whole, page, PDFDraw::e_rgb, false);
    ASSERT_EQ(once.size(), 1000u * 3u * 1333u);
    const uint64_t drawn_row = 1000 * 4 * 2;

    // One drawing object draws every split, after another page, so that
    // nothing may carry over from one render to the next.
    PDFDraw strips(kDpi);
    strips.m_memory_budget = kBudget;
    strips.m_band_budget = drawn_row * kStripRows;
    DrawRows(strips, nth(p.page % kPageCount + 1), PDFDraw::e_rgb, false);
    for (const auto& [rows, bottom_up] : {std::pair{kStripRows, false}, {53u, true}}) {
        SCOPED_TRACE(::testing::Message() << rows << (bottom_up ? " rows, bottom up" : " rows, top down"));
        strips.m_band_budget = drawn_row * rows;
        std::set<std::string> reports;
        strips.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &reports);
        const DecodedImageCache::Stats before = Stats(strips);
        EXPECT_EQ(-1, FirstDifferentRow(once, DrawRows(strips, page, PDFDraw::e_rgb, bottom_up), 1000 * 3));
        // What a page reports its drawing object tells once.
        if (!bottom_up)
            EXPECT_EQ(reports, whole_reports);
        else
            EXPECT_TRUE(std::includes(whole_reports.begin(), whole_reports.end(), reports.begin(), reports.end()));
        const DecodedImageCache::Stats stats = Stats(strips);
        EXPECT_EQ(stats.entries, 0u);  // nothing kept decoded
        EXPECT_EQ(stats.streams, 0u);  // nor a stream once the page is done
        if (bottom_up || p.rows_once == 0)
            continue;
        // The seams' rows are kept, not decoded again: each row about once,
        // and but for a strip or two each goes on with the stream the strip
        // above left.
        EXPECT_LE(stats.rows_decoded - before.rows_decoded, uint64_t{p.rows_once} * 5 / 4);
        EXPECT_GE(stats.resumed - before.resumed, uint64_t(p.go_on) * (kImageStrips - 2));
    }
}

// JPEG 2000 images of 1111 x 1453 drawn over a letter page, in strips
// under small budgets and so decoded in bands of rows: lossy with 8
// resolutions and code blocks of 16, and damaged: cut at half in tiles of
// 300 x 257 (mended once, so that its bands decode as the whole image), the
// lossy image cut at half in its only tile, and the lossy image whose
// tile-part gives a length 1,024 bytes short (no band nor the whole image
// decodes). Every budget gives the page and the reports of the default
// budget, drawn first or again after itself, and a damaged image is decoded
// whole once for each page, or fails once: the strips take its rows from
// the first whole decode, kept in memory or, past the memory bound, in the
// temporary folder.
class Jpeg2000StripsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }
};

TEST_F(Jpeg2000StripsTest, BandsGiveThePageOfTheDefaultBudget)
{
    using namespace ::vqz::test;
    const std::string lossy = LossyBandsImage();
    std::string wrong_length = lossy;
    wrong_length[TileParts(lossy)[0] + 8] -= 4;
    const struct {
        const char* name;
        std::string data;
        double dpi;
        const char* report;  // a part of the page's report
        bool damaged;
        uint64_t memory_limit;  // of the rows of whole decodes kept (0: the default)
    } cases[] = {
        {"lossy", lossy, 300, nullptr, false, 0},
        {"cut at half", CutTiledImage(), 150, "is drawn in part: JPXDecode: the data end in tile ", true, 0},
        {"cut in its only tile, kept past the memory bound", lossy.substr(0, lossy.size() / 2), 150,
         "is drawn in part: JPXDecode: the data end in the image's only tile", true, 1},
        {"a tile-part's length wrong", wrong_length, 150, "could not be decoded: JPXDecode: OpenJPEG: ", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Filters::KeptWholeDecodes::SetMemoryLimit(c.memory_limit);
        ScratchDir dir;
        const std::string image = "/Type /XObject /Subtype /Image /Width 1111 /Height 1453 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Filter /JPXDecode";
        PDFDoc doc{UString(test::WriteOnePage(dir, "0 0 612 792", "/XObject << /Im 5 0 R >>",
                                              "q 612 0 0 792 0 0 cm /Im Do Q", {{image, c.data}}))};
        const Page page = doc.PageBegin().Current();
        PDFDraw whole(c.dpi);
        std::set<std::string> whole_reports;
        whole.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &whole_reports);
        const std::vector<uint8_t> once = DrawRows(whole, page, PDFDraw::e_rgb, false);
        const uint64_t rows = static_cast<uint64_t>(c.dpi * 11);
        const uint64_t stride = once.size() / rows;
        ASSERT_EQ(once.size(), stride * rows);
        ASSERT_GE(stride, static_cast<uint64_t>(c.dpi * 8.5) * 3);
        if (c.report != nullptr) {
            ASSERT_EQ(whole_reports.size(), 1u);
            EXPECT_NE(whole_reports.begin()->find(c.report), std::string::npos) << *whole_reports.begin();
        }
        for (const uint64_t mib : {1, 3, 4, 8}) {
            SCOPED_TRACE(::testing::Message() << "--max_memory " << mib);
            PDFDraw strips(c.dpi);
            strips.m_memory_budget = mib << 20;
            std::set<std::string> reports;
            strips.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &reports);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round == 0 ? "drawn first" : "drawn again");
                const uint64_t decodes = Filters::OpenJPEGDecoder::WholeDecodes();
                EXPECT_EQ(-1, FirstDifferentRow(once, DrawRows(strips, page, PDFDraw::e_rgb, false), stride));
                EXPECT_EQ(reports, whole_reports);
                EXPECT_EQ(Filters::OpenJPEGDecoder::WholeDecodes() - decodes, c.damaged ? 1u : 0u);
            }
            EXPECT_EQ(Stats(strips).entries, 0u);  // drawn in strips, not kept decoded
        }
        // Nothing is kept once the page is drawn.
        const Filters::KeptWholeDecodes::Held held = Filters::KeptWholeDecodes::GetHeld();
        EXPECT_EQ(held.memory + held.file, 0u);
    }
    Filters::KeptWholeDecodes::SetMemoryLimit(0);
}

INSTANTIATE_TEST_SUITE_P(Pages, ImageStripsTest, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<StripPage>& info) { return std::string(info.param.id); });

} // namespace
} // namespace vqz::PDF
