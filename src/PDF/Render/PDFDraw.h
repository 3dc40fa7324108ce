// The drawing front end: one page to pixels, pixels to an image file.
//
// PDFDraw maps a page box, turned by an extra rotation, onto a bitmap of a
// given resolution or a given pixel size, fills a buffer with the page
// background, has the rasterizer draw the page into it, converts the pixels
// to the layout a writer needs and writes PNG, palettised PNG, JPEG, TIFF,
// palettised TIFF, BMP or raw data.
//
// One object serves one document, page after page: each render recomputes
// size and matrix from the requested values. The pixel buffer belongs to the
// object; what GetBitmap returns stays valid until the next render or the
// object's end. Used by one thread at a time.
//
// Errors are vqz::Common::Exception: bad sizes and resolutions, unsupported
// format names, writer failures and buffers the machine cannot hold.
// Problems inside a page are reported by the rasterizer's error-report
// procedure and do not stop a render.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFRasterizer.h"

namespace vqz {
class UString;
namespace SDF {
class Obj;
}
namespace Filters {
class FilterWriter;
}
namespace PDF {

class Page;

class PDFDraw {
public:
    // Pixel layouts of Render and GetBitmap.
    enum PixelFormat : int {
        e_rgba = 0,       // R, G, B, A; stride 4 x width
        e_bgra = 1,       // B, G, R, A as rendered; stride 4 x width
        e_rgb = 2,        // R, G, B; stride 3 x width rounded up to 4
        e_bgr = 3,        // B, G, R; stride 3 x width rounded up to 4
        e_gray = 4,       // Y; stride width rounded up to 4
        e_gray_alpha = 5, // Y, A; stride 2 x width rounded up to 4
        e_cmyk = 6,       // C, M, Y, K; stride 4 x width
    };

    // Codes of ExportFormatFromName.
    enum ExportFormat : int {
        e_png8 = 0,
        e_png = 1,
        e_jpeg = 2,
        e_tiff8 = 3,
        e_tiff = 4,
        e_bmp = 5,
        e_raw = 6,
        e_unsupported = 7,
    };

    // Source kinds of ConvertPixels.
    enum SourceKind : int { e_source_bgra = 1, e_source_cmyka = 7 };

    // Value of m_dpi that marks fixed-size mode.
    static constexpr double kFixedSizeDPI = -100;

    // A drawing object at `dpi` (resolution mode).
    explicit PDFDraw(double dpi = 92);
    ~PDFDraw();
    PDFDraw(const PDFDraw&) = delete;
    PDFDraw& operator=(const PDFDraw&) = delete;

    // Fixed-size mode: every page fills width x height pixels, its aspect
    // kept and centred.
    void SetImageSize(uint32_t width, uint32_t height);
    // Annotation appearances are not drawn.
    void HideAnnotations();

    // The device matrix of `page` for the current settings; sets the output
    // size (m_width, m_height) and m_effective_dpi. Throws "Page was not
    // specified.", "Bad image dimensions" or "DPI must be larger than 0.".
    Common::Matrix2D CalcDevMtx(const Page& page);

    // Sizes the buffer for m_width x m_height pixels of `components` bytes
    // (rows rounded up to 4 bytes; reallocated only when the size changes)
    // and fills it with the background:
    //  - cmyk: the background's inks (none for white) and alpha 255;
    //  - a transparent page, not opaque: zeros for a background alpha of 0,
    //    else B, G, R (premultiplied on request) and that alpha;
    //  - otherwise B, G, R, 255.
    // Throws "Bad image dimensions" for a size the writers cannot take and
    // BadAllocException when the memory cannot be had.
    void PrepareBuffer(int components, bool cmyk, bool premultiply_background, bool opaque);

    // Converts the rendered buffer (m_width x m_height, m_stride) in place to
    // `layout` and sets m_stride and m_image_size to the result: from BGRA
    // (e_source_bgra) to layouts 0, 2, 3, 4, 5, from CMYK + alpha
    // (e_source_cmyka) to layout 6. Nothing happens when cancelled.
    void ConvertPixels(uint8_t* buffer, int source_kind, int layout);

