// A plain view of 8-bit pixel rows: one slice level of an image (the source
// of the image span generators) or a one-byte-per-pixel mask bitmap (the
// target of the mask renderers).
//
// Rows are addressed by their index within the view; `firstRow` and
// `levelRows` place the view within the whole image at its level. A pixel is
// `channels` bytes (alpha included when the samples carry it).
#pragma once

#include "PDF/Image/ImageSliceLevel.h"

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace PDF {

// A whole bitmap (a mask's) as a level of one slice that starts at row 0.
inline parallel_pipeline::ImageSliceLevel WholeBitmapLevel(const parallel_pipeline::ImageView& v)
{
    parallel_pipeline::ImageSliceLevel l;
    l.rows = v.rows;
    l.width = static_cast<int32_t>(v.width);
    l.channels = static_cast<int32_t>(v.components);
    l.bits = v.bits;
    l.stride = v.stride;
    l.data = v.data;
    l.levelRows = static_cast<int32_t>(v.rows);
    return l;
}

template <typename Ptr = unsigned char*, int Align = 16>
struct AGGBitmapAccessor {
    uint32_t rows = 0;
    int32_t width = 0;
    int32_t channels = 0;
    uint32_t bits = 0;
    uint64_t stride = 0;
    Ptr data = nullptr;
    int32_t levelRows = 0;
    int32_t stride32 = 0;
    int32_t firstRow = 0;

    static constexpr int kAlignment = Align;

    AGGBitmapAccessor() = default;
    explicit AGGBitmapAccessor(const parallel_pipeline::ImageSliceLevel& level)
        : rows(level.rows), width(level.width), channels(level.channels), bits(level.bits), stride(level.stride),
          data(level.data), levelRows(level.levelRows), stride32(static_cast<int32_t>(level.stride)),
          firstRow(level.firstRow)
    {
    }

    bool IsEmpty() const { return data == nullptr || rows == 0 || width <= 0 || channels <= 0; }
    Ptr RowPtr(int y) const { return data + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride); }
    Ptr PixPtr(int x, int y) const { return RowPtr(y) + static_cast<ptrdiff_t>(x) * channels; }
};

} // namespace PDF
} // namespace vqz
