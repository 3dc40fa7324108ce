// What the CIE-based colour spaces (CalGray, CalRGB, Lab) share: the
// parameter dictionary (element 1 of [/Family dict]) with its WhitePoint and
// BlackPoint, and the way from CIE XYZ to RGB.
//
// XYZ goes to RGB through a fixed matrix (linear sRGB primaries), each channel
// scaled by a factor that maps the space's white point to (1, 1, 1), limited
// to [0, 1] and raised to the power 0.5. The black point is kept but enters no
// conversion.
#pragma once

#include "PDF/Color/ColorSpaceImpl.h"

namespace vqz {
namespace PDF {
namespace Color {

class CIEBased : public ColorSpaceImpl {
public:
    // The white point (Xw, Yw, Zw) and black point as read.
    const double* GetWhitePoint() const { return m_white; }
    const double* GetBlackPoint() const { return m_black; }

protected:
    // Reads WhitePoint (required) and BlackPoint (optional) of the dictionary
    // that is element 1 of `obj`; the subclasses read their own entries from
    // GetParams() afterwards.
    explicit CIEBased(SDF::Obj* obj);

    SDF::Obj* GetParams() const { return mp_params; }
    // Reads `n` numbers of the optional array `key` into `out`; leaves `out`
    // as it is when the entry is missing. Too short an array, or an element
    // that is no number, raises the object layer's error.
    void ReadNumbers(const char* key, int n, double* out) const;

    // The RGB finishing step: X, Y, Z into R, G, B in [0, 1] of `out`.
    void XYZToRGB(double x, double y, double z, ColorValue& out) const;
    // Through a scratch RGB colour: grey 0.299 R + 0.587 G + 0.114 B.
    void GrayFromRGB(const ColorValue& in, ColorValue& out) const;
    // Through a scratch RGB colour: the engine's RGB-to-CMYK transform, else
    // the RGB-to-CMYK formula.
    void CMYKFromRGB(const ColorValue& in, ColorValue& out) const;
    // Rows over the single-colour conversions, each byte taken as byte / 255.
    void RowToRGB(const uint8_t* in, int bytes, uint8_t* out) const;
    void RowToCMYK(const uint8_t* in, int bytes, uint8_t* out) const;

private:
    SDF::Obj* mp_params;
    double m_white[3] = {1, 1, 1};
    double m_black[3] = {0, 0, 0};
    double m_norm[3] = {1, 1, 1};
};

} // namespace Color
} // namespace PDF
} // namespace vqz
