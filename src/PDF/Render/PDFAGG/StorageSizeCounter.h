// The size a shape takes in the anti-aliasing library's serialised scanline
// storage, used to tell how much of a shape another shape hides.
#pragma once

#include <cstdint>

#include "PDF/Render/PDFAGG/AggTypes.h"

namespace vqz {
namespace PDF {

// A row renderer that counts the bytes the rows would take in the serialised
// scanline storage, without its 16-byte header: per row its size, y and span
// count, per span x and length, then one cover (solid span) or one per pixel.
struct StorageSizeCounter {
    uint64_t bytes = 0;
    void prepare() {}
    template <class Scanline>
    void render(const Scanline& sl)
    {
        bytes += 3 * sizeof(int32_t);
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span)
            bytes += 2 * sizeof(int32_t) + (span->len < 0 ? 1u : static_cast<unsigned>(span->len));
    }
};

// Whether a part of `shape` taking `outside_bytes` of storage is more than
// `threshold` of the whole shape (swept again here to measure it). A part of
// no bytes never is.
bool OutsideShareExceeds(Rasterizer& shape, uint64_t outside_bytes, double threshold);

} // namespace PDF
} // namespace vqz
