/*
 * Turns the samples of a PDF image into an in-memory bitmap. ImageToBitmap tests for grey images
 * and masks first, then for Indexed colour, and sends whatever remains through the RGB converter.
 * Both indexed builders create the bitmap, install a palette and build a table from sample to
 * palette index, then share FillIndices, which reads the stream once from top to bottom. They
 * differ in where the decode array acts: on the palette for grey images, on the index table for
 * Indexed ones.
 */
#include "PDF/Image/ImageConv.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/Image2RGB.h"
#include "PDF/Image/ImageBitmap.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace image_conv {

namespace {

// The first two numbers of a decode array, or the defaults.
void DecodeRange(SDF::Obj* decode, double& low, double& high) {
    // The caller sets low and high to its defaults beforehand; they stay as they are when the
    // entry is null, is not an array or has fewer than two elements.
    SDF::Obj* arr = decode != nullptr ? decode->GetDirectObj() : nullptr;
    if (arr != nullptr && arr->IsArray() && arr->Size() >= 2) {
        low = arr->GetAt(0)->GetDirectObj()->GetNumber();
        high = arr->GetAt(1)->GetDirectObj()->GetNumber();
    }
}

ImageBitmap::Format IndexedFormat(int bpc) {
    if (bpc == 1)
        return ImageBitmap::e_indexed1;
    // There is no 2-bit bitmap format, so 2-bit samples are stored in 4-bit pixels.
    if (bpc <= 4)
        return ImageBitmap::e_indexed4;
    return ImageBitmap::e_indexed8;
}

// Reads the image row by row and writes each sample, mapped through `map`
// (indexed by the sample, or by its high byte for 16-bit samples), as a
// palette index.
void FillIndices(ImageBitmap& bmp, Filters::Filter& samples, int bpc,
                 const std::vector<uint32_t>& map) {
    const int width = bmp.GetWidth();
    const uint64_t row_size = ImageSampleBytes(width, 1, 1, bpc);
    std::vector<uint8_t> row(static_cast<size_t>(row_size));
    Filters::FilterReader reader(samples);
    for (int y = 0; y < bmp.GetHeight(); ++y) {
        // Clearing the row first makes samples the stream fails to deliver read as 0, instead of
        // repeating the row above. Those zeros still go through the map.
        std::fill(row.begin(), row.end(), 0);
        reader.Read(row.data(), row.size());
        for (int x = 0; x < width; ++x) {
            uint32_t s = GetSample(row.data(), static_cast<uint64_t>(x), bpc);
            // The map has at most 256 entries, so a 16-bit sample must shrink to its high byte
            // before the lookup: 0x80ff becomes 0x80.
            if (bpc == 16)
                s >>= 8;
            bmp.SetIndex(x, y, map[s]);
        }
    }
}

void CheckBpc(int bpc, int max) {
    VQZ_CHECK((bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16) && bpc <= max,
              "Bad bits per component: %d", bpc);
}

} // namespace

