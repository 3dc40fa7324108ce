/*
 * Lays a set of override values over another graphics state. Setters store a copy here and raise a
 * flag; getters return that copy when its flag is up and otherwise ask the attached state. Attach
 * has to come before reading a value that was not set here, and attaching again lowers the flags,
 * so the new state's values show through. Setters store nothing in the attached state, but
 * GetTransform and GetSoftMaskMatrix can hand out writable references into it.
 */
#include "PDF/Content/GStateShadow.h"

#include <utility>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

void GStateShadow::Attach(GState* shadowed) {
    // The pointer is borrowed, so the state must stay alive while attached. Null is accepted here;
    // the check in Shadowed then stops a later read of a value not set on the shadow.
    mp_shadowed = shadowed;
    // Tests m_dash_set, so it has to run before that flag is lowered below. Members such as the
    // font and the colours keep their old content, which their getters ignore while the flags are
    // down.
    if (m_dash_set) m_dash_array.clear();
    // A flag added to the class must be lowered here too, or a value set over the previous state
    // would hide that of the new one.
    m_transform_set = m_stroke_cs_set = m_fill_cs_set = false;
    m_stroke_color_set = m_fill_color_set = m_stroke_pattern_set = m_fill_pattern_set = false;
    m_flatness_set = m_line_cap_set = m_line_join_set = m_line_width_set = false;
    m_miter_limit_set = m_dash_set = false;
    m_char_spacing_set = m_word_spacing_set = m_horizontal_scale_set = m_leading_set = false;
    m_font_set = m_text_render_mode_set = m_text_rise_set = m_text_knockout_set = false;
    m_rendering_intent_set = m_blend_mode_set = m_fill_opacity_set = m_stroke_opacity_set = false;
    m_alpha_is_shape_set = m_soft_mask_set = false;
    m_stroke_overprint_set = m_fill_overprint_set = m_overprint_mode_set = false;
    m_stroke_adjustment_set = m_smoothness_set = false;
    m_transfer_funct_set = m_black_generation_set = m_undercolor_removal_set = m_halftone_set = false;
    m_ctm_set = false;
}

GState& GStateShadow::Shadowed() const {
    // Getters that test a flag come here only when it is down, so a shadow with nothing attached
    // can still return the values set on it.
    VQZ_CHECK(mp_shadowed, "No graphics state is attached to the shadow");
    return *mp_shadowed;
}

Common::Matrix2D& GStateShadow::GetTransform() {
    // With the flag down, the reference leads into the attached state, and a write through it
    // changes that state. A reference taken then does not switch to the own matrix when
    // SetTransform is called later.
    return m_transform_set ? m_transform : Shadowed().GetTransform();
}

void GStateShadow::GetDashArray(std::vector<double>& out) const {
    // GetDashPhase tests the same flag, so array and phase come from the same source.
    if (m_dash_set)
        out = m_dash_array;
    else
        Shadowed().GetDashArray(out);
}

const ISoftMask* GStateShadow::GetSoftMask() const {
    // The flag is tested apart from the mask's validity so that having no mask can itself be an
    // override: once the flag is up, an invalid own mask gives null instead of the attached
    // state's mask.
    if (!m_soft_mask_set) return Shadowed().GetSoftMask();
    return m_soft_mask.IsValid() ? &m_soft_mask : nullptr;
}

// The shadow has no matrix of its own, so this needs an attached state even when the mask is
// overridden.
Common::Matrix2D& GStateShadow::GetSoftMaskMatrix() { return Shadowed().GetSoftMaskMatrix(); }

// Getters: the own copy when its flag is set, else the shadowed state's value.
#define VQZ_SHADOW_GETTER(Type, Name, flag, member) \
    Type GStateShadow::Name() const { return flag ? member : Shadowed().Name(); }

