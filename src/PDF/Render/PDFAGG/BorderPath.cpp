/*
 * Builds an annotation border as operator and point lists, where the device matrix only picks the
 * side an underline takes and never transforms the points.
 */
#include "PDF/Render/PDFAGG/BorderPath.h"

#include <cmath>

namespace vqz {
namespace PDF {

int BorderPath::RotationDegrees(const Common::Matrix2D& device)
{
    // The factor is slightly above 180/π, so an exact quarter turn truncates to 90, not 89.
    const double deg = std::atan2(device.m_b, device.m_a) * 57.295779513097;
    // Converting NaN to int would be undefined.
    if (!std::isfinite(deg))
        return 0;
    return static_cast<int>(deg);  // truncated towards 0; within ±180
}

int BorderPath::UnderlineSide(int degrees)
{
    if (degrees >= -44 && degrees <= 44)
        return 0;
    if (degrees >= 46 && degrees <= 134)
        return 1;
    if (degrees >= -134 && degrees <= -46)
        return 2;
    return 3;  // ±45 and beyond ±134
}

BorderPath::BorderPath(double x1, double y1, double x2, double y2, int kind,
                       const Common::Matrix2D& device)
{
    const double p[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    auto add = [this](uint8_t op, const double* pt) {
        m_ops.push_back(op);
        m_points.push_back(pt[0]);
        m_points.push_back(pt[1]);
    };
    if (kind == kUnderline) {
        static constexpr int kFrom[4] = {0, 2, 0, 2};
        static constexpr int kTo[4] = {1, 1, 3, 3};
        const int side = UnderlineSide(RotationDegrees(device));
        // At 90 degrees, side 1 draws (x2, y2) to (x2, y1).
        add(1, p[kFrom[side]]);
        add(2, p[kTo[side]]);
        return;
    }
    add(1, p[0]);
    add(2, p[1]);
    add(2, p[2]);
    add(2, p[3]);
    // Close adds no point: five operators go with four points.
    m_ops.push_back(6);
}

} // namespace PDF
} // namespace vqz
