// The process-wide device colour spaces: DeviceGray, DeviceRGB, DeviceCMYK and
// Pattern, shared by every document. The set is made on first use under the
// resources lock (PDF/Resources.h) and released with the other resources.
#pragma once

#include <memory>

#include "PDF/Color/ColorSpace.h"

namespace vqz {
namespace PDF {
namespace Color {
class ColorSpaceImpl;
}
namespace Resource {

// Each space is built on a name object of no document. The name objects live
// as long as the process, so that a device handle kept past a release still
// answers GetSDFObj. The Pattern handle is detached: copies of it never release
// the pattern space.
class DeviceColorSpaceSet {
public:
    DeviceColorSpaceSet();
    ~DeviceColorSpaceSet();
    DeviceColorSpaceSet(const DeviceColorSpaceSet&) = delete;
    DeviceColorSpaceSet& operator=(const DeviceColorSpaceSet&) = delete;

    const ColorSpace& Gray() const { return m_gray; }
    const ColorSpace& RGB() const { return m_rgb; }
    const ColorSpace& CMYK() const { return m_cmyk; }
    const ColorSpace& Pattern() const { return m_pattern; }

private:
    // Declared in the order of building: the pattern space, then the handles.
    std::unique_ptr<Color::ColorSpaceImpl> mp_pattern_space;
    ColorSpace m_gray, m_rgb, m_cmyk, m_pattern;
};

// The set, made on first use (also after a release); answers the address of
// its pointer. Making it registers its release with the resources.
DeviceColorSpaceSet** GetDeviceColorSpaces();
// Deletes the set. Resource release runs it after the path settings.
void ReleaseDeviceColorSpaces();

} // namespace Resource
} // namespace PDF
} // namespace vqz
