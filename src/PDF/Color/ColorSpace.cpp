#include "PDF/Color/ColorSpace.h"

#include "Common/Exception.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/DeviceColorSpaceSet.h"
#include "PDF/Function/Function.h"
#include "PDF/Resource.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

// Every forwarder names itself as the failing function.
#define VQZ_CS_IMPL()                          \
    Color::ColorSpaceImpl* mp_impl = GetImpl(); \
    VQZ_CHECK(mp_impl, "NULL ColorSpace")

namespace {

// The space a handle holds as a colour space, or null when the resource is
// of another kind (the object was cached as, say, a font).
Color::ColorSpaceImpl* AsColorSpace(const SDF::ResourceHandle& handle) {
    return dynamic_cast<Color::ColorSpaceImpl*>(handle.GetResource());
}

} // namespace

ColorSpace::ColorSpace(SDF::Obj* obj) {
    if (!obj) return;
    // The cache is keyed by the direct object, which a reference stands for.
    SDF::Obj* key = obj->GetDirectObj();
    if (!key) return;
    // A throw below leaves through the member handle's destructor, which
    // releases whatever it has taken.
    m_handle.Find(key);
    if (m_handle.IsEmpty()) {
        // Enters the new space into the document's cache; a space of an object
        // of no document belongs to this handle alone. Another thread may have
        // entered the object first: the cached resource is the one to use.
        m_handle.Adopt(Color::ColorSpaceImpl::Create(key).release());
    }
    const bool v = AsColorSpace(m_handle) != nullptr;
    VQZ_CHECK(v, "Corrupt CS");
}

Color::ColorSpaceImpl* ColorSpace::GetImpl() const {
    // Every resource in a colour-space handle is a colour space (checked when
    // the handle was made), so no dynamic cast per call.
    return static_cast<Color::ColorSpaceImpl*>(m_handle.GetResource());
}

ColorSpace ColorSpace::Detached(Color::ColorSpaceImpl* impl) {
    ColorSpace cs;
    if (impl) cs.m_handle.HoldDetached(impl);
    return cs;
}

ColorSpace ColorSpace::CreateDeviceGray() { return (*Resource::GetDeviceColorSpaces())->Gray(); }
ColorSpace ColorSpace::CreateDeviceRGB() { return (*Resource::GetDeviceColorSpaces())->RGB(); }
ColorSpace ColorSpace::CreateDeviceCMYK() { return (*Resource::GetDeviceColorSpaces())->CMYK(); }

ColorSpace::Type ColorSpace::GetType() const {
    VQZ_CS_IMPL();
    return mp_impl->GetType();
}

int ColorSpace::GetComponentNum() const {
    VQZ_CS_IMPL();
    return mp_impl->GetComponentNum();
}

void ColorSpace::InitColor(ColorValue& out) const {
    VQZ_CS_IMPL();
    mp_impl->InitColor(out);
}

void ColorSpace::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    VQZ_CS_IMPL();
    mp_impl->InitComponentRanges(low, range);
}

void ColorSpace::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2Gray(in, out);
}

void ColorSpace::Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2Gray(in, bytes, out);
}

void ColorSpace::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2RGB(in, out);
}

void ColorSpace::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2RGB(in, bytes, out);
}

bool ColorSpace::Convert2RGBBytes(const ColorValue* in, int count, uint8_t* out) const {
    VQZ_CS_IMPL();
    return mp_impl->Convert2RGBBytes(in, count, out);
}

void ColorSpace::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2CMYK(in, out);
}

void ColorSpace::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2CMYK(in, bytes, out);
}

ColorSpace ColorSpace::GetAlternateColorSpace() const {
    VQZ_CS_IMPL();
    return mp_impl->GetAlternateColorSpace();
}

void ColorSpace::SetAlternateColorSpace(const ColorSpace& cs) {
    VQZ_CS_IMPL();
    mp_impl->SetAlternateColorSpace(cs);
}

ColorSpace ColorSpace::GetBaseColorSpace() const {
    VQZ_CS_IMPL();
    return mp_impl->GetBaseColorSpace();
}

void ColorSpace::SetBaseColorSpace(const ColorSpace& cs) {
    VQZ_CS_IMPL();
    mp_impl->SetBaseColorSpace(cs);
}

int ColorSpace::GetBaseCompNum() const {
    VQZ_CS_IMPL();
    return mp_impl->GetBaseCompNum();
}

int ColorSpace::GetHighVal() const {
    VQZ_CS_IMPL();
    return mp_impl->GetHighVal();
}

const uint8_t* ColorSpace::GetLookupTable() const {
    VQZ_CS_IMPL();
    return mp_impl->GetLookupTable();
}

void ColorSpace::GetBaseColor(uint8_t index, ColorValue& out) const {
    VQZ_CS_IMPL();
    mp_impl->GetBaseColor(index, out);
}

Function ColorSpace::GetTintFunction() const {
    VQZ_CS_IMPL();
    return mp_impl->GetTintFunction();
}

bool ColorSpace::IsNone() const {
    VQZ_CS_IMPL();
    return mp_impl->IsNone();
}

std::string ColorSpace::GetColorantName(int index) const {
    VQZ_CS_IMPL();
    return mp_impl->GetColorantName(index);
}

const int32_t* ColorSpace::GetCmykChannelMap() const {
    VQZ_CS_IMPL();
    return mp_impl->GetCmykChannelMap();
}

const int32_t* ColorSpace::GetChannelCmykMap() const {
    VQZ_CS_IMPL();
    return mp_impl->GetChannelCmykMap();
}

} // namespace PDF
} // namespace vqz
