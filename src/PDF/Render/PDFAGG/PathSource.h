// A vertex source over path data: operator bytes and points (doubles, x then
// y), read the way the anti-aliasing library's converters pull vertices
// (Rewind, then Vertex until it answers the stop command).
//
// Operators: 1 move to, 2 line to, 3 cubic curve to (three points), 5
// rectangle (x, y, width, height), 6 close path, 7 a point dropped by the
// hinter (its point is skipped). Anything else, 4 (quadratic) included, ends
// the path there, and so does an operator whose points run short.
//
// The source borrows the arrays; they must outlive every pass over it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace PDF {

class PathSource {
public:
    // Vertex commands, with the values the anti-aliasing library uses.
    static constexpr unsigned kStop = 0;
    static constexpr unsigned kMoveTo = 1;
    static constexpr unsigned kLineTo = 2;
    static constexpr unsigned kCurve4 = 4;
    static constexpr unsigned kEndPolyClose = 0x4F;  // end of polygon | close flag

    PathSource() = default;
    PathSource(const uint8_t* ops, size_t op_count, const double* points, size_t value_count)
    {
        Attach(ops, op_count, points, value_count);
    }

    // Reads these arrays from now on; `value_count` counts doubles (twice
    // the number of points). Rewinds.
    void Attach(const uint8_t* ops, size_t op_count, const double* points, size_t value_count);
    // Forgets the arrays: the source then yields nothing.
    void Clear() { Attach(nullptr, 0, nullptr, 0); }

    const uint8_t* GetOps() const { return m_op_begin; }
    size_t GetOpCount() const { return static_cast<size_t>(m_op_end - m_op_begin); }
    const double* GetPoints() const { return m_pt_begin; }
    size_t GetValueCount() const { return static_cast<size_t>(m_pt_end - m_pt_begin); }

    void Rewind(unsigned path_id = 0);
    unsigned Vertex(double* x, double* y);

    // The library's converters call these names.
    void rewind(unsigned path_id) { Rewind(path_id); }
    unsigned vertex(double* x, double* y) { return Vertex(x, y); }

private:
    size_t PointsLeft() const { return static_cast<size_t>(m_pt_end - m_pt) / 2; }

    const uint8_t* m_op = nullptr;
    const uint8_t* m_op_begin = nullptr;
    const uint8_t* m_op_end = nullptr;
    const double* m_pt = nullptr;
    const double* m_pt_begin = nullptr;
    const double* m_pt_end = nullptr;
    // 0 reading operators; 1, 2 inside a cubic curve; 3 to 6 inside a rectangle.
    int m_state = 0;
};

} // namespace PDF
} // namespace vqz
