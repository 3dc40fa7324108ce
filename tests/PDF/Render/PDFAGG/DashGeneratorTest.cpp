#include "PDF/Render/PDFAGG/DashGenerator.h"

#include <gtest/gtest.h>

#include <agg_conv_dash.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {
namespace {

using Polyline = std::vector<DashGenerator::Point>;

struct Collect final : DashGenerator::Sink {
    std::vector<Polyline> dashes;
    void Dash(const DashGenerator::Point* points, size_t count) override { dashes.emplace_back(points, points + count); }
};

// A path of operator bytes (1 move, 2 line, 6 close) and points.
struct Path {
    std::vector<uint8_t> ops;
    std::vector<double> pts;
    PathSource Source() const { return PathSource(ops.data(), ops.size(), pts.data(), pts.size()); }
};

// The dashes of the anti-aliasing library's generator: each run of a move
// and the lines after it, points repeated in a row dropped, runs of no
// length left out.
std::vector<Polyline> LibraryDashes(const Path& path, const DashPattern& pattern)
{
    PathSource src = path.Source();
    agg::conv_dash<PathSource> dash(src);
    const auto& v = pattern.Values();
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        dash.add_dash(v[i], v[i + 1]);
    dash.dash_start(pattern.Phase());
    std::vector<Polyline> out;
    Polyline run;
    const auto finish = [&] {
        double length = 0;
        for (size_t i = 1; i < run.size(); ++i)
            length += std::hypot(run[i].x - run[i - 1].x, run[i].y - run[i - 1].y);
        if (length > 1e-9)
            out.push_back(run);
        run.clear();
    };
    dash.rewind(0);
    double x = 0, y = 0;
    for (unsigned cmd; !agg::is_stop(cmd = dash.vertex(&x, &y));) {
        if (agg::is_move_to(cmd))
            finish();
        if (!run.empty() && std::hypot(x - run.back().x, y - run.back().y) < 1e-9)
            continue;
        run.push_back({x, y});
    }
    finish();
    return out;
}

std::vector<Polyline> Dashes(const Path& path, const DashPattern& pattern, const CurveCullBox* box = nullptr)
{
    DashGenerator gen;
    PathSource src = path.Source();
    gen.Load(pattern, src);
    Collect sink;
    gen.Generate(box ? *box : CurveCullBox{}, box != nullptr, sink);
    return sink.dashes;
}

// A path dashed by a pattern from a phase, named for the failure message.
struct DashCase {
    const char* name;
    Path path;
    std::vector<double> values;
    double phase;
};

TEST(DashGeneratorTest, DashesAreTheLibrarysDashes)
{
    const DashCase cases[] = {
        {"polyline with turns", {{1, 2, 2, 2}, {0, 0, 10, 0, 10, 7.3, -4, 12}}, {3, 2}, 0},
        {"phase inside a dash", {{1, 2, 2, 2}, {0, 0, 10, 0, 10, 7.3, -4, 12}}, {3, 2}, 1.5},
        {"phase inside a gap", {{1, 2, 2, 2}, {0, 0, 10, 0, 10, 7.3, -4, 12}}, {3, 2}, 4.9},
        {"closed: a dash runs through the start", {{1, 2, 2, 2, 6}, {0, 0, 10, 0, 10, 10, 0, 10}}, {5, 3, 1, 3}, 2},
        {"closing point on the start", {{1, 2, 2, 2, 2, 6}, {0, 0, 9, 0, 9, 9, 0, 9, 0, 0}}, {4, 1.5}, 0.7},
        {"sub-paths restart the pattern", {{1, 2, 1, 2, 2}, {0, 0, 7, 0, 0, 5, 3, 5, 3, 9}}, {2.5, 1}, 0.3},
        {"after a close, on from the start", {{1, 2, 2, 6, 2}, {0, 0, 6, 0, 6, 6, 0, 20}}, {2, 1.25}, 0},
        {"repeated points", {{1, 2, 2, 2, 2}, {1, 1, 1, 1, 8, 1, 8, 1, 8, 9}}, {1.7, 0.9}, 0.2},
        {"a value of no length", {{1, 2}, {0, 0, 30, 0}}, {0, 0, 2, 1, 3, 1.5}, 0},
        {"dots", {{1, 2}, {0, 0, 0, 30}}, {0.001, 2}, 1},
    };
    for (const DashCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DashPattern pattern = DashPattern::ForStroke(c.values, c.phase, 1, false);
        const std::vector<Polyline> want = LibraryDashes(c.path, pattern);
        const std::vector<Polyline> got = Dashes(c.path, pattern);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(got.size(), want.size());
        for (size_t d = 0; d < want.size(); ++d) {
            ASSERT_EQ(got[d].size(), want[d].size()) << "dash " << d;
            for (size_t i = 0; i < want[d].size(); ++i) {
                EXPECT_NEAR(got[d][i].x, want[d][i].x, 1e-9) << "dash " << d << " point " << i;
                EXPECT_NEAR(got[d][i].y, want[d][i].y, 1e-9) << "dash " << d << " point " << i;
            }
        }
    }
}

// Whether the polyline comes within the box.
bool Reaches(const Polyline& line, const CurveCullBox& box)
{
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        // Sampled finely: the segments here are short against the box.
        for (int k = 0; k <= 1000; ++k) {
            const double t = k / 1000.0;
            const double x = line[i].x + t * (line[i + 1].x - line[i].x);
            const double y = line[i].y + t * (line[i + 1].y - line[i].y);
            if (x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2)
                return true;
        }
    }
    return false;
}

