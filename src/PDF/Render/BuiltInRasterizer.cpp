/*
 * Connects the rasterizer interface to a RenderPage, which does the drawing, and puts pages onto
 * device contexts. The constructor hands the initial settings to the renderer and the setters pass
 * on later changes. For devices, RenderForDevice draws the page into m_scratch and works out the
 * target rectangle. Rasterize stretches that BGRA bitmap over the rectangle, while
 * RasterizeToPrinter first looks for a smaller form: a solid fill, 8-bit grey, optionally
 * run-length coded, or 24-bit BGR. As m_scratch is shared and repacked in place, its contents last
 * only until the next device render.
 */
#include "PDF/Render/BuiltInRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "PDF/Annots/BorderStyle.h"
#include "PDF/Content/IPDFElementReader.h"
#include "PDF/Page.h"
#include "PDF/Render/BGRARowConversion.h"
#include "PDF/Render/DeviceContext.h"
#include "PDF/Render/PDFAGG/GammaTable.h"
#include "PDF/Render/PDFAGG/RenderPage.h"

namespace vqz {
namespace PDF {

namespace {

// The device resolution is limited to this many dots per inch for rendering;
// the bitmap is stretched to the device's own resolution.
constexpr double kMaxDeviceDpi = 600;
// Largest bitmap rendered for a device: its bytes must be addressable with
// the 32-bit sizes of device bitmaps.
constexpr int64_t kMaxDeviceBitmapBytes = 0x7FFFFFFF;

// Rounds a row up to whole 32-bit words, as device bitmaps need: 15 bytes become 16, and 16 stay
// 16. The result must agree with the padding that the BGRA conversions write.
int64_t PaddedRow(int64_t bytes) { return (bytes + 3) / 4 * 4; }

// The header of an uncompressed top-down bitmap.
DIBHeader TopDownHeader(int32_t width, int32_t height, uint16_t bit_count, int64_t size_image) {
    DIBHeader header;
    header.width = width;
    // A negative height marks the rows as running from the top down, the order in which the page
    // is rendered.
    header.height = -height;
    header.bit_count = bit_count;
    // The cast keeps the value for the sizes used here: RenderForDevice limits the page to
    // 0x7FFFFFFF bytes at 4 bytes per pixel, and padded grey or BGR rows are never longer than
    // that.
    header.size_image = static_cast<uint32_t>(size_image);
    return header;
}

// Entry i is the grey of value i, so the 8-bit rows can serve as palette indices unchanged. The
// fourth byte of an entry is not a colour and stays 0.
std::vector<std::array<uint8_t, 4>> GrayPalette() {
    std::vector<std::array<uint8_t, 4>> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    return palette;
}

} // namespace

// The settings held by the base class are pushed into the new renderer here, so that both start
// out with the same values before any setter is called.
BuiltInRasterizer::BuiltInRasterizer(int32_t kind)
    : mp_render(std::make_unique<RenderPage>(this)), m_kind(kind) {
    BuildGammaTable(mp_render->GetRasterizer(), m_gamma);
    mp_render->SetAntiAliasing(m_antialias);
    mp_render->SetThinLineAdjustment(m_thin_line[0], m_thin_line[1]);
    mp_render->SetPathHinting(m_path_hinting);
    mp_render->SetImageSmoothing(m_image_smoothing[0], m_image_smoothing[1]);
    mp_render->SetCaching(m_caching);
    mp_render->SetErrorProc(mp_error_proc, mp_error_data);
}

BuiltInRasterizer::~BuiltInRasterizer() = default;

bool BuiltInRasterizer::UpdateOutput(bool force) {
    return mp_render->UpdateTarget(force, false, false, false);
}

void BuiltInRasterizer::Lock() { mp_render->GetOutput().Lock(); }
void BuiltInRasterizer::Unlock() { mp_render->GetOutput().Unlock(); }

void BuiltInRasterizer::ClearCaches() {
    // The renderer frees its own output buffer: keep progressive updates off it.
    RenderOutput& out = mp_render->GetOutput();
    out.LockSignalled();
    mp_render->ClearCaches();
    out.Unlock();
}

namespace {
// The renderer takes the stride as an int. A value outside that range throws instead of being cut
// to a wrong one; negative strides are let through.
int StrideOf(int64_t stride) {
    VQZ_CHECK(stride >= INT32_MIN && stride <= INT32_MAX, "Bad image dimensions");
    return static_cast<int>(stride);
}
} // namespace

void BuiltInRasterizer::RasterizeContent(uint8_t* buffer, int32_t width, int32_t height,
                                         int64_t stride, int32_t out_comps, int32_t group_comps,
                                         int32_t mode, bool demultiply, IPDFElementReader& reader,
                                         const Common::Matrix2D& mtx, const Rect& clip,
                                         DeviceContext*, const volatile uint8_t* cancel,
                                         const IntRect* region, bool flag) {
    // Filled only when a region is given; without one the renderer gets a null pointer and this
    // array is never read.
    int limit[4];
    if (region) {
        limit[0] = region->x1;
        limit[1] = region->y1;
        limit[2] = region->x2;
        limit[3] = region->y2;
    }
    // The page dictionary and output window are set anew for each call, ahead of RenderContent,
    // because the renderer is reused from page to page.
    mp_render->SetPage(mp_page_dict);
    mp_render->SetOutputWindow(m_window[0], m_window[1], m_window[2], m_window[3]);
    // The renderer only reads the caller's cancel byte.
    mp_render->RenderContent(buffer, width, height, StrideOf(stride), out_comps, group_comps, mode,
                             demultiply ? 1 : 0, &reader, mtx, clip,
                             const_cast<const uint8_t*>(cancel), region ? limit : nullptr, flag);
}

namespace {
RenderPage::BorderStyle ToRenderStyle(const BorderStyle& style) {
    RenderPage::BorderStyle out;
    out.kind = style.kind;
    out.width = style.width;
    out.dashes = style.dash;
    return out;
}
} // namespace

void BuiltInRasterizer::DrawBorder(const Rect& rect, uint8_t* buffer, int32_t width,
                                   int32_t height, int64_t stride, const Common::Matrix2D& mtx,
                                   const double color[4], const BorderStyle& style,
                                   const Rect& device_clip) {
    mp_render->DrawBorder(rect.x1, rect.y1, rect.x2, rect.y2, buffer, width, height,
                          StrideOf(stride), mtx, color, ToRenderStyle(style), device_clip);
}

void BuiltInRasterizer::FillRect(const Rect& rect, uint8_t* buffer, int32_t width,
                                 int32_t height, int64_t stride, const Common::Matrix2D& mtx,
                                 const double color[4]) {
    mp_render->FillRect(rect.x1, rect.y1, rect.x2, rect.y2, buffer, width, height,
                        StrideOf(stride), mtx, color);
}

// The value goes both to the base class and to the renderer; leaving out either call would let the
// two disagree. The setters below that call the base class follow the same pattern.
void BuiltInRasterizer::SetAntiAliasing(bool on) {
    RasterizerBase::SetAntiAliasing(on);
    mp_render->SetAntiAliasing(on);
}
void BuiltInRasterizer::SetThinLineAdjustment(bool pixel_grid_fit, bool stroke_adjust) {
    RasterizerBase::SetThinLineAdjustment(pixel_grid_fit, stroke_adjust);
    mp_render->SetThinLineAdjustment(pixel_grid_fit, stroke_adjust);
}
void BuiltInRasterizer::SetImageSmoothing(bool smoothing, bool high_quality) {
    RasterizerBase::SetImageSmoothing(smoothing, high_quality);
    mp_render->SetImageSmoothing(smoothing, high_quality);
}
void BuiltInRasterizer::SetPathHinting(bool on) {
    RasterizerBase::SetPathHinting(on);
    mp_render->SetPathHinting(on);
}
void BuiltInRasterizer::SetCaching(bool on) {
    // The comparison has to come before the base class call, which may replace m_caching. A
    // repeated call with the same value then leaves the renderer and its caches alone.
    const bool changed = on != m_caching;
    RasterizerBase::SetCaching(on);
    if (changed) {
        mp_render->SetCaching(on);
        // Switching caching off also empties the caches, so nothing stored earlier stays behind.
        // ClearCaches takes the output lock itself.
        if (!on)
            ClearCaches();
    }
}
void BuiltInRasterizer::SetErrorReportProc(ErrorReportProc proc, void* data) {
    RasterizerBase::SetErrorReportProc(proc, data);
    mp_render->SetErrorProc(proc, data);
}
void BuiltInRasterizer::SetGamma(double gamma) {
    RasterizerBase::SetGamma(gamma);
    BuildGammaTable(mp_render->GetRasterizer(), gamma);
}
void BuiltInRasterizer::SetOverprintActive(bool on) { mp_render->SetOverprintActive(on); }
void BuiltInRasterizer::SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue,
                                           uint8_t alpha) {
    RasterizerBase::SetBackgroundColor(red, green, blue, alpha);
    mp_render->GetOutput().SetBackground(red, green, blue, alpha);
}
void BuiltInRasterizer::SetTransparencyGrid(bool on) {
    RasterizerBase::SetTransparencyGrid(on);
    mp_render->GetOutput().SetCheckerboard(on);
}
void BuiltInRasterizer::SetTransparencyGridOffset(int32_t x, int32_t y) {
    mp_render->GetOutput().SetCheckerboardOffset(x, y);
}
void BuiltInRasterizer::SetAnnotationPass(bool on) { mp_render->SetAnnotationPass(on); }
void BuiltInRasterizer::SetGroupIsolationEnabled(bool on) {
    RasterizerBase::SetGroupIsolationEnabled(on);
    // The renderer's switch has the opposite sense, turning group attributes off, hence the
    // negation. SetBlendModesEnabled does the same.
    mp_render->SetGroupAttributesOff(!on);
}
void BuiltInRasterizer::SetBlendModesEnabled(bool on) {
    RasterizerBase::SetBlendModesEnabled(on);
    mp_render->SetBlendModesOff(!on);
}
void BuiltInRasterizer::SetFlattening(bool on) {
    RasterizerBase::SetFlattening(on);
    mp_render->SetFlattening(on);
}
int32_t BuiltInRasterizer::GetElementIdAt(int32_t column, int32_t row) const {
    return mp_render->GetElementIdAt(column, row);
}
// Hands out the flatten state's own pointer without copying the marks here, so the caller should
// not free it or count on it after further rendering.
void BuiltInRasterizer::GetElementFlags(const uint8_t*& flags, int32_t& count) const {
    FlattenState& f = mp_render->GetFlattenState();
    flags = f.GetMarks();
    count = f.GetZId();
}
void BuiltInRasterizer::SetRasterizerOption(const char* name, int32_t value) {
    mp_render->SetOption(name, value);
}
void BuiltInRasterizer::SetFlattenerThresholds(double ratio, double second, double third) {
    mp_render->GetFlattenState().SetThresholds(ratio, second, third);
}
void BuiltInRasterizer::SetFlattenerTextOptions(bool first, bool second, bool third) {
    mp_render->GetFlattenState().SetTextOptions(first, second, third);
}

// Renders the visible part of the page into m_scratch and fills `out` with the bitmap's size and
// its place on the device. Returns false, with nothing to draw, when the clip misses the page box
// or the result is less than one pixel wide or high.
bool BuiltInRasterizer::RenderForDevice(IPDFElementReader& reader, const Page& page,
                                        DeviceContext& dc, const Common::Matrix2D& device_mtx,
                                        const Rect* clip, double dpi,
                                        const volatile uint8_t* cancel, const IntRect* region,
                                        DeviceRender& out) {
    const double dev_x = dc.GetDeviceCaps(DeviceContext::e_log_pixels_x);
    const double dev_y = dc.GetDeviceCaps(DeviceContext::e_log_pixels_y);
    // A dpi of at least 1 is used as given; otherwise the device's resolution counts, up to 600. A
    // 1200 dpi printer thus gets a page rendered at 600.
    const double res_x = dpi >= 1 ? dpi : std::min(dev_x, kMaxDeviceDpi);
    const double res_y = dpi >= 1 ? dpi : std::min(dev_y, kMaxDeviceDpi);
    // Page units are 1/72 inch: a page 612 units wide at 600 dpi becomes 612 x 600 / 72 = 5100
    // pixels.
    Common::Matrix2D m = Common::Matrix2D::Scale(res_x / 72, res_y / 72).Multiply(device_mtx);

    const Rect box = IMPL_VQZ_PageGetBox(page.GetSDFObj(), m_page_box);
    Rect r = box;
    if (clip && !Rect::Intersect(r, box, *clip))
        return false;
    r.Normalize();

    const Rect t = r.Transform(m);
    // Moves the corner of the transformed box to the origin, so that a clipped page fills the
    // bitmap from its first pixel instead of being drawn at its offset on the page.
    m = Common::Matrix2D::Translation(-t.x1, -t.y1).Multiply(m);
    const double w = std::fabs(t.x2 - t.x1), h = std::fabs(t.y2 - t.y1);
    // The product is formed in floating point, where it cannot wrap. A page of 5100 x 6600 pixels
    // takes 134,640,000 bytes and passes; infinite or undefined sizes throw.
    VQZ_CHECK(std::isfinite(w) && std::isfinite(h) && w * h * 4 <= kMaxDeviceBitmapBytes,
              "Bad image dimensions");
    // The casts cut off a partial last pixel: 5100.7 becomes 5100.
    out.src_width = static_cast<int32_t>(w);
    out.src_height = static_cast<int32_t>(h);
    if (out.src_width <= 0 || out.src_height <= 0)
        return false;
    out.stride = static_cast<int64_t>(out.src_width) * 4;
    // Bytes of 255 make every pixel opaque white, so whatever the page leaves unpainted comes out
    // as paper.
    m_scratch.assign(static_cast<size_t>(Common::CheckedMul(out.stride, int64_t{out.src_height})),
                     255);

    RasterizeToBuffer(reader, page, nullptr, dpi, m_scratch.data(), out.src_width,
                      out.src_height, out.stride, 4, false, m, &r, cancel, region);

    // The target rectangle uses the device's full resolution and leaves out the shift to the
    // origin. At 1200 dpi the 612-unit page is 10200 device pixels wide, so the 5100-pixel bitmap
    // is stretched to twice its width and lands at its proper place.
    const Common::Matrix2D dst_m =
        Common::Matrix2D::Scale(dev_x / 72, dev_y / 72).Multiply(device_mtx);
    const Rect d = r.Transform(dst_m);
    out.dst_x = static_cast<int32_t>(d.x1);
    out.dst_y = static_cast<int32_t>(d.y1);
    out.dst_width = static_cast<int32_t>(d.x2 - d.x1);
    out.dst_height = static_cast<int32_t>(d.y2 - d.y1);
    return true;
}

int32_t BuiltInRasterizer::Rasterize(IPDFElementReader& reader, const Page& page,
                                     DeviceContext* dc, const Common::Matrix2D& device_mtx,
                                     const Rect* clip, double dpi, const volatile uint8_t* cancel,
                                     const IntRect* region) {
    VQZ_CHECK(dc, "No device context");
    dc->SetTextMapMode();
    // Asked before rendering, so an unsuitable device fails without the cost of drawing the page.
    if (!(dc->GetDeviceCaps(DeviceContext::e_raster_caps) & DeviceContext::kStretchDIB))
        VQZ_THROW("The printer does not support StretchDIBits()");
    DeviceRender dr;
    if (!RenderForDevice(reader, page, *dc, device_mtx, clip, dpi, cancel, region, dr))
        return 0;
    const DIBHeader header =
        TopDownHeader(dr.src_width, dr.src_height, 32, dr.stride * dr.src_height);
    // The 32-bit rows are sent as rendered, and the caller gets the device's own return value; 0
    // is also the answer when there was nothing to draw.
    return dc->StretchDIBits(dr.dst_x, dr.dst_y, dr.dst_width, dr.dst_height, 0, 0, dr.src_width,
                             dr.src_height, m_scratch.data(), header);
}

// Renders the page once, scans its pixels, and sends it in the smallest form that suits them and
// the printer options. A failed transfer throws, while an empty page area returns quietly.
void BuiltInRasterizer::RasterizeToPrinter(IPDFElementReader& reader, const Page& page,
                                           DeviceContext* dc, const Common::Matrix2D& device_mtx,
                                           const Rect* clip, double dpi,
                                           const volatile uint8_t* cancel) {
    VQZ_CHECK(dc, "No device context");
    dc->SetTextMapMode();
    const int32_t caps = dc->GetDeviceCaps(DeviceContext::e_raster_caps);
    if (!(caps & DeviceContext::kStretchDIB))
        VQZ_THROW("The printer does not support StretchDIBits, unable to use PrintAPI");
    const int32_t num_colors = dc->GetDeviceCaps(DeviceContext::e_num_colors);
    const int32_t planes = dc->GetDeviceCaps(DeviceContext::e_planes);
    const int32_t bits_pixel = dc->GetDeviceCaps(DeviceContext::e_bits_pixel);

    DeviceRender dr;
    if (!RenderForDevice(reader, page, *dc, device_mtx, clip, dpi, cancel, nullptr, dr))
        return;
    const int32_t src_w = dr.src_width, src_h = dr.src_height;
    // Sends the rows to the printer, stretched over the device rectangle.
    auto send = [&](const uint8_t* rows, const DIBHeader& header) {
        const int32_t ret = dc->StretchDIBits(dr.dst_x, dr.dst_y, dr.dst_width, dr.dst_height, 0,
                                              0, src_w, src_h, rows, header);
        // StretchDIBits returns the number of rows it took, so any count other than the full
        // height means the page did not get through.
        VQZ_CHECK(ret == src_h, "Could not write bitmap to printer");
    };

    // One pass: are all pixels the same, are all grey?
    bool all_equal = true, all_gray = true;
    const size_t count = static_cast<size_t>(src_w) * static_cast<size_t>(src_h);
    uint32_t first;
    // There is at least one pixel to read, since RenderForDevice returns true only for a positive
    // width and height.
    std::memcpy(&first, m_scratch.data(), 4);
    // The scan stops as soon as both answers are no, which for a coloured page is often near the
    // top. Equality compares all four bytes, alpha included; the grey test looks at the colour
    // bytes only.
    for (size_t i = 0; i < count && (all_equal || all_gray); ++i) {
        const uint8_t* p = m_scratch.data() + i * 4;
        if (all_equal) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            all_equal = v == first;
        }
        if (all_gray)
            all_gray = p[0] == p[1] && p[1] == p[2];
    }

