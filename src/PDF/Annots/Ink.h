// Ink annotations: freehand strokes, /InkList being a list of paths and each
// path a list of numbers x0 y0 x1 y1 ...
//
// The appearance strokes every path with rounded caps and joins, either as a
// chain of Bezier curves fitted to its points (the default) or, when /MK
// holds /__smooth_with_bezier_curve false, as a polyline. A path of one
// point is a tiny circle, which the round caps show as a dot. With smoothing
// /Rect becomes the box of the drawn paths; without it /Rect only grows.
//
// The splitting operations cut a path where a quadrilateral (an eraser's
// footprint) crosses it; they and the geometry they are built on are defined
// in InkSplitting.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/Rect.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Ink : public Markup {
public:
    explicit Ink(SDF::Obj* dict) : Markup(dict) {}

    // The number of paths; 0 without an /InkList array.
    int32_t GetPathCount() const;
    // The number of points of path `path` (its numbers halved, rounded
    // down); 0 when there is no such path.
    int32_t GetPointCount(uint32_t path) const;
    // Point `point` of path `path`; (0, 0) when there is no such point.
    PointD GetPoint(uint32_t path, uint32_t point) const;
    // Writes the point, making /InkList, the path and the numbers before it
    // (as zeros) as needed, and grows /Rect to it.
    void SetPoint(uint32_t path, uint32_t point, const PointD& value);
    // False only when /MK /__smooth_with_bezier_curve is the boolean false.
    bool GetSmoothing() const;

    // Nothing without paths.
    void RefreshAppearanceImpl() override;
    // Moves the annotation to `rect` and the points with it, relative to the
    // rectangles inset by half the border width.
    void ChangeRectImpl(const Rect& rect) override;

    // ---- Cutting paths --------------------------------------------------------
    // Corners of a quadrilateral come counter-clockwise; its edges are A-B,
    // B-C, C-D and D-A. A missing point is (-1, -1).

    // Cuts path `path` before point `point`: points from `point` on move to a
    // new last path. When the cut lies inside the path, the crossings of the
    // segment before the cut with the quadrilateral are added to both ends
    // (the nearer to the old path, the farther to the new one).
    virtual void SplitInkList(uint32_t path, uint32_t point, const PointD& a, const PointD& b,
                              const PointD& c, const PointD& d);
    // The same cut; the added ends are the first crossings with the
    // quadrilateral from the point before the cut towards `x` and from the
    // point after it towards `y`.
    virtual void SplitInkList2(uint32_t path, uint32_t point, const PointD& x, const PointD& y,
                               const PointD& a, const PointD& b, const PointD& c,
                               const PointD& d);
    // Twice the area of the triangle; positive when a, b, c run clockwise.
    virtual double GetSignedArea(const PointD& a, const PointD& b, const PointD& c) const;
    // Whether p lies inside the convex quadrilateral or on its border.
    virtual bool IsPointInRectangle(const PointD& a, const PointD& b, const PointD& c,
                                    const PointD& d, const PointD& p) const;
    // The rectangle of half-width `w` around the segment a-b, reaching `w`
    // beyond both ends, counter-clockwise. For a = b the segment is taken 5
    // units long to the right.
    virtual std::vector<PointD> GetRectangleCoordinates(const PointD& a, PointD b,
                                                        double w) const;
    // b moved on by `length` in the direction a-b; for a = b in the compass
    // direction `direction` (0 up, then clockwise in eighths; others: b),
    // never below 0 in the decreasing directions.
    virtual PointD ExtendEndPointByLength(const PointD& a, const PointD& b, double length,
                                          int32_t direction) const;
    // The crossings of the segment p-q with the first two edges it meets
    // (within 0.5), nearer to p first; two missing points otherwise.
    virtual std::vector<PointD> GetRectangleCrossings(const PointD& p, const PointD& q,
                                                      const PointD& a, const PointD& b,
                                                      const PointD& c, const PointD& d) const;
    // The crossing of p-q with an edge (within 0.1) nearest to p; missing
    // when there is none or when p or r has both coordinates below 1.
    virtual PointD GetFirstRectangleCrossing(const PointD& p, const PointD& q, const PointD& r,
                                             const PointD& a, const PointD& b, const PointD& c,
                                             const PointD& d) const;
    // The segment's box, widened to 10 on an axis where it is shorter than
    // 5; otherwise written from its left end to its right end.
    virtual Rect GetSegmentBox(const PointD& a, const PointD& b) const;
    // Cuts `indices` into runs of consecutive numbers; returns their count.
    virtual size_t GroupConsecutiveIndices(const std::vector<uint32_t>& indices,
                                           std::vector<std::vector<uint32_t>>& runs) const;

private:
    // The path `path` of /InkList when it is an array, else null.
    SDF::Obj* GetPath(uint32_t path) const;
    // Moves points `point` on of path `path` to a new last path, which
    // starts with `far` when given; then appends `near` to the old path when
    // given.
    void CutPath(uint32_t path, uint32_t point, const PointD* near, const PointD* far);
};

} // namespace Annots

// Where the lines through (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet;
// false, leaving x and y alone, for parallel lines.
bool IntersectLines(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4, double& x, double& y);

} // namespace PDF
} // namespace vqz
