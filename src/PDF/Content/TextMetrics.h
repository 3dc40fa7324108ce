// Glyph positions of text runs, the text of a run as Unicode, and bounding
// boxes of path data and of whole elements. The element-level functions read
// the element only through the Element interface, so every implementation of
// it (the element object, the shadow element, the glyph-path element) shares
// them.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"

namespace vqz {
namespace PDF {

class Element;
class GState;

// Lays out the current string of `element` from (start_x, start_y) by the
// text state of its graphics state: one glyph origin (x, y) per character
// code into `origins`, the byte length of each code into `code_lengths`
// (composite fonts only; empty otherwise). (x, y) becomes the position
// behind the run. Returns the run's advance (the text length). Throws "Bad
// font" without a font.
double ComputeTextMetrics(const Element& element, std::vector<double>& origins,
                          std::vector<int32_t>& code_lengths, double& x, double& y,
                          double start_x, double start_y);

// Moves (x, y) by a TJ adjustment (thousandths of text space): along x,
// scaled by `h_scale` (horizontal scaling / 100), in horizontal writing;
// along y in vertical writing.
void ApplyPosAdjustment(double adjustment, double& x, double& y, const GState& gs,
                        bool horizontal, double h_scale);

// The bounding box of path data (control points included): false when it
// holds no point or an operator lacks its values.
bool GetPathBBox(const double* points, int point_count, double& min_x, double& min_y,
                 double& max_x, double& max_y, const uint8_t* ops, int op_count);

// True when every segment of the path is horizontal or vertical.
bool IsAxisAlignedPath(const double* points, int point_count, const uint8_t* ops, int op_count);

// The bounding box of an element in page space (stroked paths widened by half
// the line width, text by the font's ascent and descent); false with a zero
// rectangle (or, for text, `out` unchanged) when the element has no extent.
bool GetElementBBox(const Element& element, Rect& out);

// The Unicode text of a text element's character codes, through the font's
// ToUnicode mapping (at most 10 units per code).
UString GetElementTextString(const Element& element);
// Replaces the element's string by the big-endian UTF-16 units of `text`.
void SetElementTextString(Element& element, const UString& text);

// The bounding box of the rectangle's four corners mapped through `m`.
void TransformRect(const Common::Matrix2D& m, double x1, double y1, double x2, double y2,
                   Rect& out);

} // namespace PDF
} // namespace vqz