TEST(DashGeneratorTest, CullingTakesEveryDashThatReachesTheBoxWhole)
{
    // A zigzag, a long line crossing everything and a closed square, under a
    // matrix that turns and stretches them into the boxes' space.
    const Path path{{1, 2, 2, 2, 2, 1, 2, 1, 2, 2, 2, 6},
                    {0, 0, 30, 4, 2, 9, 33, 15, 1, 22, -500, 11, 700, 12.5, 8, 30, 20, 30, 20, 42, 8, 42}};
    const DashPattern pattern = DashPattern::ForStroke({2.3, 1.1, 0.4, 1.1}, 0.9, 1, false);
    const std::vector<Polyline> all = Dashes(path, pattern);
    CurveCullBox box;
    box.mapped = true;
    box.matrix = agg::trans_affine(1.6, 0.3, -0.2, 1.4, 5, -3);
    struct Area {
        double x1, y1, x2, y2;
    };
    const Area areas[] = {{0, 0, 10, 10}, {20, 5, 47.3, 13.1}, {-50, 17, 80, 19}, {12, 42, 35, 70}, {400, 0, 900, 40}};
    for (const Area& a : areas) {
        SCOPED_TRACE(::testing::Message() << a.x1 << " " << a.y1 << " " << a.x2 << " " << a.y2);
        box.x1 = a.x1;
        box.y1 = a.y1;
        box.x2 = a.x2;
        box.y2 = a.y2;
        const std::vector<Polyline> culled = Dashes(path, pattern, &box);
        // The dashes taken are dashes of the whole path, point for point,
        // in order; those left out lie wholly outside the box.
        size_t next = 0;
        for (const Polyline& dash : all) {
            Polyline mapped = dash;
            for (auto& p : mapped)
                box.matrix.transform(&p.x, &p.y);
            const bool taken = next < culled.size() && culled[next] == dash;
            if (taken)
                ++next;
            else
                EXPECT_FALSE(Reaches(mapped, box)) << "a dash that reaches the box is left out";
        }
        EXPECT_EQ(next, culled.size()) << "every dash taken is one of the whole path's";
        EXPECT_LT(culled.size(), all.size());
        DashGenerator gen;
        PathSource src = path.Source();
        gen.Load(pattern, src);
        // A count that stops short keeps no runs; a whole count keeps them
        // for the same area only.
        gen.Count(box, true, 1);
        Collect after_short;
        gen.Generate(box, true, after_short);
        EXPECT_EQ(after_short.dashes, culled);
        EXPECT_EQ(gen.Count(box, true, UINT64_MAX).dashes, culled.size());
        Collect kept, elsewhere;
        gen.Generate(box, true, kept);
        EXPECT_EQ(kept.dashes, culled);
        CurveCullBox other = box;
        other.x1 += 3.7;
        gen.Generate(other, true, elsewhere);
        EXPECT_EQ(elsewhere.dashes, Dashes(path, pattern, &other));
        Collect unculled;
        gen.Generate(box, false, unculled);
        EXPECT_EQ(unculled.dashes, all);
    }
}

