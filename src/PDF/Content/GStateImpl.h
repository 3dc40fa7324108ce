// The full graphics state of a content element, with its change list.
//
// Every setter marks the attribute it touched in the change list: a linked
// list over the 36 attribute ids, the attribute that was first changed most
// recently at the head. Copies (q) carry the list along. Values are stored
// unchecked (a line cap of 7, a negative miter limit or negative dash entries
// stay as given); consumers such as the rasterizer range-check them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {

// Holds the graphics-state values and answers the GState interface from them, mostly with inline
// getters that return the member as stored. The change list lives in two members, a link array
// indexed by attribute id and a head id; MarkChanged extends it and ChangeIterator follows it
// until e_null. Some accessors give out writable references, such as the soft-mask matrix and the
// colour-space holders, and writes through those are not listed unless the caller also calls
// MarkChanged. To collect the changes of one step, clear the list, call the setters, then walk
// from ChangesBegin to ChangesEnd.
class GStateImpl : public GState {
public:
    // Link value of an attribute that is not in the change list.
    static constexpr uint8_t kNotListed = 37;

    // Walks the change list from its head; equal to ChangesEnd() at the end.
    class ChangeIterator {
    public:
        // Borrows the link array of the state it came from, so that state must outlive the
        // iterator.
        ChangeIterator(const uint8_t* links, uint8_t id) : mp_links(links), m_id(id) {}
        Attribute operator*() const { return static_cast<Attribute>(m_id); }
        // An attribute marked during a walk goes in at the head, so the walk does not visit it.
        // The list must not be cleared during a walk: the next link would read as 37, which is not
        // the end id.
        ChangeIterator& operator++() {
            m_id = mp_links[m_id];
            return *this;
        }
        // Comparing ids is enough within one state, because an id occurs at most once in its list.
        // Iterators of different states should not be compared.
        bool operator==(const ChangeIterator& other) const { return m_id == other.m_id; }

    private:
        const uint8_t* mp_links;
        uint8_t m_id;
    };

    GStateImpl();
    GStateImpl(const GStateImpl& other);
    GStateImpl& operator=(const GStateImpl& other);
    ~GStateImpl() override;

    // Change list.
    bool IsChanged(Attribute attr) const { return m_change_links[attr] != kNotListed; }
    // Adds the attribute to the list unless it is already there.
    void MarkChanged(Attribute attr);
    // Forgets what changed but keeps the values. The transform is the exception in effect:
    // GetTransform replaces it with a default matrix until e_transform is marked again.
    void ClearChangeList();
    // Visits the latest first-time mark first: after a new e_line_cap and then a new e_flatness,
    // the walk starts with e_flatness. Callers that need the order of marking must reverse it.
    ChangeIterator ChangesBegin() const { return ChangeIterator(m_change_links, m_change_head); }
    ChangeIterator ChangesEnd() const { return ChangeIterator(m_change_links, e_null); }
    // For walking the list by hand: start at GetChangeHead, follow links[id], and test for e_null
    // before using an id as an index.
    const uint8_t* GetChangeLinks() const { return m_change_links; }
    uint8_t GetChangeHead() const { return m_change_head; }

    // Direct access for the element object: the transform member (unmarked)
    // and the holders of colour-space objects built from operands.
    Common::Matrix2D& TransformMember() { return m_transform; }
    // Storing an operand-built object here keeps it alive for as long as this state, or a copy of
    // it, holds the pointer.
    std::shared_ptr<SDF::Obj>& StrokeColorSpaceHolder() { return m_stroke_cs_holder; }
    std::shared_ptr<SDF::Obj>& FillColorSpaceHolder() { return m_fill_cs_holder; }

    const Common::Matrix2D& GetCTM() const { return m_ctm; }

    // Colour-space setters that set the colour to the space's initial colour
    // only when `init_color` is true.
    void SetStrokeColorSpace(ColorSpace cs, bool init_color);
    void SetFillColorSpace(ColorSpace cs, bool init_color);