// Just one arm of the conditional is evaluated, so Shadowed is not called while the flag is up.
// Where a reference is returned, both arms are lvalues of one type, so no temporary is involved.
// If the attached line width is 2, GetLineWidth gives 2; after SetLineWidth(5) on the shadow it
// gives 5, and the attached state still holds 2.
VQZ_SHADOW_GETTER(ColorSpace, GetStrokeColorSpace, m_stroke_cs_set, m_stroke_cs)
VQZ_SHADOW_GETTER(ColorSpace, GetFillColorSpace, m_fill_cs_set, m_fill_cs)
VQZ_SHADOW_GETTER(const ColorSpace&, GetStrokeColorSpaceRef, m_stroke_cs_set, m_stroke_cs)
VQZ_SHADOW_GETTER(const ColorSpace&, GetFillColorSpaceRef, m_fill_cs_set, m_fill_cs)
VQZ_SHADOW_GETTER(const ColorValue&, GetStrokeColor, m_stroke_color_set, m_stroke_color)
VQZ_SHADOW_GETTER(const PatternColor&, GetStrokePattern, m_stroke_pattern_set, m_stroke_pattern)
VQZ_SHADOW_GETTER(const ColorValue&, GetFillColor, m_fill_color_set, m_fill_color)
VQZ_SHADOW_GETTER(const PatternColor&, GetFillPattern, m_fill_pattern_set, m_fill_pattern)
VQZ_SHADOW_GETTER(double, GetFlatness, m_flatness_set, m_flatness)
VQZ_SHADOW_GETTER(int, GetLineCap, m_line_cap_set, m_line_cap)
VQZ_SHADOW_GETTER(int, GetLineJoin, m_line_join_set, m_line_join)
VQZ_SHADOW_GETTER(double, GetLineWidth, m_line_width_set, m_line_width)
VQZ_SHADOW_GETTER(double, GetMiterLimit, m_miter_limit_set, m_miter_limit)
VQZ_SHADOW_GETTER(double, GetDashPhase, m_dash_set, m_dash_phase)
VQZ_SHADOW_GETTER(double, GetCharSpacing, m_char_spacing_set, m_char_spacing)
VQZ_SHADOW_GETTER(double, GetWordSpacing, m_word_spacing_set, m_word_spacing)
VQZ_SHADOW_GETTER(double, GetHorizontalScale, m_horizontal_scale_set, m_horizontal_scale)
VQZ_SHADOW_GETTER(double, GetLeading, m_leading_set, m_leading)
VQZ_SHADOW_GETTER(const Font&, GetFont, m_font_set, m_font)
VQZ_SHADOW_GETTER(double, GetFontSize, m_font_set, m_font_size)
VQZ_SHADOW_GETTER(int, GetTextRenderMode, m_text_render_mode_set, m_text_render_mode)
VQZ_SHADOW_GETTER(double, GetTextRise, m_text_rise_set, m_text_rise)
VQZ_SHADOW_GETTER(bool, IsTextKnockout, m_text_knockout_set, m_text_knockout)
VQZ_SHADOW_GETTER(int, GetRenderingIntent, m_rendering_intent_set, m_rendering_intent)
VQZ_SHADOW_GETTER(int, GetBlendMode, m_blend_mode_set, m_blend_mode)
VQZ_SHADOW_GETTER(double, GetFillOpacity, m_fill_opacity_set, m_fill_opacity)
VQZ_SHADOW_GETTER(double, GetStrokeOpacity, m_stroke_opacity_set, m_stroke_opacity)
VQZ_SHADOW_GETTER(bool, GetAlphaIsShape, m_alpha_is_shape_set, m_alpha_is_shape)
VQZ_SHADOW_GETTER(bool, GetStrokeOverprint, m_stroke_overprint_set, m_stroke_overprint)
VQZ_SHADOW_GETTER(bool, GetFillOverprint, m_fill_overprint_set, m_fill_overprint)
VQZ_SHADOW_GETTER(int, GetOverprintMode, m_overprint_mode_set, m_overprint_mode)
VQZ_SHADOW_GETTER(bool, GetStrokeAdjustment, m_stroke_adjustment_set, m_stroke_adjustment)
VQZ_SHADOW_GETTER(double, GetSmoothness, m_smoothness_set, m_smoothness)
VQZ_SHADOW_GETTER(SDF::Obj*, GetTransferFunction, m_transfer_funct_set, mp_transfer_funct)
VQZ_SHADOW_GETTER(SDF::Obj*, GetBlackGeneration, m_black_generation_set, mp_black_generation)
VQZ_SHADOW_GETTER(SDF::Obj*, GetUndercolorRemoval, m_undercolor_removal_set, mp_undercolor_removal)
VQZ_SHADOW_GETTER(SDF::Obj*, GetHalftone, m_halftone_set, mp_halftone)
#undef VQZ_SHADOW_GETTER

