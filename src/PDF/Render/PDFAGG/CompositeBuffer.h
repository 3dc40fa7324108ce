// The pixel loops that bring a render into the caller's buffer.
//
// The page renderer draws either straight into the caller's buffer or into a
// buffer of its own; in the second case CompositeBuffer lays the own buffer
// over the caller's pixels, over a background colour or a grey checkerboard,
// converting between the colour models on the way. The same loops merge
// transparency-group buffers.
//
// Pixel layouts (8 bits per component):
//  - BGRA (4): blue, green, red, alpha, colour premultiplied by alpha;
//  - CMYKA (5): the renderer's working form holds the complement of each ink
//    (255 - ink) premultiplied by alpha, then alpha; a caller's CMYKA buffer
//    holds the inks themselves and alpha;
//  - gray and alpha (2): gray, then alpha (caller buffers only).
//
// Rows of the caller's buffer follow its stride, which may be padded or
// negative (rows going upward in memory: the first image row then lies at
// buffer + (height - 1) * |stride|). Rows of the own buffer are width *
// components bytes rounded up to a multiple of 4.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "PDF/Render/PDFAGG/Mul8.h"

namespace vqz {
namespace PDF {

// mul255: the 8-bit product x * y / 255, rounded to nearest.
inline uint8_t Mul255(uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(Mul8(x, y));
}

// The alpha of a source with alpha a laid over a destination with alpha v.
inline uint8_t UnionAlpha(uint32_t a, uint32_t v) {
    return static_cast<uint8_t>(Union8(a, v));
}

// The grey level of the transparency checkerboard at column x, row y (both
// already moved by the checkerboard offset): squares of 7 pixels, 204 and 253.
uint8_t CheckerboardLevel(int32_t x, int32_t y);

// The separation plates of a render, as far as the composite needs them (the
// render state implements it for the page renderer).
class PlateSource {
public:
    virtual ~PlateSource() = default;
    // Readies the plate tables for mode 3 (RGB) or 4 (CMYK); false when no
    // plate has data to show.
    virtual bool PreparePlateTables(int32_t mode) = 0;
    // The plates' colour of pixel `index` (row-major over the render size)
    // under own alpha `alpha`: RGB(A) in mode 3, CMYK inks and alpha in mode
    // 4, written to `out` (5 bytes). False when no plate contributed.
    virtual bool ComposePlatesPixel(uint8_t* out, size_t index, uint8_t alpha) = 0;
};

// How the area under transparent own pixels is filled.
enum CompositeBackground : int32_t {
    e_background_white = 0,         // opaque white
    e_background_color = 1,         // the background colour (premultiplied first)
    e_background_checkerboard = 2,  // the grey checkerboard
};

struct CompositeRequest {
    // The caller's buffer.
    uint8_t* dst = nullptr;
    int32_t dst_width = 0;
    int32_t dst_height = 0;
    int64_t dst_stride = 0;  // bytes; 0 means width * components; may be negative
    int32_t dst_comps = 4;   // 2, 4 or 5

    // The own buffer (rows width * comps rounded up to a multiple of 4).
    const uint8_t* src = nullptr;
    int32_t src_width = 0;
    int32_t src_height = 0;
    int32_t src_comps = 4;  // 4 or 5

    int32_t background_mode = e_background_white;
    uint8_t background[4] = {255, 255, 255, 255};  // red, green, blue, alpha

    bool composite = true;    // false: copy or convert without background
    bool demultiply = false;  // divide colour by alpha in the result
    bool working_format = false;  // keep the CMYK working form in a CMYKA destination

    int32_t checker_x = 0;  // checkerboard offset
    int32_t checker_y = 0;

    // Tested before every row (except by the BGRA-to-BGRA loop): a set byte
    // stops the loop at once.
    const std::atomic<uint8_t>* lock_wanted = nullptr;
    const volatile uint8_t* cancel = nullptr;

    PlateSource* plates = nullptr;
};

// Runs the loop for the pair of layouts. False when nothing was written: no
// caller buffer, an empty one, a caller buffer that is the own buffer, sizes
// that differ, a caller stride too small for its rows, or a pair of layouts
// without a loop. True when a loop ran (also when it was interrupted).
bool CompositeBuffer(const CompositeRequest& request);

// Divides colour by alpha in place for every pixel whose alpha lies between
// 1 and 254: blue, green and red with 4 components, the four inks with 5;
// other component counts are left alone. Rows follow `stride` (its absolute
// value, from `buffer` on; 0 means width * components).
void DemultiplyBuffer(uint8_t* buffer, int32_t width, int32_t height, int64_t stride,
                      int32_t comps);

} // namespace PDF
} // namespace vqz
