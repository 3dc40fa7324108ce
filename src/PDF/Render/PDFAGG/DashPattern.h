// The dash list handed to the anti-aliasing library's dash generator, built
// from a PDF dash array.
//
// The dash generator is fragile on hostile input: negative or non-finite
// lengths and a phase that is not reduced make it loop without end, and a
// pattern that is tiny against the path makes it emit millions of dashes.
// Every list built here is safe to hand over: at most kMaxValues lengths,
// each finite and non-negative, a positive total, and a phase in
// [0, total).
#pragma once

#include <cstddef>
#include <vector>

namespace vqz {
namespace PDF {

class DashPattern {
public:
    // The dash generator keeps at most 32 lengths (16 dash/gap pairs).
    static constexpr size_t kMaxValues = 32;
    // More dashes than this along one path are not worth drawing one by one:
    // the path is then stroked solid (at that density it looks the same).
    // A 1-pixel pattern along the edges of a poster at 300 dpi stays well
    // below; each dash costs the stroker and the rasterizer about 0.2 us.
    static constexpr double kMaxDashesPerPath = 1.0e5;

    enum class Kind {
        e_solid,      // no dashing: stroke the path as a whole
        e_invisible,  // the pattern draws nothing
        e_dashed,     // use Values() and Phase()
    };

    // A page stroke. `values` and `phase` come from the graphics state; a
    // dash of length 0 followed by a positive gap becomes `user_width` / 100,
    // or with round caps `user_width` / 1000 (just enough for the caps to draw
    // a dot). An odd array
    // is repeated once to make it even. An array with a negative or
    // non-finite value is ignored (solid line).
    static DashPattern ForStroke(const std::vector<double>& values, double phase,
                                 double user_width, bool round_cap);

    // An annotation border of width `width`: pairs (a[j], a[j + 1] or a[0]);
    // a dash of 0 followed by a positive gap becomes width / 10; an odd
    // array gets one more pair (a[0], a[0]) while room remains. The phase is
    // 0.
    static DashPattern ForBorder(const std::vector<double>& values, double width);

    Kind GetKind() const { return m_kind; }
    bool IsSolid() const { return m_kind == Kind::e_solid; }
    bool IsInvisible() const { return m_kind == Kind::e_invisible; }
    // Dash and gap lengths alternating, dash first; an even count.
    const std::vector<double>& Values() const { return m_values; }
    double Phase() const { return m_phase; }
    // The sum of all lengths.
    double Total() const { return m_total; }
    // True when a path's start lies in a dash rather than a gap (always for
    // a solid stroke, never for an invisible one).
    bool StartsInDash() const;

    // Falls back to a solid stroke when a path of `path_length` (same units as
    // the pattern) would be cut into more than kMaxDashesPerPath dashes.
    void LimitDashCount(double path_length);

private:
    static bool AllFiniteNonNegative(const std::vector<double>& values);
    void Finish(double phase);

    Kind m_kind = Kind::e_solid;
    std::vector<double> m_values;
    double m_phase = 0;
    double m_total = 0;
};

} // namespace PDF
} // namespace vqz
