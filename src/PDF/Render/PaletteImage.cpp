#include "PDF/Render/PaletteImage.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"
#include "PDF/Render/ColourHistogram.h"

#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace vqz {
namespace PDF {

namespace {

// libimagequant is opened when a palette is first made, not at start-up:
// most conversions make none, and loading it costs every process time.
#define FOLIAN_IMAGEQUANT_ROUTINES(X) \
    X(liq_attr_create) \
    X(liq_attr_destroy) \
    X(liq_image_create_rgba) \
    X(liq_image_destroy) \
    X(liq_image_quantize) \
    X(liq_result_destroy) \
    X(liq_write_remapped_image) \
    X(liq_get_palette) \
    X(liq_histogram_create) \
    X(liq_histogram_add_colors) \
    X(liq_histogram_quantize) \
    X(liq_histogram_destroy)

FOLIAN_LIBRARY_ROUTINES(LiqApi, Liq, FOLIAN_IMAGEQUANT_ROUTINES, FOLIAN_IMAGEQUANT_SONAME, "palette quantization")

} // namespace

namespace {

struct AttrDeleter {
    void operator()(liq_attr* a) const { Liq().liq_attr_destroy(a); }
};
struct ImageDeleter {
    void operator()(liq_image* i) const { Liq().liq_image_destroy(i); }
};
struct ResultDeleter {
    void operator()(liq_result* r) const { Liq().liq_result_destroy(r); }
};
struct HistogramDeleter {
    void operator()(liq_histogram* h) const { Liq().liq_histogram_destroy(h); }
};

// What the library weighs a pixel by (without a map of noisy areas, which
// it makes only for images of at most kMaxContrastMapPixels pixels): 255,
// or 2000 for a transparent one; a colour's weight is its pixels' sum over
// 128, capped at a tenth of the image's pixels.
constexpr uint64_t kOpaqueWeight = 255;
constexpr uint64_t kTransparentWeight = 2000;
constexpr double kWeightUnit = 128;
constexpr double kWeightCapPerPixel = 0.1;
// The library's own working copies of the pixels: floating-point pixels
// (16 bytes each) for images of at most kMaxFloatPixels pixels, and maps of
// noisy areas and edges (3 bytes a pixel while made) for at most
// kMaxContrastMapPixels.
constexpr uint64_t kMaxFloatPixels = (uint64_t{1} << 26) / 16;
constexpr uint64_t kMaxContrastMapPixels = (uint64_t{1} << 26) / 3;
// The library sizes its colour table from the square of the number of
// colours of the first call (in int): that call gets at most this many,
// the rest a second one.
constexpr int kFirstCallColours = 4096;

// Whether every colour's weight stays within max_weight in the library's
// own counts.
bool LibraryWeightsHold(const uint8_t* pixels, uint64_t count, uint64_t max_weight)
{
    if (count <= max_weight / kTransparentWeight)
        return true;
    if (count > max_weight / kOpaqueWeight)
        return false;
    uint64_t transparent = 0;
    for (uint64_t i = 0; i < count; ++i)
        transparent += pixels[4 * i + 3] == 0;
    return transparent <= max_weight / kTransparentWeight;
}

// 0 asks the library for its default gamma.
constexpr double kDefaultGamma = 0.0;

// A palette from our own 64-bit counts of the image's colours.
liq_error QuantizeCounted(liq_attr* attr, const uint8_t* pixels, uint64_t count, uint32_t width, uint32_t height,
                          uint64_t max_weight, uint32_t max_colours, liq_result** result)
{
    ColourHistogram histogram;
    histogram.Count(pixels, count, max_colours);
    const std::vector<ColourHistogram::Entry> colours = histogram.Entries();
    VQZ_CHECK(!colours.empty(), "No colours to quantize");

    // The library's weights of the image: each colour's pixels times 255
    // (2000 when transparent), capped at a tenth of the image over 128.
    const double cap = kWeightCapPerPixel * static_cast<double>(width) * height * kWeightUnit;
    std::vector<double> weight(colours.size());
    double heaviest = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint64_t per_pixel = colours[i].rgba[3] == 0 ? kTransparentWeight : kOpaqueWeight;
        weight[i] = std::min(cap, static_cast<double>(colours[i].count) * static_cast<double>(per_pixel));
        heaviest = std::max(heaviest, weight[i]);
    }
    // Scaled alike to counts the library holds. It caps a weight at a
    // tenth of the image size it is told, which for a list of colours is
    // (colours of the first call) x (all colours): the heaviest stays under
    // that. Every colour keeps at least a count of 1, so none is dropped.
    const size_t first = std::min<size_t>(colours.size(), kFirstCallColours);
    const double library_cap =
        0.99 * kWeightCapPerPixel * static_cast<double>(first) * static_cast<double>(colours.size()) * kWeightUnit;
    const double top = std::min({static_cast<double>(max_weight), static_cast<double>(UINT32_MAX), library_cap});
    const double scale = heaviest > top ? top / heaviest : 1.0;
    std::vector<liq_histogram_entry> entries(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        entries[i].color = liq_color{colours[i].rgba[0], colours[i].rgba[1], colours[i].rgba[2], colours[i].rgba[3]};
        entries[i].count = static_cast<unsigned int>(std::max(1.0, std::floor(weight[i] * scale)));
    }

