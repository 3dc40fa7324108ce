// The renderer pool: one prepared copy of the prototype per token, stores
// reused across images and re-allocated only when too small.
#include <gtest/gtest.h>

#include "PDF/Image/ImageSliceRendererPool.h"

namespace vqz::PDF {
namespace {

// Fills a renderer pool three times with a renderer that counts its own copies, assignments and
// Prepare calls, which shows whether FillRendererPool built new slots or reused old ones. Each
// fill gets a temporary prototype with a new id, and the counts are reset in between, so the
// figures belong to a single fill. A separate test covers when a slice level is valid.
struct Counts {
    int constructed = 0, assigned = 0, prepared = 0, destroyed = 0;
};

class CountingRenderer : public ImageSliceRenderer {
public:
    // Leaves the counts alone, so constructed covers copies only and the prototype itself does not
    // show up.
    CountingRenderer(Counts* counts, int id) : ImageSliceRenderer(e_nearest), mp_counts(counts), m_id(id) {}
    CountingRenderer(const CountingRenderer& o) : ImageSliceRenderer(o), mp_counts(o.mp_counts), m_id(o.m_id) {
        ++mp_counts->constructed;
    }
    // Takes over the id but not the counter pointer; Id then tells which prototype a reused slot
    // was last assigned from.
    CountingRenderer& operator=(const CountingRenderer& o) {
        ImageSliceRenderer::operator=(o);
        m_id = o.m_id;
        ++mp_counts->assigned;
        return *this;
    }
    ~CountingRenderer() override { ++mp_counts->destroyed; }
    void Prepare() override { ++mp_counts->prepared; }
    bool Render(const parallel_pipeline::ImageSliceJob&, const SliceQuad&, const SliceEdgeCodes&) override {
        return true;
    }
    int Id() const { return m_id; }

private:
    Counts* mp_counts;
    int m_id;
};

TEST(ImageSliceRendererPool, FillsGrowsAndReuses) {
    Counts counts;
    Common::FixedCapacityVector<CountingRenderer, 16> store;
    std::vector<ImageSliceRenderer*> list;

    FillRendererPool(store, CountingRenderer(&counts, 1), list, 2);
    EXPECT_EQ(store.capacity(), 2u);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(counts.constructed, 2);
    EXPECT_EQ(counts.prepared, 2);

    // 4 tokens on a store made for 2: both destroyed, room for exactly 4.
    counts = {};
    FillRendererPool(store, CountingRenderer(&counts, 2), list, 4);
    EXPECT_EQ(store.capacity(), 4u);
    EXPECT_EQ(store.size(), 4u);
    EXPECT_EQ(counts.constructed, 4);
    EXPECT_EQ(counts.assigned, 0);
    ASSERT_EQ(list.size(), 4u);
    // Growing replaces the storage, so the list must be rebuilt with pointers into the new slots,
    // not added to.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i], &store[i]);
        EXPECT_EQ(static_cast<CountingRenderer*>(list[i])->Id(), 2);
        EXPECT_EQ(list[i]->GetFlags(), ImageSliceRenderer::e_nearest);
    }

    // 2 tokens on a store holding 4: all 4 re-assigned, prepared and listed.
    counts = {};
    FillRendererPool(store, CountingRenderer(&counts, 3), list, 2);
    EXPECT_EQ(store.capacity(), 4u);
    EXPECT_EQ(counts.assigned, 4);
    EXPECT_EQ(counts.constructed, 0);
    EXPECT_EQ(counts.prepared, 4);
    EXPECT_EQ(list.size(), 4u);
    // Slot 3 lies past the two tokens asked for and must still carry the new prototype's id.
    EXPECT_EQ(static_cast<CountingRenderer*>(list[3])->Id(), 3);
}

// With 8 bits and data set, kind alone decides here: 5 is accepted, 128 and -1 are refused.
TEST(ImageSliceRendererPool, SliceLevelValidity) {
    parallel_pipeline::ImageSliceJob job;
    EXPECT_FALSE(job.primary.IsValid());
    uint8_t byte = 0;
    job.primary.bits = 8;
    job.primary.data = &byte;
    job.primary.kind = 5;
    EXPECT_TRUE(job.primary.IsValid());
    job.primary.kind = 128;
    EXPECT_FALSE(job.primary.IsValid());
    job.primary.kind = -1;
    EXPECT_FALSE(job.primary.IsValid());
    EXPECT_EQ(alignof(parallel_pipeline::ImageSliceJob), 64u);
}

} // namespace
} // namespace vqz::PDF
