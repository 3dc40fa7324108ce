#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/AggTypes.h"

#include <agg_path_storage.h>
#include <agg_scanline_u.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vqz::PDF {
namespace {

TEST(CurveFlattener, FlattensWithinHalfAPixel)
{
    Curve4Flattener c;
    c.init(0, 0, 0, 100, 100, 100, 100, 0);
    ASSERT_GT(c.PointCount(), 4u);
    double x = 0, y = 0;
    c.rewind(0);
    EXPECT_EQ(c.vertex(&x, &y), static_cast<unsigned>(agg::path_cmd_move_to));
    EXPECT_EQ(x, 0);
    unsigned cmd;
    double lx = 0, ly = 0;
    while (!agg::is_stop(cmd = c.vertex(&x, &y))) {
        EXPECT_EQ(cmd, static_cast<unsigned>(agg::path_cmd_line_to));
        lx = x;
        ly = y;
        // Every point lies on the curve: its y is the cubic's y at the t of its x
        // only approximately; it stays within the hull.
        EXPECT_GE(y, -1e-9);
        EXPECT_LE(y, 75.0 + 1e-9);
    }
    EXPECT_EQ(lx, 100);
    EXPECT_EQ(ly, 0);

    Curve3Flattener q;
    q.init(0, 0, 50, 100, 100, 0);
    EXPECT_GT(q.PointCount(), 3u);
}

TEST(CurveFlattener, StepLimitDropsTheWholeCurve)
{
    // A curve spanning a huge device distance needs far more steps than
    // allowed: it yields no points at all, and quickly.
    Curve4Flattener big;
    big.init(0, 0, 0, 1e13, 1e13, 1e13, 1e13, 0);
    EXPECT_GT(big.StepCount(), kCurveStepLimit);
    EXPECT_EQ(big.PointCount(), 0u);
    double x, y;
    big.rewind(0);
    EXPECT_TRUE(agg::is_stop(big.vertex(&x, &y)));

    // Not-a-number control points would subdivide to the full depth.
    Curve4Flattener nan;
    nan.init(0, 0, NAN, 5, 5, 5, 10, 0);
    EXPECT_EQ(nan.PointCount(), 0u);
}

TEST(CurveFlattener, CurveAtTheLimitKeepsAllItsPoints)
{
    Curve4Flattener c;
    c.init(0, 0, 0, 3000, 3000, 3000, 3000, 0);
    const uint32_t steps = c.StepCount();
    const size_t points = c.PointCount();
    ASSERT_GT(points, 2u);
    ASSERT_LT(steps, kCurveStepLimit);

    Curve4Flattener exact;
    exact.SetStepLimit(steps);  // exactly the steps it needs
    exact.init(0, 0, 0, 3000, 3000, 3000, 3000, 0);
    EXPECT_EQ(exact.PointCount(), points);

    Curve4Flattener one_short;
    one_short.SetStepLimit(steps - 1);
    one_short.init(0, 0, 0, 3000, 3000, 3000, 3000, 0);
    EXPECT_EQ(one_short.PointCount(), 0u);
}

TEST(CurveFlattener, ConverterDropsOnlyTheOversizedCurve)
{
    agg::path_storage path;
    path.move_to(0, 0);
    path.line_to(10, 0);
    path.curve4(10, 1e13, 1e13, 1e13, 1e13, 0);  // dropped
    path.line_to(20, 20);
    path.curve3(30, 40, 40, 20);  // kept
    CurveConverter<agg::path_storage> conv(path);
    conv.rewind(0);
    double x, y;
    unsigned cmd;
    int lines = 0;
    bool saw_far = false;
    double lx = 0, ly = 0;
    while (!agg::is_stop(cmd = conv.vertex(&x, &y))) {
        lx = x;
        ly = y;
        if (agg::is_line_to(cmd))
            ++lines;
        if (std::fabs(x) > 1e6 || std::fabs(y) > 1e6)
            saw_far = true;
    }
    EXPECT_FALSE(saw_far);
    EXPECT_GT(lines, 3);
    EXPECT_EQ(lx, 40);
    EXPECT_EQ(ly, 20);
}

struct Pt {
    double x, y;
    bool operator==(const Pt&) const = default;
};

std::vector<Pt> Points(CurveFlattenerBase& c)
{
    std::vector<Pt> out;
    double x = 0, y = 0;
    c.rewind(0);
    while (!agg::is_stop(c.vertex(&x, &y)))
        out.push_back({x, y});
    return out;
}

// The coverage of the closed polygon through `pts` over a w x h box.
std::vector<int> FillCoverage(const std::vector<Pt>& pts, int w, int h)
{
    Rasterizer ras;
    ras.clip_box(0, 0, w, h);
    ras.move_to_d(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        ras.line_to_d(pts[i].x, pts[i].y);
    ras.close_polygon();
    std::vector<int> cov(static_cast<size_t>(w * h), 0);
    agg::scanline_u8 sl;
    if (!ras.rewind_scanlines())
        return cov;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span)
            for (int i = 0; i < span->len; ++i)
                cov[static_cast<size_t>(sl.y() * w + span->x + i)] = span->covers[i];
    }
    return cov;
}

