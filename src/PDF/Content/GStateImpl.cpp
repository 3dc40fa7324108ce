/*
 * Stores graphics-state values and records which attributes were written since the change list was
 * last cleared. The setters here mark their attribute through MarkChanged and store the value; the
 * list is threaded through an array of ids, so marking takes the same few steps however long it
 * is. The transform is also folded into the CTM, and SetTransform and Concat update the two
 * matrices together.
 */
#include "PDF/Content/GStateImpl.h"

#include <cstring>
#include <utility>

namespace vqz {
namespace PDF {

GStateImpl::GStateImpl() : m_stroke_cs(ColorSpace::CreateDeviceGray()), m_fill_cs(ColorSpace::CreateDeviceGray()) {
    // The link array has no initializer of its own, so this must run before IsChanged or
    // MarkChanged reads it.
    ClearChangeList();
}

// Memberwise copying suits the change list because its links are ids, not addresses. The dash
// array and the colour-space holders become shared with the source.
GStateImpl::GStateImpl(const GStateImpl& other) = default;
GStateImpl& GStateImpl::operator=(const GStateImpl& other) = default;
GStateImpl::~GStateImpl() = default;

void GStateImpl::MarkChanged(Attribute attr) {
    // An attribute already listed keeps its place; linking it a second time would break the chain.
    if (m_change_links[attr] != kNotListed) return;
    // On an empty list, marking e_font and then e_leading gives head e_leading, whose link is
    // e_font, whose link is e_null. The last entry's link thus differs from kNotListed and still
    // counts as listed.
    m_change_links[attr] = m_change_head;
    m_change_head = attr;
}

void GStateImpl::ClearChangeList() {
    // memset fills bytes, which works because each link is a single uint8_t. The attribute values
    // themselves are kept.
    std::memset(m_change_links, kNotListed, sizeof(m_change_links));
    m_change_head = e_null;
}

void GStateImpl::ReleaseResources() {
    // The spaces go before the holders, so that a space is not left referring to an operand object
    // already released. Nothing is marked, and m_dash_phase keeps its value.
    m_stroke_cs = ColorSpace();
    m_fill_cs = ColorSpace();
    m_font = Font();
    m_stroke_cs_holder.reset();
    m_fill_cs_holder.reset();
    m_dash_array.reset();
}

Common::Matrix2D& GStateImpl::GetTransform() {
    // An unrecorded transform was written since the last clear: report none.
    if (!IsChanged(e_transform)) m_transform = Common::Matrix2D();
    return m_transform;
}

void GStateImpl::GetDashArray(std::vector<double>& out) const {
    // A missing array and an empty one look the same to the caller: out ends up empty.
    if (m_dash_array)
        out = *m_dash_array;
    else
        out.clear();
}

const ISoftMask* GStateImpl::GetSoftMask() const {
    return m_soft_mask.IsValid() ? &m_soft_mask : nullptr;
}

// Replaces the transform's share of the CTM. With pure scales, a CTM of 6 that includes a
// transform of 2 is first reduced to 3, and a new transform of 5 makes it 15. The old transform
// must be invertible for this.
void GStateImpl::SetTransform(double a, double b, double c, double d, double h, double v) {
    MarkChanged(e_transform);
    // Keep the portion of the CTM that came before the transform, swap the transform.
    m_ctm = m_ctm.Multiply(m_transform.Inverse());
    m_transform = Common::Matrix2D(a, b, c, d, h, v);
    m_ctm = m_ctm.Multiply(m_transform);
}

void GStateImpl::ResetTransform() {
    MarkChanged(e_transform);
    m_transform = Common::Matrix2D();
}

void GStateImpl::Concat(double a, double b, double c, double d, double h, double v) {
    MarkChanged(e_transform);
    // Both matrices take the same product, so the CTM still contains the transform that
    // SetTransform later divides out.
    m_ctm.Concat(a, b, c, d, h, v);
    m_transform.Concat(a, b, c, d, h, v);
}

void GStateImpl::Concat(const Common::Matrix2D& m) {
    Concat(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

void GStateImpl::SetStrokeColorSpace(ColorSpace cs, bool init_color) {
    MarkChanged(e_stroke_cs);
    m_stroke_cs = std::move(cs);
    if (init_color) {
        MarkChanged(e_stroke_color);
        // Asks the stored space, since cs has been moved from. Without init_color the old colour
        // stays, even if it was chosen for another space.
        m_stroke_cs.InitColor(m_stroke_color);
    }
}

void GStateImpl::SetFillColorSpace(ColorSpace cs, bool init_color) {
    MarkChanged(e_fill_cs);
    m_fill_cs = std::move(cs);
    if (init_color) {
        MarkChanged(e_fill_color);
        m_fill_cs.InitColor(m_fill_color);
    }
}

void GStateImpl::SetStrokeColor(const IPatternColor& pattern, const ColorValue& color) {
    SetStrokeColor(pattern);
    SetStrokeColor(color);
}

void GStateImpl::SetStrokeColor(const IPatternColor& pattern) {
    MarkChanged(e_stroke_color);
    // Just the object and the level index are taken over, so any IPatternColor implementation will
    // do.
    m_stroke_pattern = PatternColor(pattern.GetSDFObj(), pattern.GetLevelIndex());
}

void GStateImpl::SetStrokeColor(const ColorValue& color) {
    MarkChanged(e_stroke_color);
    m_stroke_color = color;
}

void GStateImpl::SetFillColor(const IPatternColor& pattern, const ColorValue& color) {
    SetFillColor(pattern);
    SetFillColor(color);
}

void GStateImpl::SetFillColor(const IPatternColor& pattern) {
    MarkChanged(e_fill_color);
    m_fill_pattern = PatternColor(pattern.GetSDFObj(), pattern.GetLevelIndex());
}

void GStateImpl::SetFillColor(const ColorValue& color) {
    MarkChanged(e_fill_color);
    m_fill_color = color;
}

void GStateImpl::SetDashPattern(const std::vector<double>& dash_array, double phase) {
    MarkChanged(e_dash_pattern);
    // A new vector: copies made earlier keep sharing the old one.
    m_dash_array = std::make_shared<const std::vector<double>>(dash_array);
    // Array and phase share one attribute, so a change to either is listed as e_dash_pattern.
    m_dash_phase = phase;
}

void GStateImpl::SetFont(Font font, double font_size) {
    MarkChanged(e_font);
    m_font = std::move(font);
    m_font_size = font_size;
}

void GStateImpl::SetSoftMask(const ISoftMask* mask) {
    MarkChanged(e_soft_mask);
    m_soft_mask = SoftMask(mask ? mask->GetSDFObj() : nullptr);
    // Setting a mask zeroes the matrix, so a caller must write the matrix through
    // GetSoftMaskMatrix after this call, not before.
    m_soft_mask_matrix = Common::Matrix2D(0, 0, 0, 0, 0, 0);
}

// Plain setters: store the value unchanged and mark the attribute.
#define VQZ_GSTATE_SETTER(Name, Type, member, attr) \
    void GStateImpl::Name(Type value) {             \
        MarkChanged(attr);                          \
        member = value;                             \
    }

// Writing a value equal to the old one still marks the attribute.
VQZ_GSTATE_SETTER(SetFlatness, double, m_flatness, e_flatness)
VQZ_GSTATE_SETTER(SetLineCap, int, m_line_cap, e_line_cap)
VQZ_GSTATE_SETTER(SetLineJoin, int, m_line_join, e_line_join)
VQZ_GSTATE_SETTER(SetLineWidth, double, m_line_width, e_line_width)
VQZ_GSTATE_SETTER(SetMiterLimit, double, m_miter_limit, e_miter_limit)
VQZ_GSTATE_SETTER(SetCharSpacing, double, m_char_spacing, e_char_spacing)
VQZ_GSTATE_SETTER(SetWordSpacing, double, m_word_spacing, e_word_spacing)
VQZ_GSTATE_SETTER(SetHorizontalScale, double, m_horizontal_scale, e_horizontal_scale)
VQZ_GSTATE_SETTER(SetLeading, double, m_leading, e_leading)
VQZ_GSTATE_SETTER(SetTextRenderMode, int, m_text_render_mode, e_text_render_mode)
VQZ_GSTATE_SETTER(SetTextRise, double, m_text_rise, e_text_rise)
VQZ_GSTATE_SETTER(SetTextKnockout, bool, m_text_knockout, e_text_knockout)
VQZ_GSTATE_SETTER(SetRenderingIntent, int, m_rendering_intent, e_rendering_intent)
VQZ_GSTATE_SETTER(SetBlendMode, int, m_blend_mode, e_blend_mode)
VQZ_GSTATE_SETTER(SetFillOpacity, double, m_fill_opacity, e_fill_opacity)
VQZ_GSTATE_SETTER(SetStrokeOpacity, double, m_stroke_opacity, e_stroke_opacity)
VQZ_GSTATE_SETTER(SetAlphaIsShape, bool, m_alpha_is_shape, e_alpha_is_shape)
VQZ_GSTATE_SETTER(SetStrokeOverprint, bool, m_stroke_overprint, e_stroke_overprint)
VQZ_GSTATE_SETTER(SetFillOverprint, bool, m_fill_overprint, e_fill_overprint)
VQZ_GSTATE_SETTER(SetStrokeAdjustment, bool, m_stroke_adjustment, e_stroke_adjustment)
VQZ_GSTATE_SETTER(SetSmoothness, double, m_smoothness, e_smoothness)
VQZ_GSTATE_SETTER(SetBlackGeneration, SDF::Obj*, mp_black_generation, e_black_generation)
VQZ_GSTATE_SETTER(SetUndercolorRemoval, SDF::Obj*, mp_undercolor_removal, e_undercolor_removal)
VQZ_GSTATE_SETTER(SetTransferFunction, SDF::Obj*, mp_transfer_funct, e_transfer_funct)
VQZ_GSTATE_SETTER(SetHalftone, SDF::Obj*, mp_halftone, e_halftone)
#undef VQZ_GSTATE_SETTER

void GStateImpl::SetOverprintMode(int mode) {
    MarkChanged(e_overprint_mode);
    // Values from -128 to 127 are kept; 300 is stored as 300 - 256 = 44.
    m_overprint_mode = static_cast<int8_t>(mode);  // kept as 8 bits
}

} // namespace PDF
} // namespace vqz
