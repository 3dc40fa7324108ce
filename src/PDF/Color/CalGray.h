// The CalGray colour space, [/CalGray dict]: one component A in [0, 1],
// X Y Z = A^Gamma times the white point, then the CIE finishing step to RGB.
// Grey and CMYK are taken from that RGB (CMYK through the engine's RGB-to-CMYK
// transform while there is one).
#pragma once

#include "PDF/Color/CIEBased.h"

namespace vqz {
namespace PDF {
namespace Color {

class CalGray : public CIEBased {
public:
    // Reads WhitePoint, BlackPoint and Gamma (default 1).
    explicit CalGray(SDF::Obj* obj);

    ColorSpace::Type GetType() const override { return ColorSpace::e_cal_gray; }
    int GetComponentNum() const override { return 1; }
    void InitColor(ColorValue& out) const override;
    double GetGamma() const { return m_gamma; }

    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override {
        Convert2GrayScaled(in, bytes, out);
    }
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override { GrayFromRGB(in, out); }
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override {
        RowToRGB(in, bytes, out);
    }
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override {
        RowToCMYK(in, bytes, out);
    }
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override { CMYKFromRGB(in, out); }

private:
    double m_gamma = 1;
};

} // namespace Color
} // namespace PDF
} // namespace vqz
