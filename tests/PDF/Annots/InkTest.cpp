// Ink annotations: points, smoothing, the appearance and its box, moving the
// rectangle, and cutting paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/Ink.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

using InkTest = testing::AnnotDocTest;

// The numbers of every path of /InkList.
std::vector<std::vector<double>> Paths(SDF::Obj* dict) {
    std::vector<std::vector<double>> paths;
    SDF::Obj* list = dict->FindObj("InkList");
    // A dictionary without /InkList gives no paths at all, because the null test is part of the
    // loop condition.
    for (size_t i = 0; list && i < list->Size(); ++i) {
        // The path is added before its type is checked, so an entry that is not an array shows up
        // as an empty path and the indices stay those of /InkList.
        paths.emplace_back();
        if (!list->GetAt(i)->IsArray())
            continue;
        for (size_t k = 0; k < list->GetAt(i)->Size(); ++k)
            paths.back().push_back(list->GetAt(i)->GetAt(k)->GetNumber());
    }
    return paths;
}

// The sizes are asserted first because the loop indexes both vectors by got.size(). A failed
// ASSERT leaves only this helper; the calling test goes on.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << "number " << i;
}

TEST_F(InkTest, PointsAndSmoothing) {
    struct Case {
        const char* mk;
        bool smooth;
    };
    // Only the boolean false turns smoothing off. A missing or empty /MK, an /MK that is no
    // dictionary, and the number 0 all leave it on.
    for (const Case& c : {Case{"", true}, Case{"/MK << >>", true}, Case{"/MK 5", true},
                          Case{"/MK << /__smooth_with_bezier_curve 0 >>", true},
                          Case{"/MK << /__smooth_with_bezier_curve false >>", false}})
        EXPECT_EQ(Annots::Ink(Make(std::string("/Subtype /Ink ") + c.mk)).GetSmoothing(),
                  c.smooth)
            << c.mk;

    SDF::Obj* dict = Make("/Subtype /Ink /Rect [0 0 1 1]");
    Annots::Ink ink(dict);
    EXPECT_EQ(ink.GetPathCount(), 0);
    // With no /InkList yet, the list is created and padded with two empty paths so that the point
    // lands in path 2. /Rect is stretched from [0 0 1 1] to take in (7, 8).
    ink.SetPoint(2, 0, {7, 8});
    EXPECT_EQ(Paths(dict), std::vector<std::vector<double>>({{}, {}, {7, 8}}));
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 7, 8}));
    // Only whole pairs count as points: the 5 has none, and [1 2 3] has one, its last number being
    // left over.
    dict = Make("/Subtype /Ink /InkList [[1 2 3 4] 5 [1 2 3]]");
    Annots::Ink two(dict);
    EXPECT_EQ(two.GetPointCount(0), 2);
    EXPECT_EQ(two.GetPointCount(1), 0);
    EXPECT_EQ(two.GetPointCount(2), 1);
    EXPECT_EQ(two.GetPoint(0, 1).x, 3);
    // Reading past the end of a path, or from a path that does not exist, yields zeros instead of
    // an exception.
    EXPECT_EQ(two.GetPoint(0, 5).x, 0);
    EXPECT_EQ(two.GetPoint(9, 0).y, 0);
    // A path that is not an array is pushed aside by a new one.
    two.SetPoint(1, 1, {9, 9});
    // The new path starts with a padding point (0, 0), since the point was set at index 1.
    EXPECT_EQ(Paths(dict)[1], std::vector<double>({0, 0, 9, 9}));
    EXPECT_EQ(dict->FindObj("InkList")->GetAt(2)->GetNumber(), 5);
    // Padding up to this index would take about 2^31 numbers, so the call has to refuse it rather
    // than fill the path.
    EXPECT_THROW(two.SetPoint(0, 1u << 30, {0, 0}), Common::Exception);
    EXPECT_THROW(Annots::Ink(nullptr).GetPathCount(), Common::Exception);
}

