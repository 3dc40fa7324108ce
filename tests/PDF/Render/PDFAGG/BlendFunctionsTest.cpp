/*
 * Checks blending of premultiplied byte pixels against the same formulas worked out in doubles.
 * The byte multiply helpers are compared with a correctly rounded product, then blend functions
 * are picked by code and channel count and run on pixels of n colour bytes followed by alpha. The
 * destination is both backdrop and result, so each call gets a freshly filled one. The last tests
 * pin which choices give a function and how mode numbers become codes.
 */
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/Mul8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vqz::PDF {
namespace {

TEST(Mul8, ExactRoundedProductForAllBytePairs)
{
    for (uint32_t x = 0; x < 256; ++x) {
        for (uint32_t y = 0; y < 256; ++y) {
            // 255 is odd, so x * y / 255 never ends in exactly .5 and the rounding has no ties;
            // 128 * 200 / 255 = 100.39 gives 100.
            const uint32_t expected = static_cast<uint32_t>(std::floor(x * y / 255.0 + 0.5));
            ASSERT_EQ(Mul8(x, y), expected) << x << " * " << y;
            ASSERT_EQ(Div255(static_cast<int64_t>(x) * y), expected) << x << " * " << y;
            ASSERT_EQ(Union8(x, y), x + y - expected);
        }
    }
}

TEST(Mul8, SumsAreLimitedAndNegativeSumsGiveZero)
{
    EXPECT_EQ(Div255(3 * 255 * 255), 255u);
    EXPECT_EQ(Div255(-5), 0u);
    EXPECT_EQ(Div255(0), 0u);
}

// ---- separable modes against the compositing formula in doubles -----------

struct Px {
    // One channel of a source (sc, sa) over a backdrop (dc, da). Both alphas must be above zero,
    // because the expected value divides by them.
    int sc, sa, dc, da;
};

// Blend result B(cb, cs) of a separable mode, the way the renderer defines it.
double SeparableB(int code, double cb, double cs)
{
    switch (code) {
    case e_blend_multiply: return cb * cs;
    case e_blend_screen: return cb + cs - cb * cs;
    case e_blend_overlay: return cb <= 0.5 ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs);
    case e_blend_hard_light: return cs <= 0.5 ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs);
    case e_blend_darken: return std::min(cb, cs);
    case e_blend_lighten: return std::max(cb, cs);
    case e_blend_color_dodge:
        // The order matters where both tests hold: a black backdrop stays 0 even under a full
        // source (sc 255 over dc 0). The second test keeps the divisor 1 - cs above zero.
        if (cb == 0) return 0;
        if (cs >= 1) return 1;
        return std::min(1.0, cb / (1 - cs));
    case e_blend_color_burn:
        if (cb >= 1) return 1;
        if (cs <= 0) return 0;
        return 1 - std::min(1.0, (1 - cb) / cs);
    case e_blend_difference: return std::fabs(cb - cs);
    case e_blend_exclusion: return cb + cs - 2 * cb * cs;
    default: return 0;
    }
}

// The renderer's soft light, written out with premultiplied values.
double SoftLightValue(double s, double d, double a, double b)
{
    // s and a are the source's colour and alpha, d and b the backdrop's. k is zero at 2 * s == a,
    // so the dark and light source branches meet there without a jump.
    const double k = (1 - d / b) * (2 * s - a);
    if (2 * s < a)
        return d * (a + k) + s * (1 - b) + d * (1 - a);
    // True for a straight backdrop colour of at most 1/8: sc = sa = 100 over dc 10, da 255 comes
    // here, as 8 * 10 <= 255.
    if (b >= 8 * d)
        return d * (a + k * (3 - 8 * d / b)) + s * (1 - b) + d * (1 - a);
    return (std::sqrt(d / b) * b - d) * (2 * s - a) + d * a + s * (1 - b) + d * (1 - a);
}

double ExpectedSeparable(int code, const Px& p)
{
    const double s = p.sc / 255.0, a = p.sa / 255.0, d = p.dc / 255.0, b = p.da / 255.0;
    if (code == e_blend_soft_light)
        return SoftLightValue(s, d, a, b) * 255.0;
    // SeparableB has no case for this code and would return 0, so it is worked out here.
    if (code == e_blend_src_over)
        return std::min(255.0, (s + d * (1 - a)) * 255.0);
    const double cs = s / a, cb = d / b;
    // The source alone where the backdrop is clear, the backdrop alone where the source is clear,
    // and the blend result where both cover.
    const double v = s * (1 - b) + d * (1 - a) + a * b * SeparableB(code, cb, cs);
    return std::clamp(v, 0.0, 1.0) * 255.0;
}

