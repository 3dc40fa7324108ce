#include "PDF/Render/BitmapReduction.h"

#include "Common/Exception.h"
#include "Filters/RowPadding.h"
#include "PDF/Render/BitmapHandle.h"
#include "PDF/Render/LeptonicaAdapter.h"
#include "PDF/Render/OctreeReduction.h"

#include <utility>

namespace vqz {
namespace PDF {

namespace {

// Grey values below this become black when not dithering.
constexpr int kMonochromeThreshold = 127;
// Octree level 4 gives up to 4096 cells, reduced by population to 256.
constexpr int kOctreeLevel = 4;

// The caller's rows described as an image for the time of one reduction.
class WrappedRows {
public:
    WrappedRows(uint8_t* data, uint32_t width, uint32_t height, uint32_t depth, uint64_t stride)
        : mp_pix(Lept::WrapRows(data, width, height, depth, stride))
    {
    }
    ~WrappedRows() { Lept::ReleaseWrapped(mp_pix); }
    WrappedRows(const WrappedRows&) = delete;
    WrappedRows& operator=(const WrappedRows&) = delete;
    Pix* Get() const { return mp_pix; }

private:
    Pix* mp_pix;
};

} // namespace

void MakeMonochromeBitmap(BitmapHandle& out, uint8_t* data, uint32_t width, uint32_t height, uint64_t stride,
                          bool dither)
{
    out.Reset();
    WrappedRows source(data, width, height, 8, stride);
    Lept::EndianSwap(source.Get());
    Pix* reduced = dither ? Lept::DitherToBinary(source.Get())
                          : Lept::ThresholdToBinary(source.Get(), kMonochromeThreshold);
    VQZ_CHECK(reduced != nullptr, "Unable to reduce the page to a 1-bit image");

    BitmapHandle result;
    result.Reset(reduced);
    Lept::EndianSwap(reduced);
    // Leptonica's set bits are black; 1-bit grey output wants them white.
    // The bits after each row's last pixel are left clear, whatever the
    // inversion made of them.
    uint8_t* bytes = result.GetData();
    const uint64_t row_bytes = result.GetStride();
    const uint64_t n = row_bytes * result.GetHeight();
    for (uint64_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(~bytes[i]);
    for (uint64_t row = 0; row < n; row += row_bytes)
        Filters::ClearRowPadding(bytes + row, width, row_bytes);
    out = std::move(result);
}

void MakePalettizedBitmap(BitmapHandle& out, uint8_t* data, uint32_t width, uint32_t height, uint64_t stride,
                          bool dither, uint64_t leptonica_max_pixels)
{
    out.Reset();
    WrappedRows source(data, width, height, 32, stride);
    if (uint64_t{width} * height > leptonica_max_pixels) {
        // Reads the rows as they are, R, G, B, A, and writes plain bytes.
        Pix* reduced = OctreeQuantByPopulationWide(data, width, height, stride, dither);
        VQZ_CHECK(reduced != nullptr, "Unable to reduce the page to a palette image");
        out.Reset(reduced);
        return;
    }
    Lept::EndianSwap(source.Get());
    Pix* reduced = Lept::OctreeQuantByPopulation(source.Get(), kOctreeLevel, dither);
    VQZ_CHECK(reduced != nullptr, "Unable to reduce the page to a palette image");

    BitmapHandle result;
    result.Reset(reduced);
    // Writers and the multi-page path take 8-bit indices.
    if (result.GetDepth() != 8) {
        Pix* widened = Lept::ConvertTo8(reduced);
        VQZ_CHECK(widened != nullptr, "Unable to reduce the page to a palette image");
        result.Reset(widened);
        reduced = widened;
    }
    VQZ_CHECK(result.GetDepth() == 8 && result.GetPaletteSize() > 0,
              "Unable to reduce the page to a palette image");
    Lept::EndianSwap(reduced);
    out = std::move(result);
}

} // namespace PDF
} // namespace vqz
