// The text-markup annotations: runs of text marked by the quadrilaterals of
// /QuadPoints. TextMarkup reads the quadrilaterals; Highlight fills them.
//
// Quadrilaterals come back counter-clockwise from the lower left of upright
// text (p1 lower left, p2 lower right, p3 upper right, p4 upper left),
// whether the file gives them in that order or in the common Z order (upper
// left, upper right, lower left, lower right). Without /QuadPoints the
// rectangle is the one quadrilateral.
#pragma once

#include <cstdint>

#include "PDF/Annots/Markup.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {

// Whether segment a-b crosses segment c-d (a point on a line counts as
// lying on its non-negative side).
bool SegmentsCross(const PointD& a, const PointD& b, const PointD& c, const PointD& d);

namespace Annots {

struct QuadPoint {
    PointD p1, p2, p3, p4;
};

class TextMarkup : public Markup {
public:
    explicit TextMarkup(SDF::Obj* dict) : Markup(dict) {}

    // Whole groups of eight numbers in /QuadPoints; 1 without the array.
    int32_t GetQuadPointCount() const;
    // Quadrilateral `index`, counter-clockwise; throws "index out of bounds."
    // past the last one.
    QuadPoint GetQuadPoint(int32_t index) const;
};

// Fills the quadrilaterals with /C (yellow without it), multiplied with
// what lies below, at opacity /CA.
class Highlight : public TextMarkup {
public:
    explicit Highlight(SDF::Obj* dict) : TextMarkup(dict) {}
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
