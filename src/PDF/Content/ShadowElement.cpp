/*
 * Layers edits over an attached element: a getter with an override answers from the shadow when
 * one is set and otherwise goes through Wrapped(), which raises an error while nothing is
 * attached. Attach therefore comes first, and it resets the overrides so that one shadow can serve
 * a run of elements. Edited path data, text bytes and character origins live in the shadow's own
 * vectors, and the getters return pointers into them, good only until the next matching setter or
 * Attach. Text metrics are not worked out on demand: they follow edits only once UpdateTextMetrics
 * has run.
 */
#include "PDF/Content/ShadowElement.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/TextMetrics.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageBitmap.h"

namespace vqz {
namespace PDF {

ShadowElement::~ShadowElement() = default;

// Lowering the flags is enough to drop plain values such as the text matrix, whose old contents
// are then not read. The vectors are emptied as well, but only where their flag shows that they
// were filled. Passing null detaches the shadow.
void ShadowElement::Attach(Element* element) {
    mp_element = element;
    if (m_points_set)
        m_points.clear();
    if (m_operators_set)
        m_operators.clear();
    if (m_text_set)
        m_text.clear();
    if (m_metrics_set) {
        m_origins.clear();
        m_code_lengths.clear();
    }
    m_text_matrix_set = m_points_set = m_operators_set = m_text_set = false;
    m_pos_adjustment_set = m_new_line_set = m_metrics_set = false;
    for (BoolOverride& flag : m_flags)
        flag.set = false;
    mp_xobject = nullptr;
    // The state shadow has to move along with the element, or graphics-state queries would still
    // be answered for the previous one. Without an element it is attached to a null state.
    m_gstate.Attach(element != nullptr ? element->GetGState() : nullptr);
}

Element& ShadowElement::Wrapped() const {
    VQZ_CHECK(mp_element, "No element is attached to the shadow");
    return *mp_element;
}

// The wrapped value arrives as an argument, so the caller has already gone through Wrapped(): the
// path flag getters need an attached element even when the override decides the answer.
bool ShadowElement::Flag(int flag, bool wrapped) const {
    return m_flags[flag].set ? m_flags[flag].value : wrapped;
}

// ---- Forwarded -------------------------------------------------------------------

std::unique_ptr<Filters::Filter> ShadowElement::GetImageData() const { return Wrapped().GetImageData(); }
uint64_t ShadowElement::GetImageDataSize() const { return Wrapped().GetImageDataSize(); }
ColorSpace ShadowElement::GetImageColorSpace() const { return Wrapped().GetImageColorSpace(); }
int ShadowElement::GetImageWidth() const { return Wrapped().GetImageWidth(); }
int ShadowElement::GetImageHeight() const { return Wrapped().GetImageHeight(); }
SDF::Obj* ShadowElement::GetDecodeArray() const { return Wrapped().GetDecodeArray(); }
int ShadowElement::GetBitsPerComponent() const { return Wrapped().GetBitsPerComponent(); }
int ShadowElement::GetComponentNum() const { return Wrapped().GetComponentNum(); }
bool ShadowElement::IsImageMask() const { return Wrapped().IsImageMask(); }
bool ShadowElement::IsImageInterpolate() const { return Wrapped().IsImageInterpolate(); }
SDF::Obj* ShadowElement::GetMask() const { return Wrapped().GetMask(); }
int ShadowElement::GetImageRenderingIntent() const { return Wrapped().GetImageRenderingIntent(); }
Element::Type ShadowElement::GetType() const { return Wrapped().GetType(); }
StructElement ShadowElement::GetParentStructElement() const { return Wrapped().GetParentStructElement(); }
int ShadowElement::GetStructMCID() const { return Wrapped().GetStructMCID(); }
bool ShadowElement::IsOCVisible() const { return Wrapped().IsOCVisible(); }
std::unique_ptr<ImageBitmap> ShadowElement::GetBitmap() const { return Wrapped().GetBitmap(); }
CharIterator ShadowElement::GetCharIteratorEnd() const { return Wrapped().GetCharIteratorEnd(); }
void ShadowElement::GetTextRunStart(double& x, double& y) const { Wrapped().GetTextRunStart(x, y); }
Shading ShadowElement::GetShading() const { return Wrapped().GetShading(); }
SDF::Obj* ShadowElement::GetMCPropertyDict() const { return Wrapped().GetMCPropertyDict(); }
SDF::Obj* ShadowElement::GetMCTag() const { return Wrapped().GetMCTag(); }
const IFormXObj* ShadowElement::GetFormXObj() const { return Wrapped().GetFormXObj(); }

// The masks and the PDF object of the image this shadow shows (its own
// XObject when one was set).
SDF::Obj* ShadowElement::GetSoftMask() const {
    // GetXObject prefers the shadow's own XObject, so a replaced image answers with its own soft
    // mask. An inline image gives null whatever XObject was set.
    SDF::Obj* xobject = GetXObject();
    return GetType() == e_inline_image || xobject == nullptr ? nullptr : Image(xobject).GetSoftMask();
}

SDF::Obj* ShadowElement::GetSDFObj() const { return GetXObject(); }

// ---- Graphics state --------------------------------------------------------------

GState* ShadowElement::GetGState() const { return &m_gstate; }

const Common::Matrix2D& ShadowElement::GetCTM() const {
    return m_gstate.IsCTMSet() ? m_gstate.GetCTM() : Wrapped().GetCTM();
}

bool ShadowElement::GetBBox(Rect& out) const { return GetElementBBox(*this, out); }

// ---- Paths -----------------------------------------------------------------------

bool ShadowElement::IsClippingPath() const { return Flag(e_clip, Wrapped().IsClippingPath()); }
bool ShadowElement::IsStroked() const { return Flag(e_stroke, Wrapped().IsStroked()); }
bool ShadowElement::IsFilled() const { return Flag(e_fill, Wrapped().IsFilled()); }
bool ShadowElement::IsWindingFill() const { return Flag(e_winding, Wrapped().IsWindingFill()); }
bool ShadowElement::IsClipWindingFill() const {
    return Flag(e_clip_winding, Wrapped().IsClipWindingFill());
}

void ShadowElement::SetPathClip(bool clip) { m_flags[e_clip] = {true, clip}; }
void ShadowElement::SetPathStroke(bool stroke) { m_flags[e_stroke] = {true, stroke}; }
void ShadowElement::SetPathFill(bool fill) { m_flags[e_fill] = {true, fill}; }
void ShadowElement::SetWindingFill(bool winding) { m_flags[e_winding] = {true, winding}; }
void ShadowElement::SetClipWindingFill(bool winding) { m_flags[e_clip_winding] = {true, winding}; }

const uint8_t* ShadowElement::GetPathOperators() const {
    // An empty override differs from no override: after zero operators were set, this returns null
    // and the count is 0, with no fallback to the wrapped path.
    if (!m_operators_set)
        return Wrapped().GetPathOperators();
    return m_operators.empty() ? nullptr : m_operators.data();
}

int ShadowElement::GetPathOperatorCount() const {
    return m_operators_set ? static_cast<int>(m_operators.size()) : Wrapped().GetPathOperatorCount();
}

const double* ShadowElement::GetPathPoints() const {
    if (!m_points_set)
        return Wrapped().GetPathPoints();
    return m_points.empty() ? nullptr : m_points.data();
}

int ShadowElement::GetPathPointCount() const {
    return m_points_set ? static_cast<int>(m_points.size()) : Wrapped().GetPathPointCount();
}

// `count` is the number of doubles, not of coordinate pairs: two x, y points take a count of 4. A
// null pointer or a count of 0 or less stores an empty override, which hides the wrapped points.
// Operators are overridden separately, so the caller has to keep the two lists matching.
void ShadowElement::SetPathPoints(const double* points, int count) {
    m_points_set = true;
    m_points.assign(points, points + (points != nullptr && count > 0 ? count : 0));
}

void ShadowElement::SetPathOperators(const uint8_t* operators, int count) {
    m_operators_set = true;
    m_operators.assign(operators, operators + (operators != nullptr && count > 0 ? count : 0));
}

// ---- XObjects --------------------------------------------------------------------

SDF::Obj* ShadowElement::GetXObject() const {
    // Null doubles as the mark for no override, so SetXObject(nullptr) brings the wrapped XObject
    // back; it cannot hide it.
    return mp_xobject != nullptr ? mp_xobject : Wrapped().GetXObject();
}

void ShadowElement::SetXObject(SDF::Obj* xobject) { mp_xobject = xobject; }

SDF::Obj* ShadowElement::GetXObjectForward() const { return GetXObject(); }

// ---- Text ------------------------------------------------------------------------

UString ShadowElement::GetTextString() const { return GetElementTextString(*this); }

// Passes the shadow itself, so setters that the helper calls on it store their values here and
// leave the wrapped element alone.
void ShadowElement::SetTextString(const UString& text) { SetElementTextString(*this, text); }

const uint8_t* ShadowElement::GetTextData() const {
    if (!m_text_set)
        return Wrapped().GetTextData();
    return m_text.empty() ? nullptr : m_text.data();
}

uint32_t ShadowElement::GetTextDataSize() const {
    return m_text_set ? static_cast<uint32_t>(m_text.size()) : Wrapped().GetTextDataSize();
}

// Copies the bytes, so the caller's buffer need not outlive the call. The metrics are not touched
// here: origins from an earlier UpdateTextMetrics stay in force until it is called again.
void ShadowElement::SetTextData(const uint8_t* bytes, uint32_t length) {
    m_text_set = true;
    m_text.assign(bytes, bytes + (bytes != nullptr ? length : 0));
}

const Common::Matrix2D& ShadowElement::GetTextMatrix() const {
    return m_text_matrix_set ? m_text_matrix : Wrapped().GetTextMatrix();
}

bool ShadowElement::HasTextMatrix() const { return m_text_matrix_set || Wrapped().HasTextMatrix(); }

void ShadowElement::SetTextMatrix(double a, double b, double c, double d, double h, double v) {
    m_text_matrix_set = true;
    m_text_matrix.Set(a, b, c, d, h, v);
}

void ShadowElement::SetTextMatrixFromMatrix(const Common::Matrix2D& m) {
    SetTextMatrix(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

double ShadowElement::GetPosAdjustment() const {
    return m_pos_adjustment_set ? m_pos_adjustment : Wrapped().GetPosAdjustment();
}

void ShadowElement::SetPosAdjustment(double adjustment) {
    m_pos_adjustment_set = true;
    m_pos_adjustment = adjustment;
}

void ShadowElement::GetNewTextLineOffset(double& x, double& y) const {
    if (!m_new_line_set) {
        Wrapped().GetNewTextLineOffset(x, y);
        return;
    }
    x = m_new_line_x;
    y = m_new_line_y;
}

void ShadowElement::SetNewTextLineOffset(double x, double y) {
    m_new_line_set = true;
    m_new_line_x = x;
    m_new_line_y = y;
}

// The layout is given the shadow, so edited text and state count, but it begins at the wrapped
// element's run start, since the shadow keeps no start of its own. Raising the flag switches
// GetTextPos, GetTextLength and GetCharIterator to the new results together.
void ShadowElement::UpdateTextMetrics() {
    double start_x = 0, start_y = 0;
    Wrapped().GetTextRunStart(start_x, start_y);
    m_text_length =
        ComputeTextMetrics(*this, m_origins, m_code_lengths, m_end_x, m_end_y, start_x, start_y);
    m_metrics_set = true;
}

void ShadowElement::GetTextPos(double& x, double& y) const {
    if (!m_metrics_set) {
        Wrapped().GetTextPos(x, y);
        return;
    }
    x = m_end_x;
    y = m_end_y;
}

double ShadowElement::GetTextLength() const {
    return m_metrics_set ? m_text_length : Wrapped().GetTextLength();
}

CharIterator ShadowElement::GetCharIterator() const {
    if (!m_metrics_set)
        return Wrapped().GetCharIterator();
    // Each entry takes two doubles in m_origins, so 6 of them give 3. The iterator is built on
    // pointers into the shadow's vectors, which UpdateTextMetrics, SetTextData and Attach refill
    // or empty.
    return CharIterator(static_cast<int32_t>(m_origins.size() / 2),
                        m_origins.empty() ? nullptr : m_origins.data(),
                        m_code_lengths.empty() ? nullptr : m_code_lengths.data(), GetTextData(),
                        GetTextDataSize());
}

} // namespace PDF
} // namespace vqz
