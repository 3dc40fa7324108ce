/*
 * Converts colours described by an embedded profile through the engine's transforms, or through
 * the alternate space when there is no transform. The constructor reads N, the alternate and the
 * ranges but leaves the profile unopened. The first conversion to a target goes through
 * GetTransform, which opens the profile with GetColorProfile and keeps the transform or its
 * absence. A mutex guards the opening of the profile, and each target has its own once flag, so
 * const conversions can fill these members on demand.
 */
#include "PDF/Color/ICC.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CMS/CMSBase.h"
#include "CMS/ComponentByte.h"
#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/SharedICCTransforms.h"
#include "PDF/Resource.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {

// Whether the engine's profile is one colours can be converted from.
bool IsUsableProfile(const CMS::ColorProfile& profile) {
    if (!profile.IsValid()) return false;
    switch (profile.GetColorSpaceType()) {
        case CMS::ColorProfile::e_gray:
        case CMS::ColorProfile::e_rgb:
        case CMS::ColorProfile::e_cmyk:
        case CMS::ColorProfile::e_lab: break;
        default: return false;
    }
    // A supported colour space is not enough: the device class must be one of these four as well,
    // so a device-link profile, for one, is refused.
    switch (profile.GetDeviceClass()) {
        case CMS::ColorProfile::e_input:
        case CMS::ColorProfile::e_display:
        case CMS::ColorProfile::e_output:
        case CMS::ColorProfile::e_color_space: return true;
        default: return false;
    }
}

// The decoded bytes of a profile stream, for finding its shared transforms;
// empty when they cannot be read or are too many to be kept.
std::vector<uint8_t> ProfileBytes(const SDF::Obj& stream) {
    constexpr size_t kChunk = 16384;
    std::vector<uint8_t> data;
    try {
        const std::unique_ptr<Filters::Filter> decoded = stream.GetDecodedStream();
        Filters::FilterReader reader(*decoded);
        // Each round grows the buffer by a chunk and cuts it back to what arrived; a short read
        // marks the end of the data. Leaving the loop by its condition means the limit was passed,
        // and the result is empty, as after an exception.
        while (data.size() <= SharedICCTransforms::kMaxProfileBytes) {
            const size_t have = data.size();
            data.resize(have + kChunk);
            const uint64_t got = reader.Read(data.data() + have, kChunk);
            data.resize(have + static_cast<size_t>(got));
            if (got < kChunk) return data;
        }
    } catch (const Common::Exception&) {
    }
    return {};
}

} // namespace

ICC::ICC(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* direct = obj->GetDirectObj();
    // Either `obj` is the profile stream itself or it is an array with the stream as its second
    // element.
    mp_stream = direct->IsStream() ? direct : direct->GetAt(1)->GetDirectObj();
    const double n = mp_stream->Get("N")->second->GetDirectObj()->GetNumber();
    // The limits apply before truncation, so 32.9 passes and becomes 32, while NaN fails both
    // comparisons. The bound keeps N within the src arrays of kMaxComponents that the conversions
    // use.
    VQZ_CHECK(n > -1 && n < kMaxComponents + 1, "N in ICC is out of range: %g", n);
    m_n = static_cast<int>(n);  // truncated

    SDF::Obj* alternate = mp_stream->FindObj("Alternate");
    if (alternate) m_alternate = ColorSpace(alternate);
    // Without a usable alternate, N must be 1, 3 or 4, or this call throws; a two-component space
    // therefore needs its own /Alternate.
    if (!m_alternate) SetAltCSFromCompNum();

    m_low.assign(static_cast<size_t>(m_n), 0.0);
    m_high.assign(static_cast<size_t>(m_n), 1.0);
    if (SDF::Obj* range = mp_stream->FindObj("Range")) {
        range = range->GetDirectObj();
        for (size_t i = 0; i < static_cast<size_t>(m_n); ++i) {
            // /Range holds low and high in pairs, so component 1 is read from elements 2 and 3.
            m_low[i] = range->GetAt(2 * i)->GetDirectObj()->GetNumber();
            m_high[i] = range->GetAt(2 * i + 1)->GetDirectObj()->GetNumber();
        }
    }
}

ICC::~ICC() = default;

void ICC::SetAltCSFromCompNum() {
    switch (m_n) {
        case 1: m_alternate = ColorSpace::CreateDeviceGray(); break;
        case 3: m_alternate = ColorSpace::CreateDeviceRGB(); break;
        case 4: m_alternate = ColorSpace::CreateDeviceCMYK(); break;
        default: VQZ_THROW("N in ICC must be 1, 3, or 4");
    }
}

void ICC::InitColor(ColorValue& out) const {
    if (m_n == 1 || m_n == 3 || m_n == 4)
        for (int i = 0; i < m_n; ++i) out[static_cast<size_t>(i)] = 0;
}

void ICC::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    low = m_low;
    range.resize(m_low.size());
    // The second vector gets widths, not upper limits: -128 to 127 is returned as low -128 and
    // range 255.
    for (size_t i = 0; i < m_low.size(); ++i) range[i] = m_high[i] - m_low[i];
}

