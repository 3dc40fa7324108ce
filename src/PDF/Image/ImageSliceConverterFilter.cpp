#include "PDF/Image/ImageSliceConverterFilter.h"

#include <memory>

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/StridedExtBufFilter.h"
#include "PDF/Image/CachedImage.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

namespace {

// One-bit grey images and stencils are expanded through their 1-bit table
// when a level above 0 is made from them, or when no pixel buffer keeps the
// packed rows.
bool ExpandsOneBit(const CachedImage& image)
{
    return image.HasFlag(CachedImage::e_one_bit) && (image.GetMaxLevel() > 0 || image.GetPixelBuffer() == nullptr);
}

} // namespace

ImageSliceConverterFilter::ImageSliceConverterFilter(const CachedImage& image, int options) : m_options(options)
{
    if (ExpandsOneBit(image))
        m_table = image.CreateOneBitExpander();
}

ImageSlice* ImageSliceConverterFilter::operator()(ImageSlice* slice) const
{
    if (slice == nullptr || slice->skipped)
        return slice;
    try {
        Convert(*slice);
    } catch (...) {
        slice->Release();
        throw;
    }
    return slice;
}

void ImageSliceConverterFilter::Convert(ImageSlice& slice) const
{
    const ImageView& raw = slice.raw;
    const ImageView& out = slice.converted;
    if (m_table) {
        OneBitRowExpander(raw.rows, raw.width, raw.components, raw.bits, raw.stride, raw.data, m_table, out.stride,
                          out.data)
            .ExpandSlice();
        return;
    }
    const uint64_t raw_row = (static_cast<uint64_t>(raw.components) * raw.bits * raw.width + 7) / 8;
    auto rows = std::make_unique<Filters::StridedExtBufFilter>(raw.data, raw.stride, raw_row, raw.rows);
    std::unique_ptr<Filters::BufFilter> converter =
        slice.image->CreateConverter(std::move(rows), raw.rows, static_cast<int>(raw.bits));
    if (!converter)
        return;  // no converter for this output: the level is not drawn
    const uint64_t out_row = (static_cast<uint64_t>(out.width) * out.components * 8 + 7) / 8;
    Filters::FilterReader reader(*converter);
    for (uint32_t i = 0; i < out.rows; ++i) {
        if (reader.Read(out.data + out.stride * i, out_row) < out_row)
            break;
    }
    reader.ReleaseWindow();
    converter->Flush();
}

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
