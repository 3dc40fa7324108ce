// The element object: the one Element of a content level, filled by operator
// interpretation through the builder operations below and re-used for every
// element of that level.
//
// Builder operations return false when the element is complete and is to be
// handed out, true when reading is to go on. Positions that are not set yet
// hold kNotSet (-999.0). Path coordinates are user-space numbers as they stand
// in the content; consumers apply the CTM. Text positions are in text space
// relative to the text matrix.
//
// Ownership: the element owns its graphics states, the text object of the
// current text-showing operator, the inline image's samples and any colour
// space or decode array made for it, and marked-content tags and inline
// property dictionaries. XObjects, shadings, resources and structure objects
// belong to the document.
//
// Default colour spaces (DefaultGray/RGB/CMYK) are applied per use: a shared
// colour-space object is never changed, so content that shares it elsewhere
// keeps its own colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/FormXObj.h"
#include "PDF/Content/GStateStack.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace PDF {

class ElementBuilderImpl : public Element {
public:
    static constexpr double kNotSet = -999.0;
    // Most graphics states one content reader keeps saved at once, over all
    // its levels (q without Q). Real content nests a few dozen deep; past
    // the bound a q forgets the oldest save of its level to keep its own,
    // and the Q that would restore a forgotten save restores nothing, so a
    // stream of millions of q keeps this many states, the q/Q pairs that
    // follow still restore, and balanced content ends in its own state.
    static constexpr size_t kMaxSavedStates = SavedStateBudget::kContentEntries;

    // Slots of the default colour spaces.
    enum DefaultSpace : int { e_default_cmyk = 0, e_default_rgb = 1, e_default_gray = 2 };

    ElementBuilderImpl();
    ~ElementBuilderImpl() override;
    ElementBuilderImpl(const ElementBuilderImpl&) = delete;
    ElementBuilderImpl& operator=(const ElementBuilderImpl&) = delete;

    // ---- ImageBase -------------------------------------------------------
    std::unique_ptr<Filters::Filter> GetImageData() const override;
    uint64_t GetImageDataSize() const override;
    ColorSpace GetImageColorSpace() const override;
    int GetImageWidth() const override;
    int GetImageHeight() const override;
    SDF::Obj* GetDecodeArray() const override;
    int GetBitsPerComponent() const override;
    int GetComponentNum() const override;
    bool IsImageMask() const override;
    bool IsImageInterpolate() const override;
    SDF::Obj* GetMask() const override;
    SDF::Obj* GetSoftMask() const override;
    SDF::Obj* GetSDFObj() const override { return GetXObject(); }
    int GetImageRenderingIntent() const override;

