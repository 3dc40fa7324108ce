#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/GammaTable.h"
#include "PDF/Render/PDFAGG/ScanlineBoolean.h"

#include <agg_ellipse.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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

// A strip of a page is drawn with a box of its rows. A path clip narrows
// the box to the rows the path covers in it, but to the columns of the
// whole path: within the strip's rows the triangle spans far fewer, and a
// box cut to those would make the rasterizer cut later shapes there.
TEST(ClipStack, APathClipsColumnsDoNotDependOnTheRowsOfTheBox)
{
    for (double rows : {200.0, 20.0, 7.0}) {
        SCOPED_TRACE(rows);
        Rasterizer ras;
        ClipStack clips;
        clips.ClipToRect(ras, Rect(0, 0, 200, rows));
        ras.reset();
        ras.move_to_d(100, 0.5);
        ras.line_to_d(180.5, 100);
        ras.line_to_d(20.25, 100);
        EXPECT_TRUE(clips.ClipToPath(ras));
        ExpectBox(clips.GetClipBox(), 20, 0, 181, std::min(rows, 101.0));
    }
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

// A stored shape as numbers: its bounds, then each row swept into a packed
// scanline (y, then x, length and covers of each span); {-1} for none.
std::vector<int> Dump(ScanlineStorage* shape)
{
    if (shape == nullptr)
        return {-1};
    std::vector<int> out{shape->min_x(), shape->min_y(), shape->max_x(), shape->max_y()};
    if (!shape->rewind_scanlines())
        return out;
    ScanlineAA sl;
    sl.reset(shape->min_x(), shape->max_x());
    while (shape->sweep_scanline(sl)) {
        out.push_back(sl.y());
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
            out.push_back(span->x);
            out.push_back(span->len);
            for (int i = 0; i < (span->len < 0 ? 1 : span->len); ++i)
                out.push_back(span->covers[i]);
        }
    }
    return out;
}

// An octagon (or any regular polygon) around (cx, cy).
void AddPolygon(Rasterizer& ras, double cx, double cy, double r, unsigned sides = 8)
{
    ras.reset();
    agg::ellipse e(cx, cy, r, r, sides);
    ras.add_path(e);
}

