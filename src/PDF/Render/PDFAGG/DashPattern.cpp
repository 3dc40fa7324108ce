#include "PDF/Render/PDFAGG/DashPattern.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vqz {
namespace PDF {

bool DashPattern::AllFiniteNonNegative(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v) || v < 0)
            return false;
    return true;
}

DashPattern DashPattern::ForStroke(const std::vector<double>& values, double phase,
                                   double user_width, bool round_cap)
{
    DashPattern p;
    if (values.empty())
        return p;  // solid
    if (!AllFiniteNonNegative(values))
        return p;  // a malformed array is ignored, as if there were none

    // An odd array is read twice over, so dashes and gaps swap on the
    // second pass.
    std::vector<double> even(values);
    if (even.size() % 2 != 0)
        even.insert(even.end(), values.begin(), values.end());

    const double width = std::isfinite(user_width) ? std::fabs(user_width) : 0;
    // A dash of length 0 is a dot. The stroker caps nothing that has no
    // length, so round caps get a length far below a pixel: the cap then
    // draws the dot.
    const double dot = round_cap ? width / 1000 : width / 100;
    double on_sum = 0;
    double last_off = 0;
    for (size_t j = 0; j + 1 < even.size() && p.m_values.size() + 2 <= kMaxValues; j += 2) {
        double on = even[j];
        const double off = even[j + 1];
        on_sum += on;
        if (on == 0 && off > 0)
            on = dot;
        p.m_values.push_back(on);
        p.m_values.push_back(off);
        last_off = off;
    }
    if (on_sum == 0 && !(last_off > 0)) {
        p.m_kind = Kind::e_invisible;
        p.m_values.clear();
        return p;
    }
    p.Finish(phase);
    return p;
}

DashPattern DashPattern::ForBorder(const std::vector<double>& values, double width)
{
    DashPattern p;
    if (values.empty())
        return p;
    if (!AllFiniteNonNegative(values))
        return p;

    const size_t n = values.size();
    double dash_sum = 0;
    double last_gap = values[0];
    for (size_t j = 0; j < n; j += 2) {
        double dash = values[j];
        const double gap = j + 1 < n ? values[j + 1] : values[0];
        if (dash == 0 && gap > 0)
            dash = width / 10;
        if (p.m_values.size() < kMaxValues) {
            p.m_values.push_back(dash);
            p.m_values.push_back(gap);
            last_gap = gap;
        }
        dash_sum += dash;
    }
    if (!(dash_sum > 0)) {
        p.m_kind = Kind::e_invisible;
        p.m_values.clear();
        return p;
    }
    // An odd array gets one more pair so that it is not simply repeated.
    if (n % 2 != 0 && p.m_values.size() < kMaxValues) {
        p.m_values.push_back(values[0]);
        p.m_values.push_back(last_gap);
    }
    p.Finish(0);
    return p;
}

void DashPattern::Finish(double phase)
{
    m_total = 0;
    for (double v : m_values)
        m_total += v;
    if (!(m_total > 0) || !std::isfinite(m_total)) {
        // Only zero lengths with an invisible result are caught earlier;
        // anything else without a usable length strokes solid.
        m_kind = Kind::e_solid;
        m_values.clear();
        m_total = 0;
        m_phase = 0;
        return;
    }
    m_kind = Kind::e_dashed;
    // The phase goes in as an offset into the pattern, in [0, total): a
    // negative phase starts that far before the pattern's start.
    if (!std::isfinite(phase))
        phase = 0;
    phase = std::fmod(phase, m_total);
    if (phase < 0)
        phase += m_total;
    if (!(phase < m_total))  // rounding of phase + total
        phase = 0;
    m_phase = phase;
}

bool DashPattern::StartsInDash() const
{
    if (m_kind != Kind::e_dashed)
        return m_kind == Kind::e_solid;
    double end = 0;
    for (size_t i = 0; i + 1 < m_values.size(); i += 2) {
        if (m_phase < end + m_values[i])
            return true;
        end += m_values[i] + m_values[i + 1];
        if (m_phase < end)
            return false;
    }
    return false;
}

