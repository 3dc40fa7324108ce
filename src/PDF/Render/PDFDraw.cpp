#include "PDF/Render/PDFDraw.h"

#include "Common/AlignedBuffer.h"
#include "Common/Allocator.h"
#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/CallbackInputFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/JPEGCompress.h"
#include "Filters/PNGCompress.h"
#include "Filters/StdFile.h"
#include "Filters/TIFFCompress.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/DecodedImageCache.h"
#include "PDF/Page.h"
#include "PDF/Render/BitmapHandle.h"
#include "PDF/Render/BitmapReduction.h"
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFDrawPixels.h"
#include "PDF/Render/PaletteImage.h"
#include "PDF/Render/PageSizeException.h"
#include "PDF/Render/RasterizerBase.h"
#include "Platform/Platform.h"
#include "SDF/Obj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vqz {
namespace PDF {

namespace {

// Errors of this class carry the class name as their file.
constexpr const char* kFile = "PDFDraw";

// Writers, Leptonica and libimagequant count rows and columns in int; and
// the writers take a row length in int32.
constexpr uint64_t kMaxSide = PDFDraw::kMaxSide;
constexpr double kMaxDimension = static_cast<double>(kMaxSide);
constexpr uint64_t kMaxRowBytes = 2147483647;

constexpr uint64_t kFileBufferSize = 65536;
constexpr int kDefaultJpegQuality = 60;

// PNG and TIFF pixel types of the writers.
enum PngType { kPngGray = 0, kPngGrayAlpha = 1, kPngRGB = 2, kPngRGBA = 3, kPngPalette = 4 };
enum TiffType { kTiffGray = 0, kTiffGrayAlpha = 1, kTiffRGB = 2, kTiffRGBA = 3, kTiffCMYK = 4, kTiffPalette = 5 };
enum JpegType { kJpegGray = 0, kJpegRGB = 1 };

[[noreturn]] void Raise(const char* cond, int line, const char* function, const char* message)
{
    throw Common::Exception::Format(cond, line, kFile, function, "%s", message);
}

// An input over rendered rows for the image writers.
struct RowSource {
    RowSource(const uint8_t* data, uint64_t size) : filter(data, size), reader(filter) {}
    Filters::ExtBufInputFilter filter;
    Filters::FilterReader reader;
};

int32_t RowBytes(uint64_t stride)
{
    return Common::CheckedCast<int32_t>(stride);
}

uint8_t Mul8(uint8_t v, uint8_t a)
{
    const uint32_t t = uint32_t{v} * a + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

bool IsName(SDF::Obj* o, const char* name)
{
    return o && o->IsName() && std::strcmp(o->GetName(), name) == 0;
}

// Throws PageSizeException when a width x height image has more than
// max_pixels pixels.
void CheckPixels(double width, double height, uint64_t max_pixels)
{
    const double pixels = width * height;
    if (!(pixels > static_cast<double>(max_pixels)))
        return;
    throw PageSizeException(PageSizeException::e_too_many_pixels, "vqz::PDF::PDFDraw::CheckPixelCount",
                            "The page image of " + CountText(width) + " x " + CountText(height) + " pixels (" +
                                CountText(pixels) + " pixels) is larger than the limit of " +
                                std::to_string(max_pixels) + " pixels");
}

// The page's rows are held twice while drawn: in the drawing object's buffer
// and in the renderer's own buffer, which it composites from.
constexpr uint64_t kWorkingCopies = 2;
// A window of columns lies within the rasterizer's guard band and the path
// hinter's reach.
static_assert(PDFDraw::kDefaultWindowWidth <= kGuardBand);
static_assert(PDFDraw::kDefaultWindowWidth <= EnhancedPathHinter::kReach);
static_assert(PDFDraw::kMaxBandRows <= kGuardBand);
static_assert(PDFDraw::kMaxBandRows <= EnhancedPathHinter::kReach);

// size bytes, aligned to 16, from the SDK's allocator (freed through it with
// the pointer returned minus its misalignment: see AllocateRows). Throws
// BadAllocException naming `what` and the size when the memory cannot be had.
uint8_t* AllocatePixels(uint64_t size, const char* what)
{
    const uint64_t block = Common::CheckedAdd(Common::CheckedAlignUp(size, uint64_t{16}), uint64_t{16});
    void* raw = GetDefaultAllocator().Allocate(block);
    if (!raw) {
        char message[240];
        std::snprintf(message, sizeof message, "Not enough memory for %s (%llu bytes)", what,
                      static_cast<unsigned long long>(size));
        throw Common::BadAllocException("raw != nullptr", __LINE__, kFile, "vqz::PDF::PDFDraw::PrepareBuffer",
                                        message, Common::BadAllocCode(block));
    }
    return static_cast<uint8_t*>(raw);
}

// Sets the output that a drawing object's pages are drawn for, and puts the
// earlier one back at the end of the scope.
class OutputScope {
public:
    OutputScope(OutputKind& output, OutputKind kind) : m_output(output), m_saved(output) { m_output = kind; }
    ~OutputScope() { m_output = m_saved; }
    OutputScope(const OutputScope&) = delete;
    OutputScope& operator=(const OutputScope&) = delete;

private:
    OutputKind& m_output;
    const OutputKind m_saved;
};

// What Export writes for a format code (after the hints turned palettes
// into grey) and 1-bit hints, which only PNG and TIFF honour.
OutputKind ExportOutput(int code, bool mono)
{
    switch (code) {
    case PDFDraw::e_png8: return OutputKind::e_png8;
    case PDFDraw::e_png: return mono ? OutputKind::e_one_bit : OutputKind::e_png;
    case PDFDraw::e_jpeg: return OutputKind::e_jpeg;
    case PDFDraw::e_tiff8: return OutputKind::e_tiff8;
    case PDFDraw::e_tiff: return mono ? OutputKind::e_one_bit : OutputKind::e_tiff;
    case PDFDraw::e_bmp: return OutputKind::e_bmp;
    default: return OutputKind::e_any;
    }
}

} // namespace

PDFDraw::PDFDraw(double dpi) : m_dpi(dpi)
{
    m_rasterizer.SetCaching(true);
}

PDFDraw::~PDFDraw()
{
    FreeBuffer();
}

void PDFDraw::FreeBuffer() noexcept
{
    if (m_buffer)
        GetDefaultAllocator().Deallocate(m_buffer - m_buffer_offset);
    m_buffer = nullptr;
    m_buffer_capacity = 0;
    m_buffer_offset = 0;
    m_filled_rows = 0;
}

void PDFDraw::SetImageSize(uint32_t width, uint32_t height)
{
    m_requested_width = m_width = width;
    m_requested_height = m_height = height;
    m_keep_aspect = true;
    m_fit_size = false;
    m_dpi = kFixedSizeDPI;
}

void PDFDraw::HideAnnotations()
{
    m_rasterizer.SetDrawAnnotations(false);
}

Common::Matrix2D PDFDraw::CalcDevMtx(const Page& page)
{
    static const char* const kFunction = "vqz::PDF::PDFDraw::CalcDevMtx";
    if (!page.GetSDFObj())
        Raise("page.GetSDFObj()", __LINE__, kFunction, "Page was not specified.");

    const auto box = static_cast<Page::Box>(m_box);
    const auto rotation = static_cast<Page::Rotate>(((m_rotation % 4) + 4) % 4);
    const Common::Matrix2D base = page.GetDefaultMatrix(m_flip_y, box, rotation);
    double pg_w = page.GetPageWidth(box);
    double pg_h = page.GetPageHeight(box);
    if (rotation == Page::e_90 || rotation == Page::e_270)
        std::swap(pg_w, pg_h);

    Common::Matrix2D scale;
    if (m_dpi < 0) {
        if (m_width == 0 || m_height == 0)
            Raise("_width>0 && _height>0", __LINE__, kFunction, "Bad image dimensions");
        if (!(pg_w > 0) || !(pg_h > 0))
            throw PageSizeException::NoArea(m_box, kFunction);
        double sx = m_width / pg_w;
        double sy = m_height / pg_h;
        if (m_keep_aspect) {
            if (sx > sy) {
                sx = sy;
                if (m_fit_size)
                    m_width = static_cast<uint32_t>(std::max(1.0, std::floor(sy * pg_w)));
            } else {
                sy = sx;
                if (m_fit_size)
                    m_height = static_cast<uint32_t>(std::max(1.0, std::floor(sx * pg_h)));
            }
        }
        scale = Common::Matrix2D(sx, 0, 0, sy, (m_width - sx * pg_w) / 2, (m_height - sy * pg_h) / 2);
        m_effective_dpi = std::max(72 * sx, 72 * sy);
    } else if (m_dpi > 0) {
        if (!(pg_w > 0) || !(pg_h > 0))
            throw PageSizeException::NoArea(m_box, kFunction);
        const double s = m_dpi / 72;
        double w = std::floor(s * pg_w);
        double h = std::floor(s * pg_h);
        // A page smaller than a pixel at this resolution is still a page:
        // it is drawn one pixel wide or high.
        if (pg_w > 0 && s * pg_w > 0 && w < 1)
            w = 1;
        if (pg_h > 0 && s * pg_h > 0 && h < 1)
            h = 1;
        // A size too large to draw is named before anything is allocated
        // for it: first a side that no setting lets be drawn, then the
        // pixel limit.
        if (!(w <= kMaxDimension && h <= kMaxDimension))
            throw PageSizeException::SideLimit(w, h, kMaxSide, kFunction);
        if (w >= 1 && h >= 1)
            CheckPixels(w, h, m_max_pixels);
        // The comparisons are false for NaN, so every unusable size lands
        // here before it is converted to an integer.
        if (!(w >= 1 && h >= 1 && w <= kMaxDimension && h <= kMaxDimension))
            Raise("_width>0 && _height>0", __LINE__, kFunction, "Bad image dimensions");
        m_width = m_requested_width = static_cast<uint32_t>(w);
        m_height = m_requested_height = static_cast<uint32_t>(h);
        scale = Common::Matrix2D(s, 0, 0, s, 0, 0);
        m_effective_dpi = m_dpi;
    } else {
        Raise("_dpi>0", __LINE__, kFunction, "DPI must be larger than 0.");
    }
    return scale.Multiply(base);
}

void PDFDraw::RefuseOverBudget(const char* part, const char* purpose, uint64_t bytes, const char* function) const
{
    char message[320];
    std::snprintf(message, sizeof message,
                  "%s page image of %u x %u pixels needs %llu bytes %s, more than the memory budget of %llu "
                  "bytes allows",
                  part, m_width, m_height, static_cast<unsigned long long>(bytes), purpose,
                  static_cast<unsigned long long>(m_memory_budget));
    throw PageSizeException(PageSizeException::e_over_memory_budget, function, message);
}

void PDFDraw::CheckPixelCount() const
{
    CheckPixels(m_width, m_height, m_max_pixels);
}

uint64_t PDFDraw::RenderStride(int components) const
{
    static const char* const kFunction = "vqz::PDF::PDFDraw::PrepareBuffer";
    // Sizes are computed in 64 bits and checked before anything is allocated:
    // a page too large for the writers or for memory is an error, never a
    // short buffer.
    if (m_width == 0 || m_height == 0)
        Raise("_width>0 && _height>0", __LINE__, kFunction, "Bad image dimensions");
    if (m_width > kMaxDimension || m_height > kMaxDimension)
        throw PageSizeException::SideLimit(m_width, m_height, kMaxSide, kFunction);
    const uint64_t stride =
        Common::CheckedAlignUp(uint64_t{m_width} * static_cast<uint64_t>(components), uint64_t{4});
    if (stride > kMaxRowBytes) {
        char message[200];
        std::snprintf(message, sizeof message,
                      "The page image of %u x %u pixels is %u pixels wide: at most %llu pixels of %d bytes a row "
                      "can be drawn",
                      m_width, m_height, m_width, static_cast<unsigned long long>(kMaxRowBytes / components),
                      components);
        throw PageSizeException(PageSizeException::e_drawing_limit, kFunction, message);
    }
    return stride;
}

uint32_t PDFDraw::BandRows(uint64_t stride, uint64_t reserved, uint64_t band_budget) const
{
    // Each row is held twice: in this buffer and in the renderer's own
    // buffer, which it composites from.
    const uint64_t per_row = Common::CheckedMul(stride, kWorkingCopies);
    const uint64_t left = reserved < m_memory_budget ? m_memory_budget - reserved : 0;
    if (per_row > left)
        RefuseOverBudget("A row of the", "to draw", per_row, "vqz::PDF::PDFDraw::BandRows");
    const uint64_t band = std::min(left, std::max(band_budget, per_row));
    return static_cast<uint32_t>(std::min<uint64_t>(m_height, band / per_row));
}

void PDFDraw::AllocateRows(uint64_t stride, uint32_t rows)
{
    const uint64_t size = Common::CheckedMul(stride, uint64_t{rows});
    m_stride = stride;
    if (size == m_buffer_capacity && m_buffer)
        return;
    FreeBuffer();
    char what[160];
    if (rows == m_height)
        std::snprintf(what, sizeof what, "a page bitmap of %u x %u pixels", m_width, m_height);
    else
        std::snprintf(what, sizeof what, "a band of %u rows of a page bitmap of %u x %u pixels", rows, m_width,
                      m_height);
    uint8_t* raw = AllocatePixels(size, what);
    // The buffer is written whole right away (the background): huge pages
    // spare most of the page faults of that first touch.
    Platform::AdviseHugePages(raw, static_cast<size_t>(size));
    const auto misalign = reinterpret_cast<uintptr_t>(raw) % 16;
    m_buffer_offset = static_cast<uint32_t>(misalign ? 16 - misalign : 0);
    m_buffer = raw + m_buffer_offset;
    m_buffer_capacity = size;
}

void PDFDraw::PrepareBuffer(int components, bool cmyk, bool premultiply_background, bool opaque)
{
    VQZ_CHECK(components == 4 || components == 5, "Unsupported pixel size %d", components);
    const uint64_t stride = RenderStride(components);
    CheckPixelCount();
    AllocateRows(stride, m_height);
    m_image_size = m_buffer_capacity;
    FillBackground(components, cmyk, premultiply_background, opaque, m_height);
}

uint32_t PDFDraw::BackgroundPixel(int components, bool cmyk, bool premultiply_background, bool opaque,
                                  uint8_t pixel[5]) const
{
    const uint8_t r = m_background[0], g = m_background[1], b = m_background[2], a = m_background[3];
    if (cmyk) {
        uint8_t ink[4] = {0, 0, 0, 0};
        if (!(r == 255 && g == 255 && b == 255)) {
            const uint8_t rgb[3] = {r, g, b};
            ColorSpace::CreateDeviceRGB().Convert2CMYK(rgb, 3, ink);
        }
        std::memcpy(pixel, ink, 4);
        pixel[4] = 255;
        return 5;
    }
    if (components != 4)
        return 0;
    if (m_transparent_page && !opaque) {
        if (a == 0) {
            std::memset(pixel, 0, 4);
        } else {
            pixel[0] = premultiply_background ? Mul8(b, a) : b;
            pixel[1] = premultiply_background ? Mul8(g, a) : g;
            pixel[2] = premultiply_background ? Mul8(r, a) : r;
            pixel[3] = a;
        }
    } else {
        pixel[0] = b;
        pixel[1] = g;
        pixel[2] = r;
        pixel[3] = 255;
    }
    return 4;
}

void PDFDraw::FillBackground(int components, bool cmyk, bool premultiply_background, bool opaque, uint32_t rows)
{
    uint8_t pixel[5];
    const uint32_t size = BackgroundPixel(components, cmyk, premultiply_background, opaque, pixel);
    const bool filled = size != 0 && m_filled_rows >= rows && m_filled_stride == m_stride &&
                        m_filled_width == m_width && m_filled_pixel_size == size &&
                        std::memcmp(m_filled_pixel, pixel, size) == 0;
    if (size != 0 && !filled)
        FillPixels(m_buffer, m_width, rows, m_stride, pixel, size);
    // The rows are drawn on from here.
    m_filled_rows = 0;
}

void PDFDraw::ConvertPixels(uint8_t* buffer, int source_kind, int layout)
{
    if (Cancelled())
        return;
    m_stride = ConvertRenderedRows(buffer, m_width, m_height, m_stride, source_kind, layout);
    m_image_size = m_stride * m_height;
}

// One render band by band: every band is drawn into the drawing object's
// buffer as a strip of the page's pixels (the rasterizer moves the device
// matrix up by the band's first row), then converted to the output layout in
// place.
class PDFDraw::Bands {
    static constexpr const char* kImageStreamsOption = "image streams between bands";
    static constexpr const char* kPageBandsOption = "bands of a page";

public:
    // `reserved`: bytes of the memory budget already taken for this page;
    // `band_budget`: bytes a band may take while drawn.
    Bands(PDFDraw& draw, const Page& page, const Common::Matrix2D& device, int layout, bool premultiply_background,
          bool demultiply, bool opaque, bool bottom_up, uint64_t reserved, uint64_t band_budget)
        : m_draw(draw), m_page(page), m_device(device), m_layout(layout),
          m_components(layout == e_cmyk ? 5 : 4), m_premultiply(premultiply_background), m_bottom_up(bottom_up)
    {
        const bool alpha_layout = layout == e_rgba || layout == e_bgra || layout == e_gray_alpha;
        m_fill_opaque = alpha_layout ? opaque : true;
        m_demultiply = alpha_layout && demultiply;
        m_source_kind = layout == e_cmyk ? e_source_cmyka : e_source_bgra;
        m_stride = draw.RenderStride(m_components);
        m_out_stride = ConvertedRowStride(draw.m_width, m_source_kind, layout);
        // No more rows than a window has columns: the rows of a narrow page
        // take so few bytes that the budget would let a band pass the
        // rasterizer's guard band and the hinter's reach.
        m_rows = std::min(draw.BandRows(m_stride, reserved, band_budget), kMaxBandRows);
        m_count = (draw.m_height + m_rows - 1) / m_rows;
        draw.AllocateRows(m_stride, m_rows);
        m_pixel_size = draw.BackgroundPixel(m_components, layout == e_cmyk, m_premultiply, m_fill_opaque, m_pixel);
        // Every band reads the whole page: what goes wrong in one element
        // would be reported once per band. The page reports it once.
        RasterizerBase& rasterizer = draw.m_rasterizer.GetImpl();
        m_proc = rasterizer.GetErrorReportProc();
        m_data = rasterizer.GetErrorReportData();
        m_windows = draw.m_width > draw.m_window_width && draw.m_window_width > 0;
        if ((m_count > 1 || m_windows) && m_proc)
            rasterizer.SetErrorReportProc(&Bands::ReportOnce, this);
        // Bands drawn top down read an image's rows in order: an image too
        // large to keep decoded goes on from where the band above left its
        // stream. The streams read the document, so they go with the bands.
        m_keeps_streams = m_count > 1 && !bottom_up;
        if (m_keeps_streams)
            rasterizer.SetRasterizerOption(kImageStreamsOption, 1);
        // What the renderer keeps from one band for the next holds for this
        // page only.
        rasterizer.SetRasterizerOption(kPageBandsOption, 1);
    }

