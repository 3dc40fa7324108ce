// The graphics state of one content element, as an interface.
//
// GStateImpl is the full implementation with a change list; GStateShadow
// records edits in front of another graphics state. Values are stored as they
// are given: a line cap of 7, a negative miter limit or a dash array of
// negative numbers is kept and returned unchanged, so every consumer of these
// values (the rasterizer in particular) range-checks them itself.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Matrix2D.h"
#include "PDF/Color/RenderingIntent.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ColorSpace;
class Font;
class IPatternColor;
class ISoftMask;
class PatternColor;

class GState {
public:
    // Ids of the change list of GStateImpl.
    enum Attribute : uint8_t {
        e_transform = 0,
        e_rendering_intent = 1,
        e_stroke_cs = 2,
        e_stroke_color = 3,
        e_fill_cs = 4,
        e_fill_color = 5,
        e_line_width = 6,
        e_line_cap = 7,
        e_line_join = 8,
        e_flatness = 9,
        e_miter_limit = 10,
        e_dash_pattern = 11,
        e_char_spacing = 12,
        e_word_spacing = 13,
        e_horizontal_scale = 14,
        e_leading = 15,
        e_font = 16,
        e_font_size = 17,  // never marked: e_font covers the font and its size
        e_text_render_mode = 18,
        e_text_rise = 19,
        e_text_knockout = 20,
        e_text_pos_offset = 21,
        e_blend_mode = 22,
        e_fill_opacity = 23,
        e_stroke_opacity = 24,
        e_alpha_is_shape = 25,
        e_soft_mask = 26,
        e_smoothness = 27,
        e_stroke_adjustment = 28,
        e_stroke_overprint = 29,
        e_fill_overprint = 30,
        e_overprint_mode = 31,
        e_transfer_funct = 32,
        e_black_generation = 33,
        e_undercolor_removal = 34,
        e_halftone = 35,
        e_null = 36,  // end of the change list
    };
    static constexpr int kAttributeCount = 36;

    virtual ~GState() = default;

    // The product of the cm matrices recorded since the transform was last
    // cleared (see the implementations for when it reads as the identity).
    virtual Common::Matrix2D& GetTransform() = 0;
    virtual ColorSpace GetStrokeColorSpace() const = 0;
    virtual ColorSpace GetFillColorSpace() const = 0;
    // The same spaces without a copy of the handle (each copy and release
    // takes the process-wide handle lock); valid until the space is set
    // again or the state goes away.
    virtual const ColorSpace& GetStrokeColorSpaceRef() const = 0;
    virtual const ColorSpace& GetFillColorSpaceRef() const = 0;
    virtual const ColorValue& GetStrokeColor() const = 0;
    virtual const PatternColor& GetStrokePattern() const = 0;
    virtual const ColorValue& GetFillColor() const = 0;
    virtual const PatternColor& GetFillPattern() const = 0;
    virtual double GetFlatness() const = 0;
    virtual int GetLineCap() const = 0;
    virtual int GetLineJoin() const = 0;
    virtual double GetLineWidth() const = 0;
    virtual double GetMiterLimit() const = 0;
    // Replaces the contents of `out` with the dash array (empty without one).
    virtual void GetDashArray(std::vector<double>& out) const = 0;
    virtual double GetDashPhase() const = 0;
    virtual double GetCharSpacing() const = 0;
    virtual double GetWordSpacing() const = 0;
    virtual double GetHorizontalScale() const = 0;
    virtual double GetLeading() const = 0;
    // The state's own handle: valid while the state lives and keeps its font.
    virtual const Font& GetFont() const = 0;
    virtual double GetFontSize() const = 0;
    virtual int GetTextRenderMode() const = 0;
    virtual double GetTextRise() const = 0;
    virtual bool IsTextKnockout() const = 0;
    virtual int GetRenderingIntent() const = 0;
    virtual int GetBlendMode() const = 0;
    virtual double GetFillOpacity() const = 0;
    virtual double GetStrokeOpacity() const = 0;
    virtual bool GetAlphaIsShape() const = 0;
    // The soft mask when it is valid, else null.
    virtual const ISoftMask* GetSoftMask() const = 0;
    // The CTM in force when the soft mask was set (writable).
    virtual Common::Matrix2D& GetSoftMaskMatrix() = 0;
    virtual bool GetStrokeOverprint() const = 0;
    virtual bool GetFillOverprint() const = 0;
    virtual int GetOverprintMode() const = 0;
    virtual bool GetStrokeAdjustment() const = 0;
    virtual double GetSmoothness() const = 0;
    virtual SDF::Obj* GetTransferFunction() const = 0;
    virtual SDF::Obj* GetBlackGeneration() const = 0;
    virtual SDF::Obj* GetUndercolorRemoval() const = 0;
    virtual SDF::Obj* GetHalftone() const = 0;