// A clip set again after its level closes is taken back, not made again,
// for an ordinary path and for a long path that covers few pixels (whose
// stored clip holds its shape, not its path): taking it back adds nothing
// to what cannot be set aside. Whatever would make another shape (a vertex
// moved, another gamma table, another clip box, another clip below) makes
// it anew, and the clip in force is always, byte for byte, the one a stack
// that never saw the clip makes. A level clipping inside it meanwhile does
// not make it lost.
TEST(ClipStack, AClipSetAgainAfterItsLevelClosesIsTakenBack)
{
    enum Change { kSame, kVertexMoved, kGamma, kClipBox, kClipBelow };
    struct Shape {
        const char* name;
        unsigned sides;
        double r;
        bool pinned;
    };
    for (const Shape& shape : {Shape{"octagon", 8, 60, false}, Shape{"long path", 3000, 12, true}}) {
        SCOPED_TRACE(shape.name);
        // Opens a level (two for kClipBelow, the lower one clipping to a
        // triangle that cuts the shape but not the clip box) and sets the
        // clip, changed or not.
        auto set = [&shape](ClipStack& clips, Rasterizer& ras, Rasterizer& gamma_ras, Change change) {
            clips.Push();
            if (change == kClipBelow) {
                ras.reset();
                ras.move_to_d(-10, -10);
                ras.line_to_d(210, -10);
                ras.line_to_d(-10, 210);
                clips.ClipToPath(ras);
                clips.Push();
            }
            if (change == kClipBox)
                clips.ClipToRect(ras, Rect(0, 0, 200, 100));
            Rasterizer& r = change == kGamma ? gamma_ras : ras;
            const Rect& box = clips.GetClipBox();
            r.clip_box(box.x1, box.y1, box.x2, box.y2);  // as the stack left ras
            r.reset();
            agg::ellipse e(100, 100, shape.r, shape.r, shape.sides);
            e.rewind(0);
            double x = 0, y = 0;
            unsigned cmd;
            for (unsigned k = 0; !agg::is_stop(cmd = e.vertex(&x, &y)); ++k)
                r.add_vertex(k == 1 && change == kVertexMoved ? x + 0.25 : x, y, cmd);
            clips.ClipToPath(r);
        };
        auto close = [](ClipStack& clips, Rasterizer& ras, Change change) {
            clips.Pop(ras);
            if (change == kClipBelow)
                clips.Pop(ras);
        };
        // The clip a stack that never saw it makes.
        auto fresh = [&](Change change) {
            ClipStack clips;
            Rasterizer ras, gamma_ras;
            BuildGammaTable(gamma_ras, 1.8);
            clips.ClipToRect(ras, Rect(0, 0, 200, 200));
            set(clips, ras, gamma_ras, change);
            return Dump(clips.GetStoredClip());
        };
        const std::vector<int> same = fresh(kSame);

        ClipStack clips;
        Rasterizer ras, gamma_ras;
        BuildGammaTable(gamma_ras, 1.8);
        clips.ClipToRect(ras, Rect(0, 0, 200, 200));
        set(clips, ras, gamma_ras, kSame);
        const size_t kept = clips.GetKeptClipBytes();
        ASSERT_EQ(kept < shape.sides * sizeof(Rasterizer::Vertex), shape.pinned);
        close(clips, ras, kSame);
        for (Change change : {kSame, kSame, kVertexMoved, kSame, kGamma, kClipBox, kClipBelow}) {
            SCOPED_TRACE(change);
            set(clips, ras, gamma_ras, kSame);
            close(clips, ras, kSame);
            const uint64_t made = clips.GetMadeCount();
            set(clips, ras, gamma_ras, change);
            const std::vector<int> expected = change == kSame ? same : fresh(change);
            if (change != kSame) {
                EXPECT_NE(expected, same);  // the change shows
            }
            EXPECT_EQ(Dump(clips.GetStoredClip()), expected);
            EXPECT_EQ(clips.GetMadeCount() - made, change == kSame ? 0u : change == kClipBelow ? 2u : 1u);
            if (change == kSame) {
                EXPECT_EQ(clips.GetKeptClipBytes(), kept);
            }
            close(clips, ras, change);
        }
        // A level that clips inside it meanwhile does not make it lost.
        set(clips, ras, gamma_ras, kSame);
        clips.Push();
        AddPolygon(ras, 100, 100, 8);
        clips.ClipToPath(ras);
        clips.Pop(ras);
        close(clips, ras, kSame);
        const uint64_t made = clips.GetMadeCount();
        set(clips, ras, gamma_ras, kSame);
        EXPECT_EQ(clips.GetMadeCount(), made);
        EXPECT_EQ(Dump(clips.GetStoredClip()), same);
        close(clips, ras, kSame);
        EXPECT_EQ(clips.GetStoredClip(), nullptr);
        EXPECT_EQ(clips.GetKeptClipBytes(), 0u);
    }
}

// Sets the budgets of the stacks made while it lives.
struct Budgets {
    Budgets(size_t stored, size_t kept) { ClipStack::SetBudgetsForTesting(stored, kept); }
    ~Budgets() { ClipStack::SetBudgetsForTesting(0, 0); }
};

