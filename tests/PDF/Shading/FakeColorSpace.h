// A colour space for the tests of the mesh readers: any type and component
// count, and for Indexed a base colour (index, 10 index, 100) of three
// components with the highest index `high_val`. Conversions are not used.
#pragma once

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"

namespace vqz::PDF::testing {

class FakeColorSpace : public Color::ColorSpaceImpl {
public:
    FakeColorSpace(ColorSpace::Type type, int components, int high_val = 255)
        : ColorSpaceImpl(nullptr), m_type(type), m_components(components), m_high_val(high_val) {}

    // A handle on this space, which the test keeps alive.
    ColorSpace Handle() { return ColorSpace::Detached(this); }

    ColorSpace::Type GetType() const override { return m_type; }
    int GetComponentNum() const override { return m_components; }
    void InitColor(ColorValue& out) const override { out.Resize(m_components); }
    void Convert2Gray(const ColorValue&, ColorValue&) const override {}
    void Convert2RGB(const uint8_t*, int, uint8_t*) const override {}
    void Convert2RGB(const ColorValue&, ColorValue&) const override {}
    void Convert2CMYK(const uint8_t*, int, uint8_t*) const override {}
    void Convert2CMYK(const ColorValue&, ColorValue&) const override {}

    int GetHighVal() const override { return m_high_val; }
    int GetBaseCompNum() const override { return 3; }
    void GetBaseColor(uint8_t index, ColorValue& out) const override {
        out.Resize(3);
        out[0] = index;
        out[1] = 10.0 * index;
        out[2] = 100;
    }

private:
    ColorSpace::Type m_type;
    int m_components;
    int m_high_val;
};

} // namespace vqz::PDF::testing
