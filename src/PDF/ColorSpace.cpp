/*
 * Implements a handle that forwards to a shared colour space implementation. Constructing one from
 * an object looks in the cache first and creates the implementation only on a miss, so handles
 * made from the same cached object share one space. Setters therefore change what all those
 * handles see. An empty handle can be made and copied, but the forwarders throw when called on it.
 */
#include "PDF/ColorSpace.h"

#include "Common/Exception.h"
#include "PDF/Color/ColorSpaceCache.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Resource.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

// Every forwarder names itself as the failing function.
#define VQZ_CS_IMPL() VQZ_CHECK(mp_impl, "NULL ColorSpace")

// A null object gives an empty handle, not an error.
ColorSpace::ColorSpace(SDF::Obj* obj) {
    if (!obj) return;
    // The cache is keyed by the direct object, which a reference stands for.
    SDF::Obj* key = obj->GetDirectObj();
    if (!key) return;
    mp_impl = Color::ColorSpaceCache::Find(key);
    if (mp_impl) return;
    // Creation can come back into this constructor for a nested space, as Separation does for its
    // alternate.
    std::shared_ptr<Color::ColorSpaceImpl> made(Color::ColorSpaceImpl::Create(key));
    if (!Color::ColorSpaceCache::Attach(made)) {
        mp_impl = std::move(made);  // no document: this handle is its only holder
        return;
    }
    // Another thread may have entered the same object first; share its space.
    mp_impl = Color::ColorSpaceCache::Find(key);
    // If the second lookup finds nothing, the handle keeps the space it has just made instead of
    // ending up empty.
    if (!mp_impl) mp_impl = std::move(made);
}

ColorSpace::~ColorSpace() = default;

// The deleter does nothing, so the caller keeps ownership and `impl` must outlive this handle and
// its copies. A null `impl` gives a handle that is not marked detached and fails the forwarders'
// check like an empty one.
ColorSpace ColorSpace::Detached(Color::ColorSpaceImpl* impl) {
    ColorSpace cs;
    cs.mp_impl = std::shared_ptr<Color::ColorSpaceImpl>(impl, [](Color::ColorSpaceImpl*) {});
    cs.m_detached = impl != nullptr;
    return cs;
}

// The device spaces are fetched from Resource, not through the cache lookup above, as there is no
// object to serve as a key.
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

// A Pattern space writes nothing to `out` in any of these conversions, so callers that may meet
// one should set `out` beforehand.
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

// `bytes` counts input, not output: 100 one-component pixels need 300 bytes of room in `out`.
void ColorSpace::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2RGB(in, bytes, out);
}

void ColorSpace::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2CMYK(in, out);
}

// Each pixel becomes four bytes, so 300 bytes of a three-component space need 400 in `out`.
void ColorSpace::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    VQZ_CS_IMPL();
    mp_impl->Convert2CMYK(in, bytes, out);
}

ColorSpace ColorSpace::GetAlternateColorSpace() const {
    VQZ_CS_IMPL();
    return mp_impl->GetAlternateColorSpace();
}

// The change lands in the shared implementation, not in this handle alone.
void ColorSpace::SetAlternateColorSpace(const ColorSpace& cs) {
    VQZ_CS_IMPL();
    mp_impl->SetAlternateColorSpace(cs);
}

// The result can be an empty handle, as for a Pattern without an underlying space; calling its
// forwarders would then throw.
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

// For an Indexed space this points into the implementation's own table, so a handle must keep that
// space alive while the pointer is in use.
const uint8_t* ColorSpace::GetLookupTable() const {
    VQZ_CS_IMPL();
    return mp_impl->GetLookupTable();
}

void ColorSpace::GetBaseColor(uint8_t index, ColorValue& out) const {
    VQZ_CS_IMPL();
    mp_impl->GetBaseColor(index, out);
}

bool ColorSpace::IsNone() const {
    VQZ_CS_IMPL();
    return mp_impl->IsNone();
}

// Null is a normal answer, given for instance by a Separation whose colorant is not a process
// colour, so test it before indexing.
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