    std::unique_ptr<liq_histogram, HistogramDeleter> hist(Liq().liq_histogram_create(attr));
    VQZ_CHECK(hist != nullptr, "Unable to set up the colour quantizer");
    liq_error added = Liq().liq_histogram_add_colors(hist.get(), attr, entries.data(), static_cast<int>(first),
                                                      kDefaultGamma);
    if (added == LIQ_OK && first < entries.size())
        added = Liq().liq_histogram_add_colors(hist.get(), attr, entries.data() + first,
                                               static_cast<int>(entries.size() - first), kDefaultGamma);
    if (added != LIQ_OK)
        return added;
    return Liq().liq_histogram_quantize(hist.get(), attr, result);
}

} // namespace

bool PaletteImage::CanQuantize(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= kMaxWidth && height <= kMaxHeight &&
           uint64_t{width} * height <= kMaxPixels;
}

uint64_t PaletteImage::WorkingBytes(uint32_t width, uint32_t height)
{
    // The copies the library makes of the page's pixels; its histogram, and
    // ours, hold colours, not pixels (tens of MiB at most), and do not count.
    const uint64_t pixels = uint64_t{width} * height;
    uint64_t bytes = 2 * (uint64_t{width} + 2) * 16;  // rows of dithering errors
    if (pixels <= kMaxFloatPixels)
        bytes += 16 * pixels;
    if (pixels <= kMaxContrastMapPixels)
        bytes += 3 * pixels;
    return bytes;
}

void PaletteImage::Quantize(const uint8_t* pixels, uint32_t width, uint32_t height, uint64_t max_library_weight,
                            uint32_t max_colours)
{
    Release();
    VQZ_CHECK(pixels != nullptr, "No pixels to quantize");
    VQZ_CHECK(width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX, "Bad image dimensions");
    const uint64_t count = Common::CheckedMul(uint64_t{width}, uint64_t{height});

    std::unique_ptr<liq_attr, AttrDeleter> attr(Liq().liq_attr_create());
    VQZ_CHECK(attr != nullptr, "Unable to set up the colour quantizer");
    std::unique_ptr<liq_image, ImageDeleter> image(Liq().liq_image_create_rgba(
        attr.get(), pixels, static_cast<int>(width), static_cast<int>(height), kDefaultGamma));
    VQZ_CHECK(image != nullptr, "Unable to quantize an image of %u x %u pixels", width, height);

    liq_result* raw = nullptr;
    const liq_error quantized = LibraryWeightsHold(pixels, count, max_library_weight)
                                    ? Liq().liq_image_quantize(image.get(), attr.get(), &raw)
                                    : QuantizeCounted(attr.get(), pixels, count, width, height, max_library_weight,
                                                      max_colours, &raw);
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    VQZ_CHECK(quantized == LIQ_OK && result != nullptr, "Unable to quantize the image (error %d)",
              static_cast<int>(quantized));

    std::vector<uint8_t> indices(static_cast<size_t>(count));
    const liq_error remapped = Liq().liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size());
    VQZ_CHECK(remapped == LIQ_OK, "Unable to remap the image to its palette (error %d)",
              static_cast<int>(remapped));
    // The palette is final only once the image has been remapped.
    const liq_palette* palette = Liq().liq_get_palette(result.get());
    VQZ_CHECK(palette != nullptr && palette->count > 0 && palette->count <= 256, "The quantizer gave no palette");

    mp_result = result.release();
    m_indices = std::move(indices);
    m_width = width;
    m_height = height;
    m_stride = width;
}

void PaletteImage::Release()
{
    if (mp_result) {
        Liq().liq_result_destroy(mp_result);
        mp_result = nullptr;
    }
    m_indices.clear();
    m_indices.shrink_to_fit();
    m_width = m_height = m_stride = 0;
}

uint32_t PaletteImage::GetPaletteSize() const
{
    if (!mp_result)
        return 0;
    const liq_palette* palette = Liq().liq_get_palette(mp_result);
    return palette ? palette->count : 0;
}

void PaletteImage::GetPaletteEntry(uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue,
                                   uint8_t& alpha) const
{
    red = green = blue = alpha = 0;
    if (!mp_result)
        return;
    const liq_palette* palette = Liq().liq_get_palette(mp_result);
    if (!palette || index >= palette->count)
        return;
    const liq_color& c = palette->entries[index];
    red = c.r;
    green = c.g;
    blue = c.b;
    alpha = c.a;
}

void PaletteImage::GetPaletteTable(uint8_t table[768]) const
{
    std::memset(table, 0, 768);
    const uint32_t n = GetPaletteSize();
    uint8_t alpha = 0;
    for (uint32_t i = 0; i < n && i < 256; ++i)
        GetPaletteEntry(i, table[3 * i], table[3 * i + 1], table[3 * i + 2], alpha);
}

} // namespace PDF
} // namespace vqz
