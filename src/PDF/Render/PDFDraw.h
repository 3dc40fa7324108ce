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
// Memory: a page whose image has more than m_max_pixels pixels is refused
// before anything is allocated, and so is one that the output it is drawn
// for (m_output; Export sets it for its format) cannot hold. A page whose rows, while drawn, take more
// than m_band_budget bytes (64 MiB by default), or is more than
// kMaxBandRows (1,048,576) rows high, is drawn in horizontal bands of at
// most that size, one after the other through the same buffer, and
// PNG, JPEG, TIFF, BMP and raw files are written band by band as the bands
// are done. A band is drawn as a strip of the whole page's pixels (the
// rasterizer works out points, glyph places, shadings, pattern tiles and
// groups on the whole page's pixels and moves them up by the band's first
// row), its rows the same bytes as the whole page's: shapes are snapped and
// cut alike wherever a band begins. Every band runs the page's content
// again; what lies outside the band is not drawn, but still reaches the path
// hinter as if drawn. A band wider than m_window_width (1,048,576 pixels)
// is drawn the same way in windows of columns side by side, each running
// the content again. Formats that need the whole image at
// once (palettised PNG and TIFF, 1-bit output, GetBitmap) keep it in its
// output layout, drawn band by band too. All the
// pixels of a page take at most m_memory_budget bytes, which also caps the
// band: a page whose whole image and one band would pass it is refused.
// Images decoded while a page is drawn are kept for the next bands and pages
// in at most a quarter of m_memory_budget (256 MiB at most).
//
// Errors are vqz::Common::Exception: bad sizes and resolutions, unsupported
// format names, writer failures, buffers the machine cannot hold
// (BadAllocException, whose message names the size) and pages refused for
// their size (PageSizeException). Problems inside a page are reported by the
// rasterizer's error-report procedure and do not stop a render.
#pragma once

#include <cstdint>
#include <functional>

#include "Common/Matrix2D.h"
#include "PDF/Render/OutputSizeLimits.h"
#include "PDF/Render/PDFRasterizer.h"

namespace vqz {
class UString;
namespace SDF {
class Obj;
}
namespace Filters {
class FilterReader;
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
    // Default memory budget of a page's pixels: 1 GiB.
    static constexpr uint64_t kDefaultMemoryBudget = uint64_t{1} << 30;
    // Default size of a band: 64 MiB while drawn (32 MiB of BGRA rows, twice).
    // Larger bands save little of the content's re-runs and cost memory;
    // much smaller ones make pages with much content slower at high
    // resolution (bench_pdfdraw_bands measures both).
    static constexpr uint64_t kDefaultBandBudget = uint64_t{64} << 20;
    // Default pixel limit: 2^32 pixels. Memory does not depend on it (pages
    // are drawn in bands within the budget, and the formats that need the
    // whole image are bounded by the budget), nor do the formats' own
    // limits, which are checked apart. It only keeps a mistaken resolution
    // from running for hours and filling the disk: 2^32 pixels are 12 GiB of
    // RGB. Posters at 1,200 dpi pass it: A0 is 2.2 billion pixels, 36 x 48
    // inches 2.5 billion.
    static constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 32;
    // The widest band drawn at once. A wider band is drawn in windows of at
    // most this many columns side by side, each a window of the whole
    // page's pixels as a band is a strip of them. Each window keeps well
    // within what the renderer holds exact around the pixels it draws: the
    // rasterizer's guard band of 2,097,152 pixels (GuardBand.h) and the
    // path hinter's reach of 2,045,866 pixels from the window's first
    // column (EnhancedPathHinter.h), so that a shape reaching up to about a
    // million pixels beyond a window's sides is snapped in it as in a crop
    // of the page around it. (Where a window's side cuts a shape, the
    // pixels beside it and along a nearly level edge it cuts may differ
    // from an undivided render's by a level or two; a free-form Gouraud
    // mesh and a function-based shading, whose colours are worked out
    // along each run of a row, by up to 3 and 1 levels anywhere.)
    static constexpr uint32_t kDefaultWindowWidth = uint32_t{1} << 20;
    // The most rows of a band, for the same reasons: the rows of a narrow
    // page take so few bytes that the band budget alone would let a band of
    // a tall page hold millions of them.
    static constexpr uint32_t kMaxBandRows = kDefaultWindowWidth;
    // The most pixels a side of a page image can have: the writers and the
    // reductions count rows and columns in int. A larger page is refused
    // (PageSizeException, e_drawing_limit).
    static constexpr uint64_t kMaxSide = 2147483647;

