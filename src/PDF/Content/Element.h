// One element of a content stream: a path, a text run, an image, an inline
// image, a shading, a form XObject, a text-object or q/Q boundary, or a
// marked-content marker, with the graphics state that was in force for it.
//
// Consumers (the rasterizer, the element writer, the change-tracking shadow)
// read elements only through this interface; ElementBuilderImpl is the object
// the element reader fills. The first operations are the image accessors of
// ImageBase, answered for e_image and e_inline_image elements.
//
// Pointers returned here point into the element and are valid until the
// element changes (the reader's next Next).
#pragma once

#include <cstdint>
#include <memory>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"
#include "PDF/Content/CharIterator.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Shading/Shading.h"

namespace vqz {
namespace PDF {

class GState;
class IFormXObj;
class ImageBitmap;

// A structure element found through the structure parent tree: the element's
// dictionary (or stream) and its /K entry, both null when there is none.
struct StructElement {
    SDF::Obj* mp_obj = nullptr;
    SDF::Obj* mp_k = nullptr;
};

class Element : public ImageBase {
public:
    enum Type : int32_t {
        e_null = 0,
        e_path = 1,
        e_text_begin = 2,
        e_text = 3,
        e_text_new_line = 4,
        e_text_end = 5,
        e_image = 6,
        e_inline_image = 7,
        e_shading = 8,
        e_form = 9,
        e_group_begin = 10,
        e_group_end = 11,
        e_marked_content_begin = 12,
        e_marked_content_end = 13,
        e_marked_content_point = 14,
    };

    // Path operator bytes. The point array holds doubles: moveto and lineto
    // take 2, cubicto 6 (two control points, end point), conicto 4 (control
    // point, end point of a quadratic segment), rect 4 (x, y, width, height),
    // closepath none.
    enum PathOperator : uint8_t {
        e_moveto = 1,
        e_lineto = 2,
        e_cubicto = 3,
        e_conicto = 4,
        e_rect = 5,
        e_closepath = 6,
    };

    virtual Type GetType() const = 0;
    // The element's graphics state (borrowed; null only for an element object
    // that was never Reset).
    virtual GState* GetGState() const = 0;
    // The current transformation matrix: element space to page space.
    virtual const Common::Matrix2D& GetCTM() const = 0;
    // The bounding box in page space; false with a zero rectangle (or, for
    // text, `out` unchanged) when the element has no extent.
    virtual bool GetBBox(Rect& out) const = 0;
    virtual StructElement GetParentStructElement() const = 0;
    // The /MCID of the marked-content properties, -1 without one.
    virtual int GetStructMCID() const = 0;
    virtual bool IsOCVisible() const = 0;

    // Paint flags of a path; for text, IsStroked and IsFilled follow the
    // text render mode.
    virtual bool IsClippingPath() const = 0;
    virtual bool IsStroked() const = 0;
    virtual bool IsFilled() const = 0;
    virtual bool IsWindingFill() const = 0;
    virtual bool IsClipWindingFill() const = 0;

    // Path data (null when empty); the point count is in doubles.
    virtual const uint8_t* GetPathOperators() const = 0;
    virtual int GetPathOperatorCount() const = 0;
    virtual const double* GetPathPoints() const = 0;
    virtual int GetPathPointCount() const = 0;
    virtual void SetPathClip(bool clip) = 0;
    virtual void SetPathStroke(bool stroke) = 0;
    virtual void SetPathFill(bool fill) = 0;
    virtual void SetWindingFill(bool winding) = 0;
    virtual void SetClipWindingFill(bool winding) = 0;
    // Replace the point (doubles) and operator arrays by copies.
    virtual void SetPathPoints(const double* points, int count) = 0;
    virtual void SetPathOperators(const uint8_t* operators, int count) = 0;

    // The XObject (image, form) or shading object; null for other types.
    virtual SDF::Obj* GetXObject() const = 0;
    // Replaces the XObject of an e_image or e_form element; the object's
    // subtype decides the new type. Throws "Bad xobj" otherwise.
    virtual void SetXObject(SDF::Obj* xobject) = 0;
    // A new bitmap of the element's image; the caller owns it.
    virtual std::unique_ptr<ImageBitmap> GetBitmap() const = 0;

    // Text runs.
    virtual UString GetTextString() const = 0;
    virtual const uint8_t* GetTextData() const = 0;
    virtual uint32_t GetTextDataSize() const = 0;
    virtual const Common::Matrix2D& GetTextMatrix() const = 0;
    virtual CharIterator GetCharIterator() const = 0;
    virtual CharIterator GetCharIteratorEnd() const = 0;
    // The advance of the run in text space (font size, spacing and
    // horizontal scaling applied, the text matrix not).
    virtual double GetTextLength() const = 0;
    // The TJ adjustment before this run, in thousandths of text space.
    virtual double GetPosAdjustment() const = 0;
    virtual void GetNewTextLineOffset(double& x, double& y) const = 0;
    virtual bool HasTextMatrix() const = 0;
    // Replaces the bytes of the current string (glyph origins are not
    // recomputed until UpdateTextMetrics).
    virtual void SetTextData(const uint8_t* bytes, uint32_t length) = 0;
    // Replaces the string by the big-endian UTF-16 units of `text`.
    virtual void SetTextString(const UString& text) = 0;
    virtual void SetTextMatrixFromMatrix(const Common::Matrix2D& m) = 0;
    virtual void SetTextMatrix(double a, double b, double c, double d, double h, double v) = 0;
    virtual void SetPosAdjustment(double adjustment) = 0;
    // The current point (behind the last glyph after a run).
    virtual void GetTextPos(double& x, double& y) const = 0;
    // The position of the first glyph of the run.
    virtual void GetTextRunStart(double& x, double& y) const = 0;
    // Recomputes glyph origins, code lengths, current point and text length.
    virtual void UpdateTextMetrics() = 0;
    virtual void SetNewTextLineOffset(double x, double y) = 0;

    // The shading of an e_shading element (default colour spaces applied).
    virtual Shading GetShading() const = 0;
    virtual SDF::Obj* GetMCPropertyDict() const = 0;
    virtual SDF::Obj* GetMCTag() const = 0;
    virtual SDF::Obj* GetXObjectForward() const = 0;
    // The form view of an e_form element; throws "Not an e_form" otherwise.
    virtual const IFormXObj* GetFormXObj() const = 0;
};

} // namespace PDF
} // namespace vqz
