/*
 * Checks how PathSource turns operator bytes and a list of doubles into a stream of vertex
 * commands. Drain rewinds a source and collects its vertices up to the stop command, and the tests
 * compare that list, or just its length, with what the operators should give. Broken input is
 * expected to end the stream early, keeping the vertices already read.
 */
#include "PDF/Render/PDFAGG/PathSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

struct V {
    unsigned cmd;
    double x, y;
    bool operator==(const V&) const = default;
};

std::vector<V> Drain(PathSource& src)
{
    std::vector<V> out;
    src.Rewind();
    // Bounds the loop, so a source that never stops fails the test instead of hanging it.
    for (int guard = 0; guard < 1000; ++guard) {
        double x = -1, y = -1;
        const unsigned cmd = src.Vertex(&x, &y);
        if (cmd == PathSource::kStop)
            return out;
        // A close has no point of its own; fixed values keep the exact comparison independent of
        // what the source leaves in x and y.
        if (cmd == PathSource::kEndPolyClose)
            x = y = -1;
        out.push_back({cmd, x, y});
    }
    ADD_FAILURE() << "path source did not stop";
    return out;
}

constexpr unsigned M = PathSource::kMoveTo, L = PathSource::kLineTo, C = PathSource::kCurve4,
                   Z = PathSource::kEndPolyClose;

TEST(PathSourceTest, ReadsEveryOperator)
{
    const std::vector<uint8_t> ops = {1, 2, 3, 6, 5};
    const std::vector<double> pts = {0, 0, 10, 0, 1, 1, 2, 2, 3, 3, 20, 30, 4, 5};
    PathSource src(ops.data(), ops.size(), pts.data(), pts.size());
    // The rectangle 20, 30, 4, 5 is a corner and a size: it unfolds to a move, three lines through
    // 24,30, 24,35 and 20,35, and a close.
    const std::vector<V> want = {{M, 0, 0},   {L, 10, 0},  {C, 1, 1},  {C, 2, 2},
                                 {C, 3, 3},   {Z, -1, -1}, {M, 20, 30}, {L, 24, 30},
                                 {L, 24, 35}, {L, 20, 35}, {Z, -1, -1}};
    EXPECT_EQ(Drain(src), want);
    // A second pass reads the same.
    EXPECT_EQ(Drain(src), want);
}

TEST(PathSourceTest, DroppedPointsAreSkipped)
{
    // 1, 2, 7, 2: the third point is skipped; two segments remain.
    const std::vector<uint8_t> ops = {1, 2, 7, 7, 2};
    // Each operator 7 uses up its own pair, 99,99 and then 98,98, so the last line gets 1,1.
    const std::vector<double> pts = {0, 0, 1, 0, 99, 99, 98, 98, 1, 1};
    PathSource src(ops.data(), ops.size(), pts.data(), pts.size());
    EXPECT_EQ(Drain(src), (std::vector<V>{{M, 0, 0}, {L, 1, 0}, {L, 1, 1}}));
}

TEST(PathSourceTest, StopsWhereDataEndsOrOperatorIsUnknown)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> ops;
        std::vector<double> pts;
        size_t vertices;
    };
    // An operator short of points gives no vertices at all: the curve with two of its three points
    // leaves only the move, hence a count of 1.
    const Case cases[] = {
        {"curve with two points of three", {1, 3}, {0, 0, 1, 1, 2, 2}, 1},
        {"curve with one point", {1, 3}, {0, 0, 1, 1}, 1},
        {"rectangle with one point", {1, 5}, {0, 0, 1, 1}, 1},
        {"line without a point", {1, 2, 2}, {0, 0, 1, 1}, 2},
        {"quadratic operator ends the path", {1, 4, 2}, {0, 0, 1, 1, 2, 2, 3, 3}, 1},
        {"unknown operator", {1, 9, 2}, {0, 0, 1, 1}, 1},
        {"odd trailing value is not a point", {1, 2}, {0, 0, 5}, 1},
        {"dropped point without data", {1, 7, 2}, {0, 0}, 1},
        {"empty", {}, {}, 0},
    };
    for (const Case& c : cases) {
        PathSource src(c.ops.data(), c.ops.size(), c.pts.data(), c.pts.size());
        EXPECT_EQ(Drain(src).size(), c.vertices) << c.name;
    }
    PathSource none;
    EXPECT_TRUE(Drain(none).empty());
}

} // namespace
} // namespace PDF
} // namespace vqz
