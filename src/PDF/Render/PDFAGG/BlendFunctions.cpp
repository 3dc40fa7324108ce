/*
 * Blends one source pixel into a destination pixel in place, with the colours premultiplied and
 * the source alpha stored after its n colours. BlendCodeFromMode turns a mode number into a code,
 * and ChooseBlendFunction turns that code and n into a function pointer to call for each pixel.
 * The separable modes work out one channel at a time, while the non-separable ones need all the
 * colours together. No blend function writes d[n], and the modes other than source-over read it as
 * the old destination alpha, so a caller must not update that alpha before the call.
 */
#include "PDF/Render/PDFAGG/BlendFunctions.h"

#include "PDF/Render/PDFAGG/Mul8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vqz {
namespace PDF {

namespace {

using i64 = int64_t;

// ---- source-over -----------------------------------------------------------

inline uint8_t SrcOverByte(uint32_t sc, uint32_t dc, uint32_t sa)
{
    // The clamp matters when a source colour exceeds its alpha, where the sum could pass 255 and
    // wrap.
    return static_cast<uint8_t>(std::min<uint32_t>(255, sc + Mul8(dc, 255 - sa)));
}

void SrcOver1(uint8_t* d, const uint8_t* s, int)
{
    d[0] = SrcOverByte(s[0], d[0], s[1]);
}

void SrcOver3(uint8_t* d, const uint8_t* s, int)
{
    const uint32_t sa = s[3];
    d[0] = SrcOverByte(s[0], d[0], sa);
    d[1] = SrcOverByte(s[1], d[1], sa);
    d[2] = SrcOverByte(s[2], d[2], sa);
}

void SrcOver4(uint8_t* d, const uint8_t* s, int)
{
    const uint32_t sa = s[4];
    d[0] = SrcOverByte(s[0], d[0], sa);
    d[1] = SrcOverByte(s[1], d[1], sa);
    d[2] = SrcOverByte(s[2], d[2], sa);
    d[3] = SrcOverByte(s[3], d[3], sa);
}

void SrcOverN(uint8_t* d, const uint8_t* s, int n)
{
    const uint32_t sa = s[n];
    for (int i = 0; i < n; ++i)
        d[i] = SrcOverByte(s[i], d[i], sa);
}

// ---- separable modes: one channel at a time --------------------------------
// Each takes Sc, Dc, Sa, Da and returns the new Dc.

uint8_t Multiply(i64 sc, i64 dc, i64 sa, i64 da)
{
    // The cast has no clamp: the sum fits a byte as long as no colour exceeds its own alpha. With
    // both pixels opaque only dc * sc / 255 is left, so 128 on 128 gives 64.
    return static_cast<uint8_t>(Div255(dc * (sc + 255 - sa) + sc * (255 - da)));
}

uint8_t Screen(i64 sc, i64 dc, i64, i64)
{
    return static_cast<uint8_t>(sc + dc - Mul8(static_cast<uint32_t>(sc), static_cast<uint32_t>(dc)));
}

// Both branches add the parts where only one pixel covers. They meet at the threshold: with 2 * sc
// = sa each one's shared part comes to sa * dc, so switching there makes no jump.
uint8_t HardLightFormula(i64 sc, i64 dc, i64 sa, i64 da, bool low)
{
    if (low)
        return static_cast<uint8_t>(Div255(dc * (2 * sc + 255 - sa) + sc * (255 - da)));
    return static_cast<uint8_t>(Div255(sc * (255 - da) + dc * (255 - sa) + sa * da - 2 * (da - dc) * (sa - sc)));
}

uint8_t Overlay(i64 sc, i64 dc, i64 sa, i64 da)
{
    // Overlay is hard light with the choice made by the destination: 2 * dc < da asks whether its
    // colour, freed of alpha, is below one half.
    return HardLightFormula(sc, dc, sa, da, 2 * dc < da);
}

uint8_t HardLight(i64 sc, i64 dc, i64 sa, i64 da)
{
    return HardLightFormula(sc, dc, sa, da, 2 * sc < sa);
}

uint8_t Darken(i64 sc, i64 dc, i64 sa, i64 da)
{
    // Comparing da * sc with sa * dc compares sc / sa with dc / da without dividing, so a zero
    // alpha needs no special case.
    return static_cast<uint8_t>(Div255(dc * (255 - sa) + std::min(da * sc, sa * dc) + sc * (255 - da)));
}

uint8_t Lighten(i64 sc, i64 dc, i64 sa, i64 da)
{
    return static_cast<uint8_t>(Div255(dc * (255 - sa) + std::max(da * sc, sa * dc) + sc * (255 - da)));
}

uint8_t ColorDodge(i64 sc, i64 dc, i64 sa, i64 da)
{
    if (dc == 0)
        return static_cast<uint8_t>(Div255(sc * (255 - da)));
    // The first test asks whether the dodged colour stays below full; sc < sa keeps the divisor
    // above zero. Opaque, sc = 102 and dc = 51 give 255 * 51 * 255 / 153 = 21675, which is 85
    // after Div255.
    if (da * sc + dc * sa < sa * da && sc < sa)
        return static_cast<uint8_t>(Div255(dc * (255 - sa) + sa * dc * sa / (sa - sc) + sc * (255 - da)));
    return static_cast<uint8_t>(Div255(sa * da + sc * (255 - da) + dc * (255 - sa)));
}

uint8_t ColorBurn(i64 sc, i64 dc, i64 sa, i64 da)
{
    // White stays white even under a black source; without this, sc = 0 would skip the quotient
    // below and give 255 - sa.
    if (dc == 255)
        return 255;
    i64 sum = sc * (255 - da) + dc * (255 - sa);
    const i64 diff = da * sc + dc * sa - sa * da;
    // A burn that falls to zero or below adds nothing, and sc > 0 guards the division. Opaque, sc
    // = 153 and dc = 204 give diff = 26010, then 43350, and so 170.
    if (diff > 0 && sc > 0)
        sum += diff * sa / sc;
    return static_cast<uint8_t>(Div255(sum));
}

uint8_t SoftLight(i64 sc, i64 dc, i64 sa, i64 da)
{
    const double s = sc / 255.0, d = dc / 255.0, a = sa / 255.0, b = da / 255.0;
    const double db = b > 0 ? d / b : 0.0;  // the compositor never calls with Da = 0
    const double k = (1.0 - db) * (2.0 * s - a);
    double v;
    if (2.0 * s < a)
        v = d * (a + k) + s * (1.0 - b) + d * (1.0 - a);
    else if (b >= 8.0 * d)
        v = d * (a + k * (3.0 - 8.0 * db)) + s * (1.0 - b) + d * (1.0 - a);
    else
        v = (std::sqrt(db) * b - d) * (2.0 * s - a) + d * a + s * (1.0 - b) + d * (1.0 - a);
    const double r = v * 255.0 + 0.5;
    // Written as a negated comparison so that a NaN also gives 0 and never reaches the cast.
    if (!(r > 0.0))
        return 0;
    return r >= 255.0 ? 255 : static_cast<uint8_t>(r);
}

uint8_t Difference(i64 sc, i64 dc, i64 sa, i64 da)
{
    // The smaller product is divided before it is doubled, so rounding is doubled too; the clamp
    // below keeps the result from wrapping. Opaque, 200 on 50 gives 250 - 2 * 50 = 150.
    const i64 r = static_cast<i64>(Div255(std::min(sc * da, dc * sa)));
    const i64 v = sc + dc - 2 * r;
    return static_cast<uint8_t>(std::clamp<i64>(v, 0, 255));
}

uint8_t Exclusion(i64 sc, i64 dc, i64 sa, i64 da)
{
    // The first term is negative when dc is over half of da, so this needs signed arithmetic.
    return static_cast<uint8_t>(Div255((da - 2 * dc) * sc + sa * dc + sc * (255 - da) + dc * (255 - sa)));
}

// Wraps a one-channel formula as a whole-pixel function. F is a template argument, so each mode
// gets its own function whose address can be returned.
template <uint8_t (*F)(i64, i64, i64, i64)>
void Separable(uint8_t* d, const uint8_t* s, int n)
{
    const i64 sa = s[n], da = d[n];
    for (int i = 0; i < n; ++i)
        d[i] = F(s[i], d[i], sa, da);
}

// ---- non-separable modes ---------------------------------------------------
// Colours are (blue, green, red) = indices 0, 1, 2 as ints.

int Lum(const int* c)
{
    // The weights add up to 256, so a grey keeps its value and adding d to every channel moves the
    // result by exactly d, which SetLum relies on.
    return (77 * c[2] + 151 * c[1] + 28 * c[0] + 128) >> 8;
}

int Sat(const int* c)
{
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// c = l + (c - l) * num / den in 16.16 fixed point with rounding.
void ScaleAround(int* c, int l, int num, int den)
{
    if (den <= 0)
        return;
    const i64 f = (static_cast<i64>(num) << 16) / den;
    for (int i = 0; i < 3; ++i)
        c[i] = l + static_cast<int>(((static_cast<i64>(c[i] - l) * f) + 0x8000) >> 16);
}

// Pulls the channels towards l until they fit 0..255, which keeps their order and nearly keeps the
// luminosity. l must itself lie in 0..255. Around l = 80, the channels -20, 100, 200 are scaled by
// 80 / 100 to 0, 96, 176.
void ClipToRange(int* c, int l)
{
    const int mn = std::min({c[0], c[1], c[2]});
    const int mx = std::max({c[0], c[1], c[2]});
    if (mn < 0 && mx > 255) {
        // Scale around l so that the lowest lands on 0 and the highest on
        // 255; the smaller of the two factors wins.
        const double f0 = static_cast<double>(l) / (l - mn);
        const double f1 = static_cast<double>(255 - l) / (mx - l);
        if (f0 <= f1)
            ScaleAround(c, l, l, l - mn);
        else
            ScaleAround(c, l, 255 - l, mx - l);
    } else if (mn < 0) {
        ScaleAround(c, l, l, l - mn);
    } else if (mx > 255) {
        ScaleAround(c, l, 255 - l, mx - l);
    }
    // The fixed-point factor is truncated and the products rounded, so a channel may still miss
    // the range slightly.
    for (int i = 0; i < 3; ++i)
        c[i] = std::clamp(c[i], 0, 255);
}

void SetLum(int* c, int l)
{
    const int d = l - Lum(c);
    for (int i = 0; i < 3; ++i)
        c[i] += d;
    ClipToRange(c, l);
}

// Scales the distances from the luminosity so that the spread becomes s: a spread of 100 with s =
// 50 halves them. Clipping afterwards can leave the spread smaller than s.
void SetSat(int* c, int s)
{
    const int mx = std::max({c[0], c[1], c[2]});
    const int mn = std::min({c[0], c[1], c[2]});
    if (mx == mn)
        return;  // grey stays grey
    const int l = Lum(c);
    ScaleAround(c, l, s, mx - mn);
    ClipToRange(c, l);
}

// Needs n of 3 or 4, which ChooseBlendFunction ensures: the arrays hold four channels and Lum and
// Sat read three.
template <int Code>
void NonSeparable(uint8_t* d, const uint8_t* s, int n)
{
    const int sa = s[n], da = d[n];
    int sc[4], dc[4], pd[4], ps[4];
    for (int i = 0; i < n; ++i) {
        ps[i] = s[i];
        pd[i] = d[i];
    }
    if (n == 4) {  // cyan, magenta, yellow take the places of red, green, blue
        std::swap(ps[0], ps[2]);
        std::swap(pd[0], pd[2]);
    }
    for (int i = 0; i < n; ++i) {
        // The mode formulas need colours freed of alpha. Zero alpha is caught before the division,
        // and the minimum handles a colour larger than its alpha.
        sc[i] = sa == 255 ? ps[i] : (sa == 0 ? 0 : std::min(255, ps[i] * 255 / sa));
        dc[i] = da == 255 ? pd[i] : (da == 0 ? 0 : std::min(255, pd[i] * 255 / da));
    }
    int b[4];
    if constexpr (Code == e_blend_luminosity) {
        b[0] = dc[0], b[1] = dc[1], b[2] = dc[2];
        SetLum(b, Lum(sc));
    } else if constexpr (Code == e_blend_color) {
        b[0] = sc[0], b[1] = sc[1], b[2] = sc[2];
        SetLum(b, Lum(dc));
    } else if constexpr (Code == e_blend_hue) {
        b[0] = sc[0], b[1] = sc[1], b[2] = sc[2];
        SetLum(b, Lum(dc));
        // Must follow SetLum, since SetSat keeps the luminosity it finds in b.
        SetSat(b, Sat(dc));
    } else {
        b[0] = dc[0], b[1] = dc[1], b[2] = dc[2];
        SetSat(b, Sat(sc));
    }
    // The fourth channel takes no part in Lum or Sat; it is taken whole from one of the pixels.
    if (n == 4)
        b[3] = Code == e_blend_luminosity ? sc[3] : dc[3];

    const uint32_t sada = static_cast<uint32_t>(sa * da / 255);
    const int new_alpha = static_cast<int>(Union8(sa, da));
    int out[4];
    for (int i = 0; i < n; ++i) {
        // The blended colour counts where both pixels cover; the premultiplied originals fill in
        // where only one does. Capping at new_alpha keeps the result validly premultiplied.
        const uint32_t v = Mul8(sada, static_cast<uint32_t>(b[i])) +
                           Div255(static_cast<i64>(pd[i]) * (255 - sa) + static_cast<i64>(ps[i]) * (255 - da));
        out[i] = std::min<int>({255, static_cast<int>(v), new_alpha});
    }
    if (n == 4)
        std::swap(out[0], out[2]);
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(out[i]);
}

} // namespace

void BlendNothing(uint8_t*, const uint8_t*, int) {}

bool BlendCodeFromMode(uint32_t blend_mode, uint8_t& code)
{
    static constexpr uint8_t kCodes[17] = {
        e_blend_src_over,    e_blend_src_over,   e_blend_multiply,   e_blend_screen,     e_blend_difference,
        e_blend_darken,      e_blend_lighten,    e_blend_color_dodge, e_blend_color_burn, e_blend_exclusion,
        e_blend_hard_light,  e_blend_overlay,    e_blend_soft_light, e_blend_luminosity, e_blend_hue,
        e_blend_saturation,  e_blend_color};
    // Keeps the index inside the 17 entries; on failure code is left unchanged.
    if (blend_mode > 16)
        return false;
    code = kCodes[blend_mode];
    return true;
}

// Returns null for an unknown code, and for the four non-separable modes unless n is 3 or 4, so
// the result needs a check before use.
BlendFunction ChooseBlendFunction(int code, int n)
{
    switch (code) {
    case e_blend_src_over:
        return n == 1 ? SrcOver1 : n == 3 ? SrcOver3 : n == 4 ? SrcOver4 : SrcOverN;
    case e_blend_multiply: return Separable<Multiply>;
    case e_blend_screen: return Separable<Screen>;
    case e_blend_overlay: return Separable<Overlay>;
    case e_blend_darken: return Separable<Darken>;
    case e_blend_lighten: return Separable<Lighten>;
    case e_blend_color_dodge: return Separable<ColorDodge>;
    case e_blend_color_burn: return Separable<ColorBurn>;
    case e_blend_hard_light: return Separable<HardLight>;
    case e_blend_soft_light: return Separable<SoftLight>;
    case e_blend_difference: return Separable<Difference>;
    case e_blend_exclusion: return Separable<Exclusion>;
    case e_blend_luminosity:
    case e_blend_hue:
    case e_blend_saturation:
    case e_blend_color:
        if (n != 3 && n != 4)
            return nullptr;
        switch (code) {
        case e_blend_luminosity: return NonSeparable<e_blend_luminosity>;
        case e_blend_hue: return NonSeparable<e_blend_hue>;
        case e_blend_saturation: return NonSeparable<e_blend_saturation>;
        default: return NonSeparable<e_blend_color>;
        }
    default:
        return nullptr;
    }
}

// Compares addresses, so SrcOverN, chosen for other channel counts, answers false although it
// blends source-over too.
bool IsNormalBlendFunction(BlendFunction f)
{
    return f == SrcOver1 || f == SrcOver3 || f == SrcOver4;
}

bool IsNormalBlendFunction34(BlendFunction f)
{
    return f == SrcOver3 || f == SrcOver4;
}

} // namespace PDF
} // namespace vqz
