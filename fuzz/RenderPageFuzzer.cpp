// libFuzzer entry: any bytes as a PDF file whose first page is drawn
// through the same drawing front end as the converter. SDK exceptions are
// expected and swallowed; what the fuzzer looks for is a crash, a hang or
// memory that is not bounded.
//
// An input that starts with "%PDF" is drawn as it always was: at 18 dpi
// into a BGRA bitmap of at most 2^22 pixels, within 64 MiB. Any other input
// starts with an 8-byte header that says how to draw the PDF after it:
//
//   byte 0     the output (kOutputs below, modulo its size): a bitmap in one
//              of PDFDraw's layouts, or a file of one of Export's formats
//              written into memory (png8, tif8 and 1-bit ones through their
//              whole-image reductions).
//   bytes 1-2  the resolution, big-endian: 0 is 9 dpi, 65535 is 6000 dpi,
//              evenly on a logarithmic scale.
//   byte 3     the part of the page drawn, set as its crop box as the
//              converter's clip does: bits 0-2 pick its size in pixels
//              (kAreas; the whole page when that is smaller), bits 3-7 its
//              place (0 the top, 31 the bottom; across, for a page so wide
//              that a band of a few rows would pass the size). Every page
//              image has at most kMaxPixels pixels.
//   byte 4     the memory budget: 2^(14 + b % 16) bytes, 16 KiB to 512 MiB.
//   byte 5     the band budget: 2^(10 + b % 17) bytes, 1 KiB to 64 MiB,
//              raised where it would draw the page in more than kMostBands
//              bands.
//   byte 6     the window width: below 128 the default, else 8 << (b % 13)
//              columns, 8 to 32,768, widened where it would draw a band in
//              more than kMostWindows windows.
//   byte 7     bits 0-1 the extra rotation in quarter turns; bits 2-3 the
//              rasterizer's cell budget (0 its own, else kCellBudgets), so
//              that shapes are swept in bands and rows in pieces; bit 4
//              lowers the thresholds of the palette reductions' 64-bit
//              routes (kLowReductionLimits); bit 5 a transparent page; bit 6
//              annotations hidden.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFAGG/BandedRasterizer.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Dict.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using vqz::PDF::PDFDraw;

// What an input without a header is drawn with: limits far below the
// converter's, so that a page that would need more is refused as the
// converter would refuse a larger one.
constexpr double kDefaultDpi = 18;
constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 22;
constexpr uint64_t kDefaultMemoryBudget = uint64_t{64} << 20;

constexpr size_t kHeaderSize = 8;
constexpr double kMinDpi = 9;
constexpr double kMaxDpi = 6000;
// The most pixels a page image has with a header, and the sizes byte 3
// picks from: the last ones pass the octree reduction's 32-bit limit of
// 8,421,504 pixels.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;
constexpr double kAreas[8] = {1 << 14, 1 << 16, 1 << 18, 1 << 20, 1 << 21, 1 << 22, 9e6, 16e6};
constexpr int64_t kCellBudgets[4] = {0, 1 << 12, 1 << 15, 1 << 18};
// Every band, and every window of columns of a band, runs the page's content
// again: a budget of a few KiB, or windows of a few columns, would draw a
// large page thousands of times over, and a run would cover few inputs. A
// page is drawn in at most this many bands, and a band in at most this many
// windows; a smaller page still takes the header's, down to bands of one
// row and windows of 8 columns.
constexpr uint64_t kMostBands = 32;
constexpr uint64_t kMostWindows = 8;
// Pages of more than 4,096 pixels take the reductions' 64-bit routes; the
// histogram keeps at most 4,096 colours.
constexpr PDFDraw::ReductionLimits kLowReductionLimits{255 * 4096, 4096, 4096};

// Outputs: a bitmap layout (format null), or a format and its hints.
struct Output {
    int layout;
    const char* format;
    const char* colour_space;  // hint /ColorSpace, or null
    bool mono;                 // hint /BPC 1
    bool dither;               // hint /Dither true
};

