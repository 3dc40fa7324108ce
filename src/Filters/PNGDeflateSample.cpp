#include "Filters/PNGDeflateSample.h"

#include <vector>

namespace vqz {
namespace Filters {
namespace PNG {

namespace {
constexpr int kSmoothLevel = 6;
constexpr int kLevel = 4;
// Magnitudes up to this are a smooth image's steps.
constexpr uint32_t kSmallStep = 2;
// Smooth: at most one large byte for this many small ones.
constexpr uint64_t kSmallPerLarge = 8;
} // namespace

void DeflateSample::AddRow(const uint8_t* row, const uint8_t* previous, size_t bytes, size_t pixel_bytes,
                           RowFilter filter)
{
    std::vector<uint8_t> filtered(bytes);
    ApplyRowFilter(filter, row, previous, bytes, pixel_bytes, filtered.data());
    for (uint8_t v : filtered) {
        const uint32_t magnitude = v < 128 ? v : 256u - v;
        if (magnitude == 0)
            ++m_zero;
        else if (magnitude <= kSmallStep)
            ++m_small;
        else
            ++m_large;
    }
    ++m_rows;
}

DeflateSettings DeflateSample::Settings(size_t pixel_bytes) const
{
    if (m_large * kSmallPerLarge <= m_small)
        return {kSmoothLevel, false};
    // Dense: fewer than half the filtered bytes are 0.
    const bool dense = 2 * m_zero < m_zero + m_small + m_large;
    return {kLevel, dense && pixel_bytes == 1};
}

} // namespace PNG
} // namespace Filters
} // namespace vqz