TEST(BlendFunctions, SeparableModesFollowTheirFormulas)
{
    const int codes[] = {e_blend_src_over,   e_blend_multiply,   e_blend_screen,     e_blend_overlay,
                         e_blend_darken,     e_blend_lighten,    e_blend_color_dodge, e_blend_color_burn,
                         e_blend_hard_light, e_blend_soft_light, e_blend_difference, e_blend_exclusion};
    // Premultiplied backdrop/source pairs (colour <= alpha), opaque and not.
    const Px cases[] = {{128, 255, 200, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {60, 128, 90, 200},
                        {100, 100, 10, 255},  {30, 255, 30, 60},  {200, 230, 190, 240}, {5, 40, 120, 130},
                        {127, 255, 64, 255},  {250, 255, 250, 255}, {1, 255, 254, 255}, {90, 180, 45, 90}};
    for (int code : codes) {
        // The largest n, 7, fills the 8 byte buffers exactly once alpha is added.
        for (int n : {1, 3, 4, 7}) {
            const BlendFunction f = ChooseBlendFunction(code, n);
            ASSERT_NE(f, nullptr) << "code " << code << " n " << n;
            for (const Px& p : cases) {
                uint8_t dst[8], src[8];
                for (int i = 0; i < n; ++i) {
                    dst[i] = static_cast<uint8_t>(p.dc);
                    src[i] = static_cast<uint8_t>(p.sc);
                }
                dst[n] = static_cast<uint8_t>(p.da);
                src[n] = static_cast<uint8_t>(p.sa);
                f(dst, src, n);
                // Left unrounded: the tolerance accepts both bytes around it, 100 and 101 for
                // 100.39, or one step either way from a whole number.
                const double expected = ExpectedSeparable(code, p);
                for (int i = 0; i < n; ++i)
                    EXPECT_NEAR(dst[i], expected, 1.01)
                        << "code " << code << " n " << n << " sc " << p.sc << " sa " << p.sa << " dc " << p.dc
                        << " da " << p.da;
                EXPECT_EQ(dst[n], p.da) << "alpha is left to the caller";
            }
        }
    }
}

TEST(BlendFunctions, KnownValues)
{
    uint8_t d[4] = {200, 200, 200, 255};
    const uint8_t s[4] = {128, 128, 128, 255};
    // 200 * 128 / 255 = 100.39 gives 100; screen below gives 200 + 128 - 100.39 = 227.61, so 228.
    ChooseBlendFunction(e_blend_multiply, 3)(d, s, 3);
    EXPECT_EQ(d[0], 100);
    uint8_t d2[4] = {200, 200, 200, 255};
    ChooseBlendFunction(e_blend_screen, 3)(d2, s, 3);
    EXPECT_EQ(d2[0], 228);
}

// ---- non-separable modes ---------------------------------------------------

struct Rgb {
    double r, g, b;
};

double Lum(Rgb c) { return 0.30078125 * c.r + 0.58984375 * c.g + 0.109375 * c.b; }  // 77, 151, 28 / 256

// Pulls the channels towards l by one common factor until they fit 0..1. c must already have
// luminosity l: the weighted differences from l then cancel, and scaling them keeps the
// luminosity.
Rgb Clip(Rgb c, double l)
{
    const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    auto scale = [&](double f) { return Rgb{l + (c.r - l) * f, l + (c.g - l) * f, l + (c.b - l) * f}; };
    // With both ends out of range the smaller factor is taken, as the larger would leave one end
    // outside.
    if (n < 0 && x > 1)
        return scale(std::min(l / (l - n), (1 - l) / (x - l)));
    if (n < 0)
        return scale(l / (l - n));
    if (x > 1)
        return scale((1 - l) / (x - l));
    return c;
}

Rgb SetLum(Rgb c, double l)
{
    // The weights of Lum add up to 1, so this shift gives luminosity l. Blue (0, 0, 1) set to
    // 0.301 becomes (0.191, 0.191, 1.191), which Clip scales by 0.785 to (0.215, 0.215, 1).
    const double d = l - Lum(c);
    return Clip({c.r + d, c.g + d, c.b + d}, l);
}

double Sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

Rgb SetSat(Rgb c, double s)
{
    const double sat = Sat(c);
    if (sat == 0)
        return c;
    const double l = Lum(c);
    // Scaling the differences from the luminosity makes the spread s, unless Clip reduces it; s =
    // 0 gives a grey of the same luminosity.
    return Clip({l + (c.r - l) * s / sat, l + (c.g - l) * s / sat, l + (c.b - l) * s / sat}, l);
}

Rgb NonSeparableB(int code, Rgb cb, Rgb cs)
{
    switch (code) {
    case e_blend_luminosity: return SetLum(cb, Lum(cs));
    case e_blend_color: return SetLum(cs, Lum(cb));
    // Luminosity is set first, and SetSat then changes the spread around it without moving it.
    case e_blend_hue: return SetSat(SetLum(cs, Lum(cb)), Sat(cb));
    default: return SetSat(cb, Sat(cs));
    }
}

TEST(BlendFunctions, NonSeparableModesFollowTheirFormulas)
{
    struct Case {
        Rgb s, b;  // straight colours 0..1
        int sa, da;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, 255, 255},     {{0.2, 0.8, 0.4}, {0.9, 0.1, 0.3}, 255, 255},
        {{0.5, 0.5, 0.5}, {0.1, 0.7, 0.2}, 255, 255}, {{0.9, 0.8, 0.1}, {0.3, 0.3, 0.9}, 200, 150},
        {{0, 1, 0}, {1, 1, 1}, 128, 255},    {{0.05, 0.1, 0.9}, {0.95, 0.6, 0.02}, 255, 255},
    };
    for (int code : {e_blend_luminosity, e_blend_hue, e_blend_saturation, e_blend_color}) {
        const BlendFunction f = ChooseBlendFunction(code, 3);
        ASSERT_NE(f, nullptr);
        for (const Case& c : cases) {
            const double a = c.sa / 255.0, b = c.da / 255.0;
            // Bytes as the renderer holds them: blue, green, red, premultiplied.
            auto byte = [](double v) { return static_cast<uint8_t>(std::floor(v * 255 + 0.5)); };
            uint8_t src[4] = {byte(c.s.b * a), byte(c.s.g * a), byte(c.s.r * a), static_cast<uint8_t>(c.sa)};
            uint8_t dst[4] = {byte(c.b.b * b), byte(c.b.g * b), byte(c.b.r * b), static_cast<uint8_t>(c.da)};
            const Rgb B = NonSeparableB(code, c.b, c.s);
            // The three weights add up to the joint alpha: for sa 200, da 150 they are 0.323,
            // 0.127 and 0.461, together 0.911 = a + b - a * b.
            const double exp_r = (c.s.r * a * (1 - b) + c.b.r * b * (1 - a) + a * b * B.r) * 255;
            const double exp_g = (c.s.g * a * (1 - b) + c.b.g * b * (1 - a) + a * b * B.g) * 255;
            const double exp_b = (c.s.b * a * (1 - b) + c.b.b * b * (1 - a) + a * b * B.b) * 255;
            f(dst, src, 3);
            EXPECT_NEAR(dst[2], exp_r, 3.0) << "code " << code;
            EXPECT_NEAR(dst[1], exp_g, 3.0) << "code " << code;
            EXPECT_NEAR(dst[0], exp_b, 3.0) << "code " << code;
        }
    }
}

