// A rectangle of doubles x1, y1, x2, y2 that remembers the PDF array it was
// read from.
//
// A rectangle is not kept normalised: x1 may exceed x2 and y1 may exceed y2
// until Normalize runs. Reading a rectangle from a PDF array (and writing it
// back) belongs to the page model; here `mp_rect` is only carried along.
#pragma once

#include "Common/Matrix2D.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class Rect {
public:
    Rect() = default;
    Rect(double ax1, double ay1, double ax2, double ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}

    void Set(double ax1, double ay1, double ax2, double ay2);

    // Swaps corners so that x1 <= x2 and y1 <= y2.
    void Normalize();

    // Stores in `out` the intersection of r and s (neither needs to be
    // normalised; the result is). True only when the intersection has both
    // width and height; rectangles that merely touch, or do not meet, give
    // false and set out's four numbers to 0. out's mp_rect is left alone.
    static bool Intersect(Rect& out, const Rect& r, const Rect& s);

    // Grows the rectangle to contain (x, y), keeping its orientation: on a
    // reversed axis the corner that lies on the point's side moves.
    void Extend(double x, double y);

    // Normalises, then snaps to whole numbers: x1 and y1 toward zero, x2 and
    // y2 away from zero. Non-negative rectangles grow to whole numbers; ones
    // in negative coordinates shrink to the whole numbers inside them.
    void RoundOut();

    // The bounding box (normalised) of the four corners mapped through m; the
    // four numbers unchanged when m is the identity. The result's mp_rect is
    // null: it is not the value of any PDF array.
    Rect Transform(const Common::Matrix2D& m) const;

    // True when both rectangles, taken normalised, have NearlyEqual minimum
    // and maximum x and y.
    bool ApproxEqual(const Rect& other) const;

    double Width() const;   // |x2 - x1|
    double Height() const;  // |y2 - y1|
    bool Contains(double x, double y) const;  // inclusive of the border

    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // The PDF array this rectangle was read from, or null. Not owned.
    SDF::Obj* mp_rect = nullptr;
};

} // namespace PDF
} // namespace vqz
