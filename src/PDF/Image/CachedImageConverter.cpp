// The converter side of CachedImage: output kinds, converters and the 1-bit
// expansion table.
#include <algorithm>
#include <cmath>

#include "Common/ColorValue.h"
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/Image2CMYK.h"
#include "PDF/Image/Image2CMYKA.h"
#include "PDF/Image/Image2DeviceN.h"
#include "PDF/Image/Image2RGB.h"
#include "PDF/Image/Image2RGBA.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

// The tests run in order of precedence: the colour key first, then the stencil, mask and gray
// flags, then spots, and the component count last. Spots count only when e_spot_preserving is set
// and m_spot_count is above zero; otherwise the image falls through to its plain kind.
int CachedImage::GetOutputKind() const {
    const int n = m_output_components;
    const bool spots = (m_flags & e_spot_preserving) && m_spot_count > 0;
    // With a colour key the output component count takes in the alpha channel, so the same number
    // means different things on the two paths: 4 is BGRA here but CMYK below, and CMYK with alpha
    // is 5. Other counts give e_kind_none, for which CreateConverter returns null.
    if (m_flags & e_color_key) {
        if (spots) return e_kind_spots_alpha;
        if (n == 4) return e_kind_bgra;
        if (n == 5) return e_kind_cmyka;
        return e_kind_none;
    }
    if (m_flags & (e_stencil | e_mask_image | e_gray)) return e_kind_gray;
    if (spots) return e_kind_spots;
    if (n == 3) return e_kind_bgr;
    if (n == 4) return e_kind_cmyk;
    return e_kind_none;
}

// Picks the converter class from GetOutputKind and hands it the source, which is used up whatever
// the result, so a caller that gets null cannot read from it again. A `bits` of 0 means the
// image's own depth; another value overrides it.
std::unique_ptr<Filters::BufFilter> CachedImage::CreateConverter(std::unique_ptr<Filters::Filter> source,
                                                                 uint64_t rows, int bits) const {
    if (bits == 0) bits = m_bits;
    const int width = static_cast<int>(m_width);
    const bool stencil = (m_flags & e_stencil) != 0;
    switch (GetOutputKind()) {
    case e_kind_gray_alt:
    case e_kind_gray:
        // An image of this kind may have no colour space, so DeviceGray stands in for a null one.
        // The other cases pass m_cs as it is.
        return std::make_unique<Image2DeviceN>(width, rows, bits, m_cs_components, stencil,
                                               m_cs ? m_cs : ColorSpace::CreateDeviceGray(), mp_decode,
                                               std::move(source), mp_color_key);
    case e_kind_spots:
    case e_kind_spots_alpha:
        return std::make_unique<Image2DeviceN>(width, rows, bits, m_cs_components, stencil, m_cs, mp_decode,
                                               std::move(source), mp_color_key);
    case e_kind_rgb:
        return std::make_unique<Image2RGB>(width, rows, bits, m_cs_components, stencil, m_cs, mp_decode,
                                           std::move(source));
    case e_kind_rgba:
        return std::make_unique<Image2RGBA>(width, rows, bits, m_cs_components, stencil, m_cs, mp_decode,
                                            std::move(source), mp_color_key);
    case e_kind_bgr:
        return std::make_unique<Image2BGR>(width, rows, bits, m_cs_components, stencil, m_cs, mp_decode,
                                           std::move(source));
    case e_kind_bgra:
        return std::make_unique<Image2BGRA>(width, rows, bits, m_cs_components, stencil, m_cs, mp_decode,
                                            std::move(source), mp_color_key);
    case e_kind_cmyk:
        return std::make_unique<Image2CMYK>(width, rows, bits, m_cs_components, stencil, m_cs, mp_decode,
                                            std::move(source));
    case e_kind_cmyka:
        return std::make_unique<Image2CMYKA>(width, rows, bits, m_cs_components, stencil, m_cs, mp_decode,
                                             std::move(source), mp_color_key);
    default: return nullptr;  // the source goes with `source`
    }
}

namespace {

uint8_t ScaledByte(double v) { return Color::ComponentToByte(v); }

} // namespace

// Reduces a 1-bit image to two gray bytes, one for each value a sample can have, so that the
// pixels can be expanded by table look-up instead of being converted one at a time.
OneBitTable CachedImage::CreateOneBitExpander() const {
    double d[2] = {0, 1};
    SDF::Obj* decode = mp_decode != nullptr ? mp_decode->GetDirectObj() : nullptr;
    // A missing or too short array leaves the default [0 1]. Each entry is checked by itself, so
    // one that is not a number keeps its own default while the other is still taken.
    if (decode != nullptr && decode->IsArray() && decode->Size() >= 2) {
        for (size_t i = 0; i < 2; ++i) {
            SDF::Obj* item = decode->GetAt(i)->GetDirectObj();
            if (item != nullptr && item->IsNumber()) d[i] = item->GetNumber();
        }
    }
    uint8_t bytes[2];  // clear bit, set bit
    for (int i = 0; i < 2; ++i) {
        if (m_flags & e_stencil) {
            // Stencils are inverted: with the default [0 1] a clear bit gives 1 - 0 = 1 and a set
            // bit gives 0, and [1 0] swaps the two.
            bytes[i] = ScaledByte(1 - d[i]);
        } else if (!m_cs) {
            bytes[i] = ScaledByte(d[i]);
        } else if (m_cs.GetType() == ColorSpace::e_indexed) {
            // A palette byte; an index outside the palette gives 0 (black).
            const ColorSpace base = m_cs.GetBaseColorSpace();
            // The bound counts table bytes: a high value of 1 over a three-component base gives 2
            // x 3 = 6. The range test is done in double before the cast, so that a negative, huge
            // or NaN decode number never becomes a table index.
            const long entries = static_cast<long>(m_cs.GetHighVal() + 1) * std::max(base.GetComponentNum(), 1);
            const double rounded = std::round(d[i]);
            bytes[i] = rounded >= 0 && rounded < static_cast<double>(entries)
                           ? m_cs.GetLookupTable()[static_cast<size_t>(rounded)]
                           : 0;
        } else {
            // In other colour spaces the decoded value is used as a one-component colour and its
            // gray equivalent is taken.
            ColorValue in{d[i]};
            ColorValue grey;
            grey.Resize(1);
            m_cs.Convert2Gray(in, grey);
            bytes[i] = ScaledByte(grey[0]);
        }
    }
    // The set bit's byte goes first here, the reverse of the order in `bytes`.
    return OneBitTable::Get(bytes[1], bytes[0]);
}

} // namespace PDF
} // namespace vqz
