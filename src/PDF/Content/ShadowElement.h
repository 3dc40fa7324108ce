// An element that stands in front of another element and records edits
// instead of applying them. Every setter stores its value in the shadow; every
// getter answers the shadow's value when one was set and the wrapped element's
// otherwise. Its graphics state is a GStateShadow over the wrapped element's
// state, which records graphics-state edits the same way. The wrapped element
// and the content it came from stay as they were; the edits reach the output
// when the shadow is written (ElementWriter).
//
//   ShadowElement shadow;
//   for (Element* e = reader.Next(); e; e = reader.Next()) {
//       shadow.Attach(e);
//       shadow.GetGState()->SetLineWidth(2);
//       writer.WriteElement(shadow);
//   }
//
// A shadow is re-attached to each element its owner hands out; Attach forgets
// every edit of the previous element. The wrapped element is not owned and
// must outlive the attachment.
#pragma once

#include <cstdint>
#include <vector>

#include "PDF/Content/Element.h"
#include "PDF/Content/GStateShadow.h"

namespace vqz {
namespace PDF {

class ShadowElement : public Element {
public:
    ShadowElement() = default;
    ~ShadowElement() override;
    ShadowElement(const ShadowElement&) = delete;
    ShadowElement& operator=(const ShadowElement&) = delete;

    // Binds the shadow to `element` (not owned) and clears every override.
    void Attach(Element* element);
    Element* GetWrapped() const { return mp_element; }

    // ---- ImageBase: forwarded (the masks through this element's XObject) ----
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
    SDF::Obj* GetSDFObj() const override;
    int GetImageRenderingIntent() const override;

    // ---- Element ---------------------------------------------------------
    Type GetType() const override;
    // The shadow graphics state.
    GState* GetGState() const override;
    // The shadow state's own CTM when one was set, else the wrapped one.
    const Common::Matrix2D& GetCTM() const override;
    bool GetBBox(Rect& out) const override;
    StructElement GetParentStructElement() const override;
    int GetStructMCID() const override;
    bool IsOCVisible() const override;
    bool IsClippingPath() const override;
    bool IsStroked() const override;
    bool IsFilled() const override;
    bool IsWindingFill() const override;
    bool IsClipWindingFill() const override;
    const uint8_t* GetPathOperators() const override;
    int GetPathOperatorCount() const override;
    const double* GetPathPoints() const override;
    int GetPathPointCount() const override;
    void SetPathClip(bool clip) override;
    void SetPathStroke(bool stroke) override;
    void SetPathFill(bool fill) override;
    void SetWindingFill(bool winding) override;
    void SetClipWindingFill(bool winding) override;
    void SetPathPoints(const double* points, int count) override;
    void SetPathOperators(const uint8_t* operators, int count) override;
    SDF::Obj* GetXObject() const override;
    // Stores the override without a type check.
    void SetXObject(SDF::Obj* xobject) override;
    std::unique_ptr<ImageBitmap> GetBitmap() const override;
    UString GetTextString() const override;
    const uint8_t* GetTextData() const override;
    uint32_t GetTextDataSize() const override;
    const Common::Matrix2D& GetTextMatrix() const override;
    CharIterator GetCharIterator() const override;
    CharIterator GetCharIteratorEnd() const override;
    double GetTextLength() const override;
    double GetPosAdjustment() const override;
    void GetNewTextLineOffset(double& x, double& y) const override;
    bool HasTextMatrix() const override;
    void SetTextData(const uint8_t* bytes, uint32_t length) override;
    void SetTextString(const UString& text) override;
    void SetTextMatrixFromMatrix(const Common::Matrix2D& m) override;
    void SetTextMatrix(double a, double b, double c, double d, double h, double v) override;
    void SetPosAdjustment(double adjustment) override;
    void GetTextPos(double& x, double& y) const override;
    void GetTextRunStart(double& x, double& y) const override;
    // Lays out the shadow's text (its data, adjustment and graphics state)
    // from the wrapped element's run start into the shadow's own metrics.
    void UpdateTextMetrics() override;
    void SetNewTextLineOffset(double x, double y) override;
    Shading GetShading() const override;
    SDF::Obj* GetMCPropertyDict() const override;
    SDF::Obj* GetMCTag() const override;
    SDF::Obj* GetXObjectForward() const override;
    const IFormXObj* GetFormXObj() const override;

private:
    // The wrapped element; an error (not a crash) when none is attached.
    Element& Wrapped() const;

    // A flag and a value.
    struct BoolOverride {
        bool set = false;
        bool value = false;
    };
    enum PathFlag { e_clip = 0, e_stroke, e_fill, e_winding, e_clip_winding, e_flag_count };
    bool Flag(int flag, bool wrapped) const;

    Element* mp_element = nullptr;
    mutable GStateShadow m_gstate;
    bool m_text_matrix_set = false;
    Common::Matrix2D m_text_matrix;
    BoolOverride m_flags[e_flag_count];
    bool m_points_set = false;
    std::vector<double> m_points;
    bool m_operators_set = false;
    std::vector<uint8_t> m_operators;
    SDF::Obj* mp_xobject = nullptr;
    bool m_text_set = false;
    std::vector<uint8_t> m_text;
    bool m_pos_adjustment_set = false;
    double m_pos_adjustment = 0;
    bool m_new_line_set = false;
    double m_new_line_x = 0;
    double m_new_line_y = 0;
    bool m_metrics_set = false;
    double m_end_x = 0;
    double m_end_y = 0;
    double m_text_length = 0;
    std::vector<double> m_origins;
    std::vector<int32_t> m_code_lengths;
};

} // namespace PDF
} // namespace vqz
