/*
 * Converts three-component samples by two routes. Single colours going to RGB pass through gamma,
 * matrix and the CIE finishing step, while byte rows are copied as RGB. CMYK uses the engine's
 * transform when there is one and a formula on the unconverted components otherwise.
 */
#include "PDF/Color/CalRGB.h"

#include <cmath>
#include <cstring>

#include "CMS/CMSBase.h"
#include "Common/ColorValue.h"
#include "PDF/Color/DeviceFormulas.h"

namespace vqz {
namespace PDF {
namespace Color {

CalRGB::CalRGB(SDF::Obj* obj) : CIEBased(obj) {
    ReadNumbers("Gamma", 3, m_gamma);
    ReadNumbers("Matrix", 9, m_matrix);
}

void CalRGB::InitColor(ColorValue& out) const { out[0] = out[1] = out[2] = 0; }

void CalRGB::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    out[0] = Clamp01(RGBToGray(in[0], in[1], in[2]));
}

void CalRGB::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    const double a = std::pow(Clamp01(in[0]), m_gamma[0]);
    const double b = std::pow(Clamp01(in[1]), m_gamma[1]);
    const double c = std::pow(Clamp01(in[2]), m_gamma[2]);
    const double* m = m_matrix;
    // The matrix is stored by component: a = 1 with b = c = 0 yields X, Y, Z = m[0], m[1], m[2].
    XYZToRGB(m[0] * a + m[3] * b + m[6] * c, m[1] * a + m[4] * b + m[7] * c,
             m[2] * a + m[5] * b + m[8] * c, out);
}

void CalRGB::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    // memmove allows the two rows to overlap.
    if (bytes > 0 && in != out) std::memmove(out, in, static_cast<size_t>(bytes));
}

void CalRGB::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetRGB2CMYKTransform)) {
        ColorValue rgb;
        Convert2RGB(in, rgb);
        t->TransformColor(rgb.Data(), out.Data());
        return;
    }
    // Without the engine the samples themselves are taken as RGB.
    RGBToCMYK(in[0], in[1], in[2], out.Data());
}

void CalRGB::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    if (bytes <= 0) return;
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetRGB2CMYKTransform)) {
        t->TransformRow(in, bytes, out);
        return;
    }
    // Goes pixel by pixel through the single-colour Convert2CMYK, which asks for the engine's
    // transform again.
    RowToCMYK(in, bytes, out);
}

} // namespace Color
} // namespace PDF
} // namespace vqz