    // ---- Element ---------------------------------------------------------
    Type GetType() const override { return m_element_type; }
    GState* GetGState() const override;
    const Common::Matrix2D& GetCTM() const override;
    bool GetBBox(PDF::Rect& out) const override;
    StructElement GetParentStructElement() const override;
    int GetStructMCID() const override;
    bool IsOCVisible() const override { return m_visible; }
    bool IsClippingPath() const override { return m_clip; }
    bool IsStroked() const override;
    bool IsFilled() const override;
    bool IsWindingFill() const override { return m_winding_fill; }
    bool IsClipWindingFill() const override { return m_clip_winding; }
    const uint8_t* GetPathOperators() const override;
    int GetPathOperatorCount() const override { return static_cast<int>(m_operators.size()); }
    const double* GetPathPoints() const override;
    int GetPathPointCount() const override { return static_cast<int>(m_points.size()); }
    void SetPathClip(bool clip) override { m_clip = clip; }
    void SetPathStroke(bool stroke) override { m_stroke = stroke; }
    void SetPathFill(bool fill) override { m_fill = fill; }
    void SetWindingFill(bool winding) override { m_winding_fill = winding; }
    void SetClipWindingFill(bool winding) override { m_clip_winding = winding; }
    void SetPathPoints(const double* points, int count) override;
    void SetPathOperators(const uint8_t* operators, int count) override;
    SDF::Obj* GetXObject() const override;
    void SetXObject(SDF::Obj* xobject) override;
    std::unique_ptr<ImageBitmap> GetBitmap() const override;
    UString GetTextString() const override;
    const uint8_t* GetTextData() const override;
    uint32_t GetTextDataSize() const override;
    const Common::Matrix2D& GetTextMatrix() const override { return m_text_matrix; }
    CharIterator GetCharIterator() const override;
    CharIterator GetCharIteratorEnd() const override { return CharIterator(); }
    double GetTextLength() const override { return m_text_length; }
    double GetPosAdjustment() const override { return m_pos_adjustment; }
    void GetNewTextLineOffset(double& x, double& y) const override;
    bool HasTextMatrix() const override { return m_has_text_matrix; }
    void SetTextData(const uint8_t* bytes, uint32_t length) override;
    void SetTextString(const UString& text) override;
    void SetTextMatrixFromMatrix(const Common::Matrix2D& m) override;
    void SetTextMatrix(double a, double b, double c, double d, double h, double v) override;
    void SetPosAdjustment(double adjustment) override { m_pos_adjustment = adjustment; }
    void GetTextPos(double& x, double& y) const override;
    void GetTextRunStart(double& x, double& y) const override;
    void UpdateTextMetrics() override;
    void SetNewTextLineOffset(double x, double y) override;
    Shading GetShading() const override;
    SDF::Obj* GetMCPropertyDict() const override { return mp_mc_props; }
    SDF::Obj* GetMCTag() const override { return mp_mc_tag; }
    SDF::Obj* GetXObjectForward() const override { return GetXObject(); }
    const IFormXObj* GetFormXObj() const override;