    // Drops the colour spaces, the font, the colour-space holders and the dash
    // array; everything else stays.
    void ReleaseResources();

    // Not a plain read: while e_transform is unlisted, it overwrites m_transform before returning
    // it. TransformMember gives the member as it is.
    Common::Matrix2D& GetTransform() override;
    // Returns a copy that later setters do not affect. The Ref variants return the member itself,
    // so what they refer to changes with the next colour-space setter.
    ColorSpace GetStrokeColorSpace() const override { return m_stroke_cs; }
    ColorSpace GetFillColorSpace() const override { return m_fill_cs; }
    const ColorSpace& GetStrokeColorSpaceRef() const override { return m_stroke_cs; }
    const ColorSpace& GetFillColorSpaceRef() const override { return m_fill_cs; }
    const ColorValue& GetStrokeColor() const override { return m_stroke_color; }
    const PatternColor& GetStrokePattern() const override { return m_stroke_pattern; }
    const ColorValue& GetFillColor() const override { return m_fill_color; }
    const PatternColor& GetFillPattern() const override { return m_fill_pattern; }
    double GetFlatness() const override { return m_flatness; }
    int GetLineCap() const override { return m_line_cap; }
    int GetLineJoin() const override { return m_line_join; }
    double GetLineWidth() const override { return m_line_width; }
    double GetMiterLimit() const override { return m_miter_limit; }
    void GetDashArray(std::vector<double>& out) const override;
    double GetDashPhase() const override { return m_dash_phase; }
    double GetCharSpacing() const override { return m_char_spacing; }
    double GetWordSpacing() const override { return m_word_spacing; }
    double GetHorizontalScale() const override { return m_horizontal_scale; }
    double GetLeading() const override { return m_leading; }
    const Font& GetFont() const override { return m_font; }
    double GetFontSize() const override { return m_font_size; }
    int GetTextRenderMode() const override { return m_text_render_mode; }
    double GetTextRise() const override { return m_text_rise; }
    bool IsTextKnockout() const override { return m_text_knockout; }
    int GetRenderingIntent() const override { return m_rendering_intent; }
    int GetBlendMode() const override { return m_blend_mode; }
    double GetFillOpacity() const override { return m_fill_opacity; }
    double GetStrokeOpacity() const override { return m_stroke_opacity; }
    bool GetAlphaIsShape() const override { return m_alpha_is_shape; }
    const ISoftMask* GetSoftMask() const override;
    Common::Matrix2D& GetSoftMaskMatrix() override { return m_soft_mask_matrix; }
    bool GetStrokeOverprint() const override { return m_stroke_overprint; }
    bool GetFillOverprint() const override { return m_fill_overprint; }
    int GetOverprintMode() const override { return m_overprint_mode; }
    bool GetStrokeAdjustment() const override { return m_stroke_adjustment; }
    double GetSmoothness() const override { return m_smoothness; }
    // This pointer and the next three are null until set, so callers must allow for null.
    SDF::Obj* GetTransferFunction() const override { return mp_transfer_funct; }
    SDF::Obj* GetBlackGeneration() const override { return mp_black_generation; }
    SDF::Obj* GetUndercolorRemoval() const override { return mp_undercolor_removal; }
    SDF::Obj* GetHalftone() const override { return mp_halftone; }

