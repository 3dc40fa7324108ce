#include "PDF/Render/PDFAGG/StrokeStyle.h"

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {

namespace {
constexpr double kDiag = 0.707106781;
constexpr double kPi = 3.14159265358979323846;
} // namespace

double StrokeStyle::RenderScale(double a, double b, double c, double d)
{
    const double x = (a + b) * kDiag;
    const double y = (c + d) * kDiag;
    return std::sqrt(x * x + y * y);
}

double StrokeStyle::DiagonalScale(double a, double b, double c, double d)
{
    const double x = (a + c) * kDiag;
    const double y = (b + d) * kDiag;
    return std::sqrt(x * x + y * y);
}

StrokeStyle::Width StrokeStyle::ComputeWidth(double line_width, double s, double d, bool hint,
                                             bool thin_line_1, bool thin_line_2, bool glyph_outline)
{
    Width out;
    // A matrix that collapses the path leaves nothing to stroke, and a
    // non-finite scale or width cannot be drawn at all.
    if (!std::isfinite(line_width) || !std::isfinite(s) || !std::isfinite(d) || !(d > 0))
        return out;
    const double w = std::fabs(line_width);
    double x;
    if (w == 0) {
        x = hint && thin_line_1 ? kHintedHairline : kHairline;
        if (s < 1)
            x *= std::sqrt(s);
    } else {
        x = w * d;
        if (x > 1)
            out.fine_angles = true;
        if (x < 1 && thin_line_2 && !glyph_outline)
            x = s < 1 ? std::sqrt(s) : 1.0;
    }
    x = std::min(x, kMaxDeviceWidth);
    if (!(x > 0) || !std::isfinite(x))
        return out;
    out.draw = true;
    out.device = x;
    out.user = x / d;
    if (!std::isfinite(out.user) || !(out.user > 0))
        out.draw = false;
    return out;
}

double StrokeStyle::BorderWidth(double width, double s, bool thin_line_2)
{
    if (!std::isfinite(width) || !std::isfinite(s))
        return 0;
    const double w = width * s;
    if (!(w >= 1e-10))
        return 0;
    if (thin_line_2 && w < 1)
        return 1;
    return std::min(w, kMaxDeviceWidth);
}

double StrokeStyle::MiterLimit(double limit)
{
    if (!std::isfinite(limit))
        return kDefaultMiterLimit;
    return std::clamp(limit, kMinMiterLimit, kMaxMiterLimit);
}

double StrokeStyle::OutlineReach(double width, double miter_limit, double stretch)
{
    return 0.5 * width * (std::max(miter_limit, 2.0) + 1) * stretch;
}

int StrokeStyle::RoundCapSteps(double device_width)
{
    // The anti-aliasing library's stroker: the angle whose chord stays an
    // eighth of a pixel from the arc, and as many whole steps of it as fit
    // in half a turn.
    const double r = device_width / 2;
    if (!(r > 0))
        return 0;
    const double step = 2 * std::acos(r / (r + 0.125));
    constexpr double kMost = 1 << 20;  // a line a million pixels wide takes a few thousand
    return static_cast<int>(step > 0 ? std::min(std::floor(kPi / step), kMost) : kMost);
}

bool StrokeStyle::MapCap(int pdf_cap, Cap& out)
{
    if (pdf_cap < 0 || pdf_cap > 2)
        return false;
    out = static_cast<Cap>(pdf_cap);
    return true;
}

bool StrokeStyle::MapJoin(int pdf_join, Join& out)
{
    if (pdf_join < 0 || pdf_join > 2)
        return false;
    out = static_cast<Join>(pdf_join);
    return true;
}

} // namespace PDF
} // namespace vqz
