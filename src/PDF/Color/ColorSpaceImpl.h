// The colour space behind a ColorSpace handle: one object per PDF colour-space
// object, shared by every handle on it. A space made from an object of a
// document lives in that document's shared-resource cache, keyed by the object.
//
// Conventions of all conversions:
// - Single colours: the input's components are read from its data; the result
//   is written into the output's data, which already holds at least 1 (grey),
//   3 (RGB) or 4 (CMYK) components.
// - Rows: 8-bit interleaved pixels of one byte per component; `bytes` counts
//   input bytes. Output pixels are 1 (grey), 3 (R, G, B) or 4 (C, M, Y, K)
//   bytes. A component v in [0, 1] becomes the byte trunc(255 v).
// - CMYK channel maps (spaces whose colorants may be process colorants): the
//   CMYK-to-channel map gives, for cyan, magenta, yellow and black, the 1-based
//   component carrying it (0 none); the channel-to-CMYK map gives per
//   component 0..3 for C, M, Y, K or -1. Null where no component is one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "SDF/SharedResource.h"

namespace vqz {
namespace CMS {
class ColorProfile;
}
namespace SDF {
class Obj;
}
namespace PDF {

class ColorValue;
class Function;

namespace Color {

class ColorSpaceImpl : public SDF::SharedResource {
public:
    explicit ColorSpaceImpl(SDF::Obj* obj) : mp_obj(obj) {}
    ColorSpaceImpl(const ColorSpaceImpl&) = delete;
    ColorSpaceImpl& operator=(const ColorSpaceImpl&) = delete;
    ~ColorSpaceImpl() override;

    // The object the space was made from (not owned).
    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    virtual ColorSpace::Type GetType() const = 0;
    virtual int GetComponentNum() const = 0;
    virtual void InitColor(ColorValue& out) const = 0;
    // Per component: low 0, range 1.
    virtual void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const;

    // Row to grey over the space's single-colour conversion. Each component is
    // the sample byte itself (an index of an Indexed space); the grey result
    // becomes trunc(255 grey), limited to a byte.
    virtual void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const;
    virtual void Convert2Gray(const ColorValue& in, ColorValue& out) const = 0;
    virtual void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const = 0;
    virtual void Convert2RGB(const ColorValue& in, ColorValue& out) const = 0;
    virtual void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const = 0;
    virtual void Convert2CMYK(const ColorValue& in, ColorValue& out) const = 0;
    // Converts `count` colours at once into RGB bytes, 3 a colour: for each,
    // the bytes whose values / 255 Convert2RGB gives. False, and nothing
    // written, for a space that converts its colours one by one (the default).
    virtual bool Convert2RGBBytes(const ColorValue* in, int count, uint8_t* out) const;

    virtual ColorSpace GetAlternateColorSpace() const { return ColorSpace(); }
    virtual void SetAlternateColorSpace(const ColorSpace&) {}
    virtual ColorSpace GetBaseColorSpace() const { return ColorSpace(); }
    virtual void SetBaseColorSpace(const ColorSpace&) {}

    // Queries of particular families; the others throw "<Operation>() can't be
    // applied to this type of color space.".
    virtual int GetHighVal() const;
    virtual const uint8_t* GetLookupTable() const;
    virtual void GetBaseColor(uint8_t index, ColorValue& out) const;
    virtual int GetBaseCompNum() const;
    virtual Function GetTintFunction() const;
    virtual bool IsAll() const;
    virtual bool IsNone() const;
    // The name of colorant `index` of a Separation or DeviceN space.
    virtual std::string GetColorantName(int index) const;

    virtual const int32_t* GetCmykChannelMap() const { return nullptr; }
    virtual const int32_t* GetChannelCmykMap() const { return nullptr; }

    // The colour-management profile of an ICCBased space (made on first use);
    // null for other families, without an engine, or for an unusable profile.
    virtual CMS::ColorProfile* GetColorProfile() const { return nullptr; }

    // The family of a colour-space object: the name itself, the first element
    // of an array, a stream with /N (an ICC profile given directly), or the
    // first name value of a dictionary. Names are matched exactly; anything
    // unrecognised is e_null.
    static ColorSpace::Type GetTypeFromName(SDF::Obj* obj);
    // A new colour space of the object's family, owned by the caller. Throws
    // "Unknown color space." for an unrecognised family. A space that comes
    // back to itself through the spaces it refers to (a base, an alternate, a
    // colorant's space), or nests more than kMaxNesting spaces deep, throws.
    static std::unique_ptr<ColorSpaceImpl> Create(SDF::Obj* obj);
    static constexpr size_t kMaxNesting = 16;

protected:
    // Components 0..n-1 of `in` into `out` (room for n): those `in` does not
    // hold (a colour set with fewer operands than the space has components)
    // read as 0.
    static void ReadComponents(const ColorValue& in, int n, double* out);

    // Row to grey with each component taken as byte / 255 (device spaces).
    void Convert2GrayScaled(const uint8_t* in, int bytes, uint8_t* out) const;

private:
    // Per pixel of GetComponentNum() bytes: component = byte * scale, then the
    // single-colour grey conversion.
    void Convert2GrayRow(const uint8_t* in, int bytes, uint8_t* out, double scale) const;

    SDF::Obj* mp_obj;
};

// A component in [0, 1] as a byte: trunc(255 v), limited to 0..255.
uint8_t ComponentToByte(double v);

} // namespace Color
} // namespace PDF
} // namespace vqz
