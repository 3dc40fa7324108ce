// One ICC profile opened by a colour-management engine. Each engine has its own
// subclass holding the engine's profile handle; the handle is closed when the
// profile is destroyed.
#pragma once

#include <cstdint>

namespace vqz {
namespace CMS {

class ColorProfile {
public:
    // Device classes, from the profile header's class signature.
    enum DeviceClass : int {
        e_input = 0,        // 'scnr'
        e_display = 1,      // 'mntr'
        e_output = 2,       // 'prtr'
        e_color_space = 3,  // 'spac'
        e_device_link = 4,  // 'link'
        e_abstract = 5,     // 'abst'
        e_named_color = 6,  // 'nmcl'
        e_other_class = 7
    };
    // Data colour spaces, from the header's colour-space signature.
    enum ColorSpaceType : int { e_gray = 0, e_rgb = 1, e_cmyk = 2, e_lab = 3, e_other_space = 4 };

    ColorProfile() = default;
    ColorProfile(const ColorProfile&) = delete;
    ColorProfile& operator=(const ColorProfile&) = delete;
    virtual ~ColorProfile() = default;

    virtual bool IsValid() const = 0;
    // Number of channels of the profile's data colour space.
    virtual int GetChannelCount() const = 0;
    // The profile version: major and minor out; returns major.
    virtual uint8_t GetVersion(uint8_t& major, uint8_t& minor) const = 0;
    virtual int GetDeviceClass() const = 0;
    virtual int GetColorSpaceType() const = 0;
};

} // namespace CMS
} // namespace vqz
