/*
 * Builds the mip levels of each converted slice and writes them to where they are stored. With a
 * pixel buffer, every level's rows go to their place in the whole image. Without one, at most two
 * levels go to the run's level buffers, behind the rows of the slice before. WriteLevels first
 * works out and checks the target of every level, then fills them from the finest up, by templated
 * loops or by chained halving filters. The level buffers depend on row counts carried from slice
 * to slice, so in that case slices must come one at a time and in order.
 */
#include "PDF/Image/ImageSliceMipCreateFilter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/ImageHalfDownsample.h"
#include "Filters/ImageHalfDownsampleGrayscale.h"
#include "Filters/StridedExtBufFilter.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/MipDownsample.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

namespace {

// Size of the per-level arrays, which are indexed by the level itself.
constexpr int kLevels = 33;  // levels 0 to 32

// Level bytes of one row at 8 bits per channel.
uint64_t LevelRowBytes(const ImageView& converted, int level)
{
    // The width is rounded up before the multiplication, so pixels stay whole: 101 pixels of 3
    // components take 51 * 3 = 153 bytes at level 1.
    return CeilShift(converted.width, level) * converted.components;
}

// Levels [first, last] through chains of halving filters: the first filter
// halves `first` times, each next one once, each reading the level before.
void HalveThroughFilters(const ImageView& converted, uint8_t* const* begins, const uint64_t* strides, int first,
                         int last)
{
    const int32_t components = static_cast<int32_t>(converted.components);
    for (int level = first; level <= last; ++level) {
        std::unique_ptr<Filters::Filter> source;
        int shift = 1;
        uint32_t src_width = 0;
        uint32_t src_rows = 0;
        uint64_t src_row_bytes = 0;
        // Only the first level reads the converted rows. Later ones read the level just written,
        // so the levels must be made in ascending order.
        if (level == first) {
            src_width = converted.width;
            src_rows = converted.rows;
            src_row_bytes = LevelRowBytes(converted, 0);
            source = std::make_unique<Filters::StridedExtBufFilter>(converted.data, converted.stride, src_row_bytes,
                                                                    src_rows);
            shift = first;
        } else {
            src_width = static_cast<uint32_t>(CeilShift(converted.width, level - 1));
            src_rows = static_cast<uint32_t>(CeilShift(converted.rows, level - 1));
            src_row_bytes = LevelRowBytes(converted, level - 1);
            source = std::make_unique<Filters::StridedExtBufFilter>(begins[level - 1], strides[level - 1],
                                                                    src_row_bytes, src_rows);
        }
        const uint32_t rows = static_cast<uint32_t>(CeilShift(converted.rows, level));
        const uint64_t row_bytes = LevelRowBytes(converted, level);
        // Level 0 is the converted rows themselves, copied row by row because the two strides may
        // differ.
        if (shift == 0) {
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(begins[level] + y * strides[level], converted.data + y * converted.stride, row_bytes);
            continue;
        }
        std::unique_ptr<Filters::Filter> halver;
        // The grayscale filter takes no shift, so it serves only single halvings of one component.
        if (components == 1 && shift == 1)
            halver = std::make_unique<Filters::ImageHalfDownsampleGrayscale>(
                std::move(source), static_cast<int32_t>(src_width), static_cast<int32_t>(src_rows),
                static_cast<int32_t>(src_row_bytes));
        else
            halver = std::make_unique<Filters::ImageHalfDownsample>(
                std::move(source), components, static_cast<int32_t>(src_width), static_cast<int32_t>(src_rows),
                static_cast<int32_t>(src_row_bytes), shift);
        Filters::FilterReader reader(*halver);
        // y stays on the row that came up short, so the fill below overwrites that row too. The
        // next level is then halved from the filled rows.
        uint32_t y = 0;
        for (; y < rows; ++y) {
            if (reader.Read(begins[level] + y * strides[level], row_bytes) < row_bytes)
                break;
        }
        reader.ReleaseWindow();
        // Rows the filter did not deliver.
        for (; y < rows; ++y)
            std::memset(begins[level] + y * strides[level], 0xFF, row_bytes);
    }
}

// The templated loops exist for 1 to 4 components; any other count falls through to the filters,
// even when the fast way was asked for.
void Downsample(const ImageView& converted, uint8_t* const* begins, uint8_t* const* ends, const uint64_t* strides,
                int first, int last, bool fast)
{
    if (fast) {
        switch (converted.components) {
        case 1: DownsampleLevels<1>(converted, begins, ends, first, last); return;
        case 2: DownsampleLevels<2>(converted, begins, ends, first, last); return;
        case 3: DownsampleLevels<3>(converted, begins, ends, first, last); return;
        case 4: DownsampleLevels<4>(converted, begins, ends, first, last); return;
        default: break;
        }
    }
    HalveThroughFilters(converted, begins, strides, first, last);
}

} // namespace