    // A page of one colour, such as a blank one, needs no bitmap: a filled rectangle does the
    // same. The indices 2, 1, 0 pick red, green and blue out of the first BGRA pixel.
    if (all_equal) {
        dc->Save();
        dc->FillSolidRect(dr.dst_x, dr.dst_y, dr.dst_x + dr.dst_width, dr.dst_y + dr.dst_height,
                          m_scratch[2], m_scratch[1], m_scratch[0]);
        dc->Restore();
        return;
    }

    // Counts as black and white only if option 0 is set and the device reports 2 colours, 1 plane
    // and 1 bit per pixel. Such a printer is still sent 8-bit grey, and the reduction to 1 bit is
    // left to the device.
    const bool mono_printer = m_printer_options[0] && num_colors == 2 && planes == 1 &&
                              bits_pixel == 1;
    if (mono_printer || m_printer_options[2] || all_gray) {
        // From here on m_scratch holds padded 8-bit rows; the colours are gone, so no later step
        // may go back to BGRA.
        ConvertBGRAToGray(m_scratch, static_cast<uint32_t>(src_w), static_cast<uint32_t>(src_h),
                          static_cast<uint64_t>(dr.stride));
        DIBHeader gray = TopDownHeader(src_w, src_h, 8, PaddedRow(src_w) * src_h);
        gray.colors_used = gray.colors_important = 256;
        gray.palette = GrayPalette();
        // Run-length coding needs both option 1 and a device that handles DI bitmaps. If it fails,
        // control drops to the plain send below, which still finds the grey rows intact because
        // the compressor only reads them.
        if (m_printer_options[1] && (caps & DeviceContext::kDIBitmap)) {
            std::vector<uint8_t> rle;
            DIBHeader compressed;
            bool success = false;
            CompressPageWithRle(*dc, gray, m_scratch.data(), rle, compressed, success);
            if (success) {
                send(rle.data(), compressed);
                return;
            }
        }
        send(m_scratch.data(), gray);
        return;
    }

