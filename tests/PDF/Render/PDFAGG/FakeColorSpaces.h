// Stand-in Separation and DeviceN spaces for the renderer's tests: a given
// component count, a None flag, and a plain "ink darkens" conversion.
#pragma once

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"

#include <memory>

namespace vqz::PDF::FakeCs {

class FakeSpotSpace : public Color::ColorSpaceImpl {
public:
    FakeSpotSpace(ColorSpace::Type type, int n, bool none = false)
        : Color::ColorSpaceImpl(nullptr), m_type(type), m_n(n), m_none(none)
    {
    }
    ColorSpace::Type GetType() const override { return m_type; }
    int GetComponentNum() const override { return m_n; }
    void InitColor(ColorValue& out) const override
    {
        out.Resize(m_n);
        for (int i = 0; i < m_n; ++i)
            out[static_cast<size_t>(i)] = 1.0;
    }
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override
    {
        out.Resize(1);
        out[0] = 1.0 - in[0];
    }
    void Convert2RGB(const uint8_t*, int, uint8_t*) const override {}
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override
    {
        out.Resize(3);
        out[0] = out[1] = out[2] = 1.0 - in[0];
    }
    void Convert2CMYK(const uint8_t*, int, uint8_t*) const override {}
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override
    {
        out.Resize(4);
        out[0] = out[1] = out[2] = 0;
        out[3] = in[0];
    }
    bool IsNone() const override { return m_none; }

private:
    ColorSpace::Type m_type;
    int m_n;
    bool m_none;
};

// A handle on a fake space kept alive by the returned owner.
struct FakeSpace {
    std::unique_ptr<FakeSpotSpace> impl;
    ColorSpace cs;
    FakeSpace(ColorSpace::Type type, int n, bool none = false)
        : impl(std::make_unique<FakeSpotSpace>(type, n, none)), cs(ColorSpace::Detached(impl.get()))
    {
    }
};

} // namespace vqz::PDF::FakeCs