uint8_t ToByte(double v) {
    // Written as a negated test so that NaN, which compares false, also ends here and does not
    // reach lround.
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

uint32_t GetSample(const uint8_t* row, uint64_t index, int bpc) {
    switch (bpc) {
    case 1: return (row[index >> 3] >> (7 - (index & 7))) & 1u;
    case 2: return (row[index >> 2] >> (6 - 2 * (index & 3))) & 3u;
    case 4: return (row[index >> 1] >> ((index & 1) ? 0 : 4)) & 0xfu;
    case 8: return row[index];
    case 16: return (uint32_t(row[index * 2]) << 8) | row[index * 2 + 1];
    default: return 0;
    }
}

std::unique_ptr<ImageBitmap> CreateGrayIndexed(int width, int height, Filters::Filter& samples,
                                               int bpc, SDF::Obj* decode) {
    CheckBpc(bpc, 16);
    auto bmp = std::make_unique<ImageBitmap>(width, height, IndexedFormat(bpc));
    const int entries = bpc >= 8 ? 256 : (1 << bpc);
    double low = 0, high = 1;
    DecodeRange(decode, low, high);
    std::vector<uint32_t> palette(static_cast<size_t>(entries));
    std::vector<uint32_t> map(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // For 2-bit samples and decode [1 0], sample 1 gives 1 - 1/3, about 0.667, and so grey
        // 170. Dividing by entries - 1 puts the last entry on high.
        const double v = low + (high - low) * i / (entries - 1);
        const uint32_t g = ToByte(v);
        palette[static_cast<size_t>(i)] = 0xff000000u | (g << 16) | (g << 8) | g;
        // The decode array is already in the palette, so the map passes samples through unchanged.
        map[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    }
    bmp->SetPalette(std::move(palette));
    FillIndices(*bmp, samples, bpc, map);
    return bmp;
}

std::unique_ptr<ImageBitmap> CreateIndexed(int width, int height, Filters::Filter& samples,
                                           int bpc, const ColorSpace& indexed, SDF::Obj* decode) {
    CheckBpc(bpc, 8);
    auto bmp = std::make_unique<ImageBitmap>(width, height, IndexedFormat(bpc));
    const int max_sample = (1 << bpc) - 1;
    const int hival = std::clamp(indexed.GetHighVal(), 0, 255);
    const ColorSpace base = indexed.GetBaseColorSpace();
    // The palette ends at the smaller of the high value and the largest sample: 4-bit samples get
    // 16 entries for a high value of 255 and 6 for one of 5. This keeps the count within what
    // SetPalette accepts.
    const int palette_size = std::min(hival, max_sample) + 1;
    std::vector<uint32_t> palette(static_cast<size_t>(palette_size));
    ColorValue base_color, rgb;
    for (int i = 0; i < palette_size; ++i) {
        indexed.GetBaseColor(static_cast<uint8_t>(i), base_color);
        base.Convert2RGB(base_color, rgb);
        palette[static_cast<size_t>(i)] = 0xff000000u | (uint32_t(ToByte(rgb[0])) << 16) |
                                          (uint32_t(ToByte(rgb[1])) << 8) | ToByte(rgb[2]);
    }
    bmp->SetPalette(std::move(palette));
    double low = 0, high = max_sample;
    DecodeRange(decode, low, high);
    std::vector<uint32_t> map(static_cast<size_t>(max_sample) + 1);
    for (int s = 0; s <= max_sample; ++s) {
        // For 4-bit samples and decode [15 0], sample 3 gives 15 - 15 * 3 / 15 = 12.
        const double v = low + (high - low) * s / max_sample;
        const long index = std::lround(v);
        map[static_cast<size_t>(s)] = static_cast<uint32_t>(std::clamp<long>(index, 0, hival));
    }
    FillIndices(*bmp, samples, bpc, map);
    return bmp;
}

std::unique_ptr<ImageBitmap> CreateRGB(int width, int height, Image2RGB& rgb) {
    auto bmp = std::make_unique<ImageBitmap>(width, height, ImageBitmap::e_rgb24);
    // Rows the converter does not deliver stay 0.
    Filters::FilterReader reader(rgb);
    const uint64_t row_bytes = static_cast<uint64_t>(width) * 3;
    // Reading happens in the condition, one row at a time because the stride may be longer than
    // the row's bytes. The first short read ends the loop.
    for (int y = 0; y < height && reader.Read(bmp->GetRow(y), row_bytes) == row_bytes; ++y) {
    }
    reader.ReleaseWindow();
    return bmp;
}

bool IsGrayIndexedImage(const ImageBase& image) {
    if (image.IsImageMask())
        return true;
    const ColorSpace cs = image.GetImageColorSpace();
    // An image without a colour space gets the null type and so counts as not grey.
    const int type = cs ? cs.GetType() : ColorSpace::e_null;
    return type == ColorSpace::e_device_gray || type == ColorSpace::e_cal_gray ||
           (type == ColorSpace::e_icc && cs.GetAlternateColorSpace() &&
            cs.GetAlternateColorSpace().GetType() == ColorSpace::e_device_gray);
}

} // namespace image_conv

std::unique_ptr<ImageBitmap> ImageToBitmap(const ImageBase& image) {
    const int width = image.GetImageWidth();
    const int height = image.GetImageHeight();
    const int bpc = image.GetBitsPerComponent();
    SDF::Obj* decode = image.GetDecodeArray();
    if (image_conv::IsGrayIndexedImage(image)) {
        std::unique_ptr<Filters::Filter> samples = image.GetImageData();
        return image_conv::CreateGrayIndexed(width, height, *samples, bpc, decode);
    }
    const ColorSpace cs = image.GetImageColorSpace();
    if (cs && cs.GetType() == ColorSpace::e_indexed) {
        std::unique_ptr<Filters::Filter> samples = image.GetImageData();
        return image_conv::CreateIndexed(width, height, *samples, bpc, cs, decode);
    }
    Image2RGB rgb(image);
    return image_conv::CreateRGB(width, height, rgb);
}

} // namespace PDF
} // namespace vqz
