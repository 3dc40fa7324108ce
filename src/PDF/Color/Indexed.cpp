/*
 * Treats a colour as an index into a table of base-space colours and lets the base space convert
 * the entry. Init reads the base, the highest index, the table and the base's component ranges,
 * which the conversions then only read. A single colour passes through IndexOf and GetBaseColor to
 * the base's conversion; a row takes its bytes as indices and does the same in ConvertRow.
 */
#include "PDF/Color/Indexed.h"

#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

Indexed::Indexed(SDF::Obj* obj) : ColorSpaceImpl(obj) { Init(obj->GetDirectObj()); }

Indexed::~Indexed() = default;

void Indexed::Init(SDF::Obj* arr) {
    m_base = ColorSpace(arr->GetAt(1));
    const double hival = arr->GetAt(2)->GetDirectObj()->GetNumber();
    // Also refuses NaN and negative values, which no table size fits.
    VQZ_CHECK(hival > -1 && hival < 256, "Indexed hival can be no greater than 255");
    m_hival = static_cast<int>(hival);  // truncated toward zero
    m_base_n = m_base.GetComponentNum();

    // Indices run from 0 to m_hival, hence the + 1: an RGB base with m_hival 255 needs 3 * 256 =
    // 768 bytes.
    const size_t lookup_sz =
        Common::CheckedMul(static_cast<size_t>(m_base_n), static_cast<size_t>(m_hival) + 1);
    m_table.assign(lookup_sz, 0);
    SDF::Obj* lookup = arr->GetAt(3)->GetDirectObj();
    if (lookup->IsStream()) {
        // As much as the stream holds; missing entries stay zero.
        std::unique_ptr<Filters::Filter> data = lookup->GetDecodedStream();
        Filters::FilterReader reader(*data);
        reader.Read(m_table.data(), lookup_sz);
    } else {
        // Unlike a stream, a string must cover the whole table, since memcpy reads lookup_sz bytes
        // from it; anything beyond that is ignored.
        VQZ_CHECK(lookup->Size() >= lookup_sz,
                  "Lookup table string too short for Indexed ColorSpace");
        if (lookup_sz > 0) std::memcpy(m_table.data(), lookup->GetBuffer(), lookup_sz);
    }
    m_base.InitComponentRanges(m_low, m_range);
    // A base whose ranges are fewer than its components reads the rest as 0..1.
    m_low.resize(static_cast<size_t>(m_base_n), 0.0);
    m_range.resize(static_cast<size_t>(m_base_n), 1.0);
}

void Indexed::InitColor(ColorValue& out) const { out[0] = 0; }

void Indexed::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    low.assign(1, 0.0);
    // The width is m_hival, so a sample scaled to 0..1 maps onto 0..m_hival, an index rather than
    // a fraction.
    range.assign(1, static_cast<double>(m_hival));
}

void Indexed::GetBaseColor(uint8_t index, ColorValue& out) const {
    // An index past the table leaves `out` as it was. ConvertRow tests for this itself before
    // calling.
    if (index > m_hival) return;
    out.Resize(m_base_n);
    const uint8_t* entry = m_table.data() + static_cast<size_t>(index) * static_cast<size_t>(m_base_n);
    // Each byte is spread over its component's range: with low -128 and range 255, byte 0 gives
    // -128 and byte 255 gives 127.
    for (size_t i = 0; i < static_cast<size_t>(m_base_n); ++i)
        out[i] = entry[i] / 255.0 * m_range[i] + m_low[i];
}

uint8_t Indexed::IndexOf(const ColorValue& in) {
    // Adding 0.5 before truncation rounds to the nearest index for values from 0 up: 2.4 gives 2
    // and 2.5 gives 3.
    const double v = std::trunc(in[0] + 0.5);
    // Low 8 bits of the integer; values no integer holds count as 0.
    if (!(std::fabs(v) < 2147483648.0)) return 0;
    // The mask wraps instead of limiting: 257 becomes 1, and -1 becomes 255.
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xff);
}

void Indexed::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    ColorValue base;
    GetBaseColor(IndexOf(in), base);
    m_base.Convert2Gray(base, out);
}

void Indexed::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    ColorValue base;
    GetBaseColor(IndexOf(in), base);
    m_base.Convert2RGB(base, out);
}

void Indexed::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    ColorValue base;
    GetBaseColor(IndexOf(in), base);
    m_base.Convert2CMYK(base, out);
}

void Indexed::ConvertRow(const uint8_t* in, int bytes, uint8_t* out, int out_n,
                         void (ColorSpace::*convert)(const ColorValue&, ColorValue&) const) const {
    ColorValue base, result;
    // Holds the last converted pixel, which an index above m_hival repeats; before the first valid
    // index it is zeros. With m_hival 3, the indices 9, 2, 7 give zeros, colour 2 and colour 2
    // again.
    uint8_t last[4] = {0, 0, 0, 0};
    for (int px = 0; px < bytes; ++px) {
        if (in[px] <= m_hival) {
            GetBaseColor(in[px], base);
            (m_base.*convert)(base, result);
            for (int i = 0; i < out_n; ++i) last[i] = ComponentToByte(result[static_cast<size_t>(i)]);
        }
        // Pixels are written front to back, and each takes more bytes than its index, so `out`
        // must not share storage with `in`: pixel 0 would overwrite the indices after it.
        std::memcpy(out + static_cast<ptrdiff_t>(px) * out_n, last, static_cast<size_t>(out_n));
    }
}

// The output count must fit the four bytes of `last` in ConvertRow; 3 here and 4 for CMYK do.
void Indexed::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRow(in, bytes, out, 3, &ColorSpace::Convert2RGB);
}

void Indexed::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRow(in, bytes, out, 4, &ColorSpace::Convert2CMYK);
}

} // namespace Color
} // namespace PDF
} // namespace vqz