    ~Bands()
    {
        RasterizerBase& rasterizer = m_draw.m_rasterizer.GetImpl();
        rasterizer.SetRasterizerOption(kPageBandsOption, 0);
        if (m_keeps_streams)
            rasterizer.SetRasterizerOption(kImageStreamsOption, 0);
        if ((m_count > 1 || m_windows) && m_proc)
            rasterizer.SetErrorReportProc(m_proc, m_data);
    }
    Bands(const Bands&) = delete;
    Bands& operator=(const Bands&) = delete;

    uint64_t OutStride() const { return m_out_stride; }
    uint64_t DrawnStride() const { return m_stride; }
    // True when the drawn rows are already in the output layout.
    bool DrawnAsOutput() const { return m_layout == e_bgra; }

    // Draws the next band and converts it to the output layout in place;
    // false when every band is done or the render was cancelled.
    bool Next(const uint8_t*& rows, uint32_t& first, uint32_t& count)
    {
        if (!NextDrawn(rows, first, count))
            return false;
        ConvertRenderedRows(m_draw.m_buffer, m_draw.m_width, count, m_stride, m_source_kind, m_layout);
        m_draw.m_stride = m_out_stride;
        m_draw.m_image_size = m_out_stride * count;
        return true;
    }

    // Draws the next band and leaves it as drawn, DrawnStride() bytes a row
    // (Convert gives the output layout); false as Next.
    bool NextDrawn(const uint8_t*& rows, uint32_t& first, uint32_t& count)
    {
        if (m_next >= m_count || m_draw.Cancelled())
            return false;
        const uint32_t index = m_bottom_up ? m_count - 1 - m_next : m_next;
        ++m_next;
        first = index * m_rows;
        count = std::min(m_rows, m_draw.m_height - first);
        m_draw.m_stride = m_stride;
        m_draw.FillBackground(m_components, m_layout == e_cmyk, m_premultiply, m_fill_opaque, count);
        m_drawn_rows = count;
        m_refilled = 0;
        // The band is drawn as a strip of the whole page's pixels, in windows
        // of columns when it is wider than the rasterizer draws at once.
        const uint32_t width = m_draw.m_width;
        const uint32_t step = m_windows ? m_draw.m_window_width : width;
        for (uint32_t x = 0; x < width; x += std::min(step, width - x)) {
            uint8_t* window = m_draw.m_buffer + uint64_t{x} * static_cast<uint64_t>(m_components);
            m_draw.m_rasterizer.Rasterize(m_page, window, std::min(step, width - x), count,
                                          static_cast<int64_t>(m_stride), m_components, m_demultiply, m_device,
                                          m_draw.m_cancel, first, m_draw.m_height, x, width);
            if (m_draw.Cancelled())
                return false;
        }
        m_draw.m_image_size = m_stride * count;
        rows = m_draw.m_buffer;
        return true;
    }

