#include "PDF/Render/PDFAGG/DashPattern.h"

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

void DashPattern::LimitDashCount(double path_length)
{
    if (m_kind != Kind::e_dashed)
        return;
    if (!std::isfinite(path_length) ||
        path_length / m_total * static_cast<double>(m_values.size() / 2) > kMaxDashesPerPath) {
        m_kind = Kind::e_solid;
        m_values.clear();
        m_total = 0;
        m_phase = 0;
    }
}

} // namespace PDF
} // namespace vqz