// Setters: store the own copy and set its flag.
#define VQZ_SHADOW_SETTER(Name, Type, flag, member) \
    void GStateShadow::Name(Type value) {           \
        member = value;                             \
        flag = true;                                \
    }

VQZ_SHADOW_SETTER(SetStrokeColor, const ColorValue&, m_stroke_color_set, m_stroke_color)
VQZ_SHADOW_SETTER(SetFillColor, const ColorValue&, m_fill_color_set, m_fill_color)
VQZ_SHADOW_SETTER(SetFlatness, double, m_flatness_set, m_flatness)
VQZ_SHADOW_SETTER(SetLineCap, int, m_line_cap_set, m_line_cap)
VQZ_SHADOW_SETTER(SetLineJoin, int, m_line_join_set, m_line_join)
VQZ_SHADOW_SETTER(SetLineWidth, double, m_line_width_set, m_line_width)
VQZ_SHADOW_SETTER(SetMiterLimit, double, m_miter_limit_set, m_miter_limit)
VQZ_SHADOW_SETTER(SetCharSpacing, double, m_char_spacing_set, m_char_spacing)
VQZ_SHADOW_SETTER(SetWordSpacing, double, m_word_spacing_set, m_word_spacing)
VQZ_SHADOW_SETTER(SetHorizontalScale, double, m_horizontal_scale_set, m_horizontal_scale)
VQZ_SHADOW_SETTER(SetLeading, double, m_leading_set, m_leading)
VQZ_SHADOW_SETTER(SetTextRenderMode, int, m_text_render_mode_set, m_text_render_mode)
VQZ_SHADOW_SETTER(SetTextRise, double, m_text_rise_set, m_text_rise)
VQZ_SHADOW_SETTER(SetTextKnockout, bool, m_text_knockout_set, m_text_knockout)
VQZ_SHADOW_SETTER(SetRenderingIntent, int, m_rendering_intent_set, m_rendering_intent)
VQZ_SHADOW_SETTER(SetBlendMode, int, m_blend_mode_set, m_blend_mode)
VQZ_SHADOW_SETTER(SetFillOpacity, double, m_fill_opacity_set, m_fill_opacity)
VQZ_SHADOW_SETTER(SetStrokeOpacity, double, m_stroke_opacity_set, m_stroke_opacity)
VQZ_SHADOW_SETTER(SetAlphaIsShape, bool, m_alpha_is_shape_set, m_alpha_is_shape)
VQZ_SHADOW_SETTER(SetStrokeOverprint, bool, m_stroke_overprint_set, m_stroke_overprint)
VQZ_SHADOW_SETTER(SetFillOverprint, bool, m_fill_overprint_set, m_fill_overprint)
VQZ_SHADOW_SETTER(SetOverprintMode, int, m_overprint_mode_set, m_overprint_mode)
VQZ_SHADOW_SETTER(SetStrokeAdjustment, bool, m_stroke_adjustment_set, m_stroke_adjustment)
VQZ_SHADOW_SETTER(SetSmoothness, double, m_smoothness_set, m_smoothness)
VQZ_SHADOW_SETTER(SetBlackGeneration, SDF::Obj*, m_black_generation_set, mp_black_generation)
VQZ_SHADOW_SETTER(SetUndercolorRemoval, SDF::Obj*, m_undercolor_removal_set, mp_undercolor_removal)
VQZ_SHADOW_SETTER(SetTransferFunction, SDF::Obj*, m_transfer_funct_set, mp_transfer_funct)
VQZ_SHADOW_SETTER(SetHalftone, SDF::Obj*, m_halftone_set, mp_halftone)
#undef VQZ_SHADOW_SETTER

