#include "PDF/Render/PDFDraw.h"

#include "Common/AlignedBuffer.h"
#include "Common/Allocator.h"
#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/JPEGCompress.h"
#include "Filters/PNGCompress.h"
#include "Filters/StdFile.h"
#include "Filters/TIFFCompress.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Page.h"
#include "PDF/Render/BitmapHandle.h"
#include "PDF/Render/BitmapReduction.h"
#include "PDF/Render/PDFDrawPixels.h"
#include "PDF/Render/PaletteImage.h"
#include "SDF/Obj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vqz {
namespace PDF {

namespace {

// Errors of this class carry the class name as their file.
constexpr const char* kFile = "PDFDraw";

// Writers, Leptonica and libimagequant count rows and columns in int; and
// the writers take a row length in int32.
constexpr double kMaxDimension = 2147483647.0;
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
        if (m_width == 0 || m_height == 0 || !(pg_w > 0) || !(pg_h > 0))
            Raise("_width>0 && _height>0 && pg_w>0 && pg_h>0", __LINE__, kFunction, "Bad image dimensions");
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
        const double s = m_dpi / 72;
        const double w = std::floor(s * pg_w);
        const double h = std::floor(s * pg_h);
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

void PDFDraw::PrepareBuffer(int components, bool cmyk, bool premultiply_background, bool opaque)
{
    static const char* const kFunction = "vqz::PDF::PDFDraw::PrepareBuffer";
    VQZ_CHECK(components == 4 || components == 5, "Unsupported pixel size %d", components);
    // Sizes are computed in 64 bits and checked before anything is allocated:
    // a page too large for the writers or for memory is an error, never a
    // short buffer.
    if (m_width == 0 || m_height == 0 || m_width > kMaxDimension || m_height > kMaxDimension)
        Raise("_width>0 && _height>0", __LINE__, kFunction, "Bad image dimensions");
    const uint64_t stride = Common::CheckedAlignUp(uint64_t{m_width} * static_cast<uint64_t>(components), uint64_t{4});
    if (stride > kMaxRowBytes)
        Raise("stride <= INT32_MAX", __LINE__, kFunction, "Bad image dimensions: the page is too wide to render");
    const uint64_t size = Common::CheckedMul(stride, uint64_t{m_height});
    m_stride = stride;
    m_image_size = size;

    if (size != m_buffer_capacity) {
        FreeBuffer();
        const uint64_t block = Common::CheckedAdd(Common::CheckedAlignUp(size, uint64_t{16}), uint64_t{16});
        void* raw = GetDefaultAllocator().Allocate(block);
        if (!raw) {
            char message[160];
            std::snprintf(message, sizeof message, "Not enough memory for a page bitmap of %u x %u pixels (%llu bytes)",
                          m_width, m_height, static_cast<unsigned long long>(size));
            throw Common::BadAllocException("raw != nullptr", __LINE__, kFile, kFunction, message,
                                            Common::BadAllocCode(block));
        }
        auto* start = static_cast<uint8_t*>(raw);
        const auto misalign = reinterpret_cast<uintptr_t>(start) % 16;
        m_buffer_offset = static_cast<uint32_t>(misalign ? 16 - misalign : 0);
        m_buffer = start + m_buffer_offset;
        m_buffer_capacity = size;
    }

    const uint8_t r = m_background[0], g = m_background[1], b = m_background[2], a = m_background[3];
    if (cmyk) {
        uint8_t ink[4] = {0, 0, 0, 0};
        if (!(r == 255 && g == 255 && b == 255)) {
            const uint8_t rgb[3] = {r, g, b};
            ColorSpace::CreateDeviceRGB().Convert2CMYK(rgb, 3, ink);
        }
        const uint8_t pixel[5] = {ink[0], ink[1], ink[2], ink[3], 255};
        FillPixels(m_buffer, m_width, m_height, m_stride, pixel, 5);
    } else if (components == 4) {
        if (m_transparent_page && !opaque) {
            if (a == 0) {
                std::memset(m_buffer, 0, m_image_size);
            } else {
                const uint8_t pixel[4] = {premultiply_background ? Mul8(b, a) : b,
                                          premultiply_background ? Mul8(g, a) : g,
                                          premultiply_background ? Mul8(r, a) : r, a};
                FillPixels(m_buffer, m_width, m_height, m_stride, pixel, 4);
            }
        } else {
            const uint8_t pixel[4] = {b, g, r, 255};
            FillPixels(m_buffer, m_width, m_height, m_stride, pixel, 4);
        }
    }
}

void PDFDraw::ConvertPixels(uint8_t* buffer, int source_kind, int layout)
{
    if (Cancelled())
        return;
    m_stride = ConvertRenderedRows(buffer, m_width, m_height, m_stride, source_kind, layout);
    m_image_size = m_stride * m_height;
}

void PDFDraw::Render(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque)
{
    VQZ_CHECK(layout >= e_rgba && layout <= e_cmyk, "Unsupported pixel layout %d", layout);
    m_width = m_requested_width;
    m_height = m_requested_height;
    const Common::Matrix2D device = CalcDevMtx(page);

    const bool alpha_layout = layout == e_rgba || layout == e_bgra || layout == e_gray_alpha;
    uint8_t alpha = 255;
    if (m_transparent_page && alpha_layout && !opaque)
        alpha = m_background[3];
    m_rasterizer.SetBackgroundColor(m_background[0], m_background[1], m_background[2], alpha);

    if (alpha_layout) {
        PrepareBuffer(4, false, premultiply_background, opaque);
        m_rasterizer.Rasterize(page, m_buffer, m_width, m_height, static_cast<int64_t>(m_stride), 4, demultiply,
                               device, m_cancel);
    } else if (layout == e_cmyk) {
        PrepareBuffer(5, true, premultiply_background, true);
        m_rasterizer.Rasterize(page, m_buffer, m_width, m_height, static_cast<int64_t>(m_stride), 5, false, device,
                               m_cancel);
    } else {
        PrepareBuffer(4, false, premultiply_background, true);
        m_rasterizer.Rasterize(page, m_buffer, m_width, m_height, static_cast<int64_t>(m_stride), 4, false, device,
                               m_cancel);
    }
    if (Cancelled())
        return;
    ConvertPixels(m_buffer, layout == e_cmyk ? e_source_cmyka : e_source_bgra, layout);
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
            Render(page, e_cmyk, false, false, false);
            if (Cancelled())
                return false;
            RowSource rows(m_buffer, m_image_size);
            Filters::TIF::TIFFCompress(writer, rows.reader, m_height, m_width, RowBytes(m_stride), kTiffCMYK, 8,
                                       nullptr, m_effective_dpi);
            return true;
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

    const bool t = m_transparent_page;
    uint8_t palette[768];
    BitmapHandle bitmap;
    switch (code) {
    case e_png8: {
        Render(page, e_rgba, false, false, true);
        if (Cancelled())
            return false;
        PaletteImage quantized;
        quantized.Quantize(m_buffer, m_width, m_height);
        quantized.GetPaletteTable(palette);
        RowSource rows(quantized.GetIndices(), uint64_t{quantized.GetStride()} * quantized.GetHeight());
        Filters::PNG::PNGCompress(writer, rows.reader, m_height, m_width, RowBytes(quantized.GetStride()),
                                  kPngPalette, 8, palette, m_effective_dpi);
        return true;
    }
    case e_png:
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
        if (t)
            Render(page, gray ? e_gray_alpha : e_rgba, false, true, false);
        else
            Render(page, gray ? e_gray : e_rgb, false, false, false);
        if (Cancelled())
            return false;
        {
            RowSource rows(m_buffer, m_image_size);
            const int type = gray ? (t ? kPngGrayAlpha : kPngGray) : (t ? kPngRGBA : kPngRGB);
            Filters::PNG::PNGCompress(writer, rows.reader, m_height, m_width, RowBytes(m_stride), type, 8, nullptr,
                                      m_effective_dpi);
        }
        return true;
    case e_jpeg: {
        Render(page, gray ? e_gray : e_rgb, false, false, false);
        if (Cancelled())
            return false;
        RowSource rows(m_buffer, m_image_size);
        // The compressor writes straight into the filter: hand it over.
        writer.ReleaseWindow();
        Filters::JPEG::JPEGCompress(writer.GetFilter(), rows.reader, m_height, m_width, RowBytes(m_stride),
                                    gray ? kJpegGray : kJpegRGB, GetJpegQuality(hints), m_effective_dpi);
        return true;
    }
    case e_tiff8: {
        Render(page, e_rgba, true, false, true);
        if (Cancelled())
            return false;
        MakePalettizedBitmap(bitmap, m_buffer, m_width, m_height, m_stride, dither);
        bitmap.GetPaletteTable(palette);
        RowSource rows(bitmap.GetData(), uint64_t{bitmap.GetStride()} * bitmap.GetHeight());
        Filters::TIF::TIFFCompress(writer, rows.reader, m_height, m_width, RowBytes(bitmap.GetStride()),
                                   kTiffPalette, static_cast<int>(bitmap.GetDepth()), palette, m_effective_dpi);
        return true;
    }
    case e_tiff:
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
        if (t)
            Render(page, gray ? e_gray_alpha : e_rgba, true, false, false);
        else
            Render(page, gray ? e_gray : e_rgb, true, false, false);
        if (Cancelled())
            return false;
        {
            RowSource rows(m_buffer, m_image_size);
            const int type = gray ? (t ? kTiffGrayAlpha : kTiffGray) : (t ? kTiffRGBA : kTiffRGB);
            Filters::TIF::TIFFCompress(writer, rows.reader, m_height, m_width, RowBytes(m_stride), type, 8, nullptr,
                                       m_effective_dpi);
        }
        return true;
    case e_bmp:
        Render(page, gray ? e_gray : e_rgb, false, false, false);
        if (Cancelled())
            return false;
        WriteBMP(writer, m_buffer, m_height, m_width, m_stride, gray);
        writer.Flush();
        return true;
    case e_raw: {
        if (t)
            Render(page, gray ? e_gray_alpha : e_rgba, false, false, false);
        else
            Render(page, gray ? e_gray : e_rgb, false, false, false);
        if (Cancelled())
            return false;
        const uint32_t bytes_per_pixel = gray ? (t ? 2 : 1) : (t ? 4 : 3);
        WriteRaw(writer, m_buffer, m_height, m_width, m_stride, bytes_per_pixel);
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
    static const char* const kFunction = "vqz::PDF::PDFDraw::WriteBMP";
    const uint64_t row = Common::CheckedAlignUp(Common::CheckedMul(uint64_t{width}, uint64_t{3}), uint64_t{4});
    const uint64_t file_size = Common::CheckedAdd(Common::CheckedMul(row, uint64_t{height}), uint64_t{54});
    // The header holds sizes as 32-bit numbers and the height as a signed one.
    if (file_size > UINT32_MAX || width > INT32_MAX || height > INT32_MAX)
        Raise("file_size <= UINT32_MAX", __LINE__, kFunction, "The image is too large for a BMP file");
    VQZ_CHECK(stride >= (gray ? uint64_t{width} : uint64_t{width} * 3), "The row stride is shorter than a row");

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

    std::vector<uint8_t> out(static_cast<size_t>(row), 0);
    for (uint32_t y = height; y-- > 0;) {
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
