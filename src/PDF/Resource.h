// The SDK's process-wide colour resources: the selection of the
// colour-management engine and the set of device colour spaces shared by the
// whole process. Both are guarded by the resources lock (PDF/Resources.h),
// which also brings them up and releases them with the other resources.
//
// Engine kinds: 0 Little CMS, 1 the platform colour system (absent on this
// system, so it gives no engine), 2 or any other value no engine. The kind
// starts at 2: until a kind is selected there is no colour management.
#pragma once

#include <memory>

#include "PDF/Color/ColorSpace.h"

namespace vqz {
namespace CMS {
class CMSBase;
}
namespace SDF {
class Obj;
}
namespace PDF {
namespace Color {
class ColorSpaceImpl;
}
namespace Resource {

// The engine of the selected kind, or null when colour management is off.
// Reads the engine without locking once it exists.
CMS::CMSBase* GetCMS();
// Stores the kind and updates the engine (under the resources lock).
void SetColorManagement(int kind);
// With the resources lock held: drops an engine of another kind, makes one of
// the selected kind when there is none. A new Little CMS engine builds its
// four default transforms at once.
void UpdateCMS();

// The process-wide device colour spaces: DeviceGray, DeviceRGB, DeviceCMYK and
// Pattern, each built on a name object of no document. The name objects live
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
// its pointer.
DeviceColorSpaceSet** GetDeviceColorSpaces();
// Deletes the engine (the kind stays stored). Resource release runs it first.
void ReleaseCMS();
// Deletes the set. Resource release runs it after the path settings.
void ReleaseDeviceColorSpaces();

} // namespace Resource
} // namespace PDF
} // namespace vqz
