// The records that travel through the image pipeline: one ImageSlice per
// token, and the buffers of a pipeline run that the slice stages write into.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "PDF/Image/ImageSliceLevel.h"

namespace vqz {
namespace PDF {

class CachedImage;

namespace parallel_pipeline {

// A block of memory lent to a pipeline run (not owned).
struct SliceBuffer {
    uint8_t* data = nullptr;
    uint64_t size = 0;
};

// What the slice stages need of a pipeline run's configuration: how many
// slices are in flight, how many source rows each has, and the buffers they
// use. Slice buffers: one (raw and converted view share it) for one token,
// else two per token (2i raw, 2i + 1 converted). Level buffers A and B hold
// the finest stored level and the next one when the image has no pixel
// buffer, two slices' worth each.
//
// A draw of part of the image (a strip of a page cuts it) needs only some of
// its slices: those before `first_slice` are neither read nor drawn, reading
// ends before `end_slice`, and slices before `first_drawn` (at most the
// first one read) are read and stored for the edge of the next one but not
// drawn. The input stage starts its stream at `first_slice`'s first row, and
// copies the samples it reads from `keep_from_slice` on to `kept_rows` (the
// rows the next strip reads too) when that is set.
struct ImageSliceStageConfig {
    int tokens = 1;
    uint32_t rows_per_slice = 0;
    uint32_t slice_count = 0;
    SliceBuffer level_a;
    SliceBuffer level_b;
    std::vector<SliceBuffer> slice_buffers;
    uint32_t first_slice = 0;
    uint32_t first_drawn = 0;
    uint32_t end_slice = UINT32_MAX;
    uint32_t keep_from_slice = UINT32_MAX;
    std::vector<uint8_t>* kept_rows = nullptr;
};

// One slice in flight. The raw view holds the samples as read; the
// converted view the rows in the output pixel format (8 bits).
struct ImageSlice {
    ImageView raw;
    ImageView converted;
    CachedImage* image = nullptr;
    uint32_t first_row = 0;  // index of the slice's first source row
    uint32_t slot = 0;       // index of this record in the input stage's vector
    uint32_t sequence = 0;   // number of the slice in reading order
    std::atomic<int> in_use{0};  // 1 while the slice travels through the stages
    bool skipped = false;    // before the resume row: passed through without work

    ImageSlice() = default;
    ImageSlice(const ImageSlice& o)
        : raw(o.raw), converted(o.converted), image(o.image), first_row(o.first_row), slot(o.slot),
          sequence(o.sequence), in_use(o.in_use.load()), skipped(o.skipped) {}

    // Gives the record back to the input stage.
    void Release() { in_use.store(0, std::memory_order_release); }
};

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