TEST(DashGeneratorTest, APeriodFinerThanAPixelTakesTheSolidStroke)
{
    // At 150 dpi, a period 0.99 pixels long is drawn by the solid stand-in
    // and one 1.01 pixels long dash by dash, unless round-cap dots are
    // drawn beside it.
    const double stretch = 150.0 / 72;
    struct Case {
        const char* name;
        double period;  // pixels
        bool dots;
        DashGenerator::Route route;
    };
    const Case cases[] = {
        {"0.99 pixels", 0.99, false, DashGenerator::Route::e_fine},
        {"1.01 pixels", 1.01, false, DashGenerator::Route::e_dashes},
        {"0.99 pixels beside dots", 0.99, true, DashGenerator::Route::e_dashes},
    };
    const Path line{{1, 2}, {3.1, 7.3, 411.7, 7.3}};
    CurveCullBox image;
    image.x2 = 900.5;
    image.y2 = 40.5;
    image.mapped = true;
    image.matrix = agg::trans_affine_scaling(stretch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double period = c.period / stretch;
        const DashPattern pattern = DashPattern::ForStroke({0.37 * period, 0.63 * period}, 0, 1, false);
        DashGenerator gen;
        PathSource src = line.Source();
        EXPECT_EQ(gen.Choose(pattern, src, image, true, 900.5 * 40.5, stretch, StrokeStyle::Cap::e_butt, 1.3, c.dots),
                  c.route);
    }
}

