// A path transformed into device space and normalised for the path hinters,
// with the statistics that tell the hinters how complex it is.
//
// Normalisation: rectangles become a move-to, three line-tos and a
// close-path; for a fill, empty subpaths, edges that only repeat a closing
// edge and trailing degenerate segments are dropped, and an open last subpath
// is closed. Stroked paths keep their open and empty subpaths.
//
// Input that ends in the middle of an operator (too few points) or holds an
// unknown operator byte ends the path there; a dropped-point operator in the
// input is skipped with its point.
#pragma once

#include "Common/AlignedArray.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

#include <cstdint>
#include <span>

namespace vqz {
namespace PDF {

class TransformedPath {
public:
    // The complexity score above which the enhanced hinter leaves a path alone.
    static constexpr double kComplexScore = 5.3;

    TransformedPath();

    // Transforms and normalises `points`/`operators` (points count doubles).
    // With fewer than two points the result is an empty path. Every point
    // goes through `matrix` and then moves back by the origin (whole pixels).
    void Build(std::span<const uint8_t> operators, std::span<const double> points,
               const Common::Matrix2D& matrix, bool stroke, double origin_x = 0, double origin_y = 0);

    // The record Build makes of a fill path that is one rectangle (a lone
    // `re`), from the corners RectangleCorners gave for it: the same
    // operators, points and statistics, without the general walk.
    void SetRectangle(std::span<const uint8_t> operators, std::span<const double> points,
                      const Common::Matrix2D& matrix, const double corners[8]);
    // The device corners (x0, y0 ... x3, y3) of the rectangle x, y, w, h, in
    // the order and with the arithmetic of Build.
    static void RectangleCorners(std::span<const double, 4> xywh, const Common::Matrix2D& matrix,
                                 double corners[8], double origin_x = 0, double origin_y = 0);

    // Back to the state of a new record: empty, identity matrix, zero statistics.
    void Clear();

    std::span<const uint8_t> Operators() const { return {m_ops.data(), m_ops.size()}; }
    std::span<const double> Points() const { return {m_points.data(), m_points.size()}; }
    std::span<const uint8_t> InputOperators() const { return m_in_ops; }
    std::span<const double> InputPoints() const { return m_in_points; }
    const Common::Matrix2D& GetMatrix() const { return m_matrix; }
    bool IsStroke() const { return m_stroke; }

    // Box of the counted points (curve control points excluded). An empty
    // path keeps the inverted start box (+max, +max, -max, -max).
    const Rect& BBox() const { return m_bbox; }
    uint32_t CountedPoints() const { return m_counted; }
    double TotalLength() const { return m_total_length; }
    double WeightedLength() const { return m_weighted_length; }
    double Shortness() const { return m_shortness; }
    double LongestEdge() const { return m_longest_edge; }
    uint32_t SubpathCount() const { return m_subpaths; }
    bool IsNonEmpty() const { return m_non_empty; }

    // High for many short segments in many subpaths (glyph-like outlines,
    // hatching); 0 for an empty path.
    double Score() const { return m_score; }

private:
    void Emit(uint8_t op);
    void EmitPoint(double x, double y);
    bool LastWritten(uint8_t op) const;
    bool LastWrittenIsSegment() const;
    bool EndsWithRectangleSides() const;
    void CountPoint(double x, double y, int weight);
    // Emits a closed rectangle subpath from its four device corners.
    void AppendRectangle(const double corners[8]);
    void CountSubpath() { ++m_subpaths; }
    void ComputeScore();

    std::span<const uint8_t> m_in_ops;
    std::span<const double> m_in_points;
    Common::Matrix2D m_matrix;
    bool m_stroke = false;

    Common::AlignedArray<uint8_t> m_ops;
    Common::AlignedArray<double> m_points;

    Rect m_bbox;
    uint32_t m_counted = 0;
    double m_last_x = 0;
    double m_last_y = 0;
    double m_total_length = 0;
    double m_weighted_length = 0;
    double m_shortness = 0;
    double m_longest_edge = 0;
    uint32_t m_subpaths = 0;
    double m_score = 0;
    bool m_non_empty = false;
};

} // namespace PDF
} // namespace vqz
