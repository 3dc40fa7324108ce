// A graphics state that stands in front of another one and records edits
// without changing it. Each attribute has its own copy and a flag: getters
// answer from the copy when the flag is set and from the shadowed state
// otherwise; setters fill the copy and set the flag. There is no change list.
// Like GStateImpl it stores values unchecked; consumers range-check them.
#pragma once

#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {

// Recording state is spread over flag and value pairs, so a new attribute needs a field, a flag, a
// getter, a setter and a line in Attach; a flag that Attach missed would leak an old edit into the
// next recording.
class GStateShadow : public GState {
public:
    // Starts with no shadowed state and every flag false, so Attach has to run before any getter
    // that falls through to the shadowed state.
    GStateShadow() = default;

    // Starts a new recording over `shadowed`: every flag is cleared (the CTM
    // flag too); the old copies stay but are hidden.
    void Attach(GState* shadowed);
    // Null until Attach is given a state; this accessor hands out the raw pointer without the
    // check that Shadowed() makes.
    GState* GetShadowed() const { return mp_shadowed; }

    // The shadow's own CTM, meaningful while IsCTMSet().
    bool IsCTMSet() const { return m_ctm_set; }
    // Returns the copy whatever the flag says, unlike the attribute getters. After Attach it can
    // still hold the matrix of an earlier recording, so test IsCTMSet() first.
    const Common::Matrix2D& GetCTM() const { return m_ctm; }

    // Hands out a mutable reference, so a caller can alter the matrix in place without going
    // through SetTransform.
    Common::Matrix2D& GetTransform() override;
    ColorSpace GetStrokeColorSpace() const override;
    ColorSpace GetFillColorSpace() const override;
    // The reference names either the copy or the shadowed state's object, depending on the flag at
    // the time of the call. Fetch it again after a setter or Attach, since an older reference may
    // name the object that no longer answers.
    const ColorSpace& GetStrokeColorSpaceRef() const override;
    const ColorSpace& GetFillColorSpaceRef() const override;
    const ColorValue& GetStrokeColor() const override;
    const PatternColor& GetStrokePattern() const override;
    const ColorValue& GetFillColor() const override;
    const PatternColor& GetFillPattern() const override;
    double GetFlatness() const override;
    int GetLineCap() const override;
    int GetLineJoin() const override;
    double GetLineWidth() const override;
    double GetMiterLimit() const override;
    // The array and GetDashPhase depend on the same flag, so both come from the same side and an
    // array is not paired with a foreign phase.
    void GetDashArray(std::vector<double>& out) const override;
    double GetDashPhase() const override;
    double GetCharSpacing() const override;
    double GetWordSpacing() const override;
    double GetHorizontalScale() const override;
    double GetLeading() const override;
    const Font& GetFont() const override;
    double GetFontSize() const override;
    int GetTextRenderMode() const override;
    double GetTextRise() const override;
    bool IsTextKnockout() const override;
    int GetRenderingIntent() const override;
    int GetBlendMode() const override;
    double GetFillOpacity() const override;
    double GetStrokeOpacity() const override;
    bool GetAlphaIsShape() const override;
    const ISoftMask* GetSoftMask() const override;
    // Always the shadowed state's matrix.
    Common::Matrix2D& GetSoftMaskMatrix() override;
    bool GetStrokeOverprint() const override;
    bool GetFillOverprint() const override;
    int GetOverprintMode() const override;
    bool GetStrokeAdjustment() const override;
    double GetSmoothness() const override;
    SDF::Obj* GetTransferFunction() const override;
    SDF::Obj* GetBlackGeneration() const override;
    SDF::Obj* GetUndercolorRemoval() const override;
    SDF::Obj* GetHalftone() const override;

    using GState::SetTransform;
    // This override would hide the base class's other SetTransform overloads; the using
    // declaration above keeps them callable on a shadow.
    void SetTransform(double a, double b, double c, double d, double h, double v) override;
    // Clears the transform flag: the transform is the shadowed state's again.
    void ResetTransform() override;
    // Recorded under a flag of its own, apart from the transform's, so ResetTransform does not
    // take it back.
    void SetCTM(const Common::Matrix2D& m) override;
    void Concat(double a, double b, double c, double d, double h, double v) override;
    void Concat(const Common::Matrix2D& m) override;
    // Unlike GStateImpl, these leave the colour as it is.
    void SetStrokeColorSpace(ColorSpace cs) override;
    void SetFillColorSpace(ColorSpace cs) override;
    void SetStrokeColor(const IPatternColor& pattern, const ColorValue& color) override;
    void SetStrokeColor(const IPatternColor& pattern) override;
    void SetStrokeColor(const ColorValue& color) override;
    void SetFillColor(const IPatternColor& pattern, const ColorValue& color) override;
    void SetFillColor(const IPatternColor& pattern) override;
    void SetFillColor(const ColorValue& color) override;
    void SetFlatness(double flatness) override;
    void SetLineCap(int cap) override;
    void SetLineJoin(int join) override;
    void SetLineWidth(double width) override;
    void SetMiterLimit(double limit) override;
    // Array and phase arrive together because one flag covers them; a setter for only one would
    // expose a stale copy of the other.
    void SetDashPattern(const std::vector<double>& dash_array, double phase) override;
    void SetCharSpacing(double spacing) override;
    void SetWordSpacing(double spacing) override;
    void SetHorizontalScale(double scale) override;
    void SetLeading(double leading) override;
    // Font and size share one flag, so changing just the size means passing the current font
    // again.
    void SetFont(Font font, double font_size) override;
    void SetTextRenderMode(int mode) override;
    void SetTextRise(double rise) override;
    void SetTextKnockout(bool knockout) override;
    void SetRenderingIntent(int intent) override;
    void SetBlendMode(int mode) override;
    void SetFillOpacity(double opacity) override;
    void SetStrokeOpacity(double opacity) override;
    void SetAlphaIsShape(bool ais) override;
    // The mask comes in as an interface pointer, while the recorded copy is a SoftMask object held
    // by value.
    void SetSoftMask(const ISoftMask* mask) override;
    void SetStrokeOverprint(bool op) override;
    void SetFillOverprint(bool op) override;
    void SetOverprintMode(int mode) override;
    void SetStrokeAdjustment(bool sa) override;
    void SetSmoothness(double smoothness) override;
    void SetBlackGeneration(SDF::Obj* bg) override;
    void SetUndercolorRemoval(SDF::Obj* ucr) override;
    void SetTransferFunction(SDF::Obj* tr) override;
    void SetHalftone(SDF::Obj* ht) override;

private:
    // The shadowed state; an error (not a crash) when none is attached.
    GState& Shadowed() const;