namespace {

// How far a cap of kind `cap` on a line of half width r reaches beyond its
// dash at a distance y from the line's middle (|y| <= r). A round cap is a
// polygon of `steps` points between its ends, evenly spaced in angle.
double CapReach(StrokeStyle::Cap cap, double r, double y, int steps)
{
    if (cap == StrokeStyle::Cap::e_butt || !(r > 0))
        return 0;
    if (cap == StrokeStyle::Cap::e_square)
        return r;
    // The edge of the polygon between the two of its points around y.
    const double step = 3.14159265358979323846 / (steps + 1);
    const double a = std::asin(std::clamp(y / r, -1.0, 1.0));
    const double k = std::min(std::floor((a + 1.57079632679489661923) / step), static_cast<double>(steps));
    const double a0 = -1.57079632679489661923 + k * step;
    const double y0 = r * std::sin(a0), y1 = r * std::sin(a0 + step);
    const double x0 = r * std::cos(a0), x1 = r * std::cos(a0 + step);
    const double t = y1 > y0 ? std::clamp((y - y0) / (y1 - y0), 0.0, 1.0) : 0.0;
    return x0 + t * (x1 - x0);
}

} // namespace

double DashPattern::CoverageShare(double width, StrokeStyle::Cap cap, double device_width) const
{
    if (m_kind != Kind::e_dashed)
        return m_kind == Kind::e_solid ? 1 : 0;
    const double r = std::isfinite(width) ? std::fabs(width) / 2 : 0;
    const int steps = StrokeStyle::RoundCapSteps(device_width);
    // Across the line, sample by sample, the share of a period the outlines
    // cover there, added up where they overlap: each dash, and its caps,
    // which reach h(y) beyond it at a distance y from the middle.
    constexpr int kSamples = 256;
    std::array<double, kSamples> density{};
    double dashes = 0;
    for (size_t k = 0; k < m_values.size(); k += 2)
        dashes += m_values[k];
    const double caps = static_cast<double>(m_values.size());  // two per dash
    double mean = 0, most = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double y = r * ((2 * i + 1.0) / kSamples - 1);
        density[i] = (dashes + caps * CapReach(cap, r, y, steps)) / m_total;
        mean += density[i];
        most = std::max(most, density[i]);
    }
    mean /= kSamples;
    if (most <= 1 || !(device_width > 0) || !std::isfinite(device_width))
        return mean;  // no outlines overlap: a pixel gets what they cover
    // Overlapping outlines: the rasterizer adds up their coverage over each
    // pixel and cuts the sum at a whole pixel, and so is the stand-in's
    // scaled coverage cut. The share is the one whose stand-in leaves the
    // dashes' ink on a level line, at each of some offsets across a row.
    constexpr double kWide = 64;  // pixels; wider, a row holds one density
    if (device_width > kWide) {
        double cut = 0;
        for (double d : density)
            cut += std::min(1.0, d);
        return cut / kSamples;
    }
    constexpr int kOffsets = 16;
    constexpr int kRows = static_cast<int>(kWide) + 2;
    double target = 0;
    std::array<double, kRows> rows{};
    for (int o = 0; o < kOffsets; ++o) {
        const double offset = (o + 0.5) / kOffsets;
        rows.fill(0);
        for (int i = 0; i < kSamples; ++i) {
            const int row = std::min(kRows - 1, static_cast<int>(offset + (i + 0.5) / kSamples * device_width));
            rows[static_cast<size_t>(row)] += density[i] * device_width / kSamples;
        }
        for (double c : rows)
            target += std::min(1.0, c);
    }
    // The stand-in's ink grows with the share: halve the interval.
    const auto stand_in = [&](double share) {
        double ink = 0;
        for (int o = 0; o < kOffsets; ++o) {
            const double top = (o + 0.5) / kOffsets;
            const double bottom = top + device_width;
            for (int row = 0; row < kRows; ++row) {
                const double covered = std::min<double>(row + 1, bottom) - std::max<double>(row, top);
                if (covered > 0)
                    ink += std::min(1.0, share * covered);
            }
        }
        return ink;
    };
    double lo = 0, hi = most;
    for (int i = 0; i < 50; ++i) {
        const double mid = 0.5 * (lo + hi);
        (stand_in(mid) < target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace PDF
} // namespace vqz
