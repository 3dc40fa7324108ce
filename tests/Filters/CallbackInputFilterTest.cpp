/*
 * Reads a callback-fed source through FilterReader and checks that chunk borders and empty chunks
 * stay invisible to the reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/CallbackInputFilter.h"
#include "Filters/FilterReader.h"

using namespace vqz::Filters;

namespace {

TEST(CallbackInputFilter, ChunksAreReadInOrderAcrossReadsAndEmptyChunksAreSkipped) {
    const std::vector<std::string> chunks = {"abc", "", "defgh", "i"};
    size_t next = 0;
    int calls = 0;
    // The callback lends a pointer and a size and returns false at the end; chunks owns the bytes
    // and outlives the source.
    CallbackInputFilter source([&](const uint8_t*& data, uint64_t& size) {
        ++calls;
        if (next == chunks.size())
            return false;
        const std::string& chunk = chunks[next++];
        data = reinterpret_cast<const uint8_t*>(chunk.data());
        size = chunk.size();
        return true;
    });
    FilterReader reader(source);
    uint8_t row[4] = {};
    ASSERT_EQ(reader.Read(row, 4), 4u);  // spans the first chunk and the third
    EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 4), "abcd");
    ASSERT_EQ(reader.Read(row, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 4), "efgh");
    EXPECT_EQ(reader.Read(row, 4), 1u);  // a short read at the end
    EXPECT_EQ(row[0], 'i');
    EXPECT_EQ(reader.Read(row, 4), 0u);
    EXPECT_EQ(reader.Get(), -1);
    // Four chunks and one refusal make five calls, although reading went on after the end.
    EXPECT_EQ(calls, 5);  // the end is asked for once, then remembered
    // 3 + 0 + 5 + 1 bytes.
    EXPECT_EQ(source.Count(), 9u);
}

} // namespace
