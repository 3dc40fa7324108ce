/*
 * Checks the calls that the quad and hinted-path helpers make on a rasterizer. Recorder takes the
 * rasterizer's place and writes each call into a string, so one comparison covers the order of
 * calls, their coordinates and where polygons are closed.
 */
#include "PDF/Render/PDFAGG/QuadGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

// Coordinates are cut to whole numbers in the log, so the cases use whole numbers only.
struct Recorder {
    std::string log;
    void reset() { log += "R"; }
    void move_to_d(double x, double y) { log += "M" + std::to_string(int(x)) + "," + std::to_string(int(y)); }
    void line_to_d(double x, double y) { log += "L" + std::to_string(int(x)) + "," + std::to_string(int(y)); }
    void close_polygon() { log += "Z"; }
};

TEST(QuadGeometryTest, AddQuadToRasterizer)
{
    const QuadPoint q[4] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    Recorder r;
    AddQuadToRasterizer(r, q);
    // The quad starts with a reset, which discards whatever the rasterizer held before.
    EXPECT_EQ(r.log, "RM0,0L4,0L4,3L0,3Z");
}

TEST(QuadGeometryTest, AddHintedOperators)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> ops;
        std::vector<double> pts;
        std::string log;
    };
    // No log here begins with R: hinted operators are added to what the rasterizer already holds.
    // A polygon with lines is closed once, by its own close, by the next move or at the end of the
    // data.
    const Case cases[] = {
        {"open polygon closed at the end", {1, 2, 2}, {0, 0, 1, 0, 1, 1}, "M0,0L1,0L1,1Z"},
        {"closed path not closed twice", {1, 2, 2, 6}, {0, 0, 1, 0, 1, 1}, "M0,0L1,0L1,1Z"},
        {"move after lines closes first", {1, 2, 1, 2}, {0, 0, 1, 0, 5, 5, 6, 5}, "M0,0L1,0ZM5,5L6,5Z"},
        {"dropped point skipped", {1, 7, 2}, {0, 0, 9, 9, 2, 2}, "M0,0L2,2Z"},
        {"move after a dropped point closes", {1, 2, 7, 1, 2}, {0, 0, 1, 1, 9, 9, 3, 3, 4, 4},
         "M0,0L1,1ZM3,3L4,4Z"},
        {"points run short", {1, 2, 2}, {0, 0, 1, 1}, "M0,0L1,1Z"},
        {"unknown operator ignored", {1, 9, 2}, {0, 0, 1, 1}, "M0,0L1,1Z"},
    };
    for (const Case& c : cases) {
        Recorder r;
        AddHintedOperators(c.ops.data(), c.ops.size(), c.pts.data(), c.pts.size(), r);
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
