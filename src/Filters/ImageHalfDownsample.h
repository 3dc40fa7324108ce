// Reduces an image of 8-bit samples by box averaging while it is read: n
// components, a factor f = 2^shift in both directions. One output row per
// refill; averages are rounded down. The last column and row are repeated to
// fill a partial block; rows a short source does not deliver count as zeros.
#pragma once

#include <vector>

#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class ImageHalfDownsample : public SourceDecodeFilter {
public:
    // Largest shift accepted (a factor of 65,536).
    static constexpr int32_t kMaxShift = 16;
    // Bound on the row buffers, so absurd sizes raise instead of allocating.
    static constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 30;

    // Negative sizes count by their absolute value.
    ImageHalfDownsample(std::unique_ptr<Filter> source, int32_t components, int32_t width,
                        int32_t height, int32_t row_bytes, int32_t shift);

    const char* GetName() const override { return "ImageHalfDownsample"; }
    void Flush() override {}
    uint64_t Process() override;

    uint64_t GetOutWidth() const { return m_out_width; }
    uint64_t GetOutHeight() const { return m_out_height; }

private:
    uint64_t m_components;
    uint64_t m_width;
    uint64_t m_height;
    uint64_t m_row_bytes;
    uint32_t m_shift;
    uint64_t m_factor;
    uint64_t m_out_width;
    uint64_t m_out_height;
    uint64_t m_rows_consumed = 0;
    uint64_t m_rows_produced = 0;
    uint64_t m_row_buffer_size;
    std::vector<uint8_t> m_rows;  // f row buffers of m_row_buffer_size bytes
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
