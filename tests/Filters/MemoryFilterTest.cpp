/*
 * Exercises MemoryFilter as an input over a fixed buffer and as an output that grows, then as an
 * output turned into an input. Inputs are filled through Begin() after construction and then read;
 * outputs are written through a FilterWriter, which is flushed before the position, count or
 * content is checked. The tests pin down exact buffer sizes, where seeks may land, and how a
 * stream limit acts on reads and iterators.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "FilterTestUtil.h"

using namespace vqz::Filters;
using vqz::test::Pattern;
using vqz::test::ReadAll;
using vqz::test::ReadN;
using vqz::test::ThrownMessage;

namespace {

TEST(MemoryFilter, SmallInputsDeliverExactlyTheirSize) {
    MemoryFilter ten(10, true);
    EXPECT_EQ(ten.GetBufferSize(), 10u);
    std::memcpy(ten.Begin(), "0123456789", 10);
    EXPECT_EQ(ReadAll(ten), "0123456789");
    EXPECT_EQ(ten.Tell(), 10u);
    EXPECT_EQ(ten.Size(), 0u);
    EXPECT_EQ(ten.Tell(), 10u);  // the end does not move the position

    MemoryFilter none(0, true);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(ReadAll(none), "");

    MemoryFilter out(10, false);
    EXPECT_EQ(out.Size(), 64u);  // at least 64 bytes
}

TEST(MemoryFilter, ConsumingPastTheEndStopsAtTheEnd) {
    // A reader with a stale window may report more than is left: the input
    // ends there instead of handing out a window past its buffer.
    MemoryFilter ten(10, true);
    std::memcpy(ten.Begin(), "0123456789", 10);
    // Six bytes are left after this call, so the next one asks for 1,002 more than there are.
    ten.Consume(4);
    ten.Consume(1008);
    EXPECT_EQ(ten.Size(), 0u);
    EXPECT_EQ(ReadAll(ten), "");
}

TEST(MemoryFilter, OutputGrowsByDoubling) {
    MemoryFilter out(64, false);
    FilterWriter w(out);
    std::string data = Pattern(200);
    w.WriteBuffer(data.data(), 100);
    // 100 bytes do not fit in 64, so the buffer doubles once; the next 100 make 200, which needs
    // 256.
    EXPECT_EQ(out.GetBufferSize(), 128u);
    w.WriteBuffer(data.data() + 100, 100);
    w.Flush();
    EXPECT_EQ(out.GetBufferSize(), 256u);
    EXPECT_EQ(out.Count(), 200u);
    EXPECT_EQ(out.Tell(), 200u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetBuffer()), 200), data);
}

TEST(MemoryFilter, WritingPastASeekBeyondTheEndZeroFills) {
    MemoryFilter out(64, false);
    {
        // A new writer is made after each seek, so it starts from the filter's position at that
        // time.
        FilterWriter w(out);
        w.WriteBuffer("abc", 3);
        w.Flush();
    }
    out.Seek(5000, Filter::e_begin);
    FilterWriter w(out);
    w.WriteUChar('Z');
    w.Flush();
    // 5000 + 1024: after a far seek the buffer grows from the new position, as doubling from 64
    // would have given 8192.
    EXPECT_EQ(out.GetBufferSize(), 6024u);
    EXPECT_EQ(out.Count(), 5001u);
    EXPECT_EQ(out.Tell(), 5001u);
    const uint8_t* b = out.GetBuffer();
    EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
    for (size_t i = 3; i < 5000; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[5000], 'Z');

    // Overwriting inside the data keeps its size.
    out.Seek(-5001, Filter::e_end);
    // e_end counts from the end of the data, 5001, and not from the end of the 6024-byte buffer,
    // so the position is now 0.
    FilterWriter w2(out);
    w2.WriteBuffer("xy", 2);
    w2.Flush();
    EXPECT_EQ(out.Count(), 5001u);
    EXPECT_EQ(out.Tell(), 2u);
    EXPECT_EQ(std::memcmp(out.GetBuffer(), "xyc", 3), 0);
    EXPECT_EQ(ThrownMessage([&] { out.Seek(-1, Filter::e_begin); }), "File seek failed");
}

TEST(MemoryFilter, InputSeeksAndLimits) {
    std::string data = Pattern(100);
    MemoryFilter in(100, true);
    std::memcpy(in.Begin(), data.data(), 100);

    // The end itself is a valid position with nothing to read; 101 is the first one refused.
    in.Seek(100, Filter::e_begin);
    EXPECT_EQ(in.Size(), 0u);
    try {
        in.Seek(101, Filter::e_begin);
        ADD_FAILURE();
    } catch (const vqz::Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "File seek failed");
        // The text of the failed check is compared too, so rewording the condition in Seek breaks
        // this test. Each bound has its own check, which is why -1 reports a different one below.
        EXPECT_EQ(e.GetConditionalExpression(), "new_pos<=mp_buf_end");
        EXPECT_EQ(e.GetFunction(), "vqz::Filters::MemoryFilter::Seek");
    }
    try {
        in.Seek(-1, Filter::e_begin);
        ADD_FAILURE();
    } catch (const vqz::Common::Exception& e) {
        EXPECT_EQ(e.GetConditionalExpression(), "mp_buf_begin<=new_pos");
    }
    in.Seek(-10, Filter::e_end);
    EXPECT_EQ(ReadAll(in), data.substr(90));
    in.Seek(20, Filter::e_begin);
    in.Seek(5, Filter::e_cur);
    // The limit counts from the current position, 20 + 5 = 25, so bytes 25 to 34 are delivered.
    in.SetStreamLength(10);
    EXPECT_EQ(ReadAll(in), data.substr(25, 10));
    // The ten bytes read before the limit was set are not counted.
    EXPECT_EQ(in.Count(), 10u);

    // An iterator starts at the start and keeps the limit.
    auto it = in.CreateInputIterator();
    EXPECT_EQ(ReadAll(*it), data.substr(0, 10));

    // Going back to the start also renews the limit: ten bytes are available again, not zero and
    // not 100.
    in.ResetBuffer();
    EXPECT_EQ(in.Tell(), 0u);
    EXPECT_EQ(in.Size(), 10u);
}

TEST(MemoryFilter, OutputTurnsIntoInput) {
    MemoryFilter out(16, false);
    EXPECT_EQ(ThrownMessage([&] { out.CreateInputIterator(); }),
              "CreateInputIterator is not supported by this filter");
    std::string data = Pattern(1000);
    FilterWriter w(out);
    w.WriteBuffer(data.data(), data.size());
    w.Flush();
    out.SetAsInputFilter();
    EXPECT_TRUE(out.IsInputFilter());
    // The 1000 written bytes are now data to read, and the count starts again for reading.
    EXPECT_EQ(out.Count(), 0u);
    auto it = out.CreateInputIterator();
    EXPECT_EQ(ReadAll(out), data);
    // The iterator has its own position, so reading the filter to its end has not moved it.
    EXPECT_EQ(ReadN(*it, 10), data.substr(0, 10));
    out.SetAsInputFilter();  // already an input: unchanged
    // A second call must not rewind: the position stays where the reading ended.
    EXPECT_EQ(out.Tell(), 1000u);
}

} // namespace