// Two stacks given the same clips: one holds every stored clip, the other
// sets aside all it may (a budget of one byte). Whatever is set aside and
// made again, both have the same clip in force, byte for byte, at every
// step: levels that clip twice, other gamma tables and filling rules, a
// level clipped by a stored shape (which is never set aside), a clip taken
// back after its Pop, and a stack handed over by Swap.
TEST(ClipStack, ShapesSetAsideAreMadeAgainExactly)
{
    ClipStack all;
    std::unique_ptr<ClipStack> tiny;
    {
        Budgets budgets(1, 0);
        tiny = std::make_unique<ClipStack>();
    }
    Rasterizer ras_all, ras_tiny;
    std::vector<std::vector<int>> on_the_way_in;
    ClipStack* small = tiny.get();  // the stack that holds the clips of `tiny`
    // Applies a step to both stacks and compares the clips in force.
    auto both = [&](const std::function<void(ClipStack&, Rasterizer&)>& step) {
        step(all, ras_all);
        step(*small, ras_tiny);
        ASSERT_EQ(Dump(small->GetStoredClip()), Dump(all.GetStoredClip()));
        const Rect& a = all.GetClipBox();
        const Rect& b = small->GetClipBox();
        EXPECT_TRUE(a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2);
    };
    both([](ClipStack& c, Rasterizer& r) { c.ClipToRect(r, Rect(0, 0, 400, 400)); });

    // A stored shape for the level that clips by a shape.
    ScanlineStorage ring;
    {
        Rasterizer shape_ras;
        AddPolygon(shape_ras, 210, 190, 150, 40);
        ScanlineAA sl;
        RenderScanlines(shape_ras, sl, ring, nullptr);
    }
    constexpr int kLevels = 48;
    for (int i = 0; i < kLevels; ++i) {
        SCOPED_TRACE(i);
        both([&](ClipStack& c, Rasterizer& r) {
            c.Push();
            if (i == 20)
                BuildGammaTable(r, 1.8);
            if (i == 30)
                BuildGammaTable(r, 0.6);
            if (i == 12) {
                c.ClipToShape(ring, Rect(0, 0, 400, 400));
                return;
            }
            AddPolygon(r, 200 + (i % 5), 200 - (i % 3), 190 - 3 * i);
            if (i == 25) {  // a star that the even-odd rule leaves hollow
                r.reset();
                r.filling_rule(agg::fill_even_odd);
                for (int k = 0; k < 5; ++k) {
                    const double a = k * 4 * 3.14159265358979 / 5;
                    const double x = 200 + 150 * std::sin(a), y = 200 - 150 * std::cos(a);
                    if (k == 0)
                        r.move_to_d(x, y);
                    else
                        r.line_to_d(x, y);
                }
            }
            c.ClipToPath(r);
            r.filling_rule(agg::fill_non_zero);
            if (i % 7 == 3) {  // a second clip of the level replaces its stored clip
                AddPolygon(r, 190, 210, 185 - 3 * i, 6);
                c.ClipToPath(r);
            }
        });
        on_the_way_in.push_back(Dump(all.GetStoredClip()));
    }
    EXPECT_GT(tiny->GetSetAsideCount(), size_t{30});
    EXPECT_EQ(all.GetSetAsideCount(), 0u);

    // Handed over and back: the bookkeeping goes with the clips.
    ClipStack other;
    other.Swap(*tiny);
    small = &other;
    EXPECT_EQ(other.GetLevelCount(), static_cast<uint64_t>(kLevels + 1));
    EXPECT_EQ(tiny->GetLevelCount(), 1u);

    for (int i = kLevels - 1; i > 0; --i) {
        SCOPED_TRACE(i);
        both([](ClipStack& c, Rasterizer& r) { c.Pop(r); });
        ASSERT_EQ(Dump(small->GetStoredClip()), on_the_way_in[static_cast<size_t>(i - 1)]);
        if (i == 40) {
            other.Swap(*tiny);  // and back
            small = tiny.get();
        }
        if (i == 33) {
            // The clip of the level just closed, again: taken back, not made.
            const uint64_t remade = tiny->GetRemadeCount();
            both([&](ClipStack& c, Rasterizer& r) {
                c.Push();
                AddPolygon(r, 200 + (33 % 5), 200 - (33 % 3), 190 - 3 * 33);
                c.ClipToPath(r);
            });
            EXPECT_EQ(tiny->GetRemadeCount(), remade);
            both([](ClipStack& c, Rasterizer& r) { c.Pop(r); });
        }
    }
    EXPECT_GT(tiny->GetRemadeCount(), 0u);
    both([](ClipStack& c, Rasterizer& r) { c.Pop(r); });
    EXPECT_EQ(tiny->GetStoredClip(), nullptr);
    EXPECT_EQ(tiny->GetStoredClipBytes(), 0u);
    EXPECT_EQ(tiny->GetKeptClipBytes(), 0u);
    EXPECT_EQ(tiny->GetSetAsideCount(), 0u);
}

