// The DeviceN colour space, [/DeviceN names alternate tintTransform attrs]:
// N tints (at most 32) of named colorants.
//
// Colours convert through the tint transform into the alternate space. When
// the attributes' /Colorants give a Separation space for every colorant, the
// colorants are mixed instead, each through its own Separation space and
// weighted by 1 - its solidity (from /MixingHints /Solidities, default 0):
// grey and RGB multiply, CMYK adds, each limited to 1. The CMYK channel maps
// tell which components are the process colorants Cyan, Magenta, Yellow and
// Black.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/TintTransform.h"

namespace vqz {
namespace PDF {
namespace Color {

class Separation;

class DeviceN : public ColorSpaceImpl {
public:
    // Most colorants a DeviceN space may have (the device colour record's).
    static constexpr int kMaxColorants = 32;

    // Throws "Corrupt DeviceN ColorSpace - too many channels" for more than
    // 32 names.
    explicit DeviceN(SDF::Obj* obj);
    ~DeviceN() override;

    ColorSpace::Type GetType() const override { return ColorSpace::e_device_n; }
    int GetComponentNum() const override { return m_n; }
    // The first tint 0; a colour with fewer than N components is first given
    // N zeros.
    void InitColor(ColorValue& out) const override;

    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override {
        Convert2GrayScaled(in, bytes, out);
    }
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override;
    // Rows of N tint bytes per pixel; a pixel equal to the one before repeats
    // its output without converting again.
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override;

    ColorSpace GetAlternateColorSpace() const override { return m_alternate; }
    void SetAlternateColorSpace(const ColorSpace& cs) override { m_alternate = cs; }
    // True when N > 0 and every name among the names is None.
    bool IsNone() const override { return m_none; }
    // The name of colorant `index`; empty for an element that is no name.
    std::string GetColorantName(int index) const override;
    // Whether the colorants are mixed through their own Separation spaces.
    bool MixesColorants() const { return !m_colorants.empty(); }

    // CMYK-to-channel: the 1-based position of the first Cyan, Magenta,
    // Yellow and Black name (0 none); channel-to-CMYK: 0..3 or -1 per
    // component. Null when no name is a process colorant. Made once, safe to
    // ask from several threads.
    const int32_t* GetCmykChannelMap() const override;
    const int32_t* GetChannelCmykMap() const override;

private:
    struct Colorant {
        std::unique_ptr<ColorSpaceImpl> space;  // a Separation
        double solidity = 0;
    };

    // Reads /Colorants and /MixingHints /Solidities of the attributes.
    void ReadColorants(SDF::Obj* attributes);
    void ComputeMaps() const;
    // The N tints of `in` (missing ones 0).
    void ReadTints(const ColorValue& in, double* tints) const;
    using PublicConversion = void (ColorSpace::*)(const ColorValue&, ColorValue&) const;
    using ImplConversion = void (ColorSpaceImpl::*)(const ColorValue&, ColorValue&) const;
    // The tints through the tint transform, then the alternate's `convert`.
    void ThroughTint(const ColorValue& in, ColorValue& out, PublicConversion convert) const;
    // Mixes the colorants: each channel starts at `start` and takes
    // min(1, combine(1 - solidity, the colorant's own value, channel)) for
    // each colorant, its value given by `convert` of its tint.
    template <class Combine>
    void Mix(const ColorValue& in, ColorValue& out, int channels, double start,
             ImplConversion convert, Combine combine) const;

    int m_n = 0;
    std::vector<std::string> m_names;
    TintTransform m_tint;
    ColorSpace m_alternate;
    bool m_none = false;
    std::vector<Colorant> m_colorants;

    mutable std::once_flag m_maps_once;
    mutable int32_t m_cmyk_to_channel[4] = {0, 0, 0, 0};
    mutable std::vector<int32_t> m_channel_to_cmyk;
    mutable int32_t m_process_count = 0;
};

} // namespace Color
} // namespace PDF
} // namespace vqz
