// The DeviceGray colour space: one component, initially 0 (black).
// Conversions to other device models go through the colour-management
// engine's default transforms while an engine exists, else through the fixed
// formulas of DeviceFormulas.h; conversions within the model copy.
#pragma once

#include "PDF/Color/ColorSpaceImpl.h"

namespace vqz {
namespace PDF {
namespace Color {

class DeviceGray : public ColorSpaceImpl {
public:
    explicit DeviceGray(SDF::Obj* obj) : ColorSpaceImpl(obj) {}

    ColorSpace::Type GetType() const override { return ColorSpace::e_device_gray; }
    int GetComponentNum() const override { return 1; }
    void InitColor(ColorValue& out) const override;

    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override {
        Convert2GrayScaled(in, bytes, out);
    }
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override;
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override;
};

} // namespace Color
} // namespace PDF
} // namespace vqz
