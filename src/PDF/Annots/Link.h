// Link annotations: a hyperlink area with an action or a destination, how
// it is highlighted when clicked, and the quadrilaterals (/QuadPoints) that
// outline the linked text more tightly than the rectangle.
//
// Quadrilateral i is the eight numbers 8i to 8i + 7 of /QuadPoints, read as
// four points in the order given. Without usable /QuadPoints the rectangle,
// shrunk by half the border width, is the one quadrilateral.
//
// A refresh outlines every quadrilateral with the border (for the underline
// style, strokes its first edge), in /C, and grows /Rect to hold the lines.
// Links without a border, or with an empty /C (transparent), keep their
// appearance as it is.
#pragma once

#include <array>
#include <cstdint>

#include "PDF/Annots/Annot.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Link : public Annot {
public:
    using Quad = std::array<PointD, 4>;
    // /H: what a viewer shows while the link is pressed.
    enum HighlightingMode { e_none, e_invert, e_outline, e_push };

    explicit Link(SDF::Obj* dict) : Annot(dict) {}

    // Whole groups of eight in /QuadPoints; 1 when /QuadPoints is not an
    // array (the rectangle counts as one).
    int32_t GetQuadPointCount() const;
    // Quadrilateral `index`; the inset rectangle for any index when
    // /QuadPoints is missing or shorter than 8 numbers. Throws "index out of
    // bounds." past the last whole group.
    Quad GetQuadPoint(int32_t index) const;
    // Writes quadrilateral `index`, creating /QuadPoints and padding it with
    // zeros as needed.
    void SetQuadPoint(int32_t index, const Quad& quad);

    // /A when it is a dictionary, else null.
    SDF::Obj* GetAction() const;
    // /Dest (a name, string or array), or null.
    SDF::Obj* GetDestination() const;
    // From /H; invert when it is missing or not one of N, I, O, P.
    HighlightingMode GetHighlightingMode() const;

    // Moves the link to `rect`; quadrilaterals are scaled with it.
    void ChangeRectImpl(const Rect& rect) override;
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
