// Halves a one-component 8-bit image in both directions by averaging 2 × 2
// blocks (rounded down), one output row per refill. An odd last column or row
// is averaged with itself.
#pragma once

#include <vector>

#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class ImageHalfDownsampleGrayscale : public SourceDecodeFilter {
public:
    // Negative sizes count by their absolute value; rows are row_bytes apart
    // (normally the width).
    ImageHalfDownsampleGrayscale(std::unique_ptr<Filter> source, int32_t width, int32_t height,
                                 int32_t row_bytes);

    const char* GetName() const override { return "ImageHalfDownsampleGrayscale"; }
    void Flush() override {}
    uint64_t Process() override;

    uint64_t GetOutWidth() const { return m_out_width; }
    uint64_t GetOutHeight() const { return m_out_height; }

private:
    uint64_t m_width;
    uint64_t m_height;
    uint64_t m_row_bytes;
    uint64_t m_out_width;
    uint64_t m_out_height;
    uint64_t m_chunks;
    uint64_t m_row_size;          // bytes per held row: max(row bytes, width)
    std::vector<uint8_t> m_rows;  // rows A and B
    uint64_t m_rows_consumed = 0;
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
