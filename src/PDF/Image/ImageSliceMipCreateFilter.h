// The third stage of the image pipeline: writes a slice's rows of every
// stored mip level, from the image's minimum level to its maximum, into the
// pixel buffer, or without one into the run's two level buffers (which keep
// the previous slice's rows ahead of the current ones, for the renderers'
// filtering across the seam).
#pragma once

#include <cstdint>

#include "PDF/Image/ImageSlice.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

class ImageSliceMipCreateFilter {
public:
    // options bit 0: the dedicated downsamplers for pixels of up to 4 bytes.
    enum Option : int { e_fast_downsample = 1 };

    ImageSliceMipCreateFilter(int options, const ImageSliceStageConfig& config)
        : m_options(options), mp_config(&config) {}

    ImageSlice* operator()(ImageSlice* slice);

    // The levels [min, max] an image without a pixel buffer can store: the
    // run has buffers for two levels only, so the range is clamped to them.
    static int ClampMaxLevel(const CachedImage& image);

private:
    void WriteLevels(ImageSlice& slice);

    int m_options = 0;
    uint32_t m_previous_rows = 0;
    uint32_t m_before_previous_rows = 0;
    const ImageSliceStageConfig* mp_config = nullptr;
};

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
