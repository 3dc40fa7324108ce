// The line stroker must hand the rasterizer what the library's general
// stroke converter hands it, for every style and every lines-only path: the
// same commands and the same vertices, bit for bit, except for the inner
// points of round caps, which may differ by the rounding of doubles.
#include "PDF/Render/PDFAGG/LineStroker.h"

#include <gtest/gtest.h>

#include <agg_conv_stroke.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {
namespace {

struct V {
    unsigned cmd;
    double x, y;
    bool operator==(const V&) const = default;
};

struct Style {
    double width;  // user units
    agg::line_cap_e cap;
    agg::line_join_e join;
    double miter_limit;
    double scale;  // approximation scale (user unit to device pixels)
};

template <class Source>
std::vector<V> Drain(Source& src)
{
    std::vector<V> out;
    src.rewind(0);
    double x = 0, y = 0;
    for (unsigned cmd; !agg::is_stop(cmd = src.vertex(&x, &y));) {
        if (!agg::is_vertex(cmd))
            x = y = 0;  // not read for end-of-polygon commands
        out.push_back({cmd, x, y});
        if (out.size() > 1000000) {
            ADD_FAILURE() << "no end";
            break;
        }
    }
    return out;
}

template <class Stroker>
void Apply(Stroker& s, const Style& st)
{
    s.approximation_scale(st.scale);
    s.width(st.width);
    s.miter_limit(st.miter_limit);
    s.line_cap(st.cap);
    s.line_join(st.join);
}

// The general converter, set up as the page renderer sets it up.
std::vector<V> General(const std::vector<uint8_t>& ops, const std::vector<double>& pts, const Style& st)
{
    PathSource src(ops.data(), ops.size(), pts.data(), pts.size());
    CurveConverter<PathSource> curve(src);
    agg::conv_stroke<CurveConverter<PathSource>> stroke(curve);
    stroke.inner_join(agg::inner_miter);
    stroke.inner_miter_limit(1.01);
    Apply(stroke, st);
    return Drain(stroke);
}

std::vector<V> Lines(LineStroker& s, const std::vector<uint8_t>& ops, const std::vector<double>& pts,
                     const Style& st)
{
    PathSource src(ops.data(), ops.size(), pts.data(), pts.size());
    EXPECT_TRUE(LineStroker::Accepts(src));
    s.Reset();
    s.inner_miter_limit(1.01);
    Apply(s, st);
    s.Build(src);
    return Drain(s);
}

// Equal outlines: same commands, vertices equal, or within rounding
// (1e-11 of the half width plus 1e-15 of the coordinate) where round caps
// allow it. Returns a description of the first difference, empty if none.
std::string Compare(const std::vector<V>& got, const std::vector<V>& want, const Style& st)
{
    if (got.size() != want.size())
        return "vertex count " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    const double slack = st.cap == agg::round_cap ? 1 : 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const V& g = got[i];
        const V& w = want[i];
        const double tx = slack * (1e-11 * st.width + 1e-15 * std::fabs(w.x));
        const double ty = slack * (1e-11 * st.width + 1e-15 * std::fabs(w.y));
        if (g.cmd != w.cmd || !(std::fabs(g.x - w.x) <= tx) || !(std::fabs(g.y - w.y) <= ty))
            return "vertex " + std::to_string(i) + ": " + std::to_string(g.cmd) + " (" + std::to_string(g.x) +
                   ", " + std::to_string(g.y) + ") instead of " + std::to_string(w.cmd) + " (" +
                   std::to_string(w.x) + ", " + std::to_string(w.y) + ")";
    }
    return {};
}

constexpr agg::line_cap_e kCaps[] = {agg::butt_cap, agg::round_cap, agg::square_cap};
constexpr agg::line_join_e kJoins[] = {agg::miter_join_revert, agg::round_join, agg::bevel_join};

TEST(LineStrokerTest, AcceptsOnlyMovesAndLinesWithAllTheirPoints)
{
    struct Case {
        std::vector<uint8_t> ops;
        size_t values;
        bool accepted;
    };
    const Case cases[] = {
        {{1, 2}, 4, true},         {{1, 2, 2, 1, 2}, 10, true}, {{1}, 2, true},
        {{1, 1, 2}, 6, true},      {{}, 0, false},              {{2, 2}, 4, false},
        {{1, 2}, 3, false},        {{1, 2, 6}, 6, false},       {{1, 3}, 8, false},
        {{5}, 4, false},           {{1, 2, 7}, 6, false},       {{1, 4, 2}, 8, false},
    };
    const std::vector<double> pts(16, 1.0);
    for (const Case& c : cases) {
        PathSource src(c.ops.data(), c.ops.size(), pts.data(), c.values);
        EXPECT_EQ(LineStroker::Accepts(src), c.accepted) << c.ops.size() << " ops, " << c.values;
    }
}

