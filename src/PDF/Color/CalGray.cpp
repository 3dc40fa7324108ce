/*
 * Converts a gray sample to RGB by scaling the white point and leaving the rest to CIEBased.
 */
#include "PDF/Color/CalGray.h"

#include <cmath>

#include "Common/ColorValue.h"
#include "PDF/Color/DeviceFormulas.h"

namespace vqz {
namespace PDF {
namespace Color {

CalGray::CalGray(SDF::Obj* obj) : CIEBased(obj) { ReadNumbers("Gamma", 1, &m_gamma); }

void CalGray::InitColor(ColorValue& out) const { out[0] = 0; }

void CalGray::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    // Clamping keeps negative bases out of pow. With gamma 2, 0.5 gives t = 0.25, and the final
    // square root brings each channel to about 0.5.
    const double a = Clamp01(in[0]);
    const double t = std::pow(a, m_gamma);
    const double* w = GetWhitePoint();
    XYZToRGB(t * w[0], t * w[1], t * w[2], out);
}

} // namespace Color
} // namespace PDF
} // namespace vqz