void GStateShadow::SetStrokeColorSpace(ColorSpace cs) {
    m_stroke_cs = std::move(cs);
    // The stroke colour has its own flag, which stays as it was, so GetStrokeColor goes on reading
    // from the same source as before.
    m_stroke_cs_set = true;
}

void GStateShadow::SetFillColorSpace(ColorSpace cs) {
    m_fill_cs = std::move(cs);
    m_fill_cs_set = true;
}

// Pattern and colour have separate flags, and each call raises its own. Setting a colour alone
// therefore leaves GetStrokePattern reading from where it did before.
void GStateShadow::SetStrokeColor(const IPatternColor& pattern, const ColorValue& color) {
    SetStrokeColor(pattern);
    SetStrokeColor(color);
}

void GStateShadow::SetStrokeColor(const IPatternColor& pattern) {
    m_stroke_pattern_set = true;
    // The new PatternColor is complete before it is assigned, so the result of this object's own
    // GetStrokePattern can be passed in.
    m_stroke_pattern = PatternColor(pattern.GetSDFObj(), pattern.GetLevelIndex());
}

void GStateShadow::SetFillColor(const IPatternColor& pattern, const ColorValue& color) {
    SetFillColor(pattern);
    SetFillColor(color);
}

void GStateShadow::SetFillColor(const IPatternColor& pattern) {
    m_fill_pattern_set = true;
    m_fill_pattern = PatternColor(pattern.GetSDFObj(), pattern.GetLevelIndex());
}

void GStateShadow::SetDashPattern(const std::vector<double>& dash_array, double phase) {
    // Copies the elements, so later edits to the caller's vector have no effect here. GStateImpl
    // instead shares one array among its copies.
    m_dash_array = dash_array;
    m_dash_phase = phase;
    m_dash_set = true;
}

void GStateShadow::SetFont(Font font, double font_size) {
    m_font = std::move(font);
    m_font_size = font_size;
    // One flag covers font and size because they are set together; GetFontSize tests it as well.
    m_font_set = true;
}

void GStateShadow::SetSoftMask(const ISoftMask* mask) {
    m_soft_mask_set = true;
    // The mask passed in may be this shadow's own, as returned by GetSoftMask: its object is read
    // before the assignment replaces it.
    m_soft_mask = SoftMask(mask ? mask->GetSDFObj() : nullptr);
}

void GStateShadow::SetTransform(double a, double b, double c, double d, double h, double v) {
    // Has to come before m_transform and its flag change, because GetTransform must still yield
    // the transform in force: the own one if set, else the attached state's. With pure scales, an
    // m_ctm of 8, an old transform of 2 and a new one of 3 give 8 / 2 * 3 = 12.
    m_ctm = m_ctm.Multiply(GetTransform().Inverse());
    m_transform = Common::Matrix2D(a, b, c, d, h, v);
    m_ctm = m_ctm.Multiply(m_transform);
    m_transform_set = true;
}

void GStateShadow::ResetTransform() {
    m_transform = Common::Matrix2D();
    // With the flag down, GetTransform reads from the attached state again, so this withdraws the
    // override instead of covering that state with a default matrix.
    m_transform_set = false;
}

void GStateShadow::SetCTM(const Common::Matrix2D& m) {
    m_transform_set = true;
    m_ctm_set = true;
    // With the flag up, this default matrix hides the attached state's transform, so a following
    // SetTransform does not divide that transform out of the new CTM.
    m_transform = Common::Matrix2D();
    m_ctm = m;
}

void GStateShadow::Concat(double a, double b, double c, double d, double h, double v) {
    m_transform_set = true;
    m_ctm_set = true;
    // The same product goes into both matrices, so a later SetTransform can divide the own
    // transform back out of m_ctm.
    m_ctm.Concat(a, b, c, d, h, v);
    m_transform.Concat(a, b, c, d, h, v);
}

void GStateShadow::Concat(const Common::Matrix2D& m) {
    // Forwarding leaves the flag handling to the six-number overload.
    Concat(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

} // namespace PDF
} // namespace vqz
