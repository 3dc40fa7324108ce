// Blend functions: one per PDF blend mode and channel layout.
//
// A blend function updates the n colour bytes of a destination pixel from a
// premultiplied source record (source alpha at src[n], destination alpha at
// dst[n]). The destination's alpha byte is left to the caller, which writes
// the union s_a + d_a - mul(s_a, d_a).
//
// Blend codes follow the anti-aliasing library's compositing-operator
// numbering (source-over 3, multiply 14 ... exclusion 24) plus four codes of
// our own for the non-separable modes (luminosity 28, hue 29, saturation 30,
// colour 31).
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

using BlendFunction = void (*)(uint8_t* dst, const uint8_t* src, int n);

enum BlendCode : uint8_t {
    e_blend_src_over = 3,
    e_blend_multiply = 14,
    e_blend_screen = 15,
    e_blend_overlay = 16,
    e_blend_darken = 17,
    e_blend_lighten = 18,
    e_blend_color_dodge = 19,
    e_blend_color_burn = 20,
    e_blend_hard_light = 21,
    e_blend_soft_light = 22,
    e_blend_difference = 23,
    e_blend_exclusion = 24,
    e_blend_luminosity = 28,
    e_blend_hue = 29,
    e_blend_saturation = 30,
    e_blend_color = 31
};

// The blend code of a PDF blend-mode number (0 Compatible ... 16 Color, as
// GState::GetBlendMode numbers them); false for a number above 16, which the
// caller takes as "keep the code in force".
bool BlendCodeFromMode(uint32_t blend_mode, uint8_t& code);

// The function for a code and colour-channel count, or null when the code
// has none for that layout (non-separable modes exist only for 3 and 4
// channels; unknown codes have none).
BlendFunction ChooseBlendFunction(int code, int n);

// True for the three unrolled source-over functions (1, 3 and 4 channels).
bool IsNormalBlendFunction(BlendFunction f);
// True for the source-over functions for 3 and 4 channels only.
bool IsNormalBlendFunction34(BlendFunction f);

// The blend function that writes nothing (flattening id map present).
void BlendNothing(uint8_t* dst, const uint8_t* src, int n);

} // namespace PDF
} // namespace vqz
