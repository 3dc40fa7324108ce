// The public, value-like handle on a colour space.
//
// A handle made from a PDF colour-space object (a name, an array or an ICC
// profile stream) finds the colour space already made from that object in its
// document, or makes it and enters it there, so each colour-space object of a
// document is parsed once and shared by every handle. A handle on an object of
// no document is the only holder of its space; the space goes with the last
// copy. A cached space stays in its document's cache after its last handle
// goes, until the cache evicts or clears it; clearing empties every handle on
// it. A detached handle holds a space that something else owns (the Pattern
// space of the process-wide device set): its copies are detached too and never
// release it.
//
// Every operation checks that the handle is not empty ("NULL ColorSpace") and
// forwards to the colour space (Color/ColorSpaceImpl.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SDF/ResourceHandle.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ColorValue;
class Function;
namespace Color {
class ColorSpaceImpl;
}

class ColorSpace {
public:
    enum Type : int {
        e_device_gray = 0,
        e_device_rgb = 1,
        e_device_cmyk = 2,
        e_cal_gray = 3,
        e_cal_rgb = 4,
        e_lab = 5,
        e_icc = 6,
        e_indexed = 7,
        e_pattern = 8,
        e_separation = 9,
        e_device_n = 10,
        e_null = 11
    };

    // An empty handle.
    ColorSpace() = default;
    // The shared colour space of `obj`; an empty handle for null. Throws what
    // building the space throws ("Unknown color space.", ...), and "Corrupt
    // CS" when the document holds another kind of resource for the object.
    explicit ColorSpace(SDF::Obj* obj);
    // Copies share the other handle's space (detached when the other is).

    // Handles on the process-wide device spaces: every call shares one space
    // per family.
    static ColorSpace CreateDeviceGray();
    static ColorSpace CreateDeviceRGB();
    static ColorSpace CreateDeviceCMYK();

    // A detached handle on a space owned elsewhere; it never releases it.
    static ColorSpace Detached(Color::ColorSpaceImpl* impl);

    Type GetType() const;
    int GetComponentNum() const;
    void InitColor(ColorValue& out) const;
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const;

    void Convert2Gray(const ColorValue& in, ColorValue& out) const;
    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const;
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const;
    // See ColorSpaceImpl::Convert2RGBBytes.
    bool Convert2RGBBytes(const ColorValue* in, int count, uint8_t* out) const;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const;

    ColorSpace GetAlternateColorSpace() const;
    void SetAlternateColorSpace(const ColorSpace& cs);
    ColorSpace GetBaseColorSpace() const;
    void SetBaseColorSpace(const ColorSpace& cs);
    int GetBaseCompNum() const;
    int GetHighVal() const;
    const uint8_t* GetLookupTable() const;
    void GetBaseColor(uint8_t index, ColorValue& out) const;
    // The tint transform of a Separation space.
    Function GetTintFunction() const;
    bool IsNone() const;
    // The name of colorant `index` of a Separation or DeviceN space.
    std::string GetColorantName(int index) const;
    const int32_t* GetCmykChannelMap() const;
    const int32_t* GetChannelCmykMap() const;

    // The colour space, or null for an empty handle.
    Color::ColorSpaceImpl* GetImpl() const;
    bool IsDetached() const { return m_handle.IsDetached(); }
    explicit operator bool() const { return !m_handle.IsEmpty(); }

private:
    SDF::ResourceHandle m_handle;
};

} // namespace PDF
} // namespace vqz
