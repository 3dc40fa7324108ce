// The border of an annotation as /BS or /Border describe it.
#pragma once

#include <vector>

namespace vqz {
namespace PDF {

struct BorderStyle {
    enum Kind { e_solid = 0, e_dashed = 1, e_beveled = 2, e_inset = 3, e_underline = 4 };

    Kind kind = e_solid;
    double width = 1;
    std::vector<double> dash;
};

} // namespace PDF
} // namespace vqz
