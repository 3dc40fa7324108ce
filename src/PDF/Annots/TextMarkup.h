// The text-markup annotations: runs of text marked by the quadrilaterals of
// /QuadPoints. TextMarkup reads, writes and moves the quadrilaterals;
// Highlight fills them, Underline draws their bottom edges, StrikeOut a line
// through their middles and Squiggly a wave along their bottom edges.
//
// Quadrilaterals come back counter-clockwise from the lower left of upright
// text (p1 lower left, p2 lower right, p3 upper right, p4 upper left),
// whether the file gives them in that order or in the common Z order (upper
// left, upper right, lower left, lower right). Without /QuadPoints the
// rectangle is the one quadrilateral.
#pragma once

#include <cstdint>

#include "PDF/Annots/Markup.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {

// Whether segment a-b crosses segment c-d (a point on a line counts as
// lying on its non-negative side).
bool SegmentsCross(const PointD& a, const PointD& b, const PointD& c, const PointD& d);

namespace Annots {

struct QuadPoint {
    PointD p1, p2, p3, p4;
};

class TextMarkup : public Markup {
public:
    explicit TextMarkup(SDF::Obj* dict) : Markup(dict) {}

    // Whole groups of eight numbers in /QuadPoints; 1 without the array.
    int32_t GetQuadPointCount() const;
    // Quadrilateral `index`, counter-clockwise; throws "index out of bounds."
    // past the last one.
    QuadPoint GetQuadPoint(int32_t index) const;
    // Writes quadrilateral `index` in the order given, first padding
    // /QuadPoints with zeros up to it (creating the array when needed), and
    // grows /Rect to contain its corners.
    void SetQuadPoint(int32_t index, const QuadPoint& quad);
    // Moves the annotation to `rect` and maps every quadrilateral with it
    // (rewriting them counter-clockwise). Refused, with nothing changed, when
    // the old rectangle has no area.
    void ChangeRectImpl(const Rect& rect) override;

protected:
    // Builds one path for a quadrilateral on the element; false to skip it.
    // `wave_budget` is what is left of the appearance's half-waves.
    using QuadPath = bool (*)(ElementBuilderImpl& e, const QuadPoint& quad,
                              int64_t& wave_budget);
    // The appearance of the line kinds: each quadrilateral's path stroked
    // with the border's width and dash, /C and /CA; with `grow` /Rect grows
    // to hold each stroked path.
    void RefreshLines(QuadPath path, bool grow);
};

// Fills the quadrilaterals with /C (yellow without it), multiplied with
// what lies below, at opacity /CA.
class Highlight : public TextMarkup {
public:
    explicit Highlight(SDF::Obj* dict) : TextMarkup(dict) {}
    void RefreshAppearanceImpl() override;
};

// A line along the bottom edge of each quadrilateral; /Rect grows to hold
// the lines.
class Underline : public TextMarkup {
public:
    explicit Underline(SDF::Obj* dict) : TextMarkup(dict) {}
    void RefreshAppearanceImpl() override;
};

// A line through the middle of each quadrilateral, from the middle of its
// left edge to the middle of its right edge.
class StrikeOut : public TextMarkup {
public:
    explicit StrikeOut(SDF::Obj* dict) : TextMarkup(dict) {}
    void RefreshAppearanceImpl() override;
};

// A wave along the bottom edge of each quadrilateral, its half-waves a fifth
// of the quadrilateral's height long (at least two, at most kMaxHalfWaves,
// and beyond two each no more than kMaxTotalHalfWaves in all, so that hostile
// quadrilaterals cannot make the content grow without bound); /Rect grows to
// hold the waves.
class Squiggly : public TextMarkup {
public:
    static constexpr int32_t kMaxHalfWaves = 4096;
    static constexpr int64_t kMaxTotalHalfWaves = 1 << 18;

    explicit Squiggly(SDF::Obj* dict) : TextMarkup(dict) {}
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