    // ---- Life cycle --------------------------------------------------------
    // Starts a content level with a copy of `gs` (a default state when null).
    void Reset(const GStateImpl* gs = nullptr);
    // Empties what the element just handed out left; may itself make the
    // next element ready (the next string of a TJ, the string of ' and ").
    void PrepareNext();
    bool ElementReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }
    void SetType(Type type) { m_element_type = type; }
    void SetOCVisible(bool visible) { m_visible = visible; }

    // ---- Graphics state (q, Q, cm, colours, gs, Tf) -------------------------
    GStateImpl* GetGStateImpl() const { return m_gstates.Current(); }
    GStateStack& GetGStateStack() { return m_gstates; }
    // Counts this builder's saved states against `budget` (its own when
    // null); empties its stack.
    void ShareSavedStateBudget(SavedStateBudget* budget);
    // q: pushes a copy of the current state.
    enum class Save : uint8_t {
        e_saved,
        e_saved_forgetting_oldest,  // the budget of saved states is spent
        e_not_saved,                // no content level is open
    };
    Save PushGState();
    // Q: closes the latest open q (true): pops the state it saved, or, when
    // that save was forgotten, restores nothing. False when no q of this
    // level is open (the Q is then ignored).
    bool PopGState();
    bool ConcatMatrix(double a, double b, double c, double d, double h, double v);
    bool SetStrokeGray(double g);
    bool SetFillGray(double g);
    bool SetStrokeRGB(double r, double g, double b);
    bool SetFillRGB(double r, double g, double b);
    bool SetStrokeCMYK(double c, double m, double y, double k);
    bool SetFillCMYK(double c, double m, double y, double k);
    bool SetStrokeColorSpace(ColorSpace cs);
    bool SetFillColorSpace(ColorSpace cs);
    // CS/cs with a device name, /Pattern or an inline array (owned).
    bool SetStrokeColorSpaceByName(std::unique_ptr<SDF::Obj> cs_obj);
    bool SetFillColorSpaceByName(std::unique_ptr<SDF::Obj> cs_obj);
    // SC/SCN, sc/scn with numbers: components unclamped, the space unchanged.
    bool SetStrokeColor1(double c0);
    bool SetStrokeColor3(double c0, double c1, double c2);
    bool SetStrokeColor4(double c0, double c1, double c2, double c3);
    bool SetFillColor1(double c0);
    bool SetFillColor3(double c0, double c1, double c2);
    bool SetFillColor4(double c0, double c1, double c2, double c3);
    // SCN/scn with a pattern name; `level` is the content level that supplied it.
    bool SetStrokePattern(SDF::Obj* pattern, const ColorValue& underlying, int level);
    bool SetFillPattern(SDF::Obj* pattern, const ColorValue& underlying, int level);
    // gs: applies the ExtGState dictionary to the current state.
    bool SetExtGState(SDF::Obj* ext_gstate);
    // Tf: font dictionary (may be null for no font) and size.
    bool SetFont(SDF::Obj* font_dict, double size);
    // The scratch colour value the colour operators fill.
    ColorValue& GetScratchColor() { return m_scratch_color; }

    // ---- Paths ---------------------------------------------------------------
    bool MoveTo(double x, double y);
    bool LineTo(double x, double y);
    bool CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    bool CurveToV(double x2, double y2, double x3, double y3);
    bool CurveToY(double x1, double y1, double x3, double y3);
    bool Rect(double x, double y, double w, double h);
    bool ClosePath();
    bool CloseFillStroke();
    bool CloseFillStrokeEvenOdd();
    // Painting operators (S, s, f, F, f*, B, B*, n): sets the paint bytes
    // (the winding byte only when `set_winding`), makes the element an
    // e_path element and completes it. Returns false.
    bool PaintPath(bool stroke, bool fill, bool set_winding, bool winding);
    // W / W*: the path also clips, by the given rule.
    void SetClip(bool winding);
    void GetCurrentPoint(double& x, double& y) const;
    void GetStartPoint(double& x, double& y) const;

    // ---- Text ----------------------------------------------------------------
    // BT: enters a text object and completes an e_text_begin element. A path
    // begun before it and not yet painted is set aside and comes back after
    // the ET, so that a painting operator there still paints it.
    bool BeginTextObject();
    // ET: leaves the text object and completes an e_text_end element.
    bool EndTextObject();
    bool IsInTextObject() const { return m_in_text_object; }
    bool ShowText(std::unique_ptr<SDF::Obj> str);
    bool ShowTextArray(std::unique_ptr<SDF::Obj> array);
    bool MoveToNextLineShowText(std::unique_ptr<SDF::Obj> str);
    bool SetSpacingMoveToNextLineShowText(std::unique_ptr<SDF::Obj> str, double aw, double ac);
    bool MoveTextPos(double tx, double ty);
    bool MoveTextPosSetLeading(double tx, double ty);
    bool NextLine();
    bool SetTextMatrixOp(double a, double b, double c, double d, double h, double v);
    void GetTextLineStart(double& x, double& y) const;
    double GetCarriedAdjustment() const { return m_carried_adjustment; }
    const std::vector<int32_t>& GetCodeLengths() const { return m_code_lengths; }

    // ---- Marked content ------------------------------------------------------
    bool BeginMarkedContent(std::unique_ptr<SDF::Obj> tag);
    // `resource_props` is the /Properties resource the operand named (then
    // `props` is dropped), or null for an inline dictionary in `props`.
    bool BeginMarkedContentProps(std::unique_ptr<SDF::Obj> tag, std::unique_ptr<SDF::Obj> props,
                                 SDF::Obj* resource_props);
    bool EndMarkedContent();
    bool MarkedContentPoint(std::unique_ptr<SDF::Obj> tag);
    bool MarkedContentPointProps(std::unique_ptr<SDF::Obj> tag, std::unique_ptr<SDF::Obj> props,
                                 SDF::Obj* resource_props);

    // ---- XObjects, shadings, inline images -----------------------------------
    // Do: false for an image or form element, true when the XObject is skipped.
    bool SetXObjectFromObj(SDF::Obj* xobject);
    // sh: an e_shading element of the shading object. Returns false.
    bool SetShadingObj(SDF::Obj* shading);
    // BI/ID/EI. The colour space and the decode array are either a borrowed
    // object (`cs`, `decode`) or one made by the reader (`owned_cs`,
    // `owned_decode`). The samples are read from `source`; bytes it cannot
    // supply stay 0. Throws when the sizes are not positive or the data size
    // overflows or exceeds the decoded-image limit. Returns false.
    bool SetInlineImage(int width, int height, int bpc, int components, Filters::Filter& source,
                        SDF::Obj* cs, std::unique_ptr<SDF::Obj> owned_cs, SDF::Obj* decode,
                        std::unique_ptr<SDF::Obj> owned_decode, bool image_mask,
                        bool interpolate, int intent);
    const std::vector<uint8_t>& GetInlineImageData() const { return m_inline_data; }

    // ---- Default colour spaces -------------------------------------------------
    // Replaces a device space (or the base/alternate device space of an
    // Indexed, Pattern, Separation or DeviceN space, on a private copy) by
    // the level's Default space.
    void ApplyDefaultColorSpace(ColorSpace& cs) const;
    // Sets one Default space of the level (its resource object and space).
    void SetDefaultColorSpace(DefaultSpace slot, SDF::Obj* obj, ColorSpace cs);
    const ColorSpace& GetDefaultColorSpace(DefaultSpace slot) const { return m_default_cs[slot]; }
    SDF::Obj* GetDefaultColorSpaceObj(DefaultSpace slot) const { return mp_default_obj[slot]; }
    bool UsesDefaultColorSpaces() const { return m_use_default_cs; }

    // ---- Content context, kept for the reader ---------------------------------
    Common::Matrix2D& GetDefaultMatrix() { return m_context_matrix; }
    const Common::Matrix2D& GetDefaultMatrix() const { return m_context_matrix; }
    int GetLevelKind() const { return m_level_kind; }
    int GetParentLevel() const { return m_parent_level; }
    void SetContext(const Common::Matrix2D& m, int kind, int parent_level);
    void SetStructParents(SDF::Obj* parents) { mp_struct_parents = parents; }
    SDF::Obj* GetStructParents() const { return mp_struct_parents; }
    uint8_t& CompatibilityDepth() { return m_compat_depth; }
    void SetType3GlyphWidth(double wx, double wy) { m_wx = wx; m_wy = wy; }
    void GetType3GlyphWidth(double& wx, double& wy) const { wx = m_wx; wy = m_wy; }
    // A level that reads a Type 3 glyph procedure; d1 there makes the glyph a
    // shape, painted in the text's colour: the colour operators of the level
    // (and of the content it draws) then change nothing.
    void SetGlyphProcedure() { m_glyph_procedure = true; }
    bool IsGlyphProcedure() const { return m_glyph_procedure; }
    void SetShapeOnly() { m_shape_only = true; }
    bool IsShapeOnly() const { return m_shape_only; }