TEST_F(InkTest, Appearance) {
    // A single point is a tiny closed circle drawn with round caps and joins.
    const char* dot = "/Subtype /Ink /Rect [5 5 5 5] /C [0] /Border [0 0 2] /InkList [[5 5]]";
    SDF::Obj* dict = Make(dot);
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    // 1 J selects round caps and 1 j round joins; together they turn the tiny circle into a dot as
    // wide as the border.
    EXPECT_NE(content.find("1 J"), std::string::npos) << content;
    EXPECT_NE(content.find("1 j"), std::string::npos) << content;
    // The circle has radius 0.01 and starts at its right-hand point, hence 5.01.
    EXPECT_NE(content.find("5.01 5 m"), std::string::npos) << content;
    EXPECT_NE(content.find(" c h S"), std::string::npos) << content;
    // With smoothing the box is the point grown by half the width and 0.5: 5 - (1 + 0.5) = 3.5 and
    // 5 + 1.5 = 6.5. The 0.01 of the circle is not counted; the tolerance of 1e-9 would show it.
    ExpectNear(Rect4(dict), {3.5, 3.5, 6.5, 6.5});
    dict = Make(std::string(dot) + " /MK << /__smooth_with_bezier_curve false >>");
    Annot::RefreshAppearance(dict, true);
    // Without smoothing only half the width is added: 5 - 1 = 4 and 5 + 1 = 6.
    ExpectNear(Rect4(dict), {4, 4, 6, 6});

    // Without smoothing a polyline, and /Rect only grows.
    dict = Make("/Subtype /Ink /Rect [0 0 1 1] /C [1 0 0] /InkList [[0 0 10 0 20 0]]"
                " /MK << /__smooth_with_bezier_curve false >>");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    EXPECT_NE(content.find("0 0 m 10 0 l 20 0 l S"), std::string::npos) << content;
    // The stroked line covers [-0.5 -0.5 20.5 0.5] at the default width of 1. The top stays at 1
    // because the old /Rect is kept in the union.
    ExpectNear(Rect4(dict), {-0.5, -0.5, 20.5, 1});
    // With smoothing the same points are one curve, and /Rect is their box
    // grown by half the width and 0.5.
    dict = Make("/Subtype /Ink /Rect [-50 -50 50 50] /C [1 0 0] /InkList [[0 0 10 0 20 0]]");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    EXPECT_NE(content.find("0 0 m"), std::string::npos) << content;
    EXPECT_NE(content.find("20 0 c S"), std::string::npos) << content;
    // Half the width and 0.5 make 1 on each side. The old /Rect of [-50 -50 50 50] is replaced,
    // not joined, so here it shrinks.
    ExpectNear(Rect4(dict), {-1, -1, 21, 1});

    // A path too long to fit curves to in good time is drawn straight.
    std::string long_path = "/Subtype /Ink /Rect [0 0 1 1] /C [0] /InkList [[";
    // The last point is (4999, 1), as 4999 = 7 * 714 + 1; the check for the final line operator
    // below relies on that.
    for (int i = 0; i < 5000; ++i)
        long_path += std::to_string(i) + " " + std::to_string(i % 7) + " ";
    dict = Make(long_path + "]]");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    EXPECT_EQ(content.find(" c "), std::string::npos);
    EXPECT_NE(content.find("4999 1 l S"), std::string::npos);

    // Without /C the paths are neither stroked nor filled.
    dict = Make("/Subtype /Ink /Rect [0 0 1 1] /InkList [[0 0 10 10]]");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    EXPECT_EQ(content.find(" S"), std::string::npos) << content;
    // No paths: nothing; only empty paths with smoothing: /Rect collapses.
    dict = Make("/Subtype /Ink /Rect [0 0 1 1] /C [0] /InkList []");
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Annot(dict).GetAppearance(), nullptr);
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 1, 1}));
    // The path [1] holds no whole pair, so it counts as empty too. With no point to take a box
    // from, /Rect becomes all zeros instead of keeping [3 3 9 9].
    dict = Make("/Subtype /Ink /Rect [3 3 9 9] /C [0] /InkList [[] [1]]");
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 0, 0}));
}

TEST_F(InkTest, ChangeRect) {
    SDF::Obj* dict = Make("/Subtype /Ink /Rect [0 0 100 100] /Border [0 0 2]"
                          " /InkList [[1 1 99 99] [50 1]]");
    Annots::Ink(dict).ChangeRectImpl(Rect(0, 0, 200, 200));
    ASSERT_EQ(Paths(dict).size(), 2u);
    // The points are mapped between the rectangles inset by half the border, here 1. The inner
    // width goes from 98 to 198, so 99 becomes 1 + 98 * 198 / 98 = 199, and 50 becomes 1 + 49 *
    // 198 / 98 = 100.
    ExpectNear(Paths(dict)[0], {1, 1, 199, 199});
    ExpectNear(Paths(dict)[1], {100, 1});
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 200, 200}));
    // A border wider than the new rectangle is dropped.
    dict = Make("/Subtype /Ink /Rect [0 0 100 100] /BS << /W 4 >> /Border [0 0 4]"
                " /InkList [[0 0 100 100]]");
    Annots::Ink(dict).ChangeRectImpl(Rect(0, 0, 3, 50));
    // The width 4 does not fit into 3. It is zeroed in /Border as well as in the style read back,
    // and the points then scale over the full rectangles, by 0.03 and 0.5.
    EXPECT_EQ(Annot(dict).GetBorderStyle().width, 0);
    EXPECT_EQ(Rect4(dict, "Border")[2], 0);
    ExpectNear(Paths(dict)[0], {0, 0, 3, 50});
}

