/*
 * Draws one piece of a line as a path that runs from its inner end to the outer one and finishes
 * in the shape asked for. WriteLineEnding works out the direction, its opposite and the shape size
 * once, and each case then walks from corner to corner with Step, so the same code serves any
 * angle. Every style ends in WritePiece, which strokes and writes the path; the circle passes
 * through it twice.
 */
#include "PDF/Annots/LineEnding.h"

#include <cmath>

#include "PDF/Content/ElementWriterImpl.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// The angles are those of the established appearances, which use these
// shortened values of pi.
constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;
constexpr double kQuarterPi = 0.78539815;
constexpr double kSixthPi = 0.5235987666666667;

// The point at the given distance from p in the direction of the angle, in radians.
PointD Step(const PointD& p, double length, double angle) {
    return {p.x + length * std::cos(angle), p.y + length * std::sin(angle)};
}

// Marks the path ready and stroked, writes it and returns its box.
Rect WritePiece(ElementBuilderImpl& e, ElementWriterImpl& writer) {
    e.SetType(Element::e_path);
    e.SetReady(true);
    e.SetOCVisible(true);
    e.SetPathStroke(true);
    Rect box;
    e.GetBBox(box);
    writer.WriteElement(e);
    return box;
}

} // namespace

Rect WriteLineEnding(const PointD& from, const PointD& to, double width, LineEnding style,
                     ElementBuilder& builder, ElementWriterImpl& writer, bool fill) {
    const double theta = std::atan2(to.y - from.y, to.x - from.x);
    // The opposite direction. The first branch is reached when atan2 returns the full value of pi,
    // which is slightly above the shortened kPi.
    const double back = theta > kPi ? theta - kPi : theta + kPi;
    const double piece = std::hypot(to.x - from.x, to.y - from.y);
    // A width of 1 gives 7 on a piece of 100, but 3.5 on a piece of 5, so a shape does not outgrow
    // a short piece.
    const double size = std::min(5 * width + 2, 0.7 * piece);

    ElementBuilderImpl& e = builder.GetImpl();
    e.PrepareNext();
    e.MoveTo(from.x, from.y);
    auto line = [&e](const PointD& p) { e.LineTo(p.x, p.y); };
    auto move = [&e](const PointD& p) { e.MoveTo(p.x, p.y); };
    // Whether the ending sets the fill mark, and to what.
    bool set_fill = true;
    bool filled = fill;
    // The height of an equilateral triangle with side size, measured back from the end: 6.06 for a
    // size of 7. The closed and the reversed arrows build on this point.
    const PointD tail = Step(to, size * std::cos(kSixthPi), back);
    switch (style) {
    // For a size of 7 ending at (100, 0) and pointing right: in at (93, 0), then (93, -3.5), (100,
    // -3.5), (100, 3.5), (93, 3.5) and back to (93, 0).
    case LineEnding::e_Square: {
        const PointD a = Step(to, size, back);
        const PointD c1 = Step(a, size / 2, theta - kHalfPi);
        const PointD c2 = Step(c1, size, theta);
        const PointD c3 = Step(c2, size, theta + kHalfPi);
        const PointD c4 = Step(c3, size, back);
        for (const PointD& p : {a, c1, c2, c3, c4, Step(c4, size / 2, theta - kHalfPi)})
            line(p);
        break;
    }
    case LineEnding::e_Circle: {
        const double r = 3 * width + 1;
        line(Step(to, 2 * r, back));
        // The stem is an element of its own and never filled; the fill mark set at the end then
        // applies to the circle alone.
        e.SetPathFill(false);
        WritePiece(e, writer);
        e.PrepareNext();
        // One radius back from the end, so the circle touches the end point on one side and the
        // stem on the other.
        const PointD centre = Step(to, r, back);
        e.MoveTo(centre.x + r, centre.y);
        builder.AppendArc(centre.x - r, centre.y - r, 2 * r, 2 * r, 0, 360);
        break;
    }
    case LineEnding::e_Diamond: {
        // The diagonal of a square with side size. Four sides at 45 degrees to the line lead over
        // the end point and back here.
        PointD p = Step(to, std::sqrt(2.0) * size, back);
        line(p);
        for (double angle : {theta + kQuarterPi, theta - kQuarterPi, back + kQuarterPi,
                             back - kQuarterPi}) {
            p = Step(p, size, angle);
            line(p);
        }
        break;
    }
    case LineEnding::e_OpenArrow:
        line(to);
        move(Step(to, size, back + kSixthPi));
        line(to);
        line(Step(to, size, back - kSixthPi));
        // Filling closes open subpaths, which would turn the two barbs into a solid triangle.
        filled = false;
        break;
    case LineEnding::e_ClosedArrow: {
        const PointD h = Step({0, 0}, size / 2, theta - kHalfPi);
        line(tail);
        line({tail.x + h.x, tail.y + h.y});
        line(to);
        line({tail.x - h.x, tail.y - h.y});
        line(tail);
        break;
    }
    case LineEnding::e_Butt:
        line(to);
        move(Step(to, size / 1.5, theta - kHalfPi));
        line(Step(to, size / 1.5, theta + kHalfPi));
        filled = false;
        break;
    case LineEnding::e_ROpenArrow:
        // The tip lies at tail, and the arms open forwards until they are level with the end
        // point.
        line(tail);
        line(Step(tail, size, theta + kSixthPi));
        move(tail);
        line(Step(tail, size, theta - kSixthPi));
        filled = false;
        break;
    case LineEnding::e_RClosedArrow:
        line(tail);
        line(Step(tail, size, theta + kSixthPi));
        line(Step(tail, size, theta - kSixthPi));
        line(tail);
        break;
    case LineEnding::e_Slash:
        line(to);
        // The bar of the butt ending, turned by a further 30 degrees.
        move(Step(to, size / 1.5, theta - kHalfPi + kSixthPi));
        line(Step(to, size / 1.5, theta + kHalfPi + kSixthPi));
        filled = false;
        break;
    default:
        line(to);
        set_fill = false;
        break;
    }
    if (set_fill)
        e.SetPathFill(filled);
    return WritePiece(e, writer);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