    // Converts `count` rows drawn by NextDrawn into `out`, OutStride() bytes
    // a row.
    void Convert(const uint8_t* drawn, uint32_t count, uint8_t* out) const
    {
        ConvertRenderedRowsTo(drawn, m_draw.m_width, count, m_stride, m_source_kind, m_layout, out);
    }

    // Convert for the `count` rows from row `at` of the band NextDrawn drew
    // last, which are then given the background again while they are in
    // the cache. Once every row of the band is, the next band or page needs
    // no fill of its own (FillBackground).
    void ConvertAndRefill(uint32_t at, uint32_t count, uint8_t* out)
    {
        uint8_t* drawn = m_draw.m_buffer + uint64_t{at} * m_stride;
        Convert(drawn, count, out);
        if (m_pixel_size == 0)
            return;
        if (m_background_row.empty()) {
            m_background_row.resize(static_cast<size_t>(m_stride));
            FillPixels(m_background_row.data(), m_draw.m_width, 1, m_stride, m_pixel, m_pixel_size);
        }
        for (uint32_t y = 0; y < count; ++y)
            std::memcpy(drawn + uint64_t{y} * m_stride, m_background_row.data(), m_background_row.size());
        m_refilled += count;
        if (m_refilled == m_drawn_rows) {
            m_draw.m_filled_rows = m_drawn_rows;
            m_draw.m_filled_stride = m_stride;
            m_draw.m_filled_width = m_draw.m_width;
            m_draw.m_filled_pixel_size = m_pixel_size;
            std::memcpy(m_draw.m_filled_pixel, m_pixel, sizeof m_pixel);
        }
    }

private:
    static void ReportOnce(const char* message, void* data)
    {
        auto* self = static_cast<Bands*>(data);
        if (self->m_reported.insert(message ? message : "").second)
            self->m_proc(message, self->m_data);
    }