TEST(BlendFunctions, NonSeparableCmykKeepsTheRightBlack)
{
    // CMYK complements: 255 = no ink. Black of the result: the backdrop's for
    // hue/saturation/colour, the source's for luminosity.
    const uint8_t src[5] = {255, 255, 255, 100, 255};
    for (int code : {e_blend_hue, e_blend_saturation, e_blend_color, e_blend_luminosity}) {
        uint8_t dst[5] = {255, 255, 255, 200, 255};
        ChooseBlendFunction(code, 4)(dst, src, 4);
        EXPECT_EQ(dst[3], code == e_blend_luminosity ? 100 : 200) << code;
    }
}

TEST(BlendFunctions, ChoiceByCodeAndChannelCount)
{
    EXPECT_EQ(ChooseBlendFunction(e_blend_luminosity, 1), nullptr);
    EXPECT_EQ(ChooseBlendFunction(e_blend_hue, 5), nullptr);
    EXPECT_NE(ChooseBlendFunction(e_blend_color, 4), nullptr);
    EXPECT_EQ(ChooseBlendFunction(2, 3), nullptr);
    EXPECT_EQ(ChooseBlendFunction(27, 3), nullptr);
    EXPECT_TRUE(IsNormalBlendFunction(ChooseBlendFunction(3, 1)));
    EXPECT_TRUE(IsNormalBlendFunction(ChooseBlendFunction(3, 4)));
    // The answer depends on the channel count as well as the code: code 3 counts as normal for 1
    // and 4 channels, but not for 6.
    EXPECT_FALSE(IsNormalBlendFunction(ChooseBlendFunction(3, 6)));
    EXPECT_FALSE(IsNormalBlendFunction34(ChooseBlendFunction(3, 1)));
}

TEST(BlendFunctions, ModeNumbersMapToCodes)
{
    const uint8_t expected[17] = {3, 3, 14, 15, 23, 17, 18, 19, 20, 24, 21, 16, 22, 28, 29, 30, 31};
    for (uint32_t m = 0; m < 17; ++m) {
        uint8_t code = 0;
        ASSERT_TRUE(BlendCodeFromMode(m, code));
        EXPECT_EQ(code, expected[m]) << m;
    }
    // 77 is not in the table, so finding it unchanged shows that a failed lookup leaves the output
    // alone.
    uint8_t code = 77;
    EXPECT_FALSE(BlendCodeFromMode(17, code));
    EXPECT_FALSE(BlendCodeFromMode(0xFFFFFFFFu, code));
    EXPECT_EQ(code, 77);
}

} // namespace
} // namespace vqz::PDF