    virtual void SetTransform(const Common::Matrix2D& m);
    virtual void SetTransform(double a, double b, double c, double d, double h, double v) = 0;
    virtual void ResetTransform() = 0;
    virtual void SetCTM(const Common::Matrix2D& m) = 0;
    virtual void Concat(double a, double b, double c, double d, double h, double v) = 0;
    virtual void Concat(const Common::Matrix2D& m) = 0;
    virtual void SetStrokeColorSpace(ColorSpace cs) = 0;
    virtual void SetFillColorSpace(ColorSpace cs) = 0;
    virtual void SetStrokeColor(const IPatternColor& pattern, const ColorValue& color) = 0;
    virtual void SetStrokeColor(const IPatternColor& pattern) = 0;
    virtual void SetStrokeColor(const ColorValue& color) = 0;
    virtual void SetFillColor(const IPatternColor& pattern, const ColorValue& color) = 0;
    virtual void SetFillColor(const IPatternColor& pattern) = 0;
    virtual void SetFillColor(const ColorValue& color) = 0;
    virtual void SetFlatness(double flatness) = 0;
    virtual void SetLineCap(int cap) = 0;
    virtual void SetLineJoin(int join) = 0;
    virtual void SetLineWidth(double width) = 0;
    virtual void SetMiterLimit(double limit) = 0;
    virtual void SetDashPattern(const std::vector<double>& dash_array, double phase) = 0;
    virtual void SetCharSpacing(double spacing) = 0;
    virtual void SetWordSpacing(double spacing) = 0;
    virtual void SetHorizontalScale(double scale) = 0;
    virtual void SetLeading(double leading) = 0;
    virtual void SetFont(Font font, double font_size) = 0;
    virtual void SetTextRenderMode(int mode) = 0;
    virtual void SetTextRise(double rise) = 0;
    virtual void SetTextKnockout(bool knockout) = 0;
    virtual void SetRenderingIntent(int intent) = 0;
    virtual void SetBlendMode(int mode) = 0;
    virtual void SetFillOpacity(double opacity) = 0;
    virtual void SetStrokeOpacity(double opacity) = 0;
    virtual void SetAlphaIsShape(bool ais) = 0;
    // A null mask (or one without a dictionary) gives an empty, not valid mask.
    virtual void SetSoftMask(const ISoftMask* mask) = 0;
    virtual void SetStrokeOverprint(bool op) = 0;
    virtual void SetFillOverprint(bool op) = 0;
    virtual void SetOverprintMode(int mode) = 0;
    virtual void SetStrokeAdjustment(bool sa) = 0;
    virtual void SetSmoothness(double smoothness) = 0;
    virtual void SetBlackGeneration(SDF::Obj* bg) = 0;
    virtual void SetUndercolorRemoval(SDF::Obj* ucr) = 0;
    virtual void SetTransferFunction(SDF::Obj* tr) = 0;
    virtual void SetHalftone(SDF::Obj* ht) = 0;
};

} // namespace PDF
} // namespace vqz
