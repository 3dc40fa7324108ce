/*
 * Supplies the device conversions: a lookup of the engine's transform, and fixed formulas for when
 * there is none. The formulas keep no state and work on plain doubles.
 */
#include "PDF/Color/DeviceFormulas.h"

#include <algorithm>

#include "CMS/CMSBase.h"
#include "PDF/Resource.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {

// R, G, B of each corner of the CMYK cube, indexed by C*8 + M*4 + Y*2 + K.
constexpr double kCorners[16][3] = {
    {1, 1, 1},                     // 0 0 0 0 white
    {0.1373, 0.1216, 0.1255},      // 0 0 0 1 black
    {1, 0.949, 0},                 // 0 0 1 0 yellow
    {0.1098, 0.102, 0},            // 0 0 1 1
    {0.9255, 0, 0.549},            // 0 1 0 0 magenta
    {0.1412, 0, 0},                // 0 1 0 1
    {0.9294, 0.1098, 0.1412},      // 0 1 1 0 red
    {0.1333, 0, 0},                // 0 1 1 1
    {0, 0.6784, 0.9373},           // 1 0 0 0 cyan
    {0, 0.0588, 0.1412},           // 1 0 0 1
    {0, 0.651, 0.3137},            // 1 0 1 0 green
    {0, 0.0745, 0},                // 1 0 1 1
    {0.1804, 0.1922, 0.5725},      // 1 1 0 0 blue
    {0, 0, 0.0078},                // 1 1 0 1
    {0.2118, 0.2119, 0.2235},      // 1 1 1 0
    {0, 0, 0},                     // 1 1 1 1
};

} // namespace

CMS::ColorTransform* EngineTransform(CMS::ColorTransform* (CMS::CMSBase::*getter)()) {
    CMS::CMSBase* cms = Resource::GetCMS();
    return cms ? (cms->*getter)() : nullptr;
}

// For example, RGB 0.2, 0.5, 0.6 gives c, m, y of 0.8, 0.5, 0.4; k is 0.4, so the result is 0.4,
// 0.1, 0, 0.4.
void RGBToCMYK(double r, double g, double b, double cmyk[4]) {
    const double c = Clamp01(1 - r);
    const double m = Clamp01(1 - g);
    const double y = Clamp01(1 - b);
    const double k = std::min({c, m, y});
    cmyk[0] = c - k;
    cmyk[1] = m - k;
    cmyk[2] = y - k;
    cmyk[3] = k;
}

void CMYKToRGB(double c, double m, double y, double k, double rgb[3]) {
    const double in[4] = {c, m, y, k};
    double sum[3] = {0, 0, 0};
    for (int corner = 0; corner < 16; ++corner) {
        double weight = 1;
        for (int axis = 0; axis < 4; ++axis) {
            // Axis 0 (cyan) tests bit 3 and axis 3 (black) bit 0, matching the index order of
            // kCorners.
            const bool one = (corner >> (3 - axis)) & 1;
            weight *= one ? in[axis] : 1 - in[axis];
        }
        // The 16 weights add up to 1. Cyan 0.5 alone weights corners 0 and 8 by half each, giving
        // about 0.5, 0.839, 0.969.
        for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * kCorners[corner][ch];
    }
    for (int ch = 0; ch < 3; ++ch) rgb[ch] = Clamp01(sum[ch]);
}

double RGBToGray(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

double CMYKToGray(double c, double m, double y, double k) {
    // Heavy ink sums fall below 0 and are limited to black.
    return Clamp01(1 - k - 0.299 * c - 0.587 * m - 0.114 * y);
}

} // namespace Color
} // namespace PDF
} // namespace vqz