constexpr Output kOutputs[] = {
    {PDFDraw::e_bgra, nullptr, nullptr, false, false},
    {PDFDraw::e_rgb, nullptr, nullptr, false, false},
    {PDFDraw::e_gray_alpha, nullptr, nullptr, false, false},
    {PDFDraw::e_cmyk, nullptr, nullptr, false, false},
    {0, "png", nullptr, false, false},
    {0, "png", "Gray", false, false},
    {0, "png8", nullptr, false, false},
    {0, "png", nullptr, true, false},
    {0, "jpeg", nullptr, false, false},
    {0, "tif8", nullptr, false, false},
    {0, "tif8", nullptr, false, true},
    {0, "tiff", nullptr, true, false},
    {0, "tiff", nullptr, true, true},
    {0, "tiff", "CMYK", false, false},
    {0, "bmp", nullptr, false, false},
    {0, "raw", nullptr, false, false},
    {0, "raw", "Gray", false, false},
};

struct Settings {
    const Output* output = &kOutputs[0];
    double dpi = kDefaultDpi;
    uint64_t max_pixels = kDefaultMaxPixels;
    double area = 0;      // pixels of the part drawn; 0: the whole page
    double place = 0;     // where that part lies, 0 to 1
    uint64_t memory_budget = kDefaultMemoryBudget;
    uint64_t band_budget = PDFDraw::kDefaultBandBudget;
    uint32_t window_width = PDFDraw::kDefaultWindowWidth;
    int rotation = 0;
    int64_t cell_budget = 0;
    PDFDraw::ReductionLimits reduction_limits;
    bool transparent = false;
    bool hide_annotations = false;
};

// Reads the header, if the input has one, and moves data and size past it.
Settings ReadSettings(const uint8_t*& data, size_t& size)
{
    Settings s;
    if (size < kHeaderSize || std::memcmp(data, "%PDF", 4) == 0)
        return s;
    const uint8_t* h = data;
    data += kHeaderSize;
    size -= kHeaderSize;
    s.output = &kOutputs[h[0] % std::size(kOutputs)];
    const double level = ((h[1] << 8) | h[2]) / 65535.0;
    s.dpi = kMinDpi * std::pow(kMaxDpi / kMinDpi, level);
    s.max_pixels = kMaxPixels;
    s.area = kAreas[h[3] & 7];
    s.place = (h[3] >> 3) / 31.0;
    s.memory_budget = uint64_t{1} << (14 + h[4] % 16);
    s.band_budget = uint64_t{1} << (10 + h[5] % 17);
    if (h[6] >= 128)
        s.window_width = uint32_t{8} << (h[6] % 13);
    s.rotation = h[7] & 3;
    s.cell_budget = kCellBudgets[(h[7] >> 2) & 3];
    if (h[7] & 0x10)
        s.reduction_limits = kLowReductionLimits;
    s.transparent = (h[7] & 0x20) != 0;
    s.hide_annotations = (h[7] & 0x40) != 0;
    return s;
}

// The band budget for a page image of `width` x `height` pixels: the
// header's `budget`, or what holds a share of kMostBands of its rows where
// that is more. Rows are taken at their widest (CMYK with alpha, 5 bytes a
// pixel, held twice while drawn), so that every layout draws at most
// kMostBands bands.
uint64_t FlooredBandBudget(uint64_t budget, uint32_t width, uint32_t height)
{
    const uint64_t row = (uint64_t{width} * 5 + 3) / 4 * 4 * 2;
    const uint64_t rows = (uint64_t{height} + kMostBands - 1) / kMostBands;
    return std::max(budget, row * rows);
}

// The window width for a page image `width` pixels wide: the header's
// `window`, or a share of kMostWindows of the width where that is more.
uint32_t FlooredWindowWidth(uint32_t window, uint32_t width)
{
    return static_cast<uint32_t>(std::max<uint64_t>(window, (uint64_t{width} + kMostWindows - 1) / kMostWindows));
}