TEST_F(InkTest, Geometry) {
    Annots::Ink ink(Make("/Subtype /Ink"));
    // The segment is lengthened by 1 at both ends and widened by 1 to both sides. The corners come
    // counter-clockwise from the lower left, and the calls below pass them on in that order.
    const std::vector<PointD> r = ink.GetRectangleCoordinates({0, 0}, {10, 0}, 1);
    const std::vector<PointD> want = {{-1, -1}, {11, -1}, {11, 1}, {-1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].x, want[i].x) << i;
        EXPECT_EQ(r[i].y, want[i].y) << i;
    }
    // Equal end points give no direction to widen along, yet the corner still comes out as a
    // finite number.
    EXPECT_EQ(ink.GetRectangleCoordinates({0, 0}, {0, 0}, 1)[2].x, 6);
    EXPECT_TRUE(ink.IsPointInRectangle(r[0], r[1], r[2], r[3], {5, 0}));
    // A corner counts as inside, so the borders belong to the rectangle.
    EXPECT_TRUE(ink.IsPointInRectangle(r[0], r[1], r[2], r[3], {11, 1}));
    EXPECT_FALSE(ink.IsPointInRectangle(r[0], r[1], r[2], r[3], {12, 0}));
    // These points run clockwise with y pointing up. The sign is thus the reverse of the usual
    // cross product, which would be -1 here.
    EXPECT_GT(ink.GetSignedArea({0, 0}, {0, 1}, {1, 0}), 0);

    struct Extend {
        PointD a, b;
        int32_t code;
        PointD want;
    };
    // Distinct points are extended along their own direction: (3, 4) is 5 away from the origin, so
    // 5 more gives (6, 8). For equal points the code picks the direction, 0 up, 4 down and 6 left;
    // the unknown code 9 moves nothing. Coordinates stop at 0: 5 down from (10, 2) gives 0, not
    // -3.
    for (const Extend& c : {Extend{{0, 0}, {3, 4}, 7, {6, 8}}, Extend{{10, 10}, {10, 10}, 0, {10, 15}},
                            Extend{{10, 10}, {10, 10}, 4, {10, 5}},
                            Extend{{10, 10}, {10, 10}, 6, {5, 10}},
                            Extend{{10, 2}, {10, 2}, 4, {10, 0}},
                            Extend{{1, 1}, {1, 1}, 5, {0, 0}},
                            Extend{{10, 10}, {10, 10}, 9, {10, 10}}}) {
        const PointD p = ink.ExtendEndPointByLength(c.a, c.b, 5, c.code);
        EXPECT_NEAR(p.x, c.want.x, 1e-9) << c.code;
        EXPECT_NEAR(p.y, c.want.y, 1e-9) << c.code;
    }

    // The segment is only 2 wide, so the box gets 5 more on the left and on the right; the height
    // of 20 is left as it is.
    Rect box = ink.GetSegmentBox({0, 0}, {2, 20});
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}),
              std::vector<double>({-5, 0, 7, 20}));
    // The x values are put in order but y1 is 20 and y2 is 0, so a caller cannot count on y1 <=
    // y2.
    box = ink.GetSegmentBox({20, 0}, {0, 20});
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}),
              std::vector<double>({0, 20, 20, 0}));

    // The 99 put in beforehand must vanish: the output is replaced, not appended to. The return
    // value counts the grouped indices, 6, and not the 3 runs.
    std::vector<std::vector<uint32_t>> runs{{99}};
    EXPECT_EQ(ink.GroupConsecutiveIndices({2, 3, 4, 7, 9, 10}, runs), 6u);
    EXPECT_EQ(runs, std::vector<std::vector<uint32_t>>({{2, 3, 4}, {7}, {9, 10}}));
    EXPECT_EQ(ink.GroupConsecutiveIndices({}, runs), 0u);
    EXPECT_TRUE(runs.empty());

    // Crossings, nearer first; parallel edges cross nowhere, not at (0, 0).
    const PointD a{0, 4}, b{10, 4}, c{10, 6}, d{0, 6};
    std::vector<PointD> x = ink.GetRectangleCrossings({15, 5}, {-5, 5}, a, b, c, d);
    EXPECT_EQ(x[0].x, 10);
    EXPECT_EQ(x[1].x, 0);
    EXPECT_EQ(x[1].y, 5);
    // This line runs along the bottom edge itself. Its two crossings come from the upright sides,
    // the one at -1 first because the line starts at -5.
    x = ink.GetRectangleCrossings({-5, 0}, {5, 0}, {-1, 0}, {1, 0}, {1, 1}, {-1, 1});
    EXPECT_EQ(x[0].x, -1);
    EXPECT_EQ(x[1].x, 1);
    PointD first = ink.GetFirstRectangleCrossing({-5, 5}, {15, 5}, {3, 3}, a, b, c, d);
    EXPECT_EQ(first.x, 0);
    first = ink.GetFirstRectangleCrossing({5, 0}, {-5, 0}, {3, 3}, {-3, 0}, {-1, 0}, {-1, 1},
                                          {-3, 1});
    EXPECT_EQ(first.x, -1);
    // Only the third argument differs from the first call, yet x is now -1, which lies on no edge
    // of this rectangle.
    first = ink.GetFirstRectangleCrossing({-5, 5}, {15, 5}, {0.5, 0.5}, a, b, c, d);
    EXPECT_EQ(first.x, -1);

    double px = 7, py = 7;
    // Parallel lines return false and leave the output alone, which the preset 7 makes visible.
    EXPECT_FALSE(IntersectLines(0, 0, 1, 0, 0, 1, 1, 1, px, py));
    EXPECT_EQ(px, 7);
    EXPECT_TRUE(IntersectLines(0, 0, 2, 2, 0, 2, 2, 0, px, py));
    EXPECT_EQ(px, 1);
    EXPECT_EQ(py, 1);
}

