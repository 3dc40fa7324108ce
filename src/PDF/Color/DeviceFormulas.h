// The device-colour conversions shared by the colour spaces: the engine's
// default transforms while colour management is on, and the fixed formulas
// used wherever no transform converts a colour. Components lie in [0, 1].
#pragma once

namespace vqz {
namespace CMS {
class CMSBase;
class ColorTransform;
} // namespace CMS
namespace PDF {
namespace Color {

// v limited to [0, 1] (NaN stays NaN).
inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The engine's default transform that `getter` names, or null when colour
// management is off or the engine has no such transform.
CMS::ColorTransform* EngineTransform(CMS::ColorTransform* (CMS::CMSBase::*getter)());

// 1 - r, 1 - g, 1 - b (each limited to [0, 1]) with the common part moved to
// black: c' - k, m' - k, y' - k, k where k is the smallest of the three.
void RGBToCMYK(double r, double g, double b, double cmyk[4]);

// Multilinear interpolation between the sRGB values of the 16 corners of the
// CMYK cube; each channel limited to [0, 1].
void CMYKToRGB(double c, double m, double y, double k, double rgb[3]);

// 0.299 r + 0.587 g + 0.114 b (not limited).
double RGBToGray(double r, double g, double b);

// 1 - k - 0.299 c - 0.587 m - 0.114 y, limited to [0, 1].
double CMYKToGray(double c, double m, double y, double k);

} // namespace Color
} // namespace PDF
} // namespace vqz
