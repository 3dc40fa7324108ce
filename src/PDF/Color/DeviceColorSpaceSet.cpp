/*
 * Keeps one process-wide set of device colour spaces, made on demand and deleted on release, both
 * under the resources lock. A release resets the pointer, so the next request builds and registers
 * a new set.
 */
#include "PDF/Color/DeviceColorSpaceSet.h"

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Resources.h"
#include "SDF/Name.h"

namespace vqz {
namespace PDF {
namespace Resource {

namespace {

DeviceColorSpaceSet* g_device_spaces = nullptr;

// The name objects of the device spaces, of no document, made once.
SDF::Obj* DeviceName(int which) {
    static SDF::Name* const kNames[4] = {new SDF::Name("DeviceGray"), new SDF::Name("DeviceRGB"),
                                         new SDF::Name("DeviceCMYK"), new SDF::Name("Pattern")};
    return kNames[which];
}

} // namespace

// The pattern space is declared first, so it exists when m_pattern takes its raw pointer, and it
// is destroyed after that handle.
DeviceColorSpaceSet::DeviceColorSpaceSet()
    : mp_pattern_space(Color::ColorSpaceImpl::Create(DeviceName(3))),
      m_gray(DeviceName(0)),
      m_rgb(DeviceName(1)),
      m_cmyk(DeviceName(2)),
      m_pattern(ColorSpace::Detached(mp_pattern_space.get())) {}

DeviceColorSpaceSet::~DeviceColorSpaceSet() = default;

DeviceColorSpaceSet** GetDeviceColorSpaces() {
    auto lock = LockResources();
    if (!g_device_spaces) {
        g_device_spaces = new DeviceColorSpaceSet();
        RegisterRelease(&ReleaseDeviceColorSpaces);
    }
    return &g_device_spaces;
}

void ReleaseDeviceColorSpaces() {
    auto lock = LockResources();
    // Deleting null does nothing, so a repeated release is harmless.
    delete g_device_spaces;
    g_device_spaces = nullptr;
}

} // namespace Resource
} // namespace PDF
} // namespace vqz
