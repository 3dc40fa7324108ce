// Behaviour every hinter shares: hostile and degenerate paths never crash,
// hang or produce a hinted path with unusable coordinates.
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"

#include "PathHinterTestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace vqz {
namespace PDF {
namespace {

using test::TestPath;
using Common::Matrix2D;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class Which { e_legacy, e_enhanced };

// Runs every TEST_P below once per hinter type. SetUp builds a new hinter for each test, but
// within a test one hinter serves all HintAllWays calls, so state left by one bad path can show up
// in the next.
class PathHinterTest : public ::testing::TestWithParam<Which> {
protected:
    void SetUp() override
    {
        if (GetParam() == Which::e_legacy)
            hinter = std::make_unique<LegacyPathHinter>();
        else
            hinter = std::make_unique<EnhancedPathHinter>();
    }

    // Hints `path` as fill, clip and stroke; any hinted output must consist of
    // known operators with enough points behind them.
    void HintAllWays(TestPath path, const Matrix2D& m = Matrix2D())
    {
        // Way 0 is a fill, 1 a clip and 2 a stroke. The path is taken by value because its clip
        // flag is rewritten on each turn.
        for (int way = 0; way < 3; ++way) {
            // The scope lives to the end of the turn, so the hinted output below is read while
            // hinting is still open.
            auto scope = hinter->BeginHinting();
            scope.SetFlags(PathHinter::e_thin_lines);
            path.clip = way == 1;
            if (way == 2)
                hinter->HintStroke(path.View(), m, 1.0);
            else
                hinter->HintPath(path.View(), m);
            // Declining to hint is a valid answer for such paths, so only output that exists is
            // checked.
            if (!hinter->HasHintedPath())
                continue;
            size_t needed = 0;
            for (uint8_t op : hinter->GetHintedOperators()) {
                // A rectangle operator may go in but must not come out. A failed ASSERT leaves
                // only this helper, and the calling test goes on to its next path.
                ASSERT_TRUE(op >= 1 && op <= 7 && op != PathHinter::e_rect) << int(op);
                // Counts doubles, not points: a move, three lines and a close need 2 + 3 * 2 + 0 =
                // 8.
                needed += op == PathHinter::e_cubicto ? 6 : op == PathHinter::e_conicto ? 4
                          : op == PathHinter::e_closepath ? 0 : 2;
            }
            // Equality catches surplus values as well as missing ones.
            EXPECT_EQ(needed, hinter->GetHintedPoints().size());
        }
    }

    std::unique_ptr<PathHinter> hinter;
};

TEST_P(PathHinterTest, DegenerateAndHostilePathsAreHandled)
{
    HintAllWays(TestPath());                                   // empty
    HintAllWays(TestPath().MoveTo(1, 1));                      // one point
    HintAllWays(TestPath().MoveTo(1, 1).LineTo(1, 1).Close()); // zero length
    HintAllWays(TestPath().Rect(5, 5, 0, 0));                  // zero-size rectangle
    HintAllWays(TestPath().Rect(5, 5, 30, 0));                 // zero-height rectangle
    HintAllWays(TestPath().Box(kNaN, 0, 30, 30));
    HintAllWays(TestPath().Box(0, 0, kInf, 30));
    // The coordinates are finite, but squaring one overflows to infinity.
    HintAllWays(TestPath().Box(-1e300, -1e300, 1e300, 1e300));
    HintAllWays(TestPath().Box(-3e6, 0, 3e6, 40));             // beyond the enhanced units
    HintAllWays(TestPath().Box(0, 0, 30, 30), Matrix2D(kNaN, 0, 0, 1, 0, 0));
    HintAllWays(TestPath().Box(0, 0, 30, 30), Matrix2D(0, 0, 0, 0, 0, 0));
    HintAllWays(TestPath().MoveTo(0, 0).Add(PathHinter::e_dropped_point, {9, 9}).LineTo(30, 0)
                    .LineTo(30, 30).Close());
    HintAllWays(TestPath().MoveTo(0, 0).LineTo(30, 0).Add(200, {1, 2}).LineTo(30, 30));
    TestPath truncated;
    truncated.MoveTo(0, 0).LineTo(30, 0).LineTo(30, 30).Close();
    // A cubic takes six values and only one follows, so a hinter that trusts the operator would
    // read past the end of the points.
    truncated.ops.push_back(PathHinter::e_cubicto);
    truncated.pts.push_back(5);
    HintAllWays(truncated);
    TestPath moves;
    // Only the last of the 1000 moves is followed by lines; the others are subpaths of one point.
    for (int i = 0; i < 1000; ++i)
        moves.MoveTo(i, i);
    HintAllWays(moves.LineTo(500, 0).LineTo(0, 20));
    HintAllWays(TestPath().MoveTo(0, 0).CurveTo(10, 30, 20, -30, 30, 0).LineTo(30, 30).Close());
}

TEST_P(PathHinterTest, ManyRectanglesInOnePath)
{
    TestPath grid;
    // Fractional steps and sizes give edges at many different pixel fractions. Neighbours lie 20.3
    // apart and are 17.1 wide, which leaves gaps of 3.2.
    for (int i = 0; i < 200; ++i)
        grid.Rect(i * 20.3, (i % 7) * 19.7, 17.1, 16.9);
    HintAllWays(grid);
}

INSTANTIATE_TEST_SUITE_P(Hinters, PathHinterTest, ::testing::Values(Which::e_legacy, Which::e_enhanced),
                         [](const auto& info) {
                             // The returned text becomes part of the test name, so it has to be
                             // unique and made of letters, digits or underscores.
                             return std::string(info.param == Which::e_legacy ? "Legacy" : "Enhanced");
                         });

} // namespace
} // namespace PDF
} // namespace vqz
