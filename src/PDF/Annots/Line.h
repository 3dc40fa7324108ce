// Line annotations: a straight line from /L's start to its end point, an
// ending shape at either end (/LE), optional leader lines (/LL, /LLE, /LLO)
// and an optional caption (/Cap, /CP, /CO).
//
// The appearance is drawn as two halves from the middle outwards, so that
// each end gets its shape. Captions need text layout, which the annotation
// code does not have yet: a line whose caption is shown reports "not
// supported yet" instead of drawing without it.
#pragma once

#include <cstdint>

#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Line : public Markup {
public:
    // A Line dictionary without /L gets /L [0 0 0 0].
    explicit Line(SDF::Obj* dict);

    // (L[0], L[1]); (-1, -1) without two numbers.
    PointD GetStartPoint() const;
    void SetStartPoint(const PointD& p);
    // (L[2], L[3]); throws without at least three numbers.
    PointD GetEndPoint() const;
    void SetEndPoint(const PointD& p);
    // The /LE names; None when absent.
    LineEnding GetStartStyle() const;
    LineEnding GetEndStyle() const;
    double GetLeaderLineLength() const;
    double GetLeaderLineExtensionLength() const;
    double GetLeaderLineOffset() const;
    bool GetShowCaption() const;

    // Moves /L with the rectangle.
    void ChangeRectImpl(const Rect& rect) override;
    // Nothing without /C or for a line of no length.
    void RefreshAppearanceImpl() override;

private:
    double GetNumber(const char* key) const;
    LineEnding GetStyle(size_t index) const;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