TEST(LineStrokerTest, SameOutlineAsTheGeneralStrokerForEveryStyle)
{
    struct PathCase {
        const char* name;
        std::vector<uint8_t> ops;
        std::vector<double> pts;
    };
    const PathCase paths[] = {
        {"segment", {1, 2}, {10, 10, 40, 25}},
        {"vertical, downward", {1, 2}, {5, 30, 5, -2}},
        {"zigzag with sharp turns", {1, 2, 2, 2, 2}, {0, 0, 30, 1, 0, 3, 30, 6, 29, 40}},
        {"right angles", {1, 2, 2, 2}, {0, 0, 20, 0, 20, 20, 0, 20}},
        {"turning back on itself", {1, 2, 2}, {0, 0, 20, 0, 5, 0}},
        {"back to the start, not closed", {1, 2, 2, 2}, {0, 0, 20, 0, 20, 20, 0, 0}},
        {"repeated points", {1, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 10, 7, 10, 7, 10, 7, 18, 2}},
        {"zero-length end segment", {1, 2, 2}, {0, 0, 9, 9, 9, 9 + 1e-15}},
        {"zero-length line", {1, 2}, {4, 4, 4, 4}},
        {"lone move", {1}, {4, 4}},
        {"moves in a row", {1, 1, 2}, {1, 1, 4, 4, 9, 2}},
        {"several subpaths", {1, 2, 1, 2, 2, 1}, {0, 0, 5, 5, 10, 0, 12, 8, 20, 1, 7, 7}},
        {"far out", {1, 2, 2}, {-3e6, 2e6, 1e6, -4e6, 2e6, 2e6}},
    };
    struct Width {
        double width, scale;
    };
    // Hairline, half, one and two pixels, a chart's thin line, a short
    // stroke of the generated page and a wide one; scales below and above 1.
    const Width widths[] = {{0.35, 1}, {0.5, 1}, {1, 1}, {2, 1}, {1, 0.24 * 150 / 72},
                            {0.3, 150.0 / 72}, {0.3, 600.0 / 72}, {12, 3}, {0.01, 0.1}};
    const double miters[] = {1, 1.5, 4, 10};
    LineStroker stroker;  // one stroker for every case: nothing leaks from path to path
    for (const PathCase& p : paths)
        for (const Width& w : widths)
            for (agg::line_cap_e cap : kCaps)
                for (agg::line_join_e join : kJoins)
                    for (double miter : miters) {
                        const Style st{w.width, cap, join, miter, w.scale};
                        const std::vector<V> want = General(p.ops, p.pts, st);
                        ASSERT_EQ(Compare(Lines(stroker, p.ops, p.pts, st), want, st), "")
                            << p.name << ", width " << w.width << " scale " << w.scale << ", cap " << cap
                            << " join " << join << " miter " << miter;
                    }
}

TEST(LineStrokerTest, SameOutlineOnRandomPaths)
{
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> coord(-50, 50);
    std::uniform_real_distribution<double> unit(0, 1);
    LineStroker stroker;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> ops;
        std::vector<double> pts;
        const int subpaths = 1 + static_cast<int>(rng() % 3);
        for (int s = 0; s < subpaths; ++s) {
            const int lines = static_cast<int>(rng() % 6);
            double x = coord(rng), y = coord(rng);
            ops.push_back(1);
            pts.insert(pts.end(), {x, y});
            for (int i = 0; i < lines; ++i) {
                const double r = unit(rng);
                if (r < 0.15) {
                    // the same point again
                } else if (r < 0.3) {
                    x += unit(rng) * 1e-3;  // a tiny step
                } else {
                    x = coord(rng);
                    y = coord(rng);
                }
                ops.push_back(2);
                pts.insert(pts.end(), {x, y});
            }
        }
        const Style st{std::exp(coord(rng) / 12), kCaps[rng() % 3], kJoins[rng() % 3], 1 + unit(rng) * 9,
                       std::exp(coord(rng) / 20)};
        const std::vector<V> want = General(ops, pts, st);
        ASSERT_EQ(Compare(Lines(stroker, ops, pts, st), want, st), "") << "round " << round;
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
