// A grid of 100 x 100 squares over a box, in which the cells of a folding
// patch mark the squares they cover, so that only cells sharing a square are
// tested against each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {
namespace Shd {

class OverlapGrid {
public:
    static constexpr int kSize = 100;

    // Covers the box x0..x1, y0..y1 (either order) for `count` positions,
    // with every square empty.
    void Init(double x0, double x1, double y0, double y1, size_t count);
    // Marks every square the segment p0-p1 crosses for `position`; returns
    // how many. Nothing when p0 lies outside the grid.
    int AddSegment(double x0, double y0, double x1, double y1, int32_t position);
    // Marks the four sides of the quadrilateral `xs`, `ys` and, filling from
    // the square of its centre (cx, cy), its inside.
    int AddQuad(const double (&xs)[4], const double (&ys)[4], double cx, double cy,
                int32_t position);
    // Every other position marked in a square that `position` marks, in
    // ascending order. Returns how many marks it looked at.
    size_t FindCandidates(std::vector<int32_t>& out, int32_t position);

private:
    // Positions are marked one after another, so a square holds `position`
    // when it was the last one marked there.
    bool Holds(int square, int32_t position) const {
        return !m_squares[square].empty() && m_squares[square].back() == position;
    }
    void Mark(int square, int32_t position);

    double m_xmin = 0, m_xmax = 0, m_ymin = 0, m_ymax = 0;
    double m_width = 0, m_height = 0;  // of one square
    std::vector<std::vector<int32_t>> m_squares;    // positions by square
    std::vector<std::vector<int32_t>> m_positions;  // squares by position
    // The last FindCandidates that found each position, against repeats.
    std::vector<uint32_t> m_seen;
    uint32_t m_query = 0;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
