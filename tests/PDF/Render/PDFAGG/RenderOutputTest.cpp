/*
 * Checks the output side of a render and the bookkeeping for flattening. For RenderOutput that
 * means the margin strips, the background mode, the own buffer whose pixels Update carries to the
 * caller's bitmap, and the division of colours by alpha. Update works only while updates are open
 * and an own buffer exists, so the order of prepare, close, open and free matters. For
 * FlattenState the tests cover the element counter, the id map and the way marks spread along
 * relations.
 */
#include "PDF/Render/PDFAGG/RenderOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/FlattenState.h"

namespace vqz {
namespace PDF {
namespace {

bool SameRect(const IntRect& a, const IntRect& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

TEST(RenderOutputStrips, MarginsTable) {
    struct Case {
        const char* what;
        double margins[4];  // left, top, right, bottom
        bool margins_mode;
        std::vector<IntRect> strips;
    };
    // Strip corners are inclusive, so a 100 by 50 page runs from 0,0 to 99,49. Left and right
    // strips take the full height, and top and bottom fit between them. In the four-strip case a
    // right margin of 20 starts at 100 - 20 = 80, while a left margin of 10 ends on column 10
    // itself, leaving 11 to 79 for the others.
    const Case cases[] = {
        {"left only", {10, 0, 0, 0}, true, {{0, 0, 10, 49}}},
        {"all zero", {0, 0, 0, 0}, true, {}},
        {"left and right meet", {50, 0, 49, 0}, false, {{0, 0, 50, 49}, {51, 0, 99, 49}}},
        {"four strips", {10, 5, 20, 7}, true,
         {{0, 0, 10, 49}, {80, 0, 99, 49}, {11, 0, 79, 5}, {11, 43, 79, 49}}},
        {"top and bottom only", {0, 3, 0, 4}, true, {{0, 0, 99, 3}, {0, 46, 99, 49}}},
        {"fractions truncate", {2.9, 0, 0, 0}, true, {{0, 0, 2, 49}}},
    };
    for (const Case& c : cases) {
        RenderOutput out;
        EXPECT_EQ(out.BuildStrips(100, 50, c.margins), c.margins_mode) << c.what;
        ASSERT_EQ(out.GetStrips().size(), c.strips.size()) << c.what;
        for (size_t i = 0; i < c.strips.size(); ++i)
            EXPECT_TRUE(SameRect(out.GetStrips()[i], c.strips[i])) << c.what << " strip " << i;
        // The box is the whole page in every case, even when there are no strips.
        EXPECT_TRUE(SameRect(out.GetStripBox(), IntRect{0, 0, 99, 49})) << c.what;
    }
}

TEST(RenderOutputBackground, ModeFollowsColourAndCheckerboard) {
    RenderOutput out;
    EXPECT_EQ(out.BackgroundMode(), e_background_white);
    // White that is not fully opaque already counts as a colour.
    out.SetBackground(255, 255, 255, 254);
    EXPECT_EQ(out.BackgroundMode(), e_background_color);
    // The checkerboard wins over the colour, which is still set.
    out.SetCheckerboard(true);
    EXPECT_EQ(out.BackgroundMode(), e_background_checkerboard);
}

// Progressive updates run only between the start and the end of a mode-2
// render; the final update is forced.
TEST(RenderOutputUpdate, OnlyWhileARenderIsOpen) {
    RenderOutput out;
    std::vector<uint8_t> caller(2 * 2 * 4, 0);
    out.SetTarget({caller.data(), 2, 2, 8, 4});
    EXPECT_FALSE(out.Update(true, false, false, false, 2, 2, 4, nullptr));

    // Preparing the buffer also opens updates: the same Update call was refused above and succeeds
    // below.
    const int32_t stride = out.PrepareOwnBuffer(2, 2, 4);
    EXPECT_EQ(stride, 8);
    ASSERT_NE(out.GetOwnBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.GetOwnBuffer()) % 64, 0u);
    EXPECT_TRUE(out.OwnBufferFresh());
    uint8_t* own = out.GetOwnBuffer();
    own[0] = 10, own[1] = 20, own[2] = 30, own[3] = 255;
    EXPECT_TRUE(out.Update(true, false, false, false, 2, 2, 4, nullptr));
    EXPECT_EQ(caller[0], 10);
    EXPECT_EQ(caller[3], 255);

    out.CloseUpdates();
    // Assigning the same size reuses the vector's storage, so the pointer handed to SetTarget
    // stays valid.
    caller.assign(caller.size(), 0);
    EXPECT_FALSE(out.Update(true, false, true, true, 2, 2, 4, nullptr));
    EXPECT_EQ(caller[0], 0);

    // The kept result completes a later render until it is freed.
    out.OpenUpdates();
    // Opening alone is enough; the pixels written before the close are still in the own buffer.
    EXPECT_TRUE(out.Update(true, false, true, true, 2, 2, 4, nullptr));
    EXPECT_EQ(caller[0], 10);
    out.FreeOwnBuffer();
    EXPECT_FALSE(out.Update(true, false, true, true, 2, 2, 4, nullptr));
}

TEST(RenderOutputUpdate, OwnBufferIsClearedAndSizesAreChecked) {
    RenderOutput out;
    out.PrepareOwnBuffer(3, 2, 5);  // rows of 15 bytes padded to 16
    EXPECT_EQ(out.GetOwnSize(), 32u);
    // Dirties the buffer so that a second prepare of the same size has to clear it.
    std::fill(out.GetOwnBuffer(), out.GetOwnBuffer() + out.GetOwnSize(), 0xAB);
    out.PrepareOwnBuffer(3, 2, 5);
    for (size_t i = 0; i < out.GetOwnSize(); ++i)
        ASSERT_EQ(out.GetOwnBuffer()[i], 0);
    // Five bytes for each of these pixels come to about 2.3e19, more than even 64 bits can hold.
    EXPECT_THROW(out.PrepareOwnBuffer(0x7FFFFFFF, 0x7FFFFFFF, 5), Common::Exception);
    EXPECT_THROW(out.PrepareOwnBuffer(0, 2, 4), Common::Exception);
}

TEST(RenderOutputDemultiply, DividesTheCallersPixels) {
    RenderOutput out;
    // Colours become 64 * 255 / 128 = 127.5, cut to 127. The pixel with zero alpha stays as it is,
    // and the two 0xEE bytes are row padding beyond 2 * 4 = 8 bytes that must not be touched.
    std::vector<uint8_t> caller = {64, 64, 64, 128, 1, 2, 3, 0, 0xEE, 0xEE};
    out.SetTarget({caller.data(), 2, 1, 10, 4});
    out.Demultiply();
    EXPECT_EQ(caller, (std::vector<uint8_t>{127, 127, 127, 128, 1, 2, 3, 0, 0xEE, 0xEE}));
}

TEST(FlattenState, CountsUpToTheCapacity) {
    FlattenState f;
    EXPECT_EQ(f.GetZId(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(f.Increment());
    EXPECT_EQ(f.GetZId(), 2);
    // Ids start at 0, so the last one allowed is kMaxZElements - 1. The refused call still
    // advances the counter.
    f.SetZId(FlattenState::kMaxZElements - 2);
    EXPECT_TRUE(f.Increment());  // element number 10,485,760
    EXPECT_FALSE(f.Increment());
    EXPECT_EQ(f.GetZId(), static_cast<int32_t>(FlattenState::kMaxZElements));
    f.SetZId(INT32_MAX);
    EXPECT_FALSE(f.Increment());  // wraps negative: still refused
}

TEST(FlattenState, MarksAndRelations) {
    FlattenState f;
    f.SetUp(4, 3);
    EXPECT_EQ(f.IdAt(0, 0), -1);
    // Column 4 is outside a width of 4 and must give -1, not the first cell of the next row, which
    // has the same index.
    EXPECT_EQ(f.IdAt(4, 0), -1);
    f.IdMap()[1 + 2 * 4] = 7;
    EXPECT_EQ(f.IdAt(1, 2), 7);

    f.Mark(5, 250);
    f.Mark(5, 1);
    EXPECT_EQ(f.GetMark(5), 250);  // final marks stay

    // 1 -> 2 -> 3 -> 1 (a cycle), 2 -> 5 (final already)
    f.Relations()[1] = {2};
    f.Relations()[2] = {3, 5};
    f.Relations()[3] = {1};
    // Element 1 takes 254 itself, and those reached through relations take 249: first 2, then 3.
    // The walk ends when 3 leads back to the marked 1, and 5 keeps its final 250.
    f.Mark(1, 254);
    EXPECT_EQ(f.GetMark(1), 254);
    EXPECT_EQ(f.GetMark(2), 249);
    EXPECT_EQ(f.GetMark(3), 249);
    EXPECT_EQ(f.GetMark(5), 250);
    // Ids just outside the range at either end must be ignored without touching memory.
    f.Mark(-1, 1);
    f.Mark(static_cast<int32_t>(FlattenState::kMaxZElements), 1);

    f.SetUp(2, 2);  // a new render clears everything
    EXPECT_EQ(f.GetMark(1), 0);
    EXPECT_EQ(f.GetZId(), -1);
    EXPECT_TRUE(f.Relations().empty());
}

} // namespace
} // namespace PDF
} // namespace vqz
