/*
 * Turns the tints of N named colorants into grey, RGB or CMYK by one of two routes. The
 * constructor reads the names, the alternate space and the tint transform, and ReadColorants fills
 * m_colorants only when every name has a Separation space. The single-colour conversions take the
 * tint transform when m_colorants is empty and Mix otherwise; the row conversions hand those same
 * methods to ConvertRowCached. The channel maps depend on the names alone and are worked out at
 * the first request.
 */
#include "PDF/Color/DeviceN.h"

#include <algorithm>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "PDF/Color/RowConversion.h"
#include "PDF/Color/Separation.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

DeviceN::DeviceN(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* arr = obj->GetDirectObj();
    m_tint = TintTransform(arr->GetAt(3));
    m_alternate = ColorSpace(arr->GetAt(2));

    SDF::Obj* names = arr->GetAt(1)->GetDirectObj();
    const size_t count = names->Size();
    // The limit also protects the conversions, which keep the tints in arrays of kMaxColorants on
    // the stack.
    VQZ_CHECK(count <= static_cast<size_t>(kMaxColorants),
              "Corrupt DeviceN ColorSpace - too many channels");
    m_n = static_cast<int>(count);
    m_names.resize(count);
    // Starting from m_n > 0 keeps an empty names array from counting as all None.
    bool all_none = m_n > 0;
    for (size_t i = 0; i < count; ++i) {
        SDF::Obj* name = names->GetAt(i)->GetDirectObj();
        // The slot keeps its empty string, so later names still line up with their tint
        // components.
        if (!name->IsName()) continue;  // passed over, also by the None test
        m_names[i] = name->GetName();
        if (m_names[i] != "None") all_none = false;
    }
    m_none = all_none;

    if (arr->Size() > 4) {
        SDF::Obj* attributes = arr->GetAt(4)->GetDirectObj();
        if (attributes->IsDict()) ReadColorants(attributes);
    }
}

DeviceN::~DeviceN() = default;

void DeviceN::ReadColorants(SDF::Obj* attributes) {
    SDF::Obj* colorants = attributes->FindObj("Colorants");
    if (colorants) colorants = colorants->GetDirectObj();
    if (!colorants || !colorants->IsDict()) return;
    SDF::Obj* solidities = nullptr;
    if (SDF::Obj* hints = attributes->FindObj("MixingHints")) {
        hints = hints->GetDirectObj();
        if (hints->IsDict()) {
            solidities = hints->FindObj("Solidities");
            if (solidities) solidities = solidities->GetDirectObj();
            if (solidities && !solidities->IsDict()) solidities = nullptr;
        }
    }
    // The list is built aside and moved in at the end. An early return therefore leaves
    // m_colorants empty, and it holds either one entry per name or none at all, which Mix relies
    // on when it pairs entry i with tint i.
    std::vector<Colorant> list(m_names.size());
    for (size_t i = 0; i < m_names.size(); ++i) {
        const std::string& name = m_names[i];
        SDF::Obj* entry = name.empty() ? nullptr : colorants->FindObj(name.c_str());
        if (!entry) return;  // not every colorant has its space: no mixing
        try {
            // A space of this DeviceN's own, not shared through the cache.
            list[i].space = Create(entry);
        } catch (const Common::Exception&) {
            // A colorant space that cannot be built leaves the tint transform
            // to convert, as a missing one does; a DeviceN that comes back
            // to itself through its colorants ends here, not in recursion.
            return;
        }
        // Mix passes each space a single tint in component 0, which suits a Separation space.
        if (list[i].space->GetType() != ColorSpace::e_separation) return;
        if (solidities) {
            SDF::Obj* solidity = solidities->FindObj(name.c_str());
            if (solidity) solidity = solidity->GetDirectObj();
            // A solidity that is missing or not a number stays 0, which gives the colorant its
            // full weight of 1.
            if (solidity && solidity->IsNumber()) list[i].solidity = solidity->GetNumber();
        }
    }
    m_colorants = std::move(list);
}

void DeviceN::InitColor(ColorValue& out) const {
    if (out.GetCount() < m_n) {
        out.Resize(m_n);
        // Reached only after growing the colour; one that already has N components keeps all but
        // its first.
        for (int i = 0; i < m_n; ++i) out[static_cast<size_t>(i)] = 0;
    }
    out[0] = 0;
}

std::string DeviceN::GetColorantName(int index) const {
    if (index < 0 || index >= m_n) return std::string();
    return m_names[static_cast<size_t>(index)];
}

void DeviceN::ReadTints(const ColorValue& in, double* tints) const { ReadComponents(in, m_n, tints); }