CMS::ColorProfile* ICC::GetColorProfile() const {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    // A profile that passed the checks is never replaced, so the pointer handed out stays valid
    // after the lock is released, for the life of the space.
    if (mp_profile) return mp_profile.get();
    CMS::CMSBase* cms = Resource::GetCMS();
    if (!cms || !mp_stream->IsStream()) return nullptr;
    try {
        // The size hint only sizes the first read: the stream is read as far
        // as its data go, whatever /Length says.
        const double hint = std::floor(1.5 * static_cast<double>(mp_stream->GetRawStreamLength()));
        // The hint is limited first because converting a double too large for uint32_t is
        // undefined. A raw length of 1000 gives 1500.
        const uint32_t size_hint =
            hint < std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(hint)
                                                        : std::numeric_limits<uint32_t>::max();
        mp_profile = cms->CreateProfile(mp_stream->GetDecodedStream(), size_hint);
    } catch (const Common::Exception&) {
        // A stream that cannot be decoded, or is too large to be a profile,
        // is an unusable profile: the alternate converts.
        mp_profile.reset();
    }
    if (mp_profile && !IsUsableProfile(*mp_profile)) mp_profile.reset();
    if (!mp_profile) return nullptr;
    // Set before the profile is handed out, so that TransformColor, which asks for the transform
    // first, then sees the right value. It is atomic because it is read without the mutex.
    m_lab_data = mp_profile->GetColorSpaceType() == CMS::ColorProfile::e_lab;
    return mp_profile.get();
}

CMS::ColorTransform* ICC::GetTransform(Target target) const {
    // A normal return uses up the flag even when no transform was made, so an engine that appears
    // later is not noticed for this target. An exception leaves the flag unset, and the next call
    // tries again.
    std::call_once(m_transform_once[target], [this, target] {
        CMS::CMSBase* cms = Resource::GetCMS();
        if (!cms) return;
        CMS::ColorProfile* profile = GetColorProfile();
        CMS::ColorProfile* dest = target == e_gray  ? cms->GetDeviceGrayProfile()
                                  : target == e_rgb ? cms->GetDeviceRGBProfile()
                                                    : cms->GetDeviceCMYKProfile();
        // The channel count must match because single colours fill just N source values and rows
        // are laid out as N bytes per pixel.
        if (!(profile && dest && profile->GetChannelCount() == m_n)) return;
        auto make = [&] { return cms->CreateTransform(profile, dest); };
        const std::vector<uint8_t> bytes = ProfileBytes(*mp_stream);
        // Without the profile's bytes there is nothing to find a shared transform by, so this
        // space makes one of its own.
        if (bytes.empty())
            mp_transform[target] = make();
        else
            mp_transform[target] = SharedICCTransforms::Get(*cms, *dest, bytes, make);
    });
    return mp_transform[target].get();
}

bool ICC::TransformColor(Target target, const ColorValue& in, ColorValue& out) const {
    CMS::ColorTransform* t = GetTransform(target);
    if (!t) return false;
    double src[kMaxComponents];
    ReadComponents(in, m_n, src);
    // Brings Lab values to 0..1 for the transform, L from 0..100 and a and b from -128..127: 50,
    // 0, 127 become 0.5, about 0.502 and 1.
    if (m_lab_data && m_n == 3) {
        src[0] /= 100.0;
        src[1] = (src[1] + 128.0) / 255.0;
        src[2] = (src[2] + 128.0) / 255.0;
    }
    t->TransformColor(src, out.Data());
    return true;
}

void ICC::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    if (!TransformColor(e_gray, in, out)) m_alternate.Convert2Gray(in, out);
}

void ICC::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    if (!TransformColor(e_rgb, in, out)) m_alternate.Convert2RGB(in, out);
}

void ICC::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    if (!TransformColor(e_cmyk, in, out)) m_alternate.Convert2CMYK(in, out);
}

// Returns false before writing to `out`, so the caller can still convert the colours another way.
// Three-component Lab data are turned away because the scaling in TransformColor is not done here.
bool ICC::Convert2RGBBytes(const ColorValue* in, int count, uint8_t* out) const {
    CMS::ColorTransform* t = GetTransform(e_rgb);
    if (!t || count <= 0 || (m_lab_data && m_n == 3)) return false;
    // Kept per thread, so that repeated calls reuse the storage and concurrent calls do not share
    // it.
    thread_local std::vector<uint8_t> bytes;
    bytes.resize(static_cast<size_t>(count) * m_n);
    double src[kMaxComponents];
    for (int i = 0; i < count; ++i) {
        ReadComponents(in[i], m_n, src);
        for (int k = 0; k < m_n; ++k) bytes[static_cast<size_t>(i) * m_n + k] = CMS::ComponentToByte(src[k]);
    }
    t->TransformRow(bytes.data(), count * m_n, out);
    return true;
}

void ICC::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    // Row bytes go to the transform as they are, without the Lab scaling that TransformColor
    // applies to single colours.
    if (CMS::ColorTransform* t = GetTransform(e_rgb))
        t->TransformRow(in, bytes, out);
    else
        m_alternate.Convert2RGB(in, bytes, out);
}

void ICC::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    if (CMS::ColorTransform* t = GetTransform(e_cmyk))
        t->TransformRow(in, bytes, out);
    else
        m_alternate.Convert2CMYK(in, bytes, out);
}

} // namespace Color
} // namespace PDF
} // namespace vqz