    // Receives rendered rows: `count` rows from row `first` of the image
    // (row 0 at the top), `stride` bytes apart, in the layout asked for.
    // The rows are valid until the call returns.
    using RowSink = std::function<void(const uint8_t* rows, uint32_t first, uint32_t count, uint64_t stride)>;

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
    // size (m_width, m_height) and m_effective_dpi. A page smaller than one
    // pixel at the resolution is one pixel wide or high. Throws "Page was not
    // specified.", PageSizeException (the page box has no area, a side past
    // kMaxSide, more pixels than m_max_pixels), "Bad image dimensions" (a
    // fixed size of 0) or "DPI must be larger than 0.".
    Common::Matrix2D CalcDevMtx(const Page& page);

    // Sizes the buffer for m_width x m_height pixels of `components` bytes
    // (rows rounded up to 4 bytes; reallocated only when the size changes)
    // and fills it with the background:
    //  - cmyk: the background's inks (none for white) and alpha 255;
    //  - a transparent page, not opaque: zeros for a background alpha of 0,
    //    else B, G, R (premultiplied on request) and that alpha;
    //  - otherwise B, G, R, 255.
    // Throws PageSizeException for a size the writers cannot take or more
    // pixels than m_max_pixels, and BadAllocException when the memory cannot
    // be had.
    void PrepareBuffer(int components, bool cmyk, bool premultiply_background, bool opaque);

    // Converts the rendered buffer (m_width x m_height, m_stride) in place to
    // `layout` and sets m_stride and m_image_size to the result: from BGRA
    // (e_source_bgra) to layouts 0, 2, 3, 4, 5, from CMYK + alpha
    // (e_source_cmyka) to layout 6. Nothing happens when cancelled.
    void ConvertPixels(uint8_t* buffer, int source_kind, int layout);

    // Renders `page` into the buffer in `layout`.
    void Render(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque);

    // Renders `page` in `layout` band by band within the memory budget and
    // hands every band to `sink` as soon as it is done: from the top down,
    // or from the bottom up with `bottom_up` (the rows inside a band stay
    // top-down). The buffer then holds the last band. False when the cancel
    // flag was raised (the sink may have had some bands).
    bool RenderRows(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque,
                    bool bottom_up, const RowSink& sink);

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
    // format is not supported." for an unknown name, and PageSizeException
    // (e_format_limit) for a page the format cannot hold, before rendering.
    bool Export(const Page& page, Filters::FilterWriter& writer, const char* format_name, SDF::Obj* hints);

    // Export into a file (created or truncated); the file is closed on every
    // path. When Export fails the partial file is removed.
    bool ExportToFile(const Page& page, const UString& path, const char* format_name, SDF::Obj* hints);

