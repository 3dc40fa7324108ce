// The border of an annotation as /BS or /Border describe it.
#pragma once

#include <vector>

namespace vqz {
namespace PDF {

struct BorderStyle {
    enum Kind { e_solid = 0, e_dashed = 1, e_beveled = 2, e_inset = 3, e_underline = 4 };

    Kind kind = e_solid;
    // Corner radii, from /Border only.
    double horizontal_radius = 0;
    double vertical_radius = 0;
    // Line width in user units.
    double width = 1;
    // Dash lengths; empty for a solid line.
    std::vector<double> dash;
};

} // namespace PDF
} // namespace vqz