// Makes the page's crop box the part of it that holds about `area` pixels
// at the resolution: a band of whole rows where the page is drawn, or,
// when even 16 rows of its width would be more, 16 rows of a window of
// columns.
void SetPart(vqz::PDF::Page& page, const Settings& s)
{
    vqz::PDF::Rect box = page.GetCropBox();
    box.Normalize();
    const double scale = s.dpi / 72;
    const double width = box.Width() * scale;
    const double height = box.Height() * scale;
    if (s.area <= 0 || !(width * height > s.area) || !std::isfinite(width * height))
        return;
    double rows = std::floor(s.area / width);
    double columns = width;
    if (rows < 16) {
        rows = std::min(16.0, height);
        columns = std::floor(s.area / rows);
    }
    const double part_w = columns / scale;
    const double part_h = rows / scale;
    const double x = box.x1 + s.place * (box.Width() - part_w);
    const double y = box.y2 - part_h - s.place * (box.Height() - part_h);
    page.SetCropBox(vqz::PDF::Rect(x, y, x + part_w, y + part_h));
}

// The rasterizers made while one input is drawn take its cell budget.
class CellBudgetScope {
public:
    explicit CellBudgetScope(int64_t cells) { vqz::PDF::BandedRasterizer::SetDefaultCellBudgetForTesting(cells); }
    ~CellBudgetScope() { vqz::PDF::BandedRasterizer::SetDefaultCellBudgetForTesting(0); }
    CellBudgetScope(const CellBudgetScope&) = delete;
    CellBudgetScope& operator=(const CellBudgetScope&) = delete;
};

void Draw(PDFDraw& draw, const vqz::PDF::Page& page, const Output& output)
{
    using namespace vqz;
    if (!output.format) {
        uint32_t width = 0;
        uint32_t height = 0;
        uint64_t stride = 0;
        double dpi = 0;
        draw.GetBitmap(page, width, height, stride, dpi, output.layout);
        return;
    }
    SDF::Dict hints;
    if (output.colour_space)
        hints.PutName("ColorSpace", output.colour_space);
    if (output.mono)
        hints.PutNumber("BPC", 1);
    if (output.dither)
        hints.PutBool("Dither", true);
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter writer(out);
    if (draw.Export(page, writer, output.format, &hints))
        writer.FlushAll();
}

void RenderFirstPage(const uint8_t* data, size_t size)
{
    using namespace vqz;
    const Settings s = ReadSettings(data, size);
    const CellBudgetScope cells(s.cell_budget);
    try {
        auto input = std::make_unique<Filters::MemoryFilter>(size, true);
        if (size > 0)
            std::memcpy(input->Begin(), data, size);
        PDF::PDFDoc doc(std::make_unique<SDF::SDFDoc>(std::move(input), false));
        doc.RepairRoot();
        if (!doc.GetSDFDoc().GetImpl().InitSecurityHandler(false))
            return;  // a password is needed
        if (doc.GetPageCount() < 1)
            return;
        PDF::Page page = *doc.GetPageIterator(1);
        SetPart(page, s);
        PDFDraw draw(s.dpi);
        draw.m_max_pixels = s.max_pixels;
        draw.m_memory_budget = s.memory_budget;
        draw.m_band_budget = s.band_budget;
        draw.m_window_width = s.window_width;
        draw.m_rotation = s.rotation;
        try {
            draw.CalcDevMtx(page);  // the image's size
            draw.m_band_budget = FlooredBandBudget(s.band_budget, draw.GetWidth(), draw.GetHeight());
            draw.m_window_width = FlooredWindowWidth(s.window_width, draw.GetWidth());
        } catch (const Common::Exception&) {
            // A page that cannot be drawn: drawing it tells so.
        }
        draw.m_reduction_limits = s.reduction_limits;
        draw.m_transparent_page = s.transparent;
        if (s.hide_annotations)
            draw.HideAnnotations();
        Draw(draw, page, *s.output);
    } catch (const Common::Exception&) {
        // A document or page that cannot be drawn: a clear error, which is fine.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialized = [] {
        vqz::Folian::Initialize();
        return true;
    }();
    (void)initialized;
    RenderFirstPage(data, size);
    return 0;
}
