// Path construction in the element object: implicit movetos, closepath, the
// v, y and re operators, and what PrepareNext keeps and empties.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"

namespace vqz::PDF {
namespace {

using Op = std::function<void(ElementBuilderImpl&)>;

// One row of the table: the calls are replayed in order on a fresh element, then both arrays and
// the current point are compared. The points are a flat list of x and y values, while a rectangle
// puts four numbers under its single operator.
struct PathCase {
    std::string name;
    std::vector<Op> ops;
    std::vector<uint8_t> operators;
    std::vector<double> points;
    double cur_x;
    double cur_y;
};

// The element hands out a null pointer, not an empty array, when it holds no path, so null is
// mapped to an empty vector before any pointer arithmetic.
std::vector<uint8_t> Operators(const ElementBuilderImpl& e) {
    const uint8_t* p = e.GetPathOperators();
    return p ? std::vector<uint8_t>(p, p + e.GetPathOperatorCount()) : std::vector<uint8_t>();
}

// The count is in single numbers, not x/y pairs: a moveto and a lineto give 4.
std::vector<double> Points(const ElementBuilderImpl& e) {
    const double* p = e.GetPathPoints();
    return p ? std::vector<double>(p, p + e.GetPathPointCount()) : std::vector<double>();
}

constexpr uint8_t M = Element::e_moveto, L = Element::e_lineto, C = Element::e_cubicto,
                  R = Element::e_rect, H = Element::e_closepath;
// The coordinate an element reports before any point is set. The rows compare it with ==, so it
// has to be a value equal to itself, which NaN is not.
constexpr double N = ElementBuilderImpl::kNotSet;

// Closing moves the current point back to the start of the subpath: after 10 10 m, 20 20 l, h it
// is (10, 10), not (20, 20). The curve shorthands are stored as full cubics with six numbers, so 1
// 2 3 4 v after 0 0 m becomes 0 0 1 2 3 4.
TEST(ElementPath, BuilderTable) {
    const std::vector<PathCase> cases = {
        {"closepath is not doubled",
         {[](auto& e) { e.MoveTo(10, 10); }, [](auto& e) { e.LineTo(20, 20); },
          [](auto& e) { e.ClosePath(); }, [](auto& e) { e.ClosePath(); }},
         {M, L, H}, {10, 10, 20, 20}, 10, 10},
        {"lineto without moveto starts at the current point",
         {[](auto& e) { e.LineTo(20, 20); }},
         {M, L}, {N, N, 20, 20}, 20, 20},
        {"re is one operator and sets the current point",
         {[](auto& e) { e.Rect(0, 0, 10, 10); }},
         {R}, {0, 0, 10, 10}, 0, 0},
        {"v takes the current point as first control point",
         {[](auto& e) { e.MoveTo(0, 0); }, [](auto& e) { e.CurveToV(1, 2, 3, 4); }},
         {M, C}, {0, 0, 0, 0, 1, 2, 3, 4}, 3, 4},
        {"y repeats the end point",
         {[](auto& e) { e.MoveTo(0, 0); }, [](auto& e) { e.CurveToY(1, 2, 3, 4); }},
         {M, C}, {0, 0, 1, 2, 3, 4, 3, 4}, 3, 4},
        {"v without moveto uses the implicit start",
         {[](auto& e) { e.CurveToV(1, 2, 3, 4); }},
         {M, C}, {N, N, N, N, 1, 2, 3, 4}, 3, 4},
        {"closepath on an empty path adds nothing",
         {[](auto& e) { e.ClosePath(); }},
         {}, {}, N, N},
        {"b closes once after h",
         {[](auto& e) { e.MoveTo(1, 1); }, [](auto& e) { e.LineTo(5, 1); },
          [](auto& e) { e.ClosePath(); }, [](auto& e) { e.CloseFillStroke(); }},
         {M, L, H}, {1, 1, 5, 1}, 1, 1},
        {"a second subpath after closepath",
         {[](auto& e) { e.MoveTo(0, 0); }, [](auto& e) { e.LineTo(1, 0); },
          [](auto& e) { e.ClosePath(); }, [](auto& e) { e.MoveTo(5, 5); },
          [](auto& e) { e.CurveTo(6, 5, 7, 6, 7, 7); }},
         {M, L, H, M, C}, {0, 0, 1, 0, 5, 5, 6, 5, 7, 6, 7, 7}, 7, 7},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBuilderImpl e;
        e.Reset();
        for (const Op& op : c.ops)
            op(e);
        EXPECT_EQ(Operators(e), c.operators);
        EXPECT_EQ(Points(e), c.points);
        double x, y;
        // Both values are filled in even when the path is empty, as the row with a lone closepath
        // expects.
        e.GetCurrentPoint(x, y);
        EXPECT_EQ(x, c.cur_x);
        EXPECT_EQ(y, c.cur_y);
    }
}

TEST(ElementPath, PaintingCompletesAndPrepareNextEmpties) {
    ElementBuilderImpl e;
    e.Reset();
    e.MoveTo(0, 0);
    e.LineTo(1, 1);
    EXPECT_FALSE(e.ElementReady());
    EXPECT_EQ(e.GetType(), Element::e_path);

    // The clip mark is set while the path is still open and must outlast the painting call; false
    // selects the even-odd rule for the clip, separately from the fill rule.
    e.SetClip(false);
    // The false returned here does not mean the path is unfinished: ElementReady is true straight
    // after.
    EXPECT_FALSE(e.CloseFillStrokeEvenOdd());
    EXPECT_TRUE(e.ElementReady());
    EXPECT_TRUE(e.IsStroked());
    EXPECT_TRUE(e.IsFilled());
    EXPECT_FALSE(e.IsWindingFill());
    EXPECT_TRUE(e.IsClippingPath());
    EXPECT_FALSE(e.IsClipWindingFill());

    // The path has been painted, so this call drops its data and its clip mark. An unpainted path
    // is kept instead, as the next test shows.
    e.PrepareNext();
    EXPECT_EQ(e.GetType(), Element::e_null);
    EXPECT_FALSE(e.ElementReady());
    EXPECT_EQ(e.GetPathOperators(), nullptr);
    EXPECT_EQ(e.GetPathPoints(), nullptr);
    EXPECT_FALSE(e.IsClippingPath());
}

TEST(ElementPath, UnfinishedPathSurvivesPrepareNext) {
    // A path interrupted by another operator (here a colour change) keeps
    // its data, and its next segment is appended without a new moveto.
    ElementBuilderImpl e;
    e.Reset();
    e.MoveTo(0, 0);
    e.PrepareNext();
    e.SetFillRGB(1, 0, 0);
    e.LineTo(3, 4);
    // A repeated moveto would show up here as M, M, L with six numbers.
    EXPECT_EQ(Operators(e), (std::vector<uint8_t>{M, L}));
    EXPECT_EQ(Points(e), (std::vector<double>{0, 0, 3, 4}));
}

TEST(ElementPath, PaintWithoutPathCompletesAnEmptyPath) {
    ElementBuilderImpl e;
    e.Reset();
    EXPECT_FALSE(e.PaintPath(false, true, true, false));
    EXPECT_EQ(e.GetType(), Element::e_path);
    EXPECT_TRUE(e.ElementReady());
    EXPECT_FALSE(e.IsWindingFill());
    EXPECT_EQ(e.GetPathOperatorCount(), 0);
    // The rectangle starts with nonzero values to show that GetBBox clears it to zeros even when
    // it returns false.
    PDF::Rect r(1, 2, 3, 4);
    EXPECT_FALSE(e.GetBBox(r));
    EXPECT_EQ(r.x1 + r.y1 + r.x2 + r.y2, 0);
}

TEST(ElementPath, ElementWithoutStateMeasuresWithUnitWidth) {
    // An element never Reset (as the renderer makes one to carry a border
    // path) has no graphics state: identity CTM, line width 1.
    ElementBuilderImpl e;
    EXPECT_EQ(e.GetGState(), nullptr);
    e.Rect(0, 0, 4, 4);
    e.PaintPath(true, false, false, true);
    PDF::Rect r;
    ASSERT_TRUE(e.GetBBox(r));
    // The stroke reaches half the line width beyond the path: 0 - 0.5 on the low side and 4 + 0.5
    // on the high side.
    EXPECT_EQ(r.x1, -0.5);
    EXPECT_EQ(r.y2, 4.5);
    // Operations on the graphics state refuse instead of crashing.
    EXPECT_THROW(e.SetFillGray(0.5), Common::Exception);
    EXPECT_THROW(e.UpdateTextMetrics(), Common::Exception);
}

TEST(ElementPath, SettersReplaceTheArrays) {
    ElementBuilderImpl e;
    e.Reset();
    const double pts[] = {1, 2, 3, 4};
    const uint8_t ops[] = {M, L};
    // Points and operators are set by separate calls, so the caller keeps them in step: M and L
    // take two numbers each, hence 4 points for 2 operators.
    e.SetPathPoints(pts, 4);
    e.SetPathOperators(ops, 2);
    EXPECT_EQ(Points(e), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Operators(e), (std::vector<uint8_t>{M, L}));
}

} // namespace
} // namespace vqz::PDF
