// The CalRGB colour space, [/CalRGB dict]: components A, B, C in [0, 1], each
// raised to its Gamma, mixed into X Y Z by Matrix, then the CIE finishing step
// to RGB. Grey is taken from A, B, C directly; rows are taken as RGB samples.
#pragma once

#include "PDF/Color/CIEBased.h"

namespace vqz {
namespace PDF {
namespace Color {

class CalRGB : public CIEBased {
public:
    // Reads WhitePoint, BlackPoint, Gamma (default 1 1 1) and Matrix
    // (default identity, in PDF order XA YA ZA XB YB ZB XC YC ZC).
    explicit CalRGB(SDF::Obj* obj);

    ColorSpace::Type GetType() const override { return ColorSpace::e_cal_rgb; }
    int GetComponentNum() const override { return 3; }
    void InitColor(ColorValue& out) const override;

    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override {
        Convert2GrayScaled(in, bytes, out);
    }
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override;
    // A copy of the samples.
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override;

private:
    double m_gamma[3] = {1, 1, 1};
    double m_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

} // namespace Color
} // namespace PDF
} // namespace vqz
