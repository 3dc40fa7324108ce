// Square and circle annotations: one closed shape, a rectangle or the
// ellipse inscribed in it, stroked with /C when present and filled with /IC
// when present.
//
// The shape is drawn in the inner rectangle (/Rect less /RD). Without
// rectangle differences it is inset by half the border width so that the
// border stays inside /Rect; when the border is too wide for that, the shape
// keeps the rectangle and /Rect grows by half the border width instead.
#pragma once

#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Square : public Markup {
public:
    explicit Square(SDF::Obj* dict) : Markup(dict) {}
    void RefreshAppearanceImpl() override;

protected:
    // Builds the appearance: the rectangle, or with `ellipse` the ellipse
    // inscribed in it starting at its right-hand point.
    void RefreshShape(bool ellipse);
};

class Circle : public Square {
public:
    explicit Circle(SDF::Obj* dict) : Square(dict) {}
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
