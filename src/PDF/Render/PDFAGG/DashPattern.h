// The dash list of a stroke (DashGenerator cuts the path into its dashes),
// built from a PDF dash array.
//
// Dashing is fragile on hostile input: negative or non-finite lengths, a
// total that is not positive and a phase that is not reduced leave no
// period to count dashes by. Every list built here is safe to dash with: at
// most kMaxValues lengths, each finite and non-negative, a positive total,
// and a phase in [0, total).
#pragma once

#include <cstddef>
#include <vector>

#include "PDF/Render/PDFAGG/StrokeStyle.h"

namespace vqz {
namespace PDF {

class DashPattern {
public:
    // At most 32 lengths (16 dash/gap pairs) are kept, as the
    // anti-aliasing library's dash generator keeps.
    static constexpr size_t kMaxValues = 32;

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

    // The coverage the dashes of a long straight line give a pixel whose
    // area holds some periods of them, as a share of what the solid stroke
    // gives it: the area of the outlines of one period's dashes (with caps
    // of kind `cap` on a line `width` wide, same units as the pattern;
    // `device_width` pixels on the device, where a round cap is the
    // stroker's polygon, StrokeStyle::RoundCapSteps) over the area of a
    // period of the solid line. Where the outlines of two dashes overlap,
    // the rasterizer adds up their coverage (it sums the covered areas of a
    // shape in a pixel, and cuts the sum at a whole pixel), and so does
    // this share, which may exceed 1: a solid stroke whose coverage is
    // scaled by it, and cut likewise (ScaledCoverage), leaves the ink of
    // the dashes. 1 for a solid stroke, 0 for an invisible one.
    double CoverageShare(double width, StrokeStyle::Cap cap, double device_width) const;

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
