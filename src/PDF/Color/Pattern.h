// The Pattern colour space: no components of its own, and optionally the
// underlying space of uncoloured patterns (the second element of
// [/Pattern base]). Its conversions leave the output untouched.
#pragma once

#include "PDF/Color/ColorSpaceImpl.h"

namespace vqz {
namespace PDF {
namespace Color {

class Pattern : public ColorSpaceImpl {
public:
    // An array of more than one element names the underlying space in
    // element 1, shared through its document like every colour space.
    explicit Pattern(SDF::Obj* obj);
    ~Pattern() override;

    ColorSpace::Type GetType() const override { return ColorSpace::e_pattern; }
    int GetComponentNum() const override { return 0; }
    void InitColor(ColorValue&) const override {}

    void Convert2Gray(const uint8_t*, int, uint8_t*) const override {}
    void Convert2Gray(const ColorValue&, ColorValue&) const override {}
    void Convert2RGB(const uint8_t*, int, uint8_t*) const override {}
    void Convert2RGB(const ColorValue&, ColorValue&) const override {}
    void Convert2CMYK(const uint8_t*, int, uint8_t*) const override {}
    void Convert2CMYK(const ColorValue&, ColorValue&) const override {}

    ColorSpace GetBaseColorSpace() const override { return m_base; }
    void SetBaseColorSpace(const ColorSpace& cs) override { m_base = cs; }

private:
    ColorSpace m_base;
};

} // namespace Color
} // namespace PDF
} // namespace vqz
