#include "PDF/Render/PaletteImage.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

#include <libimagequant.h>

#include <climits>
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
    X(liq_get_palette)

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

// 0 asks the library for its default gamma.
constexpr double kDefaultGamma = 0.0;

} // namespace

bool PaletteImage::CanQuantize(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= kMaxWidth && height <= kMaxHeight &&
           uint64_t{width} * height <= kMaxPixels;
}

void PaletteImage::Quantize(const uint8_t* pixels, uint32_t width, uint32_t height)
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
    const liq_error quantized = Liq().liq_image_quantize(image.get(), attr.get(), &raw);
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