// The tints are copied before anything is written to `out`, and the alternate colour has its own
// storage. The conversion is a ColorSpace member because the alternate is held as a ColorSpace,
// while Mix calls the colorants' ColorSpaceImpl objects directly.
void DeviceN::ThroughTint(const ColorValue& in, ColorValue& out, PublicConversion convert) const {
    double tints[kMaxColorants];
    ReadTints(in, tints);
    ColorValue alt;
    m_tint.Eval(tints, m_n, alt);
    (m_alternate.*convert)(alt, out);
}

// Converts each colorant's tint alone and folds the result into acc, one channel at a time. With
// Multiply, start 1 and solidity 0, two colorants whose red values are 0.5 and 0.8 give 0.5 and
// then 0.4. `out` is written only after the last colorant.
template <class Combine>
void DeviceN::Mix(const ColorValue& in, ColorValue& out, int channels, double start,
                  ImplConversion convert, Combine combine) const {
    double tints[kMaxColorants];
    ReadTints(in, tints);
    // Four entries cover the largest channel count passed in, that of CMYK.
    double acc[4] = {start, start, start, start};
    ColorValue tint, part;
    for (size_t i = 0; i < m_colorants.size(); ++i) {
        tint[0] = tints[i];
        ((*m_colorants[i].space).*convert)(tint, part);
        const double f = 1 - m_colorants[i].solidity;
        for (size_t c = 0; c < static_cast<size_t>(channels); ++c)
            acc[c] = std::min(1.0, combine(f, part[c], acc[c]));
    }
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) out[c] = acc[c];
}

namespace {
// Grey and RGB multiply the colorants' shares, CMYK adds their inks.
double Multiply(double f, double part, double acc) { return f * part * acc; }
// For example, solidity 0.25 gives f = 0.75, so an ink of 0.4 adds 0.3; on top of 0.8 that makes
// 1.1, which Mix limits to 1.
double Add(double f, double part, double acc) { return f * part + acc; }
} // namespace

// Grey and RGB start at 1, the neutral value of a product, and CMYK starts at 0, no ink.
void DeviceN::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    if (m_colorants.empty())
        ThroughTint(in, out, &ColorSpace::Convert2Gray);
    else
        Mix(in, out, 1, 1.0, &ColorSpaceImpl::Convert2Gray, Multiply);
}

void DeviceN::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    if (m_colorants.empty())
        ThroughTint(in, out, &ColorSpace::Convert2RGB);
    else
        Mix(in, out, 3, 1.0, &ColorSpaceImpl::Convert2RGB, Multiply);
}

void DeviceN::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    if (m_colorants.empty())
        ThroughTint(in, out, &ColorSpace::Convert2CMYK);
    else
        Mix(in, out, 4, 0.0, &ColorSpaceImpl::Convert2CMYK, Add);
}

// The lambda's ColorValue arguments select the single-colour overload, so rows and single colours
// take the same route.
void DeviceN::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowCached(in, bytes, out, m_n, 3,
                     [this](const ColorValue& s, ColorValue& d) { Convert2RGB(s, d); });
}

void DeviceN::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowCached(in, bytes, out, m_n, 4,
                     [this](const ColorValue& s, ColorValue& d) { Convert2CMYK(s, d); });
}

// Fills both maps and the count under one once flag, so that concurrent first callers wait for the
// finished result. The names Black, Spot, Cyan give the CMYK-to-channel map 3, 0, 0, 1, the
// channel-to-CMYK map 3, -1, 0 and a count of 2.
void DeviceN::ComputeMaps() const {
    std::call_once(m_maps_once, [this] {
        for (int process = 0; process < 4; ++process) {
            for (int i = 0; i < m_n; ++i) {
                if (ProcessColorantIndex(m_names[static_cast<size_t>(i)].c_str()) == process) {
                    m_cmyk_to_channel[process] = i + 1;
                    ++m_process_count;
                    // The first match wins; a later component with the same name keeps -1 in the
                    // reverse map.
                    break;
                }
            }
        }
        m_channel_to_cmyk.assign(static_cast<size_t>(m_n), -1);
        for (int process = 0; process < 4; ++process)
            if (m_cmyk_to_channel[process] != 0)
                m_channel_to_cmyk[static_cast<size_t>(m_cmyk_to_channel[process] - 1)] = process;
    });
}

// The pointer is to a member array, so it lasts as long as this space, and the values no longer
// change once made.
const int32_t* DeviceN::GetCmykChannelMap() const {
    ComputeMaps();
    return m_process_count != 0 ? m_cmyk_to_channel : nullptr;
}

const int32_t* DeviceN::GetChannelCmykMap() const {
    ComputeMaps();
    return m_process_count != 0 ? m_channel_to_cmyk.data() : nullptr;
}

} // namespace Color
} // namespace PDF
} // namespace vqz