    // Renders `page` into the buffer in `layout`.
    void Render(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque);

    // Renders `page` in `layout` and returns the buffer (owned by this
    // object, valid until the next render) with its size, row stride and
    // effective resolution. The caller may change the pixels in place (the
    // 1-bit and palette reductions do).
    uint8_t* GetBitmap(const Page& page, uint32_t& width, uint32_t& height, uint64_t& stride, double& dpi,
                             int layout);

    // Renders `page` and writes it in the format named by format_name (see
    // ExportFormatFromName) through writer. hints (a dictionary or null):
    // /ColorSpace /Gray or /CMYK (TIFF only), /BPC 1 (1-bit grey), /Dither
    // true, /Quality 10..100 (JPEG). False when the cancel flag was raised
    // after rendering (nothing is written then). Throws "The specified file
    // format is not supported." for an unknown name before rendering.
    bool Export(const Page& page, Filters::FilterWriter& writer, const char* format_name, SDF::Obj* hints);

    // Export into a file (created or truncated); the file is closed on every
    // path. When Export fails the partial file is removed.
    bool ExportToFile(const Page& page, const UString& path, const char* format_name, SDF::Obj* hints);

    // Writes rows (RGB, or grey when `gray`) as a bottom-up 24-bit BMP.
    static void WriteBMP(Filters::FilterWriter& writer, const uint8_t* data, uint32_t height, uint32_t width,
                         uint64_t stride, bool gray);
    // Writes rows without their padding: width x bytes_per_pixel bytes each.
    static void WriteRaw(Filters::FilterWriter& writer, const uint8_t* data, uint32_t height, uint32_t width,
                         uint64_t stride, uint32_t bytes_per_pixel);

    // Size and resolution of the last page drawn.
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint64_t GetStride() const { return m_stride; }
    double GetEffectiveDPI() const { return m_effective_dpi; }
    const uint8_t* GetBuffer() const { return m_buffer; }

    // Settings the converter sets directly.
    bool m_flip_y = true;                        // device y grows downwards
    bool m_keep_aspect = true;                   // fixed size keeps the aspect ratio
    bool m_fit_size = false;                     // fixed size: shrink to the aspect instead of centring
    bool m_transparent_page = false;             // unpainted pixels stay transparent
    uint8_t m_background[4] = {255, 255, 255, 0}; // red, green, blue, alpha (alpha: transparent page only)
    double m_dpi;                                // resolution; kFixedSizeDPI in fixed-size mode
    int32_t m_box = 1;                           // page box: 0 media, 1 crop, 2 bleed, 3 trim, 4 art
    int32_t m_rotation = 0;                      // extra rotation in quarter turns, 0..3
    PDFRasterizer m_rasterizer;                  // the rasterizer and its options
    const volatile uint8_t* m_cancel = nullptr;  // caller's cancel flag; raised: rendered pixels are dropped

private:
    bool Cancelled() const { return m_cancel && *m_cancel; }
    void FreeBuffer() noexcept;

    uint8_t* m_buffer = nullptr;      // 16-byte aligned start of the pixel buffer
    uint64_t m_buffer_capacity = 0;   // bytes usable from m_buffer
    uint32_t m_buffer_offset = 0;     // m_buffer minus the start of its allocation
    double m_effective_dpi = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint64_t m_stride = 0;
    uint32_t m_requested_width = 0;
    uint32_t m_requested_height = 0;
    uint64_t m_image_size = 0;
};

// 60 without a /Quality number in hints; else the number cut to an integer
// and clamped to 10..100.
int GetJpegQuality(SDF::Obj* hints);

// Format code of a name, case-sensitive: "TIFF8" "tiff8" "TIF8" "tif8" 3;
// "TIFF" "tiff" "TIF" "tif" 4; "PNG8" "png8" 0; "PNG" "png" 1; "JPEG" "jpeg"
// "JPG" "jpg" 2; "RAW" "raw" 6; "BMP" "bmp" 5; anything else (null too) 7.
int ExportFormatFromName(const char* name);

} // namespace PDF
} // namespace vqz
