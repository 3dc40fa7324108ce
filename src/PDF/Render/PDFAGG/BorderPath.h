// The path of an annotation border without an appearance stream: the closed
// rectangle of the annotation, or for an underline border the one side that
// lies at the bottom of the text after the device matrix's rotation.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {

class BorderPath {
public:
    // Border style kind of an underline ("U").
    static constexpr int kUnderline = 4;

    // Corners P1 (x1, y1), P2 (x2, y1), P3 (x2, y2), P4 (x1, y2).
    BorderPath(double x1, double y1, double x2, double y2, int kind, const Common::Matrix2D& device);

    // Operator bytes (1 move to, 2 line to, 6 close) and points, user space.
    const std::vector<uint8_t>& Ops() const { return m_ops; }
    const std::vector<double>& Points() const { return m_points; }

    // Which underline side goes with a device rotation of `degrees`
    // (atan2(b, a) in degrees, truncated): 0 P1→P2, 1 P3→P2, 2 P1→P4,
    // 3 P3→P4.
    static int UnderlineSide(int degrees);
    static int RotationDegrees(const Common::Matrix2D& device);

private:
    std::vector<uint8_t> m_ops;
    std::vector<double> m_points;
};

} // namespace PDF
} // namespace vqz