    // Writes rows (RGB, or grey when `gray`) as a bottom-up 24-bit BMP:
    // WriteBMPHeader, then WriteBMPRows from the last row to the first.
    static void WriteBMP(Filters::FilterWriter& writer, const uint8_t* data, uint32_t height, uint32_t width,
                         uint64_t stride, bool gray);
    // The 54-byte header of a bottom-up 24-bit BMP of width x height pixels.
    // Throws when the file would be too large for the format.
    static void WriteBMPHeader(Filters::FilterWriter& writer, uint32_t height, uint32_t width);
    // Writes `count` rows of a BMP's pixel data, the last of them first.
    static void WriteBMPRows(Filters::FilterWriter& writer, const uint8_t* data, uint32_t count, uint32_t width,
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
    uint64_t m_memory_budget = kDefaultMemoryBudget; // bytes the page's pixels may take
    uint64_t m_band_budget = kDefaultBandBudget;     // bytes one band may take while drawn
    uint64_t m_max_pixels = kDefaultMaxPixels;       // pages with more pixels are refused
    uint32_t m_window_width = kDefaultWindowWidth;   // columns a band is drawn in at once
    // The file the pages are drawn for: a page it cannot hold is refused
    // before it is drawn (PageSizeException, e_format_limit). Export sets it
    // for its own renders and puts the value back.
    OutputKind m_output = OutputKind::e_any;
    // Where the palette reductions take their own 64-bit routes: png8 pages
    // whose colours may weigh more than `library_weight` in the quantiser's
    // counts are counted in a histogram of at most `histogram_colours`
    // colours, tif8 pages of more than `octree_pixels` pixels reduced with
    // 64-bit octree sums. 0 keeps a reduction's own limit; tests and fuzzing
    // lower them so that small pages take those routes.
    struct ReductionLimits {
        uint64_t library_weight = 0;
        uint32_t histogram_colours = 0;
        uint64_t octree_pixels = 0;
    };
    ReductionLimits m_reduction_limits;

private:
    class Bands;
    friend class Bands;

    bool Cancelled() const { return m_cancel && *m_cancel; }
    void FreeBuffer() noexcept;
    // Output size and device matrix of `page`, after the pixel limit and
    // what m_output holds are checked; sets the rasterizer's background for
    // the layout.
    Common::Matrix2D BeginPage(const Page& page, int layout, bool opaque);
    // Throws PageSizeException when m_width x m_height passes m_max_pixels.
    void CheckPixelCount() const;
    // Throws PageSizeException: "<part> page image of W x H pixels needs
    // <bytes> bytes <purpose>, more than the memory budget ... allows".
    [[noreturn]] void RefuseOverBudget(const char* part, const char* purpose, uint64_t bytes,
                                       const char* function) const;
    // The stride of rendered rows of `components` bytes per pixel; throws
    // PageSizeException (e_drawing_limit) for a side past kMaxSide or a row
    // of more bytes than the writers take.
    uint64_t RenderStride(int components) const;
    // Rows per band for rendered rows of `stride` bytes when `reserved`
    // bytes of the memory budget are taken already: as many as band_budget
    // and what is left of the memory budget hold, at least one; throws
    // PageSizeException when not even one row fits the memory budget.
    uint32_t BandRows(uint64_t stride, uint64_t reserved, uint64_t band_budget) const;
    // Makes the buffer hold `rows` rows of `stride` bytes (reallocated only
    // when that size changes); sets m_stride.
    void AllocateRows(uint64_t stride, uint32_t rows);
    // Fills `rows` rows of the buffer with the background (see PrepareBuffer),
    // unless they hold it already (see m_filled_rows); the rows are then
    // drawn on.
    void FillBackground(int components, bool cmyk, bool premultiply_background, bool opaque, uint32_t rows);
    // The background pixel FillBackground writes; its size in bytes (0: none
    // is written).
    uint32_t BackgroundPixel(int components, bool cmyk, bool premultiply_background, bool opaque,
                             uint8_t pixel[5]) const;
    // RenderRows, or with `chunks` the rows of each band handed to `sink` a
    // few at a time, each converted to `layout` just before.
    bool DrawRows(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque,
                  bool bottom_up, bool chunks, const RowSink& sink);
    // Streams the page through a writer: `write` gets a reader over the
    // rows and their stride. The first band is drawn before the writer
    // starts, so that a page that cannot be drawn fails before any output.
    bool StreamRows(const Page& page, int layout, bool premultiply_background, bool demultiply, bool opaque,
                    const std::function<void(Filters::FilterReader& rows, uint64_t stride)>& write);

    uint8_t* m_buffer = nullptr;      // 16-byte aligned start of the pixel buffer
    uint64_t m_buffer_capacity = 0;   // bytes usable from m_buffer
    uint32_t m_buffer_offset = 0;     // m_buffer minus the start of its allocation
    // The first m_filled_rows rows of the buffer (m_filled_stride bytes apart,
    // m_filled_width pixels) hold the pixel m_filled_pixel already: rows
    // converted a chunk at a time are filled again while they are in the
    // cache, which spares the next band or page a pass over the buffer.
    uint32_t m_filled_rows = 0;
    uint64_t m_filled_stride = 0;
    uint32_t m_filled_width = 0;
    uint32_t m_filled_pixel_size = 0;
    uint8_t m_filled_pixel[5] = {};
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
