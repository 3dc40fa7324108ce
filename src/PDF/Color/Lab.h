// The Lab colour space, [/Lab dict]: components L* in [0, 100], a* and b*
// in the dictionary's Range (default -100..100 each).
//
// While the colour-management engine can build a Lab profile for the space's
// white point, colours convert through transforms from that profile to the
// engine's default grey, RGB and CMYK profiles; each transform is attempted
// once for the life of the space, on first use. Otherwise the CIE formulas
// apply: Lab to XYZ, the finishing step to RGB, grey and CMYK from that RGB.
#pragma once

#include <memory>
#include <mutex>

#include "PDF/Color/CIEBased.h"

namespace vqz {
namespace CMS {
class ColorProfile;
class ColorTransform;
} // namespace CMS
namespace PDF {
namespace Color {

class Lab : public CIEBased {
public:
    // Reads WhitePoint, BlackPoint and Range (amin amax bmin bmax).
    explicit Lab(SDF::Obj* obj);
    ~Lab() override;

    ColorSpace::Type GetType() const override { return ColorSpace::e_lab; }
    int GetComponentNum() const override { return 3; }
    void InitColor(ColorValue& out) const override;
    // Low 0, amin, bmin; range 100, amax - amin, bmax - bmin.
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const override;

    void Convert2Gray(const ColorValue& in, ColorValue& out) const override;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override;
    // Rows: L* = byte * 100 / 255, a* and b* the byte spread over their range.
    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override;

private:
    // Target models of the transforms.
    enum Target { e_gray = 0, e_rgb = 1, e_cmyk = 2 };

    // The transform to `target`, made on first use; null when the engine is
    // off or cannot build it.
    CMS::ColorTransform* GetTransform(Target target) const;
    // Through the transform, when there is one: L*, a*, b* limited to their
    // ranges and encoded as the engine's 8-bit Lab (L* / 100, (a* + 128) /
    // 255, (b* + 128) / 255).
    bool TransformColor(Target target, const ColorValue& in, ColorValue& out) const;
    void FormulaToRGB(const ColorValue& in, ColorValue& out) const;
    // The row sample `byte` of component `i` as L*, a* or b*.
    double FromByte(uint8_t byte, int i) const;

    double m_range[4] = {-100, 100, -100, 100};  // amin amax bmin bmax

    mutable std::once_flag m_profile_once;
    mutable std::unique_ptr<CMS::ColorProfile> mp_profile;
    mutable std::once_flag m_transform_once[3];
    mutable std::unique_ptr<CMS::ColorTransform> mp_transform[3];
};

} // namespace Color
} // namespace PDF
} // namespace vqz
