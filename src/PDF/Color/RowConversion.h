// Row conversions built from a space's single-colour conversion.
//
// A row is 8-bit interleaved pixels of `n` bytes each (`bytes` counts input
// bytes); every pixel becomes `out_n` bytes trunc(255 v). Output and input
// may share one buffer: a row whose pixels grow is walked from its end, one
// whose pixels shrink from its start, so nothing is overwritten before it is
// read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpaceImpl.h"

namespace vqz {
namespace PDF {
namespace Color {

// Each pixel's components are `component(byte, index)`; `convert(src, dst)`
// gives its output colour.
template <class Component, class Convert>
void ConvertRowPerPixel(const uint8_t* in, int bytes, uint8_t* out, int n, int out_n,
                        Component component, Convert convert) {
    if (n <= 0 || bytes < n) return;
    const int pixels = bytes / n;
    ColorValue src, dst;
    src.Resize(n);
    const bool backwards = out_n >= n;
    for (int k = 0; k < pixels; ++k) {
        const int px = backwards ? pixels - 1 - k : k;
        const uint8_t* p = in + static_cast<ptrdiff_t>(px) * n;
        for (int i = 0; i < n; ++i) src[static_cast<size_t>(i)] = component(p[i], i);
        convert(src, dst);
        uint8_t* o = out + static_cast<ptrdiff_t>(px) * out_n;
        for (int i = 0; i < out_n; ++i) o[i] = ComponentToByte(dst[static_cast<size_t>(i)]);
    }
}

// The same with the components byte / 255 and a one-pixel cache: a pixel
// whose bytes equal those of the pixel converted just before repeats its
// output without converting again (runs of one colour in images of tint
// spaces, whose tint transforms are costly). At most kMaxColorants bytes a
// pixel.
template <class Convert>
void ConvertRowCached(const uint8_t* in, int bytes, uint8_t* out, int n, int out_n,
                      Convert convert) {
    constexpr int kMaxColorants = 32;
    if (n <= 0 || n > kMaxColorants || bytes < n) return;
    const int pixels = bytes / n;
    ColorValue src, dst;
    src.Resize(n);
    uint8_t last_in[kMaxColorants];
    uint8_t last_out[4] = {0, 0, 0, 0};
    bool have_last = false;
    const bool backwards = out_n >= n;
    for (int k = 0; k < pixels; ++k) {
        const int px = backwards ? pixels - 1 - k : k;
        const uint8_t* p = in + static_cast<ptrdiff_t>(px) * n;
        uint8_t* o = out + static_cast<ptrdiff_t>(px) * out_n;
        if (!have_last || std::memcmp(p, last_in, static_cast<size_t>(n)) != 0) {
            std::memcpy(last_in, p, static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) src[static_cast<size_t>(i)] = p[i] * (1.0 / 255.0);
            convert(src, dst);
            for (int i = 0; i < out_n; ++i) last_out[i] = ComponentToByte(dst[static_cast<size_t>(i)]);
            have_last = true;
        }
        std::memcpy(o, last_out, static_cast<size_t>(out_n));
    }
}

} // namespace Color
} // namespace PDF
} // namespace vqz
