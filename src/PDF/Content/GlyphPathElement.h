// The outline of one glyph presented as an e_path element, so that text can
// be filled, stroked or used as a clip by the path machinery of a renderer.
//
// The owner (a page renderer) keeps one and re-points it for every glyph: at
// the outline (operator bytes and point doubles in the element path format,
// user space), at the paint flags that the text render mode asks for, and at
// the text element being drawn, whose graphics state, CTM and text matrix it
// passes on. It owns nothing: the outline and the text element must outlive
// the use of the glyph element. Glyphs fill and clip by the non-zero rule.
#pragma once

#include <cstdint>

#include "PDF/Content/Element.h"

namespace vqz {
namespace PDF {

class GlyphPathElement : public Element {
public:
    GlyphPathElement() = default;
    ~GlyphPathElement() override;

    // The text element whose graphics state, CTM and text matrix apply.
    void SetTextElement(const Element* text) { mp_text = text; }
    const Element* GetTextElement() const { return mp_text; }
    void SetPaint(bool clip, bool stroke, bool fill) {
        m_clip = clip;
        m_stroke = stroke;
        m_fill = fill;
    }
    // The outline; both arrays are borrowed.
    void SetOutline(const uint8_t* operators, int32_t operator_count, const double* points,
                    int32_t point_count) {
        mp_operators = operators;
        m_operator_count = operator_count;
        mp_points = points;
        m_point_count = point_count;
    }

    // ---- ImageBase: no image ---------------------------------------------
    std::unique_ptr<Filters::Filter> GetImageData() const override;
    uint64_t GetImageDataSize() const override { return 0; }
    ColorSpace GetImageColorSpace() const override;
    int GetImageWidth() const override { return 0; }
    int GetImageHeight() const override { return 0; }
    SDF::Obj* GetDecodeArray() const override { return nullptr; }
    int GetBitsPerComponent() const override { return 0; }
    int GetComponentNum() const override { return 0; }
    bool IsImageMask() const override { return false; }
    bool IsImageInterpolate() const override { return false; }
    SDF::Obj* GetMask() const override { return nullptr; }
    SDF::Obj* GetSoftMask() const override { return nullptr; }
    SDF::Obj* GetSDFObj() const override { return nullptr; }
    int GetImageRenderingIntent() const override { return 0; }

    // ---- Element -----------------------------------------------------------
    Type GetType() const override { return e_path; }
    // Those of the text element; throws without one.
    GState* GetGState() const override;
    const Common::Matrix2D& GetCTM() const override;
    const Common::Matrix2D& GetTextMatrix() const override;
    bool GetBBox(Rect& out) const override;
    StructElement GetParentStructElement() const override { return {}; }
    int GetStructMCID() const override { return -1; }
    bool IsOCVisible() const override { return true; }
    bool IsClippingPath() const override { return m_clip; }
    bool IsStroked() const override { return m_stroke; }
    bool IsFilled() const override { return m_fill; }
    bool IsWindingFill() const override { return true; }
    bool IsClipWindingFill() const override { return true; }
    const uint8_t* GetPathOperators() const override { return mp_operators; }
    int GetPathOperatorCount() const override { return m_operator_count; }
    const double* GetPathPoints() const override { return mp_points; }
    int GetPathPointCount() const override { return m_point_count; }
    // Setters do nothing: the outline belongs to its owner.
    void SetPathClip(bool) override {}
    void SetPathStroke(bool) override {}
    void SetPathFill(bool) override {}
    void SetWindingFill(bool) override {}
    void SetClipWindingFill(bool) override {}
    void SetPathPoints(const double*, int) override {}
    void SetPathOperators(const uint8_t*, int) override {}
    SDF::Obj* GetXObject() const override { return nullptr; }
    void SetXObject(SDF::Obj*) override {}
    std::unique_ptr<ImageBitmap> GetBitmap() const override;
    UString GetTextString() const override;
    const uint8_t* GetTextData() const override { return nullptr; }
    uint32_t GetTextDataSize() const override { return 0; }
    CharIterator GetCharIterator() const override { return CharIterator(); }
    CharIterator GetCharIteratorEnd() const override { return CharIterator(); }
    double GetTextLength() const override { return 0; }
    double GetPosAdjustment() const override { return 0; }
    void GetNewTextLineOffset(double& x, double& y) const override { x = y = 0; }
    bool HasTextMatrix() const override { return false; }
    void SetTextData(const uint8_t*, uint32_t) override {}
    void SetTextString(const UString& text) override;
    void SetTextMatrixFromMatrix(const Common::Matrix2D&) override {}
    void SetTextMatrix(double, double, double, double, double, double) override {}
    void SetPosAdjustment(double) override {}
    void GetTextPos(double& x, double& y) const override { x = y = 0; }
    void GetTextRunStart(double& x, double& y) const override { x = y = 0; }
    void UpdateTextMetrics() override {}
    void SetNewTextLineOffset(double, double) override {}
    Shading GetShading() const override;
    SDF::Obj* GetMCPropertyDict() const override { return nullptr; }
    SDF::Obj* GetMCTag() const override { return nullptr; }
    SDF::Obj* GetXObjectForward() const override { return nullptr; }
    const IFormXObj* GetFormXObj() const override { return nullptr; }

private:
    const Element& Text() const;

    const Element* mp_text = nullptr;
    bool m_clip = false;
    bool m_stroke = false;
    bool m_fill = false;
    const uint8_t* mp_operators = nullptr;
    int32_t m_operator_count = 0;
    const double* mp_points = nullptr;
    int32_t m_point_count = 0;
};

} // namespace PDF
} // namespace vqz
