// The Separation colour space, [/Separation name alternate tintTransform]:
// one tint of one named colorant.
//
// Colours convert through the tint transform into the alternate space, then
// by the alternate's conversion. The colorant All (every colorant of the
// device) converts directly: grey and RGB 1 - t, CMYK t in every channel.
// None converts through its transform like any other colorant; the renderer
// paints nothing with it. A colorant named Cyan, Magenta, Yellow or Black is
// a process colorant, which the CMYK channel maps tell.
#pragma once

#include <mutex>
#include <string>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/TintTransform.h"

namespace vqz {
namespace PDF {
namespace Color {

class Separation : public ColorSpaceImpl {
public:
    // Reads the tint transform (element 3; the null object leaves the space
    // without one, which only All can convert without), the alternate space
    // (element 2) and the colorant name (element 1, a name).
    explicit Separation(SDF::Obj* obj);
    ~Separation() override;

    ColorSpace::Type GetType() const override { return ColorSpace::e_separation; }
    int GetComponentNum() const override { return 1; }
    void InitColor(ColorValue& out) const override;

    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override {
        Convert2GrayScaled(in, bytes, out);
    }
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override;
    // Rows of one tint byte per pixel; runs of one tint convert once.
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override;

    ColorSpace GetAlternateColorSpace() const override { return m_alternate; }
    void SetAlternateColorSpace(const ColorSpace& cs) override { m_alternate = cs; }
    Function GetTintFunction() const override { return m_tint.GetFunction(); }
    bool IsAll() const override { return m_all; }
    bool IsNone() const override { return m_none; }
    std::string GetColorantName(int index) const override;

    // Cyan, Magenta, Yellow or Black: CMYK-to-channel has 1 at that process
    // colour, channel-to-CMYK its number 0..3. Null for other colorants.
    const int32_t* GetCmykChannelMap() const override;
    const int32_t* GetChannelCmykMap() const override;

private:
    void ComputeMaps() const;
    // The tint through the tint transform, then the alternate's `convert`.
    void ThroughTint(const ColorValue& in, ColorValue& out,
                     void (ColorSpace::*convert)(const ColorValue&, ColorValue&) const) const;

    std::string m_name;
    TintTransform m_tint;
    ColorSpace m_alternate;
    bool m_all = false;
    bool m_none = false;

    mutable std::once_flag m_maps_once;
    mutable int32_t m_cmyk_to_channel[4] = {0, 0, 0, 0};
    mutable int32_t m_channel_to_cmyk = -1;
    mutable int32_t m_process_count = 0;
};

// The process colorant `name` names: 0 Cyan, 1 Magenta, 2 Yellow, 3 Black,
// -1 any other (names are compared exactly).
int ProcessColorantIndex(const char* name);

} // namespace Color
} // namespace PDF
} // namespace vqz
