// How the slice pipeline of one image runs: how many slices are in flight
// (tokens), how many source rows a slice holds and which pool buffers the
// slices and the level rows use.
//
// A slice record i uses slice buffer 2i for its raw rows and 2i + 1 for its
// converted rows when there is more than one token; with one token a single
// buffer (one spare row) holds both, the raw rows at its end. Images without
// a pixel buffer keep the rows of their two stored levels in level buffers A
// (the finest level) and B (the next one). The buffers belong to the pool and
// stay valid until its next ReleaseAll.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"
#include "PDF/Image/ImageSlice.h"

namespace vqz {
namespace Common {
class LargeBufferPool;
}
namespace PDF {

class CachedImage;

namespace parallel_pipeline {

// The stage fields (tokens, rows and slices, level and slice buffers) and
// what the configuration adds for the renderer.
struct ImagePipelineConfig : ImageSliceStageConfig {
    uint64_t raw_slice_bytes = 0;        // rows per slice x raw row stride
    uint64_t converted_slice_bytes = 0;  // rows per slice x converted row stride
    int finest_level = 0;                // the cached image's minimum stored level
    bool fallback = false;               // memory ran short: budget-sized slices
};

// Working-set target of one image's slice buffers.
inline constexpr uint64_t kSliceBufferTarget = 20971520;
// Bytes of level 0 a slice holds before rows grow towards the device target.
inline constexpr uint64_t kSliceByteBudget = 16384;

// Row strides of the pipeline, multiples of 16: raw samples as read, and
// converted pixels (one byte per pixel for one-bit images).
uint64_t RawRowStride(const CachedImage& image);
uint64_t ConvertedRowStride(const CachedImage& image);

// Tokens for a "threads" value on a machine of `cores` cores (-1: unknown):
// with C = max(1, min(4, cores)), min(threads, C) for a positive value and
// max(1, C + threads) otherwise.
int PipelineTokens(int threads, int cores);

// Chooses tokens, rows and buffers for drawing `image` under the image matrix
// M and acquires the buffers from `pool`. When memory runs short it shrinks
// the work set step by step (fewer rows, one token, budget-sized slices for
// axis-aligned masks) before it throws BadAllocException ("Bad Allocation",
// the total as code). The core count comes from Platform::ProcessorCoreCount.
ImagePipelineConfig ComputePipelineConfig(const CachedImage& image, Common::LargeBufferPool& pool,
                                          const Common::Matrix2D& m, int threads);
// The same for an image that is given a pixel buffer after the configuration
// when `pixels` is set, and none otherwise, whatever it has now: its stored
// rows may depend on the slices.
ImagePipelineConfig ComputePipelineConfig(const CachedImage& image, Common::LargeBufferPool& pool,
                                          const Common::Matrix2D& m, int threads, bool pixels);

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