TEST_F(InkTest, Splitting) {
    const PointD a{5, -1}, b{7, -1}, c{7, 1}, d{5, 1};
    SDF::Obj* dict = Make("/Subtype /Ink /InkList [[0 0 4 0 8 0 12 0]]");
    // Point 2 is (8, 0), so the cut falls between x = 4 and x = 8. The old path ends at the
    // crossing nearer to 4, which is 5, and a new path directly after it starts at 7.
    Annots::Ink(dict).SplitInkList(0, 2, a, b, c, d);
    EXPECT_EQ(Paths(dict),
              std::vector<std::vector<double>>({{0, 0, 4, 0, 5, 0}, {7, 0, 8, 0, 12, 0}}));
    // At the first point the whole path moves; past the end an empty one is
    // added; a crossing at a path point leaves the path alone.
    dict = Make("/Subtype /Ink /InkList [[0 0 4 0 8 0]]");
    Annots::Ink ink(dict);
    ink.SplitInkList(0, 0, a, b, c, d);
    EXPECT_EQ(Paths(dict), std::vector<std::vector<double>>({{}, {0, 0, 4, 0, 8, 0}}));
    ink.SplitInkList(1, 7, a, b, c, d);
    EXPECT_EQ(Paths(dict).size(), 3u);
    // This rectangle begins at x = 4, exactly where point 1 of the path lies, so no path is added.
    ink.SplitInkList(1, 2, {4, -1}, {7, -1}, {7, 1}, {4, 1});
    EXPECT_EQ(Paths(dict).size(), 3u);
    // There is no path 5; the call changes nothing and does not throw.
    ink.SplitInkList(5, 1, a, b, c, d);
    EXPECT_EQ(Paths(dict).size(), 3u);

    // The second form looks for crossings towards the given points.
    dict = Make("/Subtype /Ink /InkList [[2 2 4 2 8 2 12 2]]");
    // One crossing is sought from (4, 2) towards (6, 2), giving x = 5, the other from (8, 2)
    // towards (6, 2), giving x = 7.
    Annots::Ink(dict).SplitInkList2(0, 2, {6, 2}, {6, 2}, {5, 1}, {7, 1}, {7, 3}, {5, 3});
    EXPECT_EQ(Paths(dict),
              std::vector<std::vector<double>>({{2, 2, 4, 2, 5, 2}, {7, 2, 8, 2, 12, 2}}));
    dict = Make("/Subtype /Ink /InkList [[2 2 4 2]]");
    // Index 2 is one past the last point. The old path still gains its crossing at 5, while the
    // new one has no point to start from and stays empty.
    Annots::Ink(dict).SplitInkList2(0, 2, {6, 2}, {6, 2}, {5, 1}, {7, 1}, {7, 3}, {5, 3});
    EXPECT_EQ(Paths(dict), std::vector<std::vector<double>>({{2, 2, 4, 2, 5, 2}, {}}));
    EXPECT_THROW(Annots::Ink(nullptr).SplitInkList(0, 0, a, b, c, d), Common::Exception);
}

} // namespace
} // namespace PDF
} // namespace vqz