// Closing N nested levels one by one, with every stored clip set aside that
// may be, makes about N/2 * log2(N) of them again (not N^2 / 2), and holds
// about log2(N) at once.
TEST(ClipStack, ClosingDeepLevelsMakesFewShapesAgain)
{
    Budgets budgets(1, 0);
    ClipStack clips;
    Rasterizer ras;
    clips.ClipToRect(ras, Rect(0, 0, 100, 100));
    constexpr int kLevels = 1024;
    size_t most_held = 0;
    auto held = [&] { return clips.GetStoredClipCount() - clips.GetSetAsideCount(); };
    for (int i = 0; i < kLevels; ++i) {
        clips.Push();
        AddPolygon(ras, 50, 50, 45 - i * 0.01, 8 + i % 3);
        clips.ClipToPath(ras);
        most_held = std::max(most_held, held());
    }
    EXPECT_EQ(clips.GetRemadeCount(), 0u);
    for (int i = 0; i < kLevels; ++i) {
        clips.Pop(ras);
        most_held = std::max(most_held, held());
    }
    EXPECT_EQ(clips.GetStoredClipCount(), 0u);
    const uint64_t log2n = std::bit_width(unsigned{kLevels}) - 1;
    EXPECT_LE(clips.GetRemadeCount(), kLevels / 2 * log2n);
    EXPECT_GT(clips.GetRemadeCount(), kLevels / 4 * log2n);  // the budget was in force
    EXPECT_LE(most_held, log2n + 2);
    EXPECT_EQ(clips.GetFoldedCount(), 0u);

    // Reset empties the bookkeeping with the levels.
    for (int i = 0; i < 64; ++i) {
        clips.Push();
        AddPolygon(ras, 50, 50, 45 - i * 0.1);
        clips.ClipToPath(ras);
    }
    ASSERT_GT(clips.GetSetAsideCount(), 0u);
    clips.Reset();
    EXPECT_EQ(clips.GetLevelCount(), 1u);
    EXPECT_EQ(clips.GetStoredClip(), nullptr);
    EXPECT_EQ(clips.GetSetAsideCount(), 0u);
    EXPECT_EQ(clips.GetRemadeCount(), 0u);
    EXPECT_EQ(clips.GetStoredClipBytes(), 0u);
    EXPECT_EQ(clips.GetKeptClipBytes(), 0u);
}

// Nesting as a page does it, at a size where a store of one cover per pixel
// passed the budget: 80 levels of octagons a thousand pixels across take
// memory in proportion to their edges; nothing is set aside, nothing folds.
TEST(ClipStack, DeepNestingOfLargeShapesNeverFolds)
{
    ClipStack clips;
    Rasterizer ras;
    clips.ClipToRect(ras, Rect(0, 0, 1100, 1100));
    for (int i = 0; i < 80; ++i) {
        clips.Push();
        AddPolygon(ras, 550, 550, 540 - 2 * i);
        clips.ClipToPath(ras);
    }
    EXPECT_EQ(clips.GetFoldedCount(), 0u);
    EXPECT_EQ(clips.GetStoredClipCount(), 80u);
    EXPECT_EQ(clips.GetSetAsideCount(), 0u);
    EXPECT_LT(clips.GetStoredClipBytes(), size_t{80} * 1100 * 80);  // under 80 bytes a row
}

// What cannot be set aside (recipes, stored shapes) past its budget folds
// the oldest levels, as hostile content does: the newest levels keep their
// clips, and closing every level gives back the base level's clip exactly.
TEST(ClipStack, RecipesPastTheirBudgetFoldTheOldestLevels)
{
    Budgets budgets(1, 12 << 10);
    ClipStack clips;
    ClipStack reference;  // the same clips, within every budget
    {
        Budgets unlimited(0, 0);
        reference.Reset();
    }
    Rasterizer ras;
    for (ClipStack* c : {&clips, &reference}) {
        c->ClipToRect(ras, Rect(0, 0, 200, 200));
        AddPolygon(ras, 100, 100, 95, 12);
        c->ClipToPath(ras);  // the base level's own
    }
    const std::vector<int> base = Dump(clips.GetStoredClip());
    std::vector<std::vector<int>> tops;
    for (int i = 0; i < 200; ++i) {
        for (ClipStack* c : {&clips, &reference}) {
            c->Push();
            AddPolygon(ras, 100, 100, 94 - i * 0.2, 8 + i % 4);
            c->ClipToPath(ras);
        }
        ASSERT_EQ(Dump(clips.GetStoredClip()), Dump(reference.GetStoredClip()));
    }
    EXPECT_GT(clips.GetFoldedCount(), 0u);
    EXPECT_EQ(reference.GetFoldedCount(), 0u);
    EXPECT_LE(clips.GetKeptClipBytes(), size_t{13 << 10});  // one level past it, until the next Push
    EXPECT_GT(clips.GetEntryCount(), 20u) << clips.GetKeptClipBytes();
    // The newest levels close exactly.
    for (int i = 0; i < 10; ++i) {
        clips.Pop(ras);
        reference.Pop(ras);
        ASSERT_EQ(Dump(clips.GetStoredClip()), Dump(reference.GetStoredClip()));
    }
    for (int i = 10; i < 200; ++i)
        clips.Pop(ras);
    EXPECT_EQ(clips.GetLevelCount(), 1u);
    EXPECT_EQ(Dump(clips.GetStoredClip()), base);
}

