// The colour-management engine over the Little CMS 2 library (engine kind 0).
// Besides the RGB and CMYK defaults it has a grey profile (D50 white point,
// gamma 2.2) and makes Lab identity profiles. Single colours pass through it
// quantised to 8 bits per channel both ways.
#pragma once

#include <mutex>

#include "CMS/CMSBase.h"

namespace vqz {
namespace CMS {

class LittleCMS : public CMSBase {
public:
    // The library is opened when the first profile or transform is made;
    // when it cannot be, that call throws.
    LittleCMS();
    ~LittleCMS() override;

    int GetEngineType() const override { return e_little_cms; }
    ColorProfile* GetDeviceGrayProfile() override;
    std::unique_ptr<ColorProfile> CreateProfile(std::unique_ptr<Filters::Filter> stream,
                                                uint32_t size_hint) override;
    std::unique_ptr<ColorTransform> CreateTransform(ColorProfile* src, ColorProfile* dest) override;
    std::unique_ptr<ColorProfile> CreateLabProfile(double x, double y, double z) override;

protected:
    // Opened with the inverse of its tone curves made at build time, so that
    // transforms to it need not invert them.
    std::unique_ptr<ColorProfile> CreateBuiltInRGBProfile() override;
    std::unique_ptr<ColorTransform> MakeBuiltInGray2RGBTransform() override;
    std::unique_ptr<ColorTransform> MakeBuiltInCMYK2RGBTransform() override;

private:
    std::once_flag m_gray_once;
    std::unique_ptr<ColorProfile> mp_gray_profile;
};

} // namespace CMS
} // namespace vqz
