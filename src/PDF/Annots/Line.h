// Line annotations: a straight line from /L's start to its end point, an
// ending shape at either end (/LE), optional leader lines (/LL, /LLE, /LLO)
// and an optional caption (/Cap, /CP, /CO).
//
// The appearance is drawn as two halves from the middle outwards, so that
// each end gets its shape. A caption (/Contents in 12-point Helvetica) sits
// either inline, the line broken around it with 1.5 units to spare on each
// side, or 4 units above the line; /CO moves it along and across the line.
#pragma once

#include <cstdint>

#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {

class ElementWriterImpl;

namespace Annots {

class Line : public Markup {
public:
    // A Line dictionary without /L gets /L [0 0 0 0].
    explicit Line(SDF::Obj* dict);

    // (L[0], L[1]); (-1, -1) without two numbers.
    PointD GetStartPoint() const;
    void SetStartPoint(const PointD& p);
    // (L[2], L[3]); throws without four numbers.
    PointD GetEndPoint() const;
    // A missing /L, or one of fewer than two elements, becomes [0 0 x y]; an
    // /L of two or three numbers is refused like GetEndPoint refuses it.
    void SetEndPoint(const PointD& p);
    // The /LE names; None when absent.
    LineEnding GetStartStyle() const;
    LineEnding GetEndStyle() const;
    double GetLeaderLineLength() const;
    double GetLeaderLineExtensionLength() const;
    double GetLeaderLineOffset() const;
    bool GetShowCaption() const;
    // 1 for /CP /Top; 0 (inline) for any other name or without /CP.
    int32_t GetCaptionPosition() const;
    // /CO [h v]: the caption moved along the line by h and across it by v.
    double GetTextHOffset() const;
    double GetTextVOffset() const;

    // Moves /L with the rectangle.
    void ChangeRectImpl(const Rect& rect) override;
    // Nothing without /C or for a line of no length.
    void RefreshAppearanceImpl() override;

private:
    double GetNumber(const char* key) const;
    LineEnding GetStyle(size_t index) const;
    double GetCaptionOffset(size_t index) const;
    // Writes the caption at the line from s to t; returns the ends of the two
    // half-lines (the caption's gap for an inline caption, else the middle).
    void WriteCaption(const PointD& s, const PointD& t, ElementBuilder& builder,
                      ElementWriterImpl& writer, PointD& start_inner, PointD& end_inner);
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