    using GState::SetTransform;
    // The using line above keeps the other SetTransform overloads of GState visible, which this
    // declaration would otherwise hide.
    void SetTransform(double a, double b, double c, double d, double h, double v) override;
    void ResetTransform() override;
    // Marks no attribute and leaves m_transform alone, so a walk of the change list does not show
    // a new CTM.
    void SetCTM(const Common::Matrix2D& m) override { m_ctm = m; }
    void Concat(double a, double b, double c, double d, double h, double v) override;
    void Concat(const Common::Matrix2D& m) override;
    // Passes true, so a colour-space change made through the GState interface also resets the
    // colour. To keep the colour, call the two-argument overload with false.
    void SetStrokeColorSpace(ColorSpace cs) override { SetStrokeColorSpace(std::move(cs), true); }
    void SetFillColorSpace(ColorSpace cs) override { SetFillColorSpace(std::move(cs), true); }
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
    void SetDashPattern(const std::vector<double>& dash_array, double phase) override;
    void SetCharSpacing(double spacing) override;
    void SetWordSpacing(double spacing) override;
    void SetHorizontalScale(double scale) override;
    void SetLeading(double leading) override;
    void SetFont(Font font, double font_size) override;
    void SetTextRenderMode(int mode) override;
    void SetTextRise(double rise) override;
    void SetTextKnockout(bool knockout) override;
    void SetRenderingIntent(int intent) override;
    void SetBlendMode(int mode) override;
    void SetFillOpacity(double opacity) override;
    void SetStrokeOpacity(double opacity) override;
    void SetAlphaIsShape(bool ais) override;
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
    Common::Matrix2D m_ctm;
    // GetTransform relies on this value only while e_transform is in the change list.
    Common::Matrix2D m_transform;
    Common::Matrix2D m_soft_mask_matrix{0, 0, 0, 0, 0, 0};
    // Declared ahead of m_stroke_cs so that it is destroyed later: members go in reverse order of
    // declaration, and the space may refer to the held object. The fill pair keeps the same order.
    std::shared_ptr<SDF::Obj> m_stroke_cs_holder;
    ColorValue m_stroke_color;
    // No object and level -1 until a pattern is set.
    PatternColor m_stroke_pattern{nullptr, -1};
    ColorSpace m_stroke_cs;
    std::shared_ptr<SDF::Obj> m_fill_cs_holder;
    ColorValue m_fill_color;
    PatternColor m_fill_pattern{nullptr, -1};
    ColorSpace m_fill_cs;
    int32_t m_rendering_intent = 1;
    double m_flatness = 1.0;
    // Cap 0, join 0, width 1 and miter limit 10 are the initial values that PDF gives a page.
    int32_t m_line_cap = 0;
    int32_t m_line_join = 0;
    double m_line_width = 1.0;
    double m_miter_limit = 10.0;
    double m_dash_phase = 0;
    // Null means no dash array. Copies of the state share the vector, so it is const and has to be
    // replaced whole, as SetDashPattern does.
    std::shared_ptr<const std::vector<double>> m_dash_array;
    int32_t m_text_render_mode = 0;
    double m_char_spacing = 0;
    double m_word_spacing = 0;
    // A percentage, as in the PDF Tz operator: 100 is normal width.
    double m_horizontal_scale = 100.0;
    double m_leading = 0;
    Font m_font;
    double m_font_size = 0;
    double m_text_rise = 0;
    bool m_text_knockout = true;
    int32_t m_blend_mode = 1;
    double m_fill_opacity = 1.0;
    double m_stroke_opacity = 1.0;
    bool m_alpha_is_shape = false;
    SoftMask m_soft_mask;
    bool m_stroke_overprint = false;
    bool m_fill_overprint = false;
    // Narrower than the int of its setter and getter, hence the cast in SetOverprintMode.
    int8_t m_overprint_mode = 0;
    bool m_stroke_adjustment = false;
    double m_smoothness = 0.1;
    // Not owned: the defaulted destructor frees none of these four objects, so they must stay
    // alive while the state or a copy of it is used.
    SDF::Obj* mp_transfer_funct = nullptr;
    SDF::Obj* mp_black_generation = nullptr;
    SDF::Obj* mp_undercolor_removal = nullptr;
    SDF::Obj* mp_halftone = nullptr;
    // Indexed by attribute id. An entry holds the next id, e_null at the end of the list, or
    // kNotListed.
    uint8_t m_change_links[kAttributeCount];
    // e_null stands both for an empty list and for the end link, so the first attribute marked
    // gets its terminator without a special case.
    uint8_t m_change_head = e_null;
};

} // namespace PDF
} // namespace vqz