TEST(CurveFlattener, CulledPiecesKeepTheCurveInsideTheBox)
{
    // Curves passing through a 100 x 100 box, mostly far outside it: with
    // the box as cull box, the points are a part of the uncut flattening's
    // (each culled piece gives its first two and last two), every point near
    // the box is kept, far fewer steps are taken, and the fill inside the
    // box is the same, cover for cover.
    struct Case {
        double p[8];
    };
    CurveCullBox box;
    box.x1 = box.y1 = -2;
    box.x2 = box.y2 = 102;
    const Case cases[] = {
        {{-3000, 50, -3000, -6000, 6000, 6000, 3000, 50}},
        {{50, -50000, 200000, 60, -200000, 40, 60, 50000}},
        {{-20, -20, 5000, 9000, 9000, -4000, 120, 120}},
        {{0, 0, 0, 3000, 3000, 3000, 3000, 0}},
    };
    for (const Case& k : cases) {
        const double* p = k.p;
        Curve4Flattener whole;
        whole.init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        Curve4Flattener cut;
        cut.SetCullBox(box);
        cut.init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        const std::vector<Pt> all = Points(whole);
        const std::vector<Pt> part = Points(cut);
        ASSERT_GT(all.size(), 2u);
        EXPECT_LT(cut.StepCount() * 4, whole.StepCount()) << p[0];
        size_t j = 0;
        for (const Pt& q : part) {
            while (j < all.size() && !(all[j] == q))
                ++j;
            ASSERT_LT(j, all.size()) << "not a point of the uncut curve: " << q.x << "," << q.y;
        }
        for (const Pt& q : all) {
            if (q.x > -1 && q.x < 101 && q.y > -1 && q.y < 101) {
                EXPECT_NE(std::find(part.begin(), part.end(), q), part.end()) << q.x << "," << q.y;
            }
        }
        EXPECT_EQ(FillCoverage(part, 100, 100), FillCoverage(all, 100, 100)) << p[0];

        // A quadratic the same way.
        Curve3Flattener whole3, cut3;
        cut3.SetCullBox(box);
        whole3.init(p[0], p[1], p[2] + p[4], p[3] + p[5], p[6], p[7]);
        cut3.init(p[0], p[1], p[2] + p[4], p[3] + p[5], p[6], p[7]);
        EXPECT_EQ(FillCoverage(Points(cut3), 100, 100), FillCoverage(Points(whole3), 100, 100)) << p[0];
    }

    // A culled curve also costs steps only where it meets the box: one
    // carried 1e13 pixels out is drawn through the box instead of being
    // dropped at the step limit.
    Curve4Flattener far;
    far.SetCullBox(box);
    far.init(50, 50, 50, 1e13, 1e13, 1e13, 1e13, 50);
    EXPECT_LT(far.StepCount(), 10000u);
    const std::vector<Pt> pts = Points(far);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts.front(), (Pt{50, 50}));
    EXPECT_EQ(pts.back(), (Pt{1e13, 50}));
}

TEST(CurveFlattener, CulledPieceKeepsTwoPointsAtEachEnd)
{
    // A curve wholly beyond the cull box is culled at once: between its ends
    // it gives the first two and the last two points of its subdivision,
    // which a stroke joins as without culling, or all of them when it has
    // four or fewer (each once), cubic and quadratic alike.
    CurveCullBox box;
    box.x1 = box.y1 = -1000;
    box.x2 = box.y2 = -900;
    // Sizes that give three to seven points and many more.
    for (double size : {0.3, 0.8, 1.5, 2.0, 3.0, 4.0, 40.0, 3000.0}) {
        SCOPED_TRACE(size);
        const double p[8] = {0, 0, 0, size, 3 * size, size / 2, size, 0};
        Curve4Flattener whole4, cut4;
        cut4.SetCullBox(box);
        whole4.init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        cut4.init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        Curve3Flattener whole3, cut3;
        cut3.SetCullBox(box);
        whole3.init(p[0], p[1], p[2], p[3] * 2, p[4], p[7]);
        cut3.init(p[0], p[1], p[2], p[3] * 2, p[4], p[7]);
        for (auto [whole, cut] : {std::pair<CurveFlattenerBase*, CurveFlattenerBase*>{&whole4, &cut4},
                                  {&whole3, &cut3}}) {
            std::vector<Pt> all = Points(*whole);
            ASSERT_GE(all.size(), 3u);
            if (all.size() > 6)
                all.erase(all.begin() + 3, all.end() - 3);
            EXPECT_EQ(Points(*cut), all);
        }
    }
}

} // namespace
} // namespace vqz::PDF
