/*
 * Sweeps a whole shape through a StorageSizeCounter to judge what share of it a given byte count
 * makes up.
 */
#include "PDF/Render/PDFAGG/StorageSizeCounter.h"

namespace vqz {
namespace PDF {

bool OutsideShareExceeds(Rasterizer& shape, uint64_t outside_bytes, double threshold)
{
    if (outside_bytes == 0)
        return false;
    StorageSizeCounter whole;
    ScanlineAA row;
    if (shape.rewind_scanlines()) {
        row.reset(shape.min_x(), shape.max_x());
        while (shape.sweep_scanline(row))
            whole.render(row);
    }
    // A shape without rows measures zero bytes and must not reach the division.
    return whole.bytes > 0 &&
           static_cast<double>(outside_bytes) / static_cast<double>(whole.bytes) > threshold;
}

} // namespace PDF
} // namespace vqz
