// Free-text annotations: the /Contents text shown on the page in a box, with
// an optional border (the /C colour fills it) and, for the callout intent, a
// callout line from the box to the point it comments on.
//
// The default appearance /DA names the font and size; a free text without
// /DA gets the default " 1 0 0 RG 0 0 1 rg /Helv 12 Tf " as soon as a typed
// object is made for it. A free text that came without /DA is drawn with
// black text and border; one that already carries that default (written
// here earlier) keeps its red text. The private keys "TextColor" and
// "LineColor" hold the colours of the text and of the border line.
#pragma once

#include <cstddef>

#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {

class ElementWriterImpl;
class GState;

namespace Annots {

class FreeText : public Markup {
public:
    enum Intent { e_FreeText = 0, e_FreeTextCallout = 1, e_FreeTextTypeWriter = 2, e_Unknown = 3 };

    explicit FreeText(SDF::Obj* dict);

    // Writes the default /DA.
    void SetDefaultAppearance();
    // /Q truncated; 0 (left) when absent.
    int32_t GetQuaddingFormat() const;
    // /CL: p1, p2 and p3 (p3 = p2 for fewer than six numbers); the outputs
    // are left alone when /CL is missing or has fewer than four numbers.
    void GetCalloutLinePoints(PointD& p1, PointD& p2, PointD& p3) const;
    // Writes /CL and the callout intent, and grows /Rect to hold the points.
    void SetCalloutLinePoints(const PointD& p1, const PointD& p2, const PointD& p3);
    // /IT as an Intent; e_FreeText when absent.
    int32_t GetIntentName() const;
    // Writes /IT /FreeTextCallout.
    void SetIntentName();
    // /LE as a line ending; e_None when absent, not a name or the handle is
    // invalid.
    LineEnding GetEndingStyle() const;
    // The font size of /DA; throws when /DA is missing.
    double GetFontSize() const;
    // "TextColor" and "LineColor": the number of values stored in `buffer`
    // (room for `capacity`), 0 when the key is missing or empty.
    size_t GetTextColor(double* buffer, size_t capacity) const;
    size_t GetLineColor(double* buffer, size_t capacity) const;
    // Writes the border of `box`: filled with /C when it has components,
    // stroked with the border width and "LineColor" (else the /DA fill
    // colour of `da`, when given).
    void GenerateBorderAppearance(const Rect& box, ElementWriterImpl& writer,
                                  ElementBuilder& builder, const GState* da);

    void RefreshAppearanceImpl() override;
    // Moves the box; the callout points move with it.
    void ChangeRectImpl(const Rect& rect) override;

private:
    // The constructor wrote the default /DA: the dictionary had none.
    bool m_default_da_added = false;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
