// Inverts the colour of 32-bit BGRA pixels in place, keeping alpha.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

struct BitmapView;

class BitInverter {
public:
    // The view's rows must be a multiple of 4 bytes apart ("This only works
    // on stride alignments divisible by 4"); a negative stride means rows go
    // upward in memory from the last row at `buffer`.
    explicit BitInverter(const BitmapView& view);

    // Inverts blue, green and red of the pixels in columns x .. x + width - 1
    // and rows y .. y + height - 1, cut to the bitmap.
    void Invert(int32_t x, int32_t y, int32_t width, int32_t height);

private:
    const BitmapView& m_view;
};

} // namespace PDF
} // namespace vqz
