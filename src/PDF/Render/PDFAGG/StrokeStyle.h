// Stroke widths and line attributes as the page renderer uses them: the
// thin-line rules, the border width of annotations, and the range checks on
// what a graphics state may hold (any number a content stream wrote).
#pragma once

namespace vqz {
namespace PDF {

class StrokeStyle {
public:
    // Device widths above this are not drawn wider: such a line covers far
    // more than any output, and the stroker's join arithmetic loses precision
    // long before. About a million pixels.
    static constexpr double kMaxDeviceWidth = 1048576.0;
    // Miter limits above this are treated as this: a longer miter only
    // stretches a spike far outside the page. Also the limit below which a
    // miter is never shown: PDF requires at least 1.
    static constexpr double kMaxMiterLimit = 1000.0;
    static constexpr double kMinMiterLimit = 1.0;
    static constexpr double kDefaultMiterLimit = 10.0;

    // The thinnest line (width 0): 0.35 px, or 1.4 px when the stroke is
    // hinted with thin-line flag 1 on.
    static constexpr double kHairline = 0.35;
    static constexpr double kHintedHairline = 1.4;

    enum class Cap { e_butt = 0, e_round = 1, e_square = 2 };
    enum class Join { e_miter_revert = 0, e_round = 1, e_bevel = 2 };

    // The device scale that the page renderer hands to path rendering:
    // the length of the image of (k, k), k = 0.7071..., under a matrix
    // whose linear part is (a, b, c, d) read as columns (a + b, c + d).
    static double RenderScale(double a, double b, double c, double d);
    // The device scale of the stroke transform: the image of the diagonal
    // vector (k, k) under the linear part (a, b, c, d).
    static double DiagonalScale(double a, double b, double c, double d);

    // The width a stroke is drawn with.
    struct Width {
        bool draw = false;          // false: nothing to stroke
        double device = 0;          // width in device pixels
        double user = 0;            // width in the stroke's user space
        bool fine_angles = false;   // wide enough to flatten joins at 0.2 rad
    };

    // The thin-line rules of page strokes. `line_width` is the graphics
    // state's width (checked here: non-finite → not drawn, negative → its
    // magnitude, huge → capped in device space); `s` the render scale of the
    // device matrix, `d` the diagonal scale of the full stroke matrix.
    static Width ComputeWidth(double line_width, double s, double d, bool hint,
                              bool thin_line_1, bool thin_line_2, bool glyph_outline);

    // The width of an annotation border in device pixels: the width in user
    // units scaled by `s`; a result below 1e-10 is not drawn (answer 0), and
    // with thin-line flag 2 a border under one pixel is drawn one pixel wide.
    static double BorderWidth(double width, double s, bool thin_line_2);

    // The miter limit actually used: non-finite → the PDF default 10, then
    // kept within [kMinMiterLimit, kMaxMiterLimit].
    static double MiterLimit(double limit);

    // How far a point of a stroke's outline lies from the path's points at
    // most: half the width times the miter limit plus one, and at least
    // three half widths (miters, square caps, joins of nearly straight
    // lines), times `stretch`, a bound of how much the matrix from the
    // stroke's space stretches a length (its Frobenius norm, say).
    static double OutlineReach(double width, double miter_limit, double stretch);

    // The points the stroker puts on a round cap (or join) between its two
    // ends, on a line `device_width` pixels wide: as many as keep each
    // chord within an eighth of a pixel of the arc, spaced evenly. A cap on
    // a thin line is far from round: on one half a pixel wide, a triangle.
    static int RoundCapSteps(double device_width);

    // PDF line cap and join codes; false for codes outside 0 to 2, which
    // leave the stroker's setting as it was.
    static bool MapCap(int pdf_cap, Cap& out);
    static bool MapJoin(int pdf_join, Join& out);
};

} // namespace PDF
} // namespace vqz
