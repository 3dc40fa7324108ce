// Views of image rows in memory, as the slice pipeline hands them around.
//
// ImageView: rows of raw samples or converted pixels (one slice's input or
// output). ImageSliceLevel: one mip level of one slice, with the matrix that
// places its pixels on the device and the output kind of its samples.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

struct ImageView {
    uint32_t rows = 0;
    uint32_t width = 0;       // pixels per row
    uint32_t components = 0;  // samples per pixel
    uint32_t bits = 0;        // bits per sample: 1, 2, 4, 8 or 16
    uint64_t stride = 0;      // bytes from one row to the next
    uint8_t* data = nullptr;  // first row
};

// Row strides are padded to multiples of 16 bytes.
inline uint64_t RoundUp16(uint64_t n) { return (n + 15) & ~uint64_t(15); }
// n halved `level` times, rounding up (a size at a mip level).
inline uint64_t CeilShift(uint64_t n, int level) { return (n + (uint64_t(1) << level) - 1) >> level; }

// The kind of a level that cannot be drawn (no converter for its samples).
inline constexpr int32_t kInvalidOutputKind = -128;

struct ImageSliceLevel {
    uint32_t rows = 0;       // rows of this slice at this level
    int32_t width = 0;       // pixels per row at this level
    int32_t channels = 0;    // samples per converted pixel
    uint32_t bits = 0;       // 1 (packed level 0 of a one-bit image) or 8; 0 when empty
    uint64_t stride = 0;     // a multiple of 16
    uint8_t* data = nullptr; // the slice's first row, or null
    // (column, row) of this slice at this level to device space.
    Common::Matrix2D matrix;
    // (column, row) of the whole image at this level to device space, row 0
    // being the image's first: the same for every slice of the level, so that
    // a device pixel samples the same place whichever slice draws it.
    Common::Matrix2D image_matrix;
    int32_t level = 0;       // 0 = full size; level n halves n times, rounding up
    int32_t firstRow = 0;    // the slice's first row within the level
    int32_t levelRows = 0;   // rows of the whole image at this level
    // Output kind of the samples (CachedImage::GetOutputKind); bit 0 set:
    // every pixel carries an alpha byte after its channels.
    int32_t kind = kInvalidOutputKind;

    // Drawable: filled, with data and a kind that has a converter.
    bool IsValid() const {
        return bits != 0 && data != nullptr && static_cast<uint32_t>(kind) < 128;
    }
};

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