// Without a pixel buffer there are just two level buffers, so an image with levels 2 to 5 gets
// only 2 and 3. The result is never below the minimum level.
int ImageSliceMipCreateFilter::ClampMaxLevel(const CachedImage& image)
{
    const int min_level = image.GetMinLevel();
    const int max_level = std::max(min_level, image.GetMaxLevel());
    if (image.GetPixelBuffer() == nullptr)
        return std::min(max_level, min_level + 1);
    return max_level;
}

// Skipped slices leave the carried row counts alone. On an exception the record is released here,
// since no later stage will receive it.
ImageSlice* ImageSliceMipCreateFilter::operator()(ImageSlice* slice)
{
    if (slice == nullptr || slice->skipped)
        return slice;
    try {
        WriteLevels(*slice);
    } catch (...) {
        slice->Release();
        throw;
    }
    return slice;
}

void ImageSliceMipCreateFilter::WriteLevels(ImageSlice& slice)
{
    const CachedImage& image = *slice.image;
    const int min_level = image.GetMinLevel();
    const int max_level = ClampMaxLevel(image);
    // Checked before the level is used as an index into the arrays below.
    VQZ_CHECK(min_level >= 0 && max_level < kLevels, "Mip level out of range");
    const ImageView& converted = slice.converted;
    const uint32_t rows = converted.rows;
    const bool one_bit = image.HasFlag(CachedImage::e_one_bit);
    uint8_t* const pixels = image.GetPixelBuffer();

    // Entries outside the minimum to maximum level stay null and are not used.
    std::array<uint8_t*, kLevels> begins{};
    std::array<uint8_t*, kLevels> ends{};
    std::array<uint64_t, kLevels> strides{};
    if (pixels != nullptr) {
        VQZ_CHECK(slice.first_row >= image.GetFirstStoredRow(), "Image slice rows outside the stored rows");
        const uint64_t total = image.GetTotalBytes();
        for (int level = min_level; level <= max_level; ++level) {
            // The slice's rows of the level stay inside the level.
            const uint64_t level_rows = CeilShift(image.GetHeight(), level);
            // The start rounds down and the count rounds up: rows 16 to 22 of a 23-row image are
            // rows 4 and 5 at level 2, which has 6 rows.
            const uint64_t first = slice.first_row >> level;
            const uint64_t count = CeilShift(rows, level);
            VQZ_CHECK(first + count <= level_rows, "Image slice rows outside the mip level");
            const uint64_t offset = image.GetLevelOffset(level, slice.first_row);
            const uint64_t stride = image.GetLevelStride(level);
            // Checked for each level before anything is written, so a slice that does not fit
            // leaves the pixel buffer unchanged.
            VQZ_CHECK(offset + count * stride <= total, "Image slice rows outside the pixel buffer");
            begins[level] = pixels + offset;
            ends[level] = begins[level] + count * stride;
            strides[level] = stride;
        }
    } else {
        // Two levels in the run's two buffers, each holding the previous
        // slice's rows ahead of the current ones.
        const SliceBuffer* buffers[2] = {&mp_config->level_a, &mp_config->level_b};
        for (int level = min_level; level <= max_level; ++level) {
            const SliceBuffer& buffer = *buffers[level - min_level];
            const uint64_t stride = RoundUp16(LevelRowBytes(converted, level));
            const uint64_t count = CeilShift(rows, level);
            uint64_t previous = 0;
            // With slices of 8 rows, level 1 gets 4 rows per slice. The first slice goes to row 0
            // and the second to row 4; for the third, rows 4 to 7 move to the front and the new
            // ones go to row 4 again.
            if (m_previous_rows != 0) {
                previous = CeilShift(m_previous_rows, level);
                if (m_before_previous_rows != 0) {
                    const uint64_t before = CeilShift(m_before_previous_rows, level);
                    VQZ_CHECK(buffer.data != nullptr && (before + previous) * stride <= buffer.size,
                              "Image level buffer too small");
                    // The two ranges overlap when the previous slice has more rows than the one
                    // before it, hence memmove.
                    std::memmove(buffer.data, buffer.data + before * stride, previous * stride);
                }
            }
            VQZ_CHECK(buffer.data != nullptr && (previous + count) * stride <= buffer.size,
                      "Image level buffer too small");
            begins[level] = buffer.data + previous * stride;
            ends[level] = begins[level] + count * stride;
            strides[level] = stride;
        }
        // Updated only after the loop, because every level needs the old counts to find its rows.
        m_before_previous_rows = m_previous_rows;
        m_previous_rows = rows;
    }

    int first = min_level;
    if (one_bit && min_level == 0 && pixels != nullptr) {
        // Level 0 keeps the packed bit rows.
        const uint64_t bytes = std::min(slice.raw.stride, strides[0]);
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(begins[0] + y * strides[0], slice.raw.data + y * slice.raw.stride, bytes);
        // The levels above are made from the expanded 8-bit pixels, not from the packed rows.
        first = 1;
    }
    // A one-bit image with no level above 0 is finished once its packed rows are copied.
    if (first > max_level || rows == 0)
        return;
    const bool fast = (m_options & e_fast_downsample) != 0 && converted.components <= 4;
    Downsample(converted, begins.data(), ends.data(), strides.data(), first, max_level, fast);
}

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
