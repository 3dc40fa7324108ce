#include "PDF/Color/CIEBased.h"

#include <cmath>

#include "CMS/CMSBase.h"
#include "Common/ColorValue.h"
#include "PDF/Color/DeviceFormulas.h"
#include "PDF/Color/RowConversion.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {

// XYZ to linear RGB (sRGB primaries); rows give R, G, B.
constexpr double kXYZToRGB[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

} // namespace

CIEBased::CIEBased(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    mp_params = obj->GetDirectObj()->GetAt(1)->GetDirectObj();
    // The required entry: the object layer names it when it is missing.
    mp_params->Get("WhitePoint");
    ReadNumbers("WhitePoint", 3, m_white);
    ReadNumbers("BlackPoint", 3, m_black);
    // The white point itself maps to (1, 1, 1) before the transfer; a row
    // that comes to 0 gives an infinite factor, which the limit to [0, 1]
    // then turns into 0 or 1.
    for (int r = 0; r < 3; ++r)
        m_norm[r] = 1.0 / (kXYZToRGB[r][0] * m_white[0] + kXYZToRGB[r][1] * m_white[1] +
                           kXYZToRGB[r][2] * m_white[2]);
}

void CIEBased::ReadNumbers(const char* key, int n, double* out) const {
    SDF::Obj* arr = mp_params->FindObj(key);
    if (!arr) return;
    arr = arr->GetDirectObj();
    if (n == 1 && arr->IsNumber()) {
        out[0] = arr->GetNumber();
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = arr->GetAt(static_cast<size_t>(i))->GetDirectObj()->GetNumber();
}

void CIEBased::XYZToRGB(double x, double y, double z, ColorValue& out) const {
    for (int r = 0; r < 3; ++r) {
        const double v = (kXYZToRGB[r][0] * x + kXYZToRGB[r][1] * y + kXYZToRGB[r][2] * z) * m_norm[r];
        // NaN (an infinite factor times 0) counts as 0.
        out[static_cast<size_t>(r)] = std::sqrt(v > 0 ? Clamp01(v) : 0.0);
    }
}

void CIEBased::GrayFromRGB(const ColorValue& in, ColorValue& out) const {
    ColorValue rgb;
    Convert2RGB(in, rgb);
    out[0] = RGBToGray(rgb[0], rgb[1], rgb[2]);
}

void CIEBased::CMYKFromRGB(const ColorValue& in, ColorValue& out) const {
    ColorValue rgb;
    Convert2RGB(in, rgb);
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetRGB2CMYKTransform)) {
        t->TransformColor(rgb.Data(), out.Data());
        return;
    }
    RGBToCMYK(rgb[0], rgb[1], rgb[2], out.Data());
}

void CIEBased::RowToRGB(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowPerPixel(
        in, bytes, out, GetComponentNum(), 3, [](uint8_t b, int) { return b / 255.0; },
        [this](const ColorValue& s, ColorValue& d) { Convert2RGB(s, d); });
}

void CIEBased::RowToCMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowPerPixel(
        in, bytes, out, GetComponentNum(), 4, [](uint8_t b, int) { return b / 255.0; },
        [this](const ColorValue& s, ColorValue& d) { Convert2CMYK(s, d); });
}

} // namespace Color
} // namespace PDF
} // namespace vqz
