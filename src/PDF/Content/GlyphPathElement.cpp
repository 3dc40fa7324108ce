/*
 * Answers for a glyph outline by borrowing from the text element it was cut from. State and
 * matrices go through Text(), which needs SetTextElement to have been called; bounds and text go
 * to shared element helpers, and image and shading queries give empty results.
 */
#include "PDF/Content/GlyphPathElement.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/TextMetrics.h"
#include "PDF/Image/ImageBitmap.h"

namespace vqz {
namespace PDF {

GlyphPathElement::~GlyphPathElement() = default;

// The one place that tests the pointer, so forwarding getters fail with an exception instead of
// dereferencing null.
const Element& GlyphPathElement::Text() const {
    VQZ_CHECK(mp_text, "The glyph path has no text element");
    return *mp_text;
}

GState* GlyphPathElement::GetGState() const { return Text().GetGState(); }
const Common::Matrix2D& GlyphPathElement::GetCTM() const { return Text().GetCTM(); }
const Common::Matrix2D& GlyphPathElement::GetTextMatrix() const { return Text().GetTextMatrix(); }
bool GlyphPathElement::GetBBox(Rect& out) const { return GetElementBBox(*this, out); }
// Null means no image; callers must test it.
std::unique_ptr<Filters::Filter> GlyphPathElement::GetImageData() const { return nullptr; }
ColorSpace GlyphPathElement::GetImageColorSpace() const { return ColorSpace(); }
std::unique_ptr<ImageBitmap> GlyphPathElement::GetBitmap() const { return nullptr; }
UString GlyphPathElement::GetTextString() const { return GetElementTextString(*this); }
void GlyphPathElement::SetTextString(const UString& text) { SetElementTextString(*this, text); }
Shading GlyphPathElement::GetShading() const { return Shading(); }

} // namespace PDF
} // namespace vqz
