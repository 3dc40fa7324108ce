// Source-over compositing of one premultiplied blue-green-red-alpha colour
// into runs of 4-byte pixels: the kernel of ordinary fills.
//
// The pixel format uses it instead of the render state's per-pixel
// compositor when the render state says that nothing but Normal blending
// into a BGRA target is in force (RenderState::IsFastNormal): no soft mask,
// shape or group layers, knockout, overprint, plates or flattening id map.
// The results are byte for byte those of RenderState::CompositeSpan for
// that state: with f the cover, the source becomes s' = mul(s, f) (alpha
// a = mul(sa, f)); a = 0 paints nothing; over a pixel of alpha 0 the source is
// copied; otherwise each colour byte becomes min(255, s' + mul(d, 255 - a))
// and the alpha a + da - mul(a, da).
//
// Every routine has a plain C++ twin (the *Scalar functions); the SSE2 ones
// are used on x86-64, and a test holds them to the same bytes.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

class NormalSpanBlender {
public:
    // len pixels at dst with one cover; a fully covered opaque colour is one
    // 32-bit store per pixel.
    static void BlendHLine(uint8_t* dst, unsigned len, const uint8_t* color, uint8_t cover);
    // len pixels at dst with one cover per pixel.
    static void BlendSolidSpan(uint8_t* dst, unsigned len, const uint8_t* color, const uint8_t* covers);
    // One colour record per pixel, `stride` bytes apart; covers per pixel, or
    // the single cover when covers is null.
    static void BlendColorSpan(uint8_t* dst, unsigned len, const uint8_t* colors, unsigned stride,
                               const uint8_t* covers, uint8_t cover);

    // The twins of BlendSolidSpan, exposed so that tests can hold them to
    // the same bytes. BlendSolidSpanSse2 is the scalar one off x86-64;
    // BlendSolidSpanAvx2 takes opaque colours eight pixels at a time on
    // processors with AVX2 (HasAvx2Kernel), else it is BlendSolidSpanSse2.
    static void BlendSolidSpanScalar(uint8_t* dst, unsigned len, const uint8_t* color, const uint8_t* covers);
    static void BlendSolidSpanSse2(uint8_t* dst, unsigned len, const uint8_t* color, const uint8_t* covers);
    static void BlendSolidSpanAvx2(uint8_t* dst, unsigned len, const uint8_t* color, const uint8_t* covers);
    static bool HasSse2();
    static bool HasAvx2Kernel();
};

} // namespace PDF
} // namespace vqz