    PDFDraw& m_draw;
    const Page& m_page;
    RasterizerBase::ErrorReportProc m_proc = nullptr;
    void* m_data = nullptr;
    std::set<std::string> m_reported;
    const Common::Matrix2D m_device;
    const int m_layout;
    const int m_components;
    const bool m_premultiply;
    const bool m_bottom_up;
    bool m_fill_opaque = true;
    bool m_demultiply = false;
    bool m_windows = false;  // the bands are drawn in windows of columns
    bool m_keeps_streams = false;
    int m_source_kind = e_source_bgra;
    uint64_t m_stride = 0;
    uint64_t m_out_stride = 0;
    uint32_t m_rows = 0;
    uint32_t m_count = 0;
    uint32_t m_next = 0;
    // The background pixel (m_pixel_size bytes, 0 for none), the rows of the
    // band drawn last and how many of them are refilled.
    uint8_t m_pixel[5] = {};
    uint32_t m_pixel_size = 0;
    uint32_t m_drawn_rows = 0;
    uint32_t m_refilled = 0;
    // One row of the background, made when first needed.
    std::vector<uint8_t> m_background_row;
};

Common::Matrix2D PDFDraw::BeginPage(const Page& page, int layout, bool opaque)
{
    VQZ_CHECK(layout >= e_rgba && layout <= e_cmyk, "Unsupported pixel layout %d", layout);
    m_width = m_requested_width;
    m_height = m_requested_height;
    const Common::Matrix2D device = CalcDevMtx(page);
    CheckPixelCount();
    CheckOutputSize(m_output, m_width, m_height);

    const bool alpha_layout = layout == e_rgba || layout == e_bgra || layout == e_gray_alpha;
    uint8_t alpha = 255;
    if (m_transparent_page && alpha_layout && !opaque)
        alpha = m_background[3];
    m_rasterizer.SetBackgroundColor(m_background[0], m_background[1], m_background[2], alpha);
    // Decoded images kept for the next bands and pages take at most a
    // quarter of the memory budget.
    const uint64_t image_cache = std::min(DecodedImageCache::kDefaultLimit, m_memory_budget / 4);
    m_rasterizer.GetImpl().SetRasterizerOption("image cache KiB", static_cast<int32_t>(image_cache >> 10));
    return device;
}

void PDFDraw::Render(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque)
{
    const Common::Matrix2D device = BeginPage(page, layout, opaque);
    const uint64_t stride = RenderStride(layout == e_cmyk ? 5 : 4);
    const uint8_t* rows = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    const uint64_t out_stride = ConvertedRowStride(m_width, layout == e_cmyk ? e_source_cmyka : e_source_bgra, layout);
    const uint64_t drawn = Common::CheckedMul(Common::CheckedMul(stride, uint64_t{m_height}), kWorkingCopies);
    // What the output's reduction (palette, 1-bit) holds beside the image
    // once it is drawn counts in the budget as if held while drawing too.
    const uint64_t reduction = ReductionBytes(m_output, m_width, m_height);
    // The whole page is drawn at once, in place, when it fits a band; and
    // also when its output layout takes at least half of what is drawn
    // (RGBA for palettes): there bands would hold the whole image and a
    // band, which saves nothing and runs the content once per band. Grey
    // output for 1-bit images takes a quarter and goes in bands.
    if (Common::CheckedAdd(drawn, reduction) <= m_memory_budget &&
        (drawn <= m_band_budget || out_stride * 2 >= stride)) {
        Bands bands(*this, page, device, layout, premultiply_background, demultiply, opaque, false, 0,
                    m_memory_budget);
        bands.Next(rows, first, count);
        return;
    }

    // The whole image in its output layout, drawn band by band into it.
    const uint64_t whole = Common::CheckedMul(out_stride, uint64_t{m_height});
    const uint64_t held = Common::CheckedAdd(whole, reduction);
    if (Common::CheckedAdd(held, Common::CheckedMul(stride, kWorkingCopies)) > m_memory_budget) {
        if (reduction == 0)
            RefuseOverBudget("The", "as a whole", whole, "vqz::PDF::PDFDraw::Render");
        const std::string purpose = std::string("as a whole with ") + ReductionCopies(m_output);
        RefuseOverBudget("The", purpose.c_str(), held, "vqz::PDF::PDFDraw::Render");
    }
    char what[160];
    std::snprintf(what, sizeof what, "a page image of %u x %u pixels", m_width, m_height);
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> image(AllocatePixels(whole, what), [](uint8_t* raw) {
        GetDefaultAllocator().Deallocate(raw);
    });
    const auto misalign = reinterpret_cast<uintptr_t>(image.get()) % 16;
    const uint32_t offset = static_cast<uint32_t>(misalign ? 16 - misalign : 0);
    uint8_t* pixels = image.get() + offset;
    {
        Bands bands(*this, page, device, layout, premultiply_background, demultiply, opaque, false, held,
                    m_band_budget);
        while (bands.NextDrawn(rows, first, count))
            bands.Convert(rows, count, pixels + uint64_t{first} * out_stride);
    }
    if (Cancelled())
        return;
    // The image becomes the buffer; the band buffer goes.
    FreeBuffer();
    image.release();
    m_buffer = pixels;
    m_buffer_offset = offset;
    m_buffer_capacity = whole;
    m_stride = out_stride;
    m_image_size = whole;
}

namespace {

// Rows handed on a few at a time are converted from the drawn band into a
// buffer small enough to stay in the processor's first-level cache while
// the receiver reads it, instead of converted over the whole band in place
// and read back from memory. This many output bytes at most, and one row at
// least.
constexpr uint64_t kConvertedChunkBytes = 8 << 10;

uint32_t ChunkRows(uint64_t out_stride)
{
    return static_cast<uint32_t>(std::max<uint64_t>(1, kConvertedChunkBytes / out_stride));
}

} // namespace

bool PDFDraw::RenderRows(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque,
                         bool bottom_up, const RowSink& sink)
{
    return DrawRows(page, layout, premultiply_background, demultiply, opaque, bottom_up, false, sink);
}

bool PDFDraw::DrawRows(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque,
                       bool bottom_up, bool chunks, const RowSink& sink)
{
    const Common::Matrix2D device = BeginPage(page, layout, opaque);
    Bands bands(*this, page, device, layout, premultiply_background, demultiply, opaque, bottom_up, 0, m_band_budget);
    const uint64_t out_stride = bands.OutStride();
    if (!chunks) {
        const uint8_t* rows = nullptr;
        uint32_t first = 0;
        uint32_t count = 0;
        while (bands.Next(rows, first, count))
            sink(rows, first, count, out_stride);
        return !Cancelled();
    }
    const uint32_t per_chunk = ChunkRows(out_stride);
    std::vector<uint8_t> chunk;
    const uint8_t* rows = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    while (bands.NextDrawn(rows, first, count)) {
        if (bands.DrawnAsOutput()) {
            sink(rows, first, count, out_stride);
            continue;
        }
        chunk.resize(static_cast<size_t>(std::min(per_chunk, count) * out_stride));
        // Bottom-up bands go out bottom chunk first.
        const uint32_t pieces = (count + per_chunk - 1) / per_chunk;
        for (uint32_t i = 0; i < pieces; ++i) {
            const uint32_t at = (bottom_up ? pieces - 1 - i : i) * per_chunk;
            const uint32_t n = std::min(per_chunk, count - at);
            bands.ConvertAndRefill(at, n, chunk.data());
            sink(chunk.data(), first + at, n, out_stride);
        }
    }
    m_stride = out_stride;
    m_image_size = out_stride * count;
    return !Cancelled();
}

bool PDFDraw::StreamRows(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque,
                         const std::function<void(Filters::FilterReader& rows, uint64_t stride)>& write)
{
    const Common::Matrix2D device = BeginPage(page, layout, opaque);
    Bands bands(*this, page, device, layout, premultiply_background, demultiply, opaque, false, 0, m_band_budget);
    const uint8_t* rows = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    if (!bands.NextDrawn(rows, first, count))
        return false;
    const uint64_t stride = bands.OutStride();
    // Rows of the band drawn last go out a chunk at a time, as in RenderRows.
    const uint32_t per_chunk = ChunkRows(stride);
    std::vector<uint8_t> chunk;
    uint32_t sent = 0;  // rows of the band handed out
    Filters::CallbackInputFilter source([&](const uint8_t*& data, uint64_t& size) {
        if (sent == count) {
            if (!bands.NextDrawn(rows, first, count))
                return false;
            sent = 0;
        }
        if (bands.DrawnAsOutput()) {
            data = rows;
            size = uint64_t{count} * stride;
            sent = count;
            return true;
        }
        const uint32_t n = std::min(per_chunk, count - sent);
        chunk.resize(static_cast<size_t>(n * stride));
        bands.ConvertAndRefill(sent, n, chunk.data());
        data = chunk.data();
        size = uint64_t{n} * stride;
        sent += n;
        return true;
    });
    Filters::FilterReader reader(source);
    write(reader, stride);
    m_stride = stride;
    m_image_size = stride * count;
    return !Cancelled();
}

uint8_t* PDFDraw::GetBitmap(const Page& page, uint32_t& width, uint32_t& height, uint64_t& stride,
                                  double& dpi, int layout)
{
    Render(page, layout, false, false, !m_transparent_page);
    width = m_width;
    height = m_height;
    stride = m_stride;
    dpi = m_effective_dpi;
    return m_buffer;
}

bool PDFDraw::Export(const Page& page, Filters::FilterWriter& writer, const char* format_name, SDF::Obj* hints)
{
    int code = ExportFormatFromName(format_name);
    if (code == e_unsupported)
        Raise("false", __LINE__, "Export", "The specified file format is not supported.");

    bool gray = false;
    bool mono = false;
    bool dither = false;
    if (hints && hints->IsDict()) {
        SDF::Obj* cs = hints->FindObj("ColorSpace");
        if (IsName(cs, "Gray")) {
            gray = true;
        } else if (IsName(cs, "CMYK") && code == e_tiff) {
            const OutputScope output(m_output, OutputKind::e_tiff);
            return StreamRows(page, e_cmyk, false, false, false, [&](Filters::FilterReader& rows, uint64_t stride) {
                Filters::TIF::TIFFCompress(writer, rows, m_height, m_width, RowBytes(stride), kTiffCMYK, 8, nullptr,
                                           m_effective_dpi);
            });
        }
        SDF::Obj* bpc = hints->FindObj("BPC");
        if (bpc && bpc->IsNumber() && std::trunc(bpc->GetNumber()) == 1.0)
            mono = true;
        SDF::Obj* dither_obj = hints->FindObj("Dither");
        if (dither_obj && dither_obj->IsBool())
            dither = dither_obj->GetBool();
    }
    if (mono)
        gray = true;
    if (gray && code == e_png8)
        code = e_png;
    if (gray && code == e_tiff8)
        code = e_tiff;

    const OutputScope output(m_output, ExportOutput(code, mono));
    const bool t = m_transparent_page;
    uint8_t palette[768];
    BitmapHandle bitmap;
    switch (code) {
    case e_png8: {
        Render(page, e_rgba, false, false, true);
        if (Cancelled())
            return false;
        PaletteImage quantized;
        const ReductionLimits& limits = m_reduction_limits;
        quantized.Quantize(m_buffer, m_width, m_height,
                           limits.library_weight ? limits.library_weight : PaletteImage::kMaxLibraryWeight,
                           limits.histogram_colours ? limits.histogram_colours : PaletteImage::kMaxHistogramColours);
        quantized.GetPaletteTable(palette);
        RowSource rows(quantized.GetIndices(), uint64_t{quantized.GetStride()} * quantized.GetHeight());
        Filters::PNG::PNGCompress(writer, rows.reader, m_height, m_width, RowBytes(quantized.GetStride()),
                                  kPngPalette, 8, palette, m_effective_dpi);
        return true;
    }
    case e_png: {
        if (mono) {
            Render(page, e_gray, false, false, false);
            if (Cancelled())
                return false;
            MakeMonochromeBitmap(bitmap, m_buffer, m_width, m_height, m_stride, dither);
            RowSource rows(bitmap.GetData(), uint64_t{bitmap.GetStride()} * bitmap.GetHeight());
            Filters::PNG::PNGCompress(writer, rows.reader, m_height, m_width, RowBytes(bitmap.GetStride()), kPngGray,
                                      1, nullptr, m_effective_dpi);
            return true;
        }
        const int layout = t ? (gray ? e_gray_alpha : e_rgba) : (gray ? e_gray : e_rgb);
        const int type = gray ? (t ? kPngGrayAlpha : kPngGray) : (t ? kPngRGBA : kPngRGB);
        return StreamRows(page, layout, false, t, false, [&](Filters::FilterReader& rows, uint64_t stride) {
            Filters::PNG::PNGCompress(writer, rows, m_height, m_width, RowBytes(stride), type, 8, nullptr,
                                      m_effective_dpi);
        });
    }
    case e_jpeg:
        return StreamRows(page, gray ? e_gray : e_rgb, false, false, false,
                          [&](Filters::FilterReader& rows, uint64_t stride) {
                              // The compressor writes straight into the filter: hand it over.
                              writer.ReleaseWindow();
                              Filters::JPEG::JPEGCompress(writer.GetFilter(), rows, m_height, m_width,
                                                          RowBytes(stride), gray ? kJpegGray : kJpegRGB,
                                                          GetJpegQuality(hints), m_effective_dpi);
                          });
    case e_tiff8: {
        Render(page, e_rgba, true, false, true);
        if (Cancelled())
            return false;
        MakePalettizedBitmap(bitmap, m_buffer, m_width, m_height, m_stride, dither,
                             m_reduction_limits.octree_pixels ? m_reduction_limits.octree_pixels
                                                              : kLeptonicaOctreeMaxPixels);
        bitmap.GetPaletteTable(palette);
        RowSource rows(bitmap.GetData(), uint64_t{bitmap.GetStride()} * bitmap.GetHeight());
        Filters::TIF::TIFFCompress(writer, rows.reader, m_height, m_width, RowBytes(bitmap.GetStride()),
                                   kTiffPalette, static_cast<int>(bitmap.GetDepth()), palette, m_effective_dpi);
        return true;
    }
    case e_tiff: {
        if (mono) {
            Render(page, e_gray, true, false, false);
            if (Cancelled())
                return false;
            MakeMonochromeBitmap(bitmap, m_buffer, m_width, m_height, m_stride, dither);
            RowSource rows(bitmap.GetData(), uint64_t{bitmap.GetStride()} * bitmap.GetHeight());
            Filters::TIF::TIFFCompress(writer, rows.reader, m_height, m_width, RowBytes(bitmap.GetStride()),
                                       kTiffGray, 1, nullptr, m_effective_dpi);
            return true;
        }
        const int layout = t ? (gray ? e_gray_alpha : e_rgba) : (gray ? e_gray : e_rgb);
        const int type = gray ? (t ? kTiffGrayAlpha : kTiffGray) : (t ? kTiffRGBA : kTiffRGB);
        return StreamRows(page, layout, true, false, false, [&](Filters::FilterReader& rows, uint64_t stride) {
            Filters::TIF::TIFFCompress(writer, rows, m_height, m_width, RowBytes(stride), type, 8, nullptr,
                                       m_effective_dpi);
        });
    }
    case e_bmp: {
        // BMP rows run bottom-up: the bands are drawn from the bottom.
        const int layout = gray ? e_gray : e_rgb;
        const Common::Matrix2D device = BeginPage(page, layout, false);
        Bands bands(*this, page, device, layout, false, false, false, true, 0, m_band_budget);
        const uint8_t* rows = nullptr;
        uint32_t first = 0;
        uint32_t count = 0;
        for (bool header = true; bands.Next(rows, first, count); header = false) {
            if (header)
                WriteBMPHeader(writer, m_height, m_width);
            WriteBMPRows(writer, rows, count, m_width, bands.OutStride(), gray);
        }
        if (Cancelled())
            return false;
        writer.Flush();
        return true;
    }
    case e_raw: {
        const int layout = t ? (gray ? e_gray_alpha : e_rgba) : (gray ? e_gray : e_rgb);
        const uint32_t bytes_per_pixel = gray ? (t ? 2 : 1) : (t ? 4 : 3);
        if (!DrawRows(page, layout, false, false, false, false, true,
                        [&](const uint8_t* rows, uint32_t, uint32_t count, uint64_t stride) {
                            WriteRaw(writer, rows, count, m_width, stride, bytes_per_pixel);
                        }))
            return false;
        writer.FlushAll();
        return true;
    }
    default:
        Raise("false", __LINE__, "Export", "The specified file format is not supported.");
    }
}

bool PDFDraw::ExportToFile(const Page& page, const UString& path, const char* format_name, SDF::Obj* hints)
{
    auto file = std::make_unique<Filters::StdFile>(path, Filters::StdFile::e_write_mode, kFileBufferSize);
    try {
        Filters::FilterWriter writer(*file);
        const bool done = Export(page, writer, format_name, hints);
        writer.FlushAll();
        file.reset();
        return done;
    } catch (...) {
        // An image that could not be written completely is not left behind
        // looking like a valid file.
        file.reset();
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::u8path(path.ToUtf8()), ignored);
        throw;
    }
}

void PDFDraw::WriteBMP(Filters::FilterWriter& writer, const uint8_t* data, uint32_t height, uint32_t width,
                       uint64_t stride, bool gray)
{
    WriteBMPHeader(writer, height, width);
    WriteBMPRows(writer, data, height, width, stride, gray);
}

void PDFDraw::WriteBMPHeader(Filters::FilterWriter& writer, uint32_t height, uint32_t width)
{
    static const char* const kFunction = "vqz::PDF::PDFDraw::WriteBMP";
    // The header holds sizes as 32-bit numbers and the height as a signed one.
    if (!OutputHolds(OutputKind::e_bmp, width, height))
        Raise("file_size <= UINT32_MAX", __LINE__, kFunction, "The image is too large for a BMP file");
    const uint64_t file_size = BmpFileSize(width, height);

    uint8_t header[54] = {};
    auto put32 = [&header](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, static_cast<uint32_t>(file_size));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    header[26] = 1;
    header[28] = 24;
    writer.WriteBuffer(header, sizeof header);
}

void PDFDraw::WriteBMPRows(Filters::FilterWriter& writer, const uint8_t* data, uint32_t count, uint32_t width,
                           uint64_t stride, bool gray)
{
    VQZ_CHECK(stride >= (gray ? uint64_t{width} : uint64_t{width} * 3), "The row stride is shorter than a row");
    const uint64_t row = Common::CheckedAlignUp(Common::CheckedMul(uint64_t{width}, uint64_t{3}), uint64_t{4});
    std::vector<uint8_t> out(static_cast<size_t>(row), 0);
    for (uint32_t y = count; y-- > 0;) {
        const uint8_t* src = data + uint64_t{y} * stride;
        uint8_t* dst = out.data();
        if (gray) {
            for (uint32_t x = 0; x < width; ++x, dst += 3)
                dst[0] = dst[1] = dst[2] = src[x];
        } else {
            for (uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        writer.WriteBuffer(out.data(), out.size());
    }
}

void PDFDraw::WriteRaw(Filters::FilterWriter& writer, const uint8_t* data, uint32_t height, uint32_t width,
                       uint64_t stride, uint32_t bytes_per_pixel)
{
    const uint64_t row = Common::CheckedMul(uint64_t{width}, uint64_t{bytes_per_pixel});
    VQZ_CHECK(stride >= row, "The row stride is shorter than a row");
    for (uint32_t y = 0; y < height; ++y)
        writer.WriteBuffer(data + uint64_t{y} * stride, row);
}

int GetJpegQuality(SDF::Obj* hints)
{
    if (!hints || !hints->IsDict())
        return kDefaultJpegQuality;
    SDF::Obj* q = hints->FindObj("Quality");
    if (!q || !q->IsNumber() || std::isnan(q->GetNumber()))
        return kDefaultJpegQuality;
    return static_cast<int>(std::clamp(std::trunc(q->GetNumber()), 10.0, 100.0));
}

int ExportFormatFromName(const char* name)
{
    struct Entry {
        const char* name;
        int code;
    };
    static const Entry kNames[] = {
        {"TIFF8", PDFDraw::e_tiff8}, {"tiff8", PDFDraw::e_tiff8}, {"TIF8", PDFDraw::e_tiff8}, {"tif8", PDFDraw::e_tiff8},
        {"TIFF", PDFDraw::e_tiff},   {"tiff", PDFDraw::e_tiff},   {"TIF", PDFDraw::e_tiff},   {"tif", PDFDraw::e_tiff},
        {"PNG8", PDFDraw::e_png8},   {"png8", PDFDraw::e_png8},   {"PNG", PDFDraw::e_png},    {"png", PDFDraw::e_png},
        {"JPEG", PDFDraw::e_jpeg},   {"jpeg", PDFDraw::e_jpeg},   {"JPG", PDFDraw::e_jpeg},   {"jpg", PDFDraw::e_jpeg},
        {"RAW", PDFDraw::e_raw},     {"raw", PDFDraw::e_raw},     {"BMP", PDFDraw::e_bmp},    {"bmp", PDFDraw::e_bmp},
    };
    if (!name)
        return PDFDraw::e_unsupported;
    for (const Entry& e : kNames)
        if (std::strcmp(name, e.name) == 0)
            return e.code;
    return PDFDraw::e_unsupported;
}

} // namespace PDF
} // namespace vqz