    // A plain pointer that the implicit destructor does not delete: the shadowed state belongs to
    // someone else and must outlive its use here.
    GState* mp_shadowed = nullptr;
    // In each pair below the value means nothing while its flag is false. For example, over a
    // state with line width 2, GetLineWidth answers 2 although m_line_width is 0; after
    // SetLineWidth(0) the flag is true and the answer is 0.
    bool m_transform_set = false;
    Common::Matrix2D m_transform;
    bool m_stroke_cs_set = false;
    ColorSpace m_stroke_cs;
    bool m_fill_cs_set = false;
    ColorSpace m_fill_cs;
    // Colour, pattern and colour space have separate flags, so a recording can hold one of them
    // while the others still come from the shadowed state.
    bool m_stroke_color_set = false;
    ColorValue m_stroke_color;
    bool m_fill_color_set = false;
    ColorValue m_fill_color;
    bool m_stroke_pattern_set = false;
    // Built from null and -1 only to give the member a value; getters do not show it until the
    // flag is set.
    PatternColor m_stroke_pattern{nullptr, -1};
    bool m_fill_pattern_set = false;
    PatternColor m_fill_pattern{nullptr, -1};
    bool m_flatness_set = false;
    double m_flatness = 0;
    bool m_line_cap_set = false;
    int m_line_cap = 0;
    bool m_line_join_set = false;
    int m_line_join = 0;
    bool m_line_width_set = false;
    double m_line_width = 0;
    bool m_miter_limit_set = false;
    double m_miter_limit = 0;
    // Guards both the array and the phase, so an empty recorded array (a solid line) differs from
    // no recorded dash at all.
    bool m_dash_set = false;
    std::vector<double> m_dash_array;
    double m_dash_phase = 0;
    bool m_char_spacing_set = false;
    double m_char_spacing = 0;
    bool m_word_spacing_set = false;
    double m_word_spacing = 0;
    bool m_horizontal_scale_set = false;
    // A filler and not a PDF default, which would be 100 percent for horizontal scaling; reading
    // this field without its flag would collapse text to no width.
    double m_horizontal_scale = 0;
    bool m_leading_set = false;
    double m_leading = 0;
    // Guards the font and its size together.
    bool m_font_set = false;
    Font m_font;
    double m_font_size = 0;
    bool m_text_render_mode_set = false;
    int m_text_render_mode = 0;
    bool m_text_rise_set = false;
    double m_text_rise = 0;
    bool m_text_knockout_set = false;
    // The value, not the flag: false here means knockout was turned off only if
    // m_text_knockout_set is true.
    bool m_text_knockout = false;
    bool m_rendering_intent_set = false;
    int m_rendering_intent = 0;
    bool m_blend_mode_set = false;
    int m_blend_mode = 0;
    bool m_fill_opacity_set = false;
    double m_fill_opacity = 0;
    bool m_stroke_opacity_set = false;
    double m_stroke_opacity = 0;
    bool m_alpha_is_shape_set = false;
    bool m_alpha_is_shape = false;
    // Covers the mask alone. There is no copy of the soft-mask matrix, which is why
    // GetSoftMaskMatrix has nothing to answer from but the shadowed state.
    bool m_soft_mask_set = false;
    SoftMask m_soft_mask;
    bool m_stroke_overprint_set = false;
    bool m_stroke_overprint = false;
    bool m_fill_overprint_set = false;
    bool m_fill_overprint = false;
    bool m_overprint_mode_set = false;
    int m_overprint_mode = 0;
    bool m_stroke_adjustment_set = false;
    bool m_stroke_adjustment = false;
    bool m_smoothness_set = false;
    double m_smoothness = 0;
    bool m_transfer_funct_set = false;
    // Null can be a recorded value, so the flag and not the pointer tells whether an edit was
    // made. The same holds for the three object pointers below, none of which is owned.
    SDF::Obj* mp_transfer_funct = nullptr;
    bool m_black_generation_set = false;
    SDF::Obj* mp_black_generation = nullptr;
    bool m_undercolor_removal_set = false;
    SDF::Obj* mp_undercolor_removal = nullptr;
    bool m_halftone_set = false;
    SDF::Obj* mp_halftone = nullptr;
    // Public through IsCTMSet(), because GetCTM does not fall back to the shadowed state.
    bool m_ctm_set = false;
    Common::Matrix2D m_ctm;
};

} // namespace PDF
} // namespace vqz