private:
    // The current graphics state; throws when the element was never Reset.
    GStateImpl& CurrentState() const;
    void ImplicitSubpathStart();
    void SetPathPaint(bool stroke, bool fill, bool winding);
    void BeginTextRun(SDF::Obj* str);
    // Makes the element a text run starting at the current text position.
    void StartTextElement();
    // Moves the text position to the line start: the element is a line move.
    void StartNewLine();
    // Exchanges the path being built with the one set aside at BT.
    void SwapSetAsidePath();
    // Puts the path set aside at BT back as the path being built.
    void RestoreSetAsidePath();
    // The text matrix and positions a BT sets.
    void ResetTextState();
    // Before a text operator: ResetTextState when no text object has begun
    // on this level yet.
    void BeginTextStateIfNeeded();
    bool NextTJSegment();
    void SetOwnedText(std::unique_ptr<SDF::Obj> obj);
    bool SetDeviceColor(bool stroke, DefaultSpace slot, const double* comps, int n);
    bool SetColorComponents(bool stroke, const double* comps, int n);
    bool SetColorSpaceByName(bool stroke, std::unique_ptr<SDF::Obj> cs_obj);
    bool SetPattern(bool stroke, SDF::Obj* pattern, const ColorValue& underlying, int level);
    bool SetMarkedContent(Type type, std::unique_ptr<SDF::Obj> tag,
                          std::unique_ptr<SDF::Obj> props, SDF::Obj* resource_props,
                          bool with_props);
    void ClearMarkedContent();
    bool IsInlineImage() const { return m_element_type == e_inline_image; }
    // The text-render-mode of the current state (0 without one).
    int TextRenderMode() const;

    // The saves of a builder used alone; a reader's builders share its budget.
    SavedStateBudget m_own_budget;
    GStateStack m_gstates{&m_own_budget};  // the current state and the saved ones
    Type m_element_type = e_null;
    bool m_ready = false;
    bool m_visible = true;
    std::vector<uint8_t> m_inline_data;
    ColorValue m_scratch_color;
    std::vector<uint8_t> m_operators;
    std::vector<double> m_points;
    double m_cur_x = kNotSet;
    double m_cur_y = kNotSet;
    double m_start_x = kNotSet;
    double m_start_y = kNotSet;
    bool m_clip = false;
    bool m_stroke = false;
    bool m_fill = false;
    bool m_winding_fill = true;
    bool m_clip_winding = true;
    SDF::Obj* mp_xobject = nullptr;
    Common::Matrix2D m_context_matrix;
    int32_t m_level_kind = 3;
    int32_t m_parent_level = -1;
    Common::Matrix2D m_text_matrix;
    double m_line_start_x = kNotSet;
    double m_line_start_y = kNotSet;
    bool m_in_text_object = false;
    bool m_pending_text = false;
    // The unpainted path set aside at BT (see BeginTextObject); a path is
    // held while `operators` is not empty.
    struct SetAsidePath {
        std::vector<uint8_t> operators;
        std::vector<double> points;
        double cur_x = 0, cur_y = 0, start_x = 0, start_y = 0;
        bool clip = false, clip_winding = true;
    };
    SetAsidePath m_set_aside_path;
    bool m_text_state_set = false;  // a BT (or BeginTextStateIfNeeded) ran on this level
    bool m_glyph_procedure = false;
    bool m_shape_only = false;
    double m_new_line_x = kNotSet;
    double m_new_line_y = kNotSet;
    double m_pos_adjustment = kNotSet;
    double m_carried_adjustment = 0;
    std::unique_ptr<SDF::Obj> mp_owned_text;
    SDF::Obj* mp_text_container = nullptr;
    SDF::Obj* mp_cur_string = nullptr;
    int32_t m_tj_count = -1;
    int32_t m_tj_index = -1;
    double m_text_length = kNotSet;
    std::vector<int32_t> m_code_lengths;
    bool m_has_text_matrix = false;
    int32_t m_inline_width = -1;
    int32_t m_inline_height = -1;
    int32_t m_inline_bpc = -1;
    int32_t m_inline_components = -1;
    SDF::Obj* mp_inline_cs = nullptr;
    SDF::Obj* mp_inline_decode = nullptr;
    std::unique_ptr<SDF::Obj> mp_owned_decode;
    std::unique_ptr<SDF::Obj> mp_owned_cs;
    bool m_inline_mask = false;
    bool m_inline_interpolate = false;
    int32_t m_inline_intent = 4;
    std::unique_ptr<SDF::Obj> mp_owned_tag;
    std::unique_ptr<SDF::Obj> mp_owned_props;
    SDF::Obj* mp_mc_props = nullptr;
    SDF::Obj* mp_mc_tag = nullptr;
    SDF::Obj* mp_struct_parents = nullptr;
    FormXObj m_form;
    bool m_use_default_cs = false;
    SDF::Obj* mp_default_obj[3] = {nullptr, nullptr, nullptr};
    ColorSpace m_default_cs[3];
    // Private copies of Indexed, Pattern, Separation and DeviceN spaces with
    // their device base or alternate replaced by a Default space, one per
    // source space and Default space. The copy's PDF object is a clone, kept
    // for the element's lifetime since graphics states copied to other
    // levels may still hold the copy.
    struct Substitute {
        ColorSpace source;
        ColorSpace replacement;
        std::shared_ptr<SDF::Obj> clone;
        ColorSpace result;
    };
    mutable std::vector<Substitute> m_substitutes;
    uint8_t m_compat_depth = 0;
    double m_wx = 0;
    double m_wy = 0;
};

} // namespace PDF
} // namespace vqz