    // Pages with colour drop the alpha byte, which saves about a quarter: a row of 5 pixels
    // shrinks from 20 bytes to 16, including 1 of padding.
    ConvertBGRAToBGR(m_scratch, static_cast<uint32_t>(src_w), static_cast<uint32_t>(src_h),
                     static_cast<uint64_t>(dr.stride));
    send(m_scratch.data(),
         TopDownHeader(src_w, src_h, 24, src_h * PaddedRow(static_cast<int64_t>(src_w) * 3)));
}

// Lets the device context do the encoding: the grey rows are copied into a DIB section and read
// back as RLE8 with two GetDIBits calls, the first for the size and the second for the data.
void BuiltInRasterizer::CompressPageWithRle(DeviceContext& dc, const DIBHeader& gray,
                                            const uint8_t* rows, std::vector<uint8_t>& out,
                                            DIBHeader& compressed, bool& success) {
    success = false;
    try {
        std::unique_ptr<DIBSection> section = dc.CreateDIBSection(gray);
        uint8_t* bits = section ? section->Bits() : nullptr;
        VQZ_CHECK(section.get() && bits, "Unable to compress image data");
        // The section was created from the same header, so size_image covers exactly the padded
        // rows and they can be copied in one block.
        std::memcpy(bits, rows, gray.size_image);
        VQZ_CHECK(section->BitsPerPixel() == 8, "Bitmap is not 8bpp. WWT?");

        DIBHeader header = gray;
        header.colors_used = header.colors_important = 256;
        header.palette = GrayPalette();
        header.compression = DIBHeader::e_rle8;
        // Cleared so that the check after the first GetDIBits call can tell whether the device
        // filled in a size; with a null buffer that call delivers no pixels.
        header.size_image = 0;
        const int32_t result = dc.GetDIBits(*section, header, nullptr);
        VQZ_CHECK(result, "Unable to compress image data");
        VQZ_CHECK(header.size_image, "Unable to compress image data");

        out.resize(header.size_image);
        const int32_t lines = dc.GetDIBits(*section, header, out.data());
        // The height is negative for top-down rows, so its absolute value is compared with the
        // number of lines read.
        VQZ_CHECK(lines == std::abs(gray.height), "Unable to compress image data");
        compressed = header;
        // Set last, so that a failed check at any earlier step leaves it false and the caller
        // ignores `out` and `compressed`.
        success = true;
    } catch (const Common::Exception&) {
        // The page is printed uncompressed.
    }
}

} // namespace PDF
} // namespace vqz
