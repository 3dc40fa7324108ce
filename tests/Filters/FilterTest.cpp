/*
 * Checks the window mechanics of BufFilter and the ownership rules of filter chains with two small
 * filters made here. The input one copies its next piece into the buffer at every refill, and the
 * output one collects what was written; the tests watch window sizes, counts and refills from
 * outside. A shared counter of destructions shows who owns an attached filter and when it goes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Filters/BufFilter.h"
#include "FilterTestUtil.h"

using namespace vqz::Filters;
using vqz::test::ThrownMessage;

namespace {

// An input that hands out `data` in pieces of at most the buffer size, and
// counts its refills and destructions.
class PieceSource : public BufFilter {
public:
    PieceSource(std::string data, uint64_t buffer, int* destroyed = nullptr,
                std::unique_ptr<Filter> below = nullptr)
        : BufFilter(std::move(below), buffer, true), m_data(std::move(data)), m_destroyed(destroyed) {}
    ~PieceSource() override {
        if (m_destroyed) ++*m_destroyed;
    }
    const char* GetName() const override { return "PieceSource"; }
    void Flush() override {}
    uint64_t Process() override {
        // Counted before the data is looked at, so the empty refills at the end count too.
        ++processed;
        uint64_t n = std::min<uint64_t>(m_buf_size, m_data.size() - m_at);
        std::memcpy(mp_buf_begin, m_data.data() + m_at, n);
        m_at += n;
        return n;
    }
    int processed = 0;

private:
    std::string m_data;
    size_t m_at = 0;
    int* m_destroyed;
};

// An output that collects what it drains.
class Collector : public BufFilter {
public:
    explicit Collector(uint64_t buffer) : BufFilter(nullptr, buffer, false) {}
    const char* GetName() const override { return "Collector"; }
    // Collecting comes first: Process takes the bytes up to mp_pos, which the rewind then moves
    // back to the start.
    void Flush() override { Process(); mp_pos = mp_buf_begin; m_avail = m_buf_size; }
    uint64_t Process() override {
        data.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<size_t>(mp_pos - mp_buf_begin));
        return m_buf_size;
    }
    std::string data;
};

TEST(BufFilter, RefillsLazilyAndStaysAtTheEnd) {
    PieceSource src("abcdefg", 4);
    // Construction fetches nothing. The first Size does, and the next refill waits until the
    // window is used up: 4 bytes, then the 3 left.
    EXPECT_EQ(src.processed, 0);
    EXPECT_EQ(src.Size(), 4u);
    EXPECT_EQ(std::memcmp(src.Begin(), "abcd", 4), 0);
    src.Consume(0);
    EXPECT_EQ(src.Size(), 4u);
    src.Consume(4);
    EXPECT_EQ(src.Count(), 4u);
    EXPECT_EQ(src.Size(), 3u);
    src.Consume(3);
    int before = src.processed;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(src.Size(), 0u);
    EXPECT_EQ(src.processed, before + 3);  // asks again each time
    // SetCount returns the old count, here 4 + 3 = 7.
    EXPECT_EQ(src.SetCount(2), 7u);
    EXPECT_EQ(src.Count(), 2u);
}

TEST(BufFilter, ResetBufferEmptiesInputAndFreesOutput) {
    PieceSource src("abcdefgh", 4);
    // Called for its effect: it loads abcd, so that ResetBuffer has the unread cd to drop.
    src.Size();
    src.Consume(2);
    src.ResetBuffer();
    EXPECT_EQ(src.Count(), 0u);
    EXPECT_EQ(std::memcmp(src.Begin(), "efgh", 4), 0);  // refilled from the source

    Collector out(16);
    out.Consume(5);
    EXPECT_EQ(out.Size(), 11u);
    out.ResetBuffer();
    EXPECT_EQ(out.Size(), 16u);
    EXPECT_EQ(out.Count(), 0u);
}

TEST(Filter, ChainOwnershipAndSource) {
    int destroyed = 0;
    auto bottom = std::make_unique<PieceSource>("", 8, &destroyed);
    Filter* bottom_ptr = bottom.get();
    auto middle = std::make_unique<PieceSource>("", 8, &destroyed, std::move(bottom));
    Filter* middle_ptr = middle.get();
    auto top = std::make_unique<PieceSource>("", 8, &destroyed, std::move(middle));

    EXPECT_EQ(top->GetSourceFilter(), bottom_ptr);
    EXPECT_EQ(bottom_ptr->GetSourceFilter(), bottom_ptr);
    EXPECT_EQ(top->GetAttachedFilter(), middle_ptr);

    // Re-attaching the attached filter keeps it.
    top->AttachFilter(std::unique_ptr<Filter>(middle_ptr));
    // Two owning pointers named the middle filter for a moment. A count of 0 shows that
    // AttachFilter did not delete its own filter when it came back.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(top->GetAttachedFilter(), middle_ptr);

    top.reset();
    // Each filter owns the one below it, so deleting the top takes all three.
    EXPECT_EQ(destroyed, 3);
}

TEST(Filter, ReleasedFilterSurvivesItsOwner) {
    int destroyed = 0;
    auto top = std::make_unique<PieceSource>("", 8, &destroyed,
                                             std::make_unique<PieceSource>("", 8, &destroyed));
    std::unique_ptr<Filter> released = top->ReleaseAttachedFilter();
    EXPECT_EQ(top->GetAttachedFilter(), nullptr);
    top.reset();
    // Only top is gone; the released filter now belongs to the caller.
    EXPECT_EQ(destroyed, 1);
    released.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(Filter, DefaultsOfFiltersThatCannotSeek) {
    PieceSource src("x", 8);
    EXPECT_FALSE(src.CanSeek());
    EXPECT_STREQ(src.GetDecodeName(), "PieceSource");
    EXPECT_TRUE(src.GetFilePath().IsEmpty());
    EXPECT_EQ(ThrownMessage([&] { src.Seek(0, Filter::e_begin); }), "Seek is not supported by this filter");
    EXPECT_EQ(ThrownMessage([&] { src.Tell(); }), "Tell is not supported by this filter");
    EXPECT_EQ(ThrownMessage([&] { src.CreateInputIterator(); }),
              "CreateInputIterator() is not supported by this filter");
    // Caught by hand for the fields that ThrownMessage does not return. That this call throws at
    // all was checked above.
    try {
        src.Seek(0, Filter::e_begin);
    } catch (const vqz::Common::Exception& e) {
        EXPECT_EQ(e.GetFunction(), "vqz::Filters::Filter::Seek");
        EXPECT_EQ(e.GetConditionalExpression(), "false");
    }
}

} // namespace