TEST(DashGeneratorTest, DashesAreCountedForWhatLiesInsideTheArea)
{
    // A line across a box, dashed by one dash far longer than the line or by
    // dashes of 0.7: counted for the stretch inside the box. One dash gives
    // the rasterizer the cells of that stretch: at stretch 1, on a line 1
    // pixel wide, just over 2^26 with the box 33,554,426.5 pixels wide, and
    // just under with it a pixel narrower.
    const Path line{{1, 2}, {-1e8, 0.5, 1e8, 0.5}};
    struct Case {
        const char* name;
        std::vector<double> values;
        double width;  // of the box
        uint64_t dashes;
        double length;  // inside the box
        bool too_many;
    };
    const Case cases[] = {
        {"a dash longer than the line", {4e8, 1}, 1000.3, 1, 1000.3, false},
        {"dashes of 0.7", {0.7, 0.7}, 1000.3, 715, 500.15, false},
        {"one dash, just under the cells' bound", {4e8, 1}, 33554425.5, 1, 33554425.5, false},
        {"one dash, just over it", {4e8, 1}, 33554426.5, 1, 33554426.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashGenerator gen;
        PathSource src = line.Source();
        gen.Load(DashPattern::ForStroke(c.values, 0, 1, false), src);
        CurveCullBox box;
        box.x1 = -c.width / 2;
        box.x2 = c.width / 2;
        box.y1 = -2;
        box.y2 = 3;
        const DashGenerator::Tally tally = gen.Count(box, true, UINT64_MAX);
        EXPECT_NEAR(static_cast<double>(tally.dashes), static_cast<double>(c.dashes), 1);
        EXPECT_GE(tally.length, c.length - 1e-3);
        EXPECT_LE(tally.length, c.length + 1.4);
        EXPECT_EQ(DashGenerator::TooMany(tally, StrokeStyle::Cap::e_butt, 1, 1, 1e6), c.too_many);
    }
}

// A zigzag of `segments` segments about 30 units long, between x = 10 and
// x = 40, climbing `climb` a segment.
Path Zigzag(int segments, double climb = 0.01)
{
    Path path;
    for (int i = 0; i <= segments; ++i) {
        path.ops.push_back(i == 0 ? 1 : 2);
        path.pts.push_back(i % 2 == 0 ? 10 : 40);
        path.pts.push_back(10 + climb * i);
    }
    return path;
}

double Length(const Polyline& line)
{
    double length = 0;
    for (size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return length;
}

TEST(DashGeneratorTest, CountingTakesTheDashesDrawn)
{
    // The count is the dashes Generate hands over, and the length theirs:
    // no dash that starts at a sub-path's end or ends at its start, none of
    // no length, and nothing for segments that lie in gaps.
    const DashCase cases[] = {
        {"a line of whole periods: the next dash starts at its end", {{1, 2}, {0, 0, 30.5, 0}}, {2.5, 3.6}, 0},
        {"the phase ends a dash at the start", {{1, 2, 2}, {0, 0, 17.3, 0, 17.3, 9}}, {2.5, 3.6}, 2.5},
        {"sub-paths of a period each", {{1, 2, 1, 2, 1, 2}, {0, 0, 6.1, 0, 0, 3, 6.1, 3, 0, 6, 0, 12.1}}, {2.5, 3.6}, 0},
        {"dashes of no length", {{1, 2, 2}, {0, 0, 40, 0, 40, 13.7}}, {0, 0, 2, 1.1, 0, 0.9, 1.3, 0.4}, 0.7},
        {"closed: a dash runs through the start", {{1, 2, 2, 2, 6}, {0, 0, 10, 0, 10, 10, 0, 10}}, {5, 3, 1, 3}, 2},
        {"a long zigzag of few dashes", Zigzag(20000), {20, 2000}, 0},
        {"dashes across many segments", Zigzag(3000), {95, 17, 3, 17}, 41},
    };
    for (const DashCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DashPattern pattern = DashPattern::ForStroke(c.values, c.phase, 1, false);
        DashGenerator gen;
        PathSource src = c.path.Source();
        gen.Load(pattern, src);
        const DashGenerator::Tally tally = gen.Count(CurveCullBox{}, false, UINT64_MAX);
        Collect sink;
        gen.Generate(CurveCullBox{}, false, sink);
        ASSERT_FALSE(sink.dashes.empty());
        EXPECT_EQ(tally.dashes, sink.dashes.size());
        double length = 0;
        for (const Polyline& dash : sink.dashes)
            length += Length(dash);
        EXPECT_NEAR(tally.length, length, 1e-9 * length);
        EXPECT_EQ(sink.dashes, Dashes(c.path, pattern)) << "counting changes nothing drawn";
    }
}

TEST(DashGeneratorTest, ALongPathOfFewDashesIsDrawnDashByDash)
{
    // 230,000 segments of 30 points dashed [20 2000] on a line a point wide
    // at 600 dpi: 3,416 dashes, whatever the length of the path in the gaps.
    const double stretch = 600.0 / 72;
    CurveCullBox image;
    image.x2 = 5100;
    image.y2 = 6600;
    image.mapped = true;
    image.matrix = agg::trans_affine_scaling(stretch);
    const Path path = Zigzag(230000, 0.003);
    const DashPattern pattern = DashPattern::ForStroke({20, 2000}, 0, 1, false);
    DashGenerator gen;
    PathSource src = path.Source();
    EXPECT_EQ(gen.Choose(pattern, src, image, true, 5100.0 * 6600, stretch, StrokeStyle::Cap::e_butt, stretch, false),
              DashGenerator::Route::e_dashes);
    const DashGenerator::Tally tally = gen.Count(image, true, UINT64_MAX);
    EXPECT_EQ(tally.dashes, 3416u);
    EXPECT_NEAR(tally.length, 3416 * 20, 20);

    // The bound holds for the dashes drawn: a line of as many periods as
    // dashes are drawn one by one (the next would start at its end) is
    // drawn so, and one with a dash more is not.
    const uint64_t most = DashGenerator::MostDashes(StrokeStyle::Cap::e_butt, 1);
    for (const uint64_t dashes : {most, most + 1}) {
        SCOPED_TRACE(::testing::Message() << dashes << " dashes");
        const double period = 2.37;
        const Path line{{1, 2}, {0, 0.5, static_cast<double>(dashes) * period - (dashes > most ? 1 : 0), 0.5}};
        src = line.Source();
        const DashPattern half = DashPattern::ForStroke({period / 2, period / 2}, 0, 1, false);
        EXPECT_EQ(gen.Choose(half, src, image, false, 1e6, 1, StrokeStyle::Cap::e_butt, 1, false),
                  dashes > most ? DashGenerator::Route::e_too_many : DashGenerator::Route::e_dashes);
    }
}

TEST(DashGeneratorTest, CountingTakesTheSegmentsNotTheDashes)
{
    // A line a trillion units long, dashed every unit, across a box ten
    // thousand units wide: counting and drawing what reaches the box take
    // the time of those dashes, not of a trillion.
    const Path line{{1, 2}, {-5e11, 0, 5e11, 0}};
    const DashPattern pattern = DashPattern::ForStroke({0.5, 0.5}, 0.25, 1, false);
    DashGenerator gen;
    PathSource src = line.Source();
    gen.Load(pattern, src);
    CurveCullBox box;
    box.x1 = -5000;
    box.x2 = 5000;
    box.y1 = -1;
    box.y2 = 1;
    const uint64_t near = gen.Count(box, true, UINT64_MAX).dashes;
    EXPECT_GE(near, 10000u);
    EXPECT_LE(near, 10002u);
    Collect sink;
    gen.Generate(box, true, sink);
    EXPECT_EQ(sink.dashes.size(), near);
    // The whole line: past any limit, told at once.
    EXPECT_GT(gen.Count(box, false, 1000000).dashes, 1000000u);

    // A line of more periods than its dashes can be placed by: more than any
    // limit where it reaches the box, nothing where it does not.
    const Path far{{1, 2}, {-1e17, 0, 1e17, 0}};
    src = far.Source();
    gen.Load(pattern, src);
    EXPECT_EQ(gen.Count(box, true, 10).dashes, std::numeric_limits<uint64_t>::max());
    box.y1 = 5;
    box.y2 = 6;
    EXPECT_EQ(gen.Count(box, true, 10).dashes, 0u);
}

} // namespace
} // namespace PDF
} // namespace vqz
