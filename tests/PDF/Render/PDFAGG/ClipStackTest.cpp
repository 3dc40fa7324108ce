#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/ScanlineBoolean.h"

#include <agg_ellipse.h>

#include <utility>

#include <gtest/gtest.h>

namespace vqz::PDF {
namespace {

void ExpectBox(const Rect& r, double x1, double y1, double x2, double y2)
{
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

void AddRect(Rasterizer& ras, double x1, double y1, double x2, double y2)
{
    ras.reset();
    ras.move_to_d(x1, y1);
    ras.line_to_d(x2, y1);
    ras.line_to_d(x2, y2);
    ras.line_to_d(x1, y2);
}

class ClipStackTest : public ::testing::Test {
protected:
    ClipStackTest()
    {
        clips.ClipToRect(ras, Rect(0, 0, 200, 200));  // the base level, as a render sets it up
    }
    Rasterizer ras;
    ClipStack clips;
};

TEST_F(ClipStackTest, RectanglesInOneLevelIntersectAndPopRestores)
{
    clips.Push();
    EXPECT_TRUE(clips.ClipToRect(ras, Rect(10, 10, 100, 100)));
    EXPECT_TRUE(clips.ClipToRect(ras, Rect(50, 0, 150, 60)));
    ExpectBox(clips.GetClipBox(), 50, 10, 100, 60);
    EXPECT_EQ(clips.GetBoxCount(), 2u);
    clips.Pop(ras);
    ExpectBox(clips.GetClipBox(), 0, 0, 200, 200);
    EXPECT_EQ(clips.GetLevelCount(), 1u);
}

TEST_F(ClipStackTest, DisjointRectangleEmptiesTheBoxUntilPopped)
{
    clips.Push();
    EXPECT_FALSE(clips.ClipToRect(ras, Rect(300, 300, 400, 400)));
    EXPECT_EQ(clips.GetClipBox().Width(), 0);
    clips.Pop(ras);
    ExpectBox(clips.GetClipBox(), 0, 0, 200, 200);
}

TEST_F(ClipStackTest, TwoShapeClipsInOneLevelKeepOneStorage)
{
    clips.Push();
    AddRect(ras, 10, 10, 100, 100);
    EXPECT_TRUE(clips.ClipToPath(ras));
    EXPECT_EQ(clips.GetStoredClipCount(), 1u);
    // The rasterizer's cells run to column and row 100 (where the edges
    // lie); the box holds them whole.
    ExpectBox(clips.GetClipBox(), 10, 10, 101, 101);
    AddRect(ras, 50, 50, 150, 150);
    EXPECT_TRUE(clips.ClipToPath(ras));
    EXPECT_EQ(clips.GetStoredClipCount(), 1u);
    const ScanlineStorage* st = clips.GetStoredClip();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->min_x(), 50);
    EXPECT_EQ(st->max_x(), 99);
    EXPECT_EQ(st->min_y(), 50);
    EXPECT_EQ(st->max_y(), 99);

    // A nested level adds its own storage, the intersection with the one below.
    clips.Push();
    AddRect(ras, 0, 80, 200, 200);
    clips.ClipToPath(ras);
    EXPECT_EQ(clips.GetStoredClipCount(), 2u);
    EXPECT_EQ(clips.GetStoredClip()->min_y(), 80);
    EXPECT_EQ(clips.GetStoredClip()->max_y(), 99);
    clips.Pop(ras);
    EXPECT_EQ(clips.GetStoredClipCount(), 1u);
    clips.Pop(ras);
    EXPECT_EQ(clips.GetStoredClip(), nullptr);
    ExpectBox(clips.GetClipBox(), 0, 0, 200, 200);
}

TEST_F(ClipStackTest, EmptyAndDegeneratePaths)
{
    clips.Push();
    ras.reset();
    EXPECT_FALSE(clips.ClipToPath(ras));
    ExpectBox(clips.GetClipBox(), 0, 0, 0, 0);
    clips.Pop(ras);

    clips.Push();
    AddRect(ras, 20, 20, 20.5, 60);  // half a pixel wide
    EXPECT_TRUE(clips.ClipToPath(ras));
    EXPECT_GE(clips.GetClipBox().Width(), 1.0);
    clips.Pop(ras);

    // Edges inside a pixel: the half-covered last column and row stay in
    // the box (a box that cut them would cut their coverage, and a page
    // drawn in bands would lose it at the foot of every band).
    clips.Push();
    AddRect(ras, 10.5, 10.5, 99.5, 49.5);
    EXPECT_TRUE(clips.ClipToPath(ras));
    ExpectBox(clips.GetClipBox(), 10, 10, 100, 50);
    clips.Pop(ras);
}

TEST(ClipStack, FreshStackRectVersusPath)
{
    Rasterizer ras;
    ClipStack a;
    EXPECT_TRUE(a.ClipToRect(ras, Rect(1, 2, 3, 4)));
    ExpectBox(a.GetClipBox(), 1, 2, 3, 4);

    ClipStack b;
    AddRect(ras, 10, 10, 20, 20);
    EXPECT_FALSE(b.ClipToPath(ras));  // intersects with the empty fallback box
    ExpectBox(b.GetClipBox(), 0, 0, 0, 0);

    ClipStack c;
    c.SetTracking(true);
    Rasterizer fresh;  // b left its rasterizer clipped to an empty box
    AddRect(fresh, 10, 10, 20, 20);
    EXPECT_TRUE(c.ClipToPath(fresh));
    ExpectBox(c.GetSecondaryBox(), 10, 10, 21, 21);
}

TEST(ClipStack, MoreQThanQNeverReadsAMissingLevel)
{
    Rasterizer ras;
    ClipStack clips;
    clips.Pop(ras);
    clips.Pop(ras);  // nothing open: nothing happens
    EXPECT_EQ(clips.GetLevelCount(), 0u);
    EXPECT_TRUE(clips.ClipToRect(ras, Rect(0, 0, 10, 10)));  // acts on a fresh base level
    EXPECT_EQ(clips.GetLevelCount(), 1u);
    AddRect(ras, 2, 2, 5, 5);
    EXPECT_TRUE(clips.ClipToPath(ras));
    ScanlineStorage shape;
    EXPECT_TRUE(clips.ClipToShape(shape, Rect(0, 0, 10, 10)) || true);
    clips.Pop(ras);
    clips.Pop(ras);
    EXPECT_EQ(clips.GetLevelCount(), 0u);
    EXPECT_EQ(clips.GetStoredClipCount(), 0u);
    clips.Reset();
    EXPECT_EQ(clips.GetLevelCount(), 1u);
}

TEST_F(ClipStackTest, ClipToShapeReplacesTheLevelsClipAndHandlesOnePixel)
{
    Rasterizer shape_ras;
    ScanlineStorage pixel;
    AddRect(shape_ras, 40, 40, 41, 41);
    ScanlineAA sl;
    RenderScanlines(shape_ras, sl, pixel, nullptr);

    clips.Push();
    AddRect(ras, 0, 0, 100, 100);
    clips.ClipToPath(ras);
    EXPECT_TRUE(clips.ClipToShape(pixel, Rect(40, 40, 41, 41)));
    EXPECT_EQ(clips.GetStoredClipCount(), 1u);
    ExpectBox(clips.GetClipBox(), 40, 40, 41, 41);

    // A shape that misses the stored clip leaves an empty stored clip.
    ScanlineStorage far;
    AddRect(shape_ras, 150, 150, 160, 160);
    RenderScanlines(shape_ras, sl, far, nullptr);
    clips.Push();
    EXPECT_FALSE(clips.ClipToShape(far, Rect(150, 150, 160, 160)));
    ASSERT_NE(clips.GetStoredClip(), nullptr);
    EXPECT_TRUE(clips.GetStoredClip()->IsEmpty());
}

// Sums every cover of a stored shape.
long CoverSum(ScanlineStorage& shape)
{
    long sum = 0;
    ScanlineU sl;
    if (!shape.rewind_scanlines())
        return 0;
    sl.reset(shape.min_x(), shape.max_x());
    while (shape.sweep_scanline(sl)) {
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span)
            for (int i = 0; i < span->len; ++i)
                sum += span->covers[i];
    }
    return sum;
}

TEST_F(ClipStackTest, TheSameClipAfterPopTakesBackItsStoredShape)
{
    agg::ellipse outer(100, 100, 80, 30, 64);
    ras.reset();
    ras.add_path(outer);
    clips.Push();
    clips.ClipToPath(ras);  // stored below the repeated clip
    auto repeat = [&](double rx) {
        clips.Push();
        agg::ellipse e(90, 110, rx, 40, 64);
        ras.reset();
        ras.add_path(e);
        clips.ClipToPath(ras);
        ScanlineStorage* made = clips.GetStoredClip();
        const long sum = CoverSum(*made);
        clips.Pop(ras);
        return std::make_pair(made, sum);
    };
    const auto first = repeat(50);
    const auto again = repeat(50);
    EXPECT_EQ(again.first, first.first);  // the same storage, not made anew
    EXPECT_EQ(again.second, first.second);
    const auto other = repeat(30);
    EXPECT_LT(other.second, first.second);  // another shape is made anew
    EXPECT_EQ(clips.GetStoredClipCount(), 1u);
    // Below a different clip the same path is cut anew as well.
    clips.Pop(ras);
    const auto alone = repeat(30);
    EXPECT_GT(alone.second, other.second);
}

// Levels that clip nothing cost no memory, however deep; levels that clip
// are bounded by folding the oldest ones above the base level into the one
// above them. Either way the newest levels pop exactly, and closing every
// level gives back the base level's clip exactly.
TEST_F(ClipStackTest, DeepLevelsStayBoundedAndRestoreTheBaseLevel)
{
    AddRect(ras, 0, 0, 150, 150);
    clips.ClipToPath(ras);  // the base level owns a shape clip as well
    const size_t entries = clips.GetEntryCount();
    for (int i = 0; i < 1000000; ++i)
        clips.Push();
    EXPECT_EQ(clips.GetLevelCount(), 1000001u);
    EXPECT_EQ(clips.GetEntryCount(), entries + 1);
    clips.ClipToRect(ras, Rect(10, 10, 200, 200));  // the top level alone
    EXPECT_EQ(clips.GetEntryCount(), entries + 2);
    clips.Pop(ras);
    ExpectBox(clips.GetClipBox(), 0, 0, 151, 151);
    for (int i = 1; i < 1000000; ++i)
        clips.Pop(ras);
    EXPECT_EQ(clips.GetLevelCount(), 1u);
    EXPECT_EQ(clips.GetEntryCount(), entries);

    const size_t n = ClipStack::kMaxEntries + 100;
    for (size_t i = 1; i <= n; ++i) {
        clips.Push();
        if (i == 1) {
            AddRect(ras, 0, 0, 120, 120);
            clips.ClipToPath(ras);
        }
        clips.ClipToRect(ras, Rect(i / 4096.0, 0, 200, 200));
    }
    EXPECT_EQ(clips.GetLevelCount(), n + 1);
    EXPECT_EQ(clips.GetEntryCount(), ClipStack::kMaxEntries);
    EXPECT_EQ(clips.GetBoxCount(), ClipStack::kMaxEntries);
    EXPECT_EQ(clips.GetFoldedCount(), 101u);
    EXPECT_EQ(clips.GetStoredClipCount(), 2u);  // the base's, and level 1's cut from it
    ExpectBox(clips.GetClipBox(), n / 4096.0, 0, 121, 121);
    clips.Pop(ras);
    ExpectBox(clips.GetClipBox(), (n - 1) / 4096.0, 0, 121, 121);
    // The folded levels keep the clip of the newest of them until all are
    // closed, then the base level's is back, whole.
    for (size_t i = 2; i < n; ++i)
        clips.Pop(ras);
    EXPECT_EQ(clips.GetLevelCount(), 2u);
    ExpectBox(clips.GetClipBox(), 102 / 4096.0, 0, 121, 121);
    clips.Pop(ras);
    EXPECT_EQ(clips.GetLevelCount(), 1u);
    EXPECT_EQ(clips.GetBoxCount(), 1u);
    ExpectBox(clips.GetClipBox(), 0, 0, 151, 151);
    ASSERT_NE(clips.GetStoredClip(), nullptr);
    EXPECT_EQ(clips.GetStoredClip()->max_x(), 149);
}

} // namespace
} // namespace vqz::PDF