// A clip by a long path that covers few pixels (a polygon of thousands of
// vertices) holds its shape instead of its path, whichever clip of its
// level it is: nested levels of them stay within the budget of what cannot
// be set aside, where their paths would pass it, so nothing folds, and
// every level closes exactly, also where the levels between them set their
// shapes aside (made again from a pinned shape below).
TEST(ClipStack, LongPathsHoldTheirShapesInsteadAndNeverFold)
{
    constexpr size_t kKeptBudget = 64 << 10;
    Budgets budgets(1, kKeptBudget);
    ClipStack clips;
    ClipStack reference;  // the same clips, within every budget
    {
        Budgets unlimited(0, 0);
        reference.Reset();
    }
    Rasterizer ras;
    for (ClipStack* c : {&clips, &reference})
        c->ClipToRect(ras, Rect(0, 0, 200, 200));
    constexpr int kLevels = 14;
    constexpr unsigned kLong = 3000;  // 36 KB of path for some 6 KB of shape
    size_t path_bytes = 0;
    std::vector<std::vector<int>> on_the_way_in;
    for (int i = 0; i < kLevels; ++i) {
        SCOPED_TRACE(i);
        // Even levels clip first by a long path, odd ones by an octagon;
        // every third level clips a second time, by a long path.
        const bool long_first = i % 2 == 0, second = i % 3 == 2;
        for (ClipStack* c : {&clips, &reference}) {
            c->Push();
            AddPolygon(ras, 100 + i % 3, 100 - i % 2, 60 - 3 * i, long_first ? kLong : 8);
            c->ClipToPath(ras);
            if (second) {
                AddPolygon(ras, 97, 103, 59 - 3 * i, kLong);
                c->ClipToPath(ras);
            }
        }
        path_bytes += (long_first ? kLong : 0) + (second ? kLong : 0);
        ASSERT_EQ(Dump(clips.GetStoredClip()), Dump(reference.GetStoredClip()));
        on_the_way_in.push_back(Dump(reference.GetStoredClip()));
    }
    path_bytes *= sizeof(Rasterizer::Vertex);
    ASSERT_GT(path_bytes, 4 * kKeptBudget);  // the paths would pass the budget
    EXPECT_EQ(clips.GetFoldedCount(), 0u);
    EXPECT_LE(clips.GetKeptClipBytes(), kKeptBudget);
    EXPECT_LT(reference.GetKeptClipBytes(), path_bytes / 4);
    EXPECT_GT(clips.GetSetAsideCount(), 0u);  // the octagons' shapes
    for (int i = kLevels - 1; i > 0; --i) {
        SCOPED_TRACE(i);
        clips.Pop(ras);
        reference.Pop(ras);
        ASSERT_EQ(Dump(clips.GetStoredClip()), on_the_way_in[static_cast<size_t>(i - 1)]);
    }
    EXPECT_GT(clips.GetRemadeCount(), 0u);
    clips.Pop(ras);
    EXPECT_EQ(clips.GetStoredClip(), nullptr);
    EXPECT_EQ(clips.GetKeptClipBytes(), 0u);
}

} // namespace
} // namespace vqz::PDF
