// Fitting of cubic Bezier segments to a polyline of digitised points.
//
// Least-squares fitting of one cubic with fixed end tangents over chord-length
// parameters, a few Newton-Raphson reparameterisations when the fit is close,
// and splitting at the point of largest error otherwise. Errors are squared
// distances: an error of 4 keeps every point within a distance of 2 of the
// curve.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vqz {
namespace Common {

class BezierFitter {
public:
    struct Point {
        double x = 0;
        double y = 0;
    };
    using Vector = Point;
    // Start, first control point, second control point, end.
    using Segment = std::array<Point, 4>;

    // Borrows the points; they must outlive the fitter.
    explicit BezierFitter(const std::vector<Point>& points) : m_points(points) {}

    // Appends the segments fitted to the whole point sequence, in curve order
    // (each starts where the previous one ends). Fewer than two points give
    // nothing; points that all coincide give one segment whose four points
    // are that point.
    void Fit(double error, std::vector<Segment>& out) const;

    // Fits points first..last (first < last) with the given end tangents.
    void FitSegment(size_t first, size_t last, Vector left_tangent, Vector right_tangent,
                    double error, std::vector<Segment>& out) const;

    // The least-squares cubic over first..last for the given parameters.
    Segment GenerateBezier(size_t first, size_t last, const std::vector<double>& u,
                           Vector left_tangent, Vector right_tangent) const;

    // One parameter in [0, 1] per point of first..last, by accumulated chord
    // length; evenly spaced when all the points coincide.
    std::vector<double> ChordLengthParameterize(size_t first, size_t last) const;

    // One Newton-Raphson step per point toward its nearest point on the cubic.
    std::vector<double> Reparameterize(size_t first, size_t last, const std::vector<double>& u,
                                       const Segment& cubic) const;

    static double NewtonRaphsonStep(const Segment& cubic, Point p, double u);

    struct MaxError {
        double error = 0;      // the largest squared distance
        size_t split = 0;      // the index of its point (the later one on ties)
    };
    MaxError ComputeMaxError(size_t first, size_t last, const Segment& cubic,
                             const std::vector<double>& u) const;

private:
    const std::vector<Point>& m_points;
};

} // namespace Common
} // namespace vqz
