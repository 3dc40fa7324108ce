// Blend dispatch of the render state: each span of a fill is composited
// through the fast path, the normal rule with masks and groups, or overprint.
#include "PDF/Render/PDFAGG/RenderState.h"

#include "PDF/Render/PDFAGG/Mul8.h"

#include <algorithm>
#include <cstring>

namespace vqz {
namespace PDF {

// ---- fills ----------------------------------------------------------------------------

void RenderState::FinishFill()
{
    // With m_skip set and m_spot_count at -1, CompositeSpan paints no spot colour until
    // MapColorToPlates and GetBaseColor have set them again. The emptied m_fill_tint makes
    // EnsureFillVectors rebuild its tables.
    m_overprint = false;
    m_opm = 0;
    m_class = e_class_rgb;
    m_spot_count = -1;
    m_fill_tint.clear();
    m_fill_type.clear();
    m_fill_used.clear();
    m_fill_colorant_plate.clear();
    m_fill_none.clear();
    // The All flags stay.
    m_skip = true;
    m_fast_path = false;
    m_fast_normal = false;
    m_fast_normal_masked = false;
}

// Tells CompositeOverprint to use source-over on plates in place of the current blend function.
// Hue, saturation, color and luminosity mix several channels, which a single plate lacks.
// Difference and exclusion turn two ink-free values into full ink, as 255 - 255 is 0.
bool RenderState::UsesSourceOverForSpots() const
{
    switch (m_blend_code) {
    case 1:
    case 3:
    case e_blend_difference:
    case e_blend_exclusion:
    case e_blend_luminosity:
    case e_blend_hue:
    case e_blend_saturation:
    case e_blend_color:
        return true;
    default:
        return IsNormalBlendFunction34(m_blend);
    }
}

// Derives the three shortcut flags from the current state, so it has to run again after any of
// these inputs changes. The constant alpha must be 255 or already part of the source colour; the
// soft mask decides between the first two flags and the masked one.
void RenderState::UpdateFastPath(bool requested)
{
    // Everything but the soft mask.
    const bool plain = requested && m_flat.id_map == nullptr && !m_overprint && m_class != e_class_spot &&
                       mp_plates->empty() && mp_knockout == nullptr && mp_group_alpha == nullptr &&
                       mp_shape == nullptr && !m_shape_flag && (m_contained_alpha || m_const_alpha == 255) &&
                       IsNormalBlendFunction(m_blend);
    const bool normal = m_components == 4 && m_alpha_index == 3 && IsNormalBlendFunction34(m_blend);
    m_fast_path = plain && mp_mask == nullptr;
    m_fast_normal = m_fast_path && normal;
    m_fast_normal_masked = plain && normal && mp_mask != nullptr && mp_child_shape == nullptr;
}

// Runs the blend function on one channel by wrapping value and alpha as a two-byte pixel with its
// alpha at index 1. The blended alpha is dropped, so the caller stores the new one. Inputs must
// lie in 0..255, since the casts cut off higher bits.
uint32_t RenderState::PairBlend(uint32_t dv, uint32_t da, uint32_t sv, uint32_t sa) const
{
    if (m_blend == nullptr)
        return dv;
    uint8_t px[2] = {static_cast<uint8_t>(dv), static_cast<uint8_t>(da)};
    const uint8_t sp[2] = {static_cast<uint8_t>(sv), static_cast<uint8_t>(sa)};
    m_blend(px, sp, 1);
    return px[0];
}

// Lets a paint without overprint cover the spot ink beneath it: tint 200 under alpha 128 loses 100
// and keeps 100. Process plates are left alone, and the size test also passes over plates without
// a tint buffer.
void RenderState::ReduceSpotPlates(size_t p, uint32_t alpha)
{
    for (auto& pl : *mp_plates) {
        if (pl->type != -1 || p >= pl->tint.size())
            continue;
        uint8_t& t = pl->tint[p];
        t = alpha == 255 ? 0 : static_cast<uint8_t>(t - Mul8(alpha, t));
    }
}

// Composites one pixel, handing it to the knockout or the normal rule. For a spot colour the
// source alpha follows its m_spot_count colorants; otherwise it stands at the target's alpha
// index.
void RenderState::CompositeSpan(uint8_t* dst, const uint8_t* src, uint8_t cover_in)
{
    const bool spot = m_class == e_class_spot;
    const int sai = spot ? m_spot_count : m_alpha_index;
    // The range test on sai must come before src[sai] is read and before the copy into
    // m_scratch_color.
    if (cover_in == 0 || sai < 0 || sai > kMaxColorants || (spot && m_skip))
        return;
    // A transparent source paints nothing, except in a knockout group where
    // the element's opacity is 0: its shape still knocks out what earlier
    // elements left, and the group's initial backdrop shows there.
    if (src[sai] == 0 && (mp_knockout == nullptr || m_const_alpha != 0))
        return;

    // Without these layers p is just 0, so code that newly relies on p must add its layer to this
    // condition.
    const bool need_index = mp_shape != nullptr || mp_group_alpha != nullptr || m_flat.id_map != nullptr ||
                            !mp_plates->empty() || mp_child_shape != nullptr;
    const size_t p = need_index ? PixelIndex(dst) : 0;
    const uint32_t m = mp_mask != nullptr ? MaskValueAt(dst) : 255;

    uint32_t cover = cover_in;
    if (m_shape_flag) {
        if (m < 255)
            cover = Mul8(cover, m);
        if (m_const_alpha < 255)
            cover = Mul8(cover, m_const_alpha);
    }

    const uint8_t* s = src;
    if (spot) {
        // GetBaseColor stores spot colorants as ink amounts, while blending works on premultiplied
        // intensities. At alpha 128 a colorant without ink is stored as 127 and becomes 128, equal
        // to the alpha, which means no ink; full ink 255 becomes 0.
        for (int i = 0; i < sai; ++i)
            m_scratch_color[i] = static_cast<uint8_t>(255 - src[i]);
        m_scratch_color[sai] = src[sai];
        s = m_scratch_color;
    }
    if (mp_knockout != nullptr)
        CompositeKnockout(dst, s, cover, m, p);
    else
        CompositeNormal(dst, s, cover, m, p);
}

// Combines coverage, mask and constant alpha into one factor: 128 with a mask of 128 gives 64. The
// constant alpha is left out when the colour record already carries it, as it would otherwise
// count twice.
uint32_t RenderState::AlphaFactor(uint32_t cover, uint32_t m) const
{
    uint32_t f = cover;
    if (m < 255)
        f = Mul8(f, m);
    if (!m_contained_alpha && m_const_alpha < 255)
        f = Mul8(f, m_const_alpha);
    return f;
}

void RenderState::CompositeNormal(uint8_t* dst, const uint8_t* s, uint32_t cover, uint32_t m, size_t p)
{
    const int ai = m_alpha_index;
    const bool spot = m_class == e_class_spot;
    const int sai = spot ? m_spot_count : ai;

    // N1: the shape layer.
    if (mp_shape != nullptr) {
        // The shape grows before the factor is tested for 0, so it is kept up to date even where
        // the mask then stops the paint.
        uint8_t& sh = mp_shape[p];
        if (sh != 255)
            sh = cover == 255 ? 255 : static_cast<uint8_t>(std::min<uint32_t>(255, Union8(sh, cover)));
    }
    // N2: the alpha factor.
    const uint32_t f = AlphaFactor(cover, m);
    if (f == 0)
        return;
    // N3.
    if (f < 255) {
        if (!ScaleRecord(s, sai, f, m_scratch_src))
            return;
        s = m_scratch_src;
    }
    const uint32_t sa = s[sai];
    // N4: the group-alpha layer.
    if (mp_group_alpha != nullptr) {
        uint8_t& g = mp_group_alpha[p];
        g = g == 0 ? static_cast<uint8_t>(sa) : static_cast<uint8_t>(std::min<uint32_t>(255, Union8(g, sa)));
    }
    const uint32_t da = dst[ai];
    const bool plates_reduce = !mp_plates->empty() && m_blend_code == e_blend_src_over;
    // Alpha 0 means there is no backdrop to blend with, so the source goes in without a call to
    // the blend function.
    if (da == 0) {
        // N5: first write.
        if (spot || m_overprint) {
            CompositeFirstWrite(dst, s, p);
        } else {
            std::memcpy(dst, s, static_cast<size_t>(ai == 3 ? 4 : m_components));
            if (plates_reduce)
                ReduceSpotPlates(p, sa);
        }
        if (m_flat.id_map != nullptr) {
            m_first_write = true;
            m_overprint_kind = false;
        }
    } else {
        // N6.
        if (m_flat.id_map != nullptr)
            m_first_write = m_overprint_kind = false;
        if (m_blend == nullptr)
            return;
        if (spot || m_overprint) {
            CompositeOverprint(dst, s, p);
            if (m_flat.id_map != nullptr && (m_class == e_class_spot || m_class == e_class_cmyk_opm))
                m_overprint_kind = true;
        } else {
            // The blend function gets the pixel with its old alpha; the union is stored afterwards
            // from da, read before the call.
            m_blend(dst, s, ai);
            dst[ai] = static_cast<uint8_t>(Union8(sa, da));
            if (plates_reduce)
                ReduceSpotPlates(p, sa);
        }
    }
    if (m_flat.id_map != nullptr)
        FlatteningBookkeeping(dst, sa, f, m, p);
}

// Paints a pixel without a backdrop, where overprint has nothing to preserve. A spot colour sets
// the process channels to its alpha, the premultiplied form of white, and puts its ink on the
// plates.
void RenderState::CompositeFirstWrite(uint8_t* dst, const uint8_t* s, size_t p)
{
    const int ai = m_alpha_index;
    switch (m_class) {
    case e_class_spot: {
        const int n = m_spot_count;
        const uint8_t sa = s[n];
        for (int i = 0; i < ai && i < 4; ++i)
            dst[i] = sa;  // no ink
        dst[ai] = sa;
        for (int i = 0; i < n && static_cast<size_t>(i) < m_fill_colorant_plate.size(); ++i) {
            const int32_t pi = m_fill_colorant_plate[static_cast<size_t>(i)];
            if (pi < 0)
                continue;
            PlateRecord& pl = *(*mp_plates)[static_cast<size_t>(pi)];
            // With five components the pixel's own channel serves as the process plate. Other
            // plates hold the complement of the premultiplied intensity: at alpha 128 a colorant
            // without ink stores tint 127, which ComposePlatesPixel turns back into 0 using the
            // pixel's alpha.
            if (pl.type >= 0 && m_components == 5)
                dst[pl.type] = s[i];
            else if (p < pl.tint.size())
                pl.tint[p] = static_cast<uint8_t>(255 - s[i]);
        }
        break;
    }
    case e_class_rgb:
    case e_class_gray:
    case e_class_cmyk:
        std::memcpy(dst, s, static_cast<size_t>(ai == 3 ? 4 : m_components));
        break;
    case e_class_cmyk_opm:
        if (m_opm != 0) {
            const uint8_t sa = s[ai];
            for (int i = 0; i < ai; ++i)
                dst[i] = s[i] == 255 ? sa : s[i];
            dst[ai] = sa;
        } else {
            std::memcpy(dst, s, static_cast<size_t>(m_components));
        }
        break;
    default:
        break;
    }
}

// Reads the old alpha from dst[ai], so CompositeOverprint must store the new one after this call,
// not before.
void RenderState::BlendProcessChannels(uint8_t* dst, const uint8_t* s)
{
    const int ai = m_alpha_index;
    const uint32_t da = dst[ai];
    if (m_class == e_class_spot) {
        const uint32_t sa = s[m_spot_count];
        // A spot colour brings no process ink, so just the uncovered part of the pixel gains
        // white: da 155 and sa 255 give 100. Over an opaque backdrop it is 0 and the channels stay
        // unchanged under source-over.
        const uint32_t e = Mul8(255 - da, sa);
        if (m_blend_code == e_blend_src_over) {
            for (int i = 0; i < ai; ++i)
                dst[i] = static_cast<uint8_t>(std::min<uint32_t>(255, dst[i] + e));
        } else if (m_blend != nullptr) {
            uint8_t tmp[kDeviceColorSize + 1];
            // For other blend modes the source takes the backdrop's own colour as seen on white,
            // dst + 255 - da, weighted by sa.
            for (int i = 0; i < ai; ++i)
                tmp[i] = static_cast<uint8_t>(std::min<uint32_t>(255, (sa == 255 ? dst[i] : Mul8(dst[i], sa)) + e));
            tmp[ai] = static_cast<uint8_t>(sa);
            m_blend(dst, tmp, ai);
        }
        return;
    }
    const uint32_t sa = s[ai];
    if (m_blend_code == e_blend_src_over) {
        const bool opm_rule = m_class == e_class_cmyk_opm && m_opm == 1;
        for (int k = 0; k < ai; ++k) {
            if (opm_rule && s[k] == sa) {  // no ink in this channel: the backdrop shows
                if (da != 255)
                    dst[k] = static_cast<uint8_t>(std::min<uint32_t>(255, dst[k] + Mul8(255 - da, sa)));
            } else {
                dst[k] = static_cast<uint8_t>(std::min<uint32_t>(255, s[k] + Mul8(dst[k], 255 - sa)));
            }
        }
    } else {
        for (int k = 0; k < ai; ++k)
            dst[k] = static_cast<uint8_t>(PairBlend(dst[k], da, s[k], sa));
    }
}

// Paints a pixel that already has a backdrop, plate by plate. Values are premultiplied intensities
// in which the alpha itself means no ink, so plate results are capped at the new alpha a2 and
// stored as 255 minus the result.
void RenderState::CompositeOverprint(uint8_t* dst, const uint8_t* s, size_t p)
{
    const int ai = m_alpha_index;
    const bool S = UsesSourceOverForSpots();
    const uint32_t da = dst[ai];
    const bool spot = m_class == e_class_spot;
    const uint32_t sa = spot ? s[m_spot_count] : s[ai];
    const uint32_t a2 = Union8(sa, da);
    auto g_of = [&](const PlateRecord& pl) -> uint32_t {
        // Tint 0 stands for no ink at any alpha, so it reads as da; 255 would exceed the alpha of
        // a partly covered pixel.
        const uint32_t t = pl.tint[p];
        return t != 0 ? 255 - t : da;
    };

    if (!spot) {
        BlendProcessChannels(dst, s);
        dst[ai] = static_cast<uint8_t>(a2);
        // Over an opaque backdrop the amount added below would be 0, and each tint would come out
        // as it was.
        if ((da == 255 && m_blend_code == e_blend_src_over) || mp_plates->empty())
            return;
        for (auto& plp : *mp_plates) {
            PlateRecord& pl = *plp;
            if (pl.type != -1 || p >= pl.tint.size())
                continue;
            const uint32_t g = g_of(pl);
            // The colour has no ink for spot plates, so its source value is sa. Under source-over
            // the old ink stays: g 100, da 155 and sa 255 give c 200, stored as tint 55.
            const uint32_t c = S ? std::min<uint32_t>(a2, std::min<uint32_t>(255, g + Mul8(255 - da, sa)))
                                 : std::min<uint32_t>(a2, PairBlend(g, da, sa, sa));
            pl.tint[p] = static_cast<uint8_t>(255 - c);
        }
        return;
    }

    // A spot colour.
    bool painted[4] = {false, false, false, false};
    if (m_components == 4) {
        if (m_overprint) {
            if (!(m_blend_code == e_blend_src_over && da == 255))
                BlendProcessChannels(dst, s);
        } else {
            for (int b = 0; b < 3; ++b)
                dst[b] = static_cast<uint8_t>(std::min<uint32_t>(255, dst[b] + Mul8(255u - dst[b], sa)));
        }
    }
    dst[ai] = static_cast<uint8_t>(a2);
    const bool cmyka = m_components == 5;
    EnsureFillVectors();
    // Marks the plates this colour selects, so that the second loop handles the others as channels
    // without ink.
    std::vector<uint8_t> used(mp_plates->size(), 0);
    const int n = m_spot_count;
    for (int i = 0; i < n && static_cast<size_t>(i) < m_fill_colorant_plate.size(); ++i) {
        const int32_t pi = m_fill_colorant_plate[static_cast<size_t>(i)];
        if (pi < 0)
            continue;
        used[static_cast<size_t>(pi)] = 1;
        PlateRecord& pl = *(*mp_plates)[static_cast<size_t>(pi)];
        if (pl.is_none)
            continue;
        if (pl.type >= 0 && cmyka) {
            const uint32_t v = dst[pl.type];
            const uint32_t r = S ? std::min<uint32_t>(a2, std::min<uint32_t>(255, s[i] + Mul8(v, 255 - sa)))
                                 : std::min<uint32_t>(a2, PairBlend(v, da, s[i], sa));
            dst[pl.type] = static_cast<uint8_t>(r);
            painted[pl.type] = true;
        } else if (p < pl.tint.size()) {
            const uint32_t g = g_of(pl);
            const uint32_t c = S ? std::min<uint32_t>(a2, std::min<uint32_t>(255, s[i] + Mul8(g, 255 - sa)))
                                 : std::min<uint32_t>(a2, PairBlend(g, da, s[i], sa));
            pl.tint[p] = static_cast<uint8_t>(255 - c);
        }
    }
    // Result for a channel in which the spot colour has no ink. With v 0 and both alphas 255,
    // source-over with overprint keeps 0 and so the ink; without overprint the result is 255 and
    // the ink is erased.
    auto process_rule = [&](uint32_t v) -> uint32_t {
        if (S && m_overprint)
            return da == 255 ? v : std::min<uint32_t>(a2, std::min<uint32_t>(255, v + Mul8(sa, 255 - da)));
        if (S)
            return std::min<uint32_t>(a2, std::min<uint32_t>(255, sa + Mul8(v, 255 - sa)));
        return std::min<uint32_t>(a2, PairBlend(v, da, sa, sa));
    };
    for (size_t j = 0; j < mp_plates->size(); ++j) {
        PlateRecord& pl = *(*mp_plates)[j];
        if (used[j] || pl.is_none)
            continue;
        if (pl.type >= 0 && cmyka) {
            dst[pl.type] = static_cast<uint8_t>(process_rule(dst[pl.type]));
            painted[pl.type] = true;
        } else if (p < pl.tint.size()) {
            if (S && m_overprint && da == 255)
                continue;
            const uint32_t g = g_of(pl);
            uint32_t c;
            if (S && m_overprint)
                c = std::min<uint32_t>(a2, std::min<uint32_t>(255, g + Mul8(sa, 255 - da)));
            else if (S)
                c = std::min<uint32_t>(a2, std::min<uint32_t>(255, sa + Mul8(g, 255 - sa)));
            else
                c = std::min<uint32_t>(a2, PairBlend(g, da, sa, sa));
            pl.tint[p] = static_cast<uint8_t>(255 - c);
        }
    }
    // Covers CMYK channels that have no plate record and were not reached by the loops above;
    // painted prevents applying a rule twice to the others.
    if (ai == 4 && !(S && m_overprint && da == 255)) {
        for (int ch = 0; ch < 4; ++ch)
            if (!painted[ch])
                dst[ch] = static_cast<uint8_t>(process_rule(dst[ch]));
    }
}

} // namespace PDF
} // namespace vqz
