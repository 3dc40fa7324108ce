/*
 * Converts a tint by evaluating the tint function and handing the result to the alternate space, a
 * path the colorant All skips entirely. RGB and CMYK rows reuse the single-colour conversions
 * through a one-pixel cache. The channel maps are worked out from the colorant name on the first
 * request, and both getters rely on that one computation.
 */
#include "PDF/Color/Separation.h"

#include <cstring>

#include "Common/ColorValue.h"
#include "PDF/Color/RowConversion.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

int ProcessColorantIndex(const char* name) {
    static const char* const kProcess[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, kProcess[i]) == 0) return i;
    return -1;
}

// The object must resolve to an array with a name at element 1; nothing here tests for less.
Separation::Separation(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* arr = obj->GetDirectObj();
    m_tint = TintTransform(arr->GetAt(3));
    m_alternate = ColorSpace(arr->GetAt(2));
    m_name = arr->GetAt(1)->GetDirectObj()->GetName();
    m_all = m_name == "All";
    m_none = m_name == "None";
}

Separation::~Separation() = default;

void Separation::InitColor(ColorValue& out) const { out[0] = 0; }

std::string Separation::GetColorantName(int) const { return m_name; }

void Separation::ThroughTint(const ColorValue& in, ColorValue& out,
                             void (ColorSpace::*convert)(const ColorValue&, ColorValue&) const) const {
    // The tint is read, and the alternate colour built in its own value, before `out` is written,
    // so `in` and `out` may be the same object.
    const double t = in[0];
    ColorValue alt;
    m_tint.Eval(&t, 1, alt);
    (m_alternate.*convert)(alt, out);
}

// For All, tint 1 is full colorant and therefore black: a tint of 0.25 gives grey 0.75.
void Separation::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    if (m_all)
        out[0] = 1 - in[0];
    else
        ThroughTint(in, out, &ColorSpace::Convert2Gray);
}

void Separation::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    if (m_all)
        out[0] = out[1] = out[2] = 1 - in[0];
    else
        ThroughTint(in, out, &ColorSpace::Convert2RGB);
}

// CMYK is subtractive like the tint, so All needs no inversion here: 0.25 stays 0.25 in each
// channel.
void Separation::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    if (m_all)
        out[0] = out[1] = out[2] = out[3] = in[0];
    else
        ThroughTint(in, out, &ColorSpace::Convert2CMYK);
}

void Separation::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowCached(in, bytes, out, 1, 3,
                     [this](const ColorValue& s, ColorValue& d) { Convert2RGB(s, d); });
}

void Separation::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowCached(in, bytes, out, 1, 4,
                     [this](const ColorValue& s, ColorValue& d) { Convert2CMYK(s, d); });
}

void Separation::ComputeMaps() const {
    // Both getters are const and may run on several threads, so the members are filled under a
    // once flag. Magenta gives the map {0, 1, 0, 0} and channel number 1; other names leave
    // m_process_count at 0, which the getters turn into null.
    std::call_once(m_maps_once, [this] {
        const int process = ProcessColorantIndex(m_name.c_str());
        if (process < 0) return;
        m_cmyk_to_channel[process] = 1;
        m_channel_to_cmyk = process;
        m_process_count = 1;
    });
}

const int32_t* Separation::GetCmykChannelMap() const {
    ComputeMaps();
    return m_process_count != 0 ? m_cmyk_to_channel : nullptr;
}

// Points at a single member, not an array of four, and is valid only while this space lives.
const int32_t* Separation::GetChannelCmykMap() const {
    ComputeMaps();
    return m_process_count != 0 ? &m_channel_to_cmyk : nullptr;
}

} // namespace Color
} // namespace PDF
} // namespace vqz
