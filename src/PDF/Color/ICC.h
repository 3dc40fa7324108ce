// The ICCBased colour space: [/ICCBased stream], or the profile stream itself
// given as a colour space. N components, described by the embedded profile.
//
// While colour management is on, the stream's profile is opened on first use
// and colours convert through transforms from it to the engine's default
// grey, RGB and CMYK profiles (each attempted once for the life of the
// space, and shared with the spaces of the same profile bytes:
// SharedICCTransforms.h). Without an engine, with a profile that cannot be read or is of no
// supported kind, or whose channel count is not N, every conversion goes to
// the alternate space: /Alternate, or the device space of N components.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "PDF/Color/ColorSpaceImpl.h"

namespace vqz {
namespace CMS {
class ColorTransform;
}
namespace PDF {
namespace Color {

class ICC : public ColorSpaceImpl {
public:
    // Most components an ICCBased space may declare beside an /Alternate
    // (the device colour record's limit).
    static constexpr int kMaxComponents = 32;

    // Reads /N (required), /Alternate and /Range of the profile stream.
    explicit ICC(SDF::Obj* obj);
    ~ICC() override;

    ColorSpace::Type GetType() const override { return ColorSpace::e_icc; }
    int GetComponentNum() const override { return m_n; }
    // N zeros for N 1, 3 or 4; any other N leaves the colour as it is.
    void InitColor(ColorValue& out) const override;
    // From /Range (default 0..1 each).
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const override;

    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override {
        Convert2GrayScaled(in, bytes, out);
    }
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override;
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override;
    // Through the transform to RGB, in one row, when there is one (and the
    // profile's data are not Lab): the components become bytes as for a
    // single colour.
    bool Convert2RGBBytes(const ColorValue* in, int count, uint8_t* out) const override;

    ColorSpace GetAlternateColorSpace() const override { return m_alternate; }
    // The alternate of an ICCBased space is fixed.
    void SetAlternateColorSpace(const ColorSpace&) override {}

    // Opens the profile on first use (tried again after a failure); null
    // without an engine or when the profile is unusable.
    CMS::ColorProfile* GetColorProfile() const override;
    // The device space of N components: 1 grey, 3 RGB, 4 CMYK; throws "N in
    // ICC must be 1, 3, or 4" for any other N.
    void SetAltCSFromCompNum();

private:
    enum Target { e_gray = 0, e_rgb = 1, e_cmyk = 2 };

    CMS::ColorTransform* GetTransform(Target target) const;
    // Converts through the transform to `target`; false when there is none.
    bool TransformColor(Target target, const ColorValue& in, ColorValue& out) const;

    SDF::Obj* mp_stream;
    int m_n = 0;
    ColorSpace m_alternate;
    std::vector<double> m_low, m_high;

    mutable std::mutex m_profile_mutex;
    mutable std::unique_ptr<CMS::ColorProfile> mp_profile;
    mutable std::atomic<bool> m_lab_data{false};
    mutable std::once_flag m_transform_once[3];
    mutable std::shared_ptr<CMS::ColorTransform> mp_transform[3];
};

} // namespace Color
} // namespace PDF
} // namespace vqz
