/*
 * Checks two growable byte buffers that hand out writable windows: one with inline storage that
 * moves to the heap, and one over a standard string. Grow returns a window onto the newly added
 * bytes, which the tests fill before reading the whole content back. A recurring rule is that
 * bytes after the content read as zero, also after shrinking and clearing. Growth can move the
 * storage, so windows are fetched again after it.
 */
#include "Common/Exception.h"
#include "Common/FlexStringStream.h"
#include "Common/StdStringStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vqz::BufferView;
using vqz::FlexStringStream;
using vqz::StdStringStream;

namespace {

// Every byte from the content's end to `upto` reads as zero.
bool ZeroAfterContent(const BufferView& content, uint32_t upto)
{
    // Reads beyond the content's size, so upto must not exceed the storage behind the view.
    for (uint32_t i = content.size; i < upto; ++i)
        if (content.data[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(FlexStringStream, MovesToTheHeapOnlyBeyondTheInlineBytes)
{
    FlexStringStream<128> s;
    const BufferView empty = s.Grow(0);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.data, s.GetBuffer().data);
    EXPECT_EQ(s.GetBuffer().size, 0u);

    // 127 bytes are the most that stay inline in 128, since one byte is kept for the zero after
    // the content.
    BufferView w = s.Grow(127);
    EXPECT_TRUE(s.IsInline());
    std::memset(w.data, 'a', w.size);
    EXPECT_TRUE(ZeroAfterContent(s.GetBuffer(), 128));

    w = s.Grow(1);
    EXPECT_FALSE(s.IsInline());
    EXPECT_EQ(s.GetCapacity(), 256u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.GetBuffer().data) % 16, 0u);
    // The new window starts at offset 127 of the heap block; the window from the earlier Grow
    // pointed into the inline bytes.
    EXPECT_EQ(w.data, s.GetBuffer().data + 127);
    EXPECT_EQ(w.data[0], 0);
    w.data[0] = 'b';

    // The content becomes 128 + 472 = 600 bytes. Doubling 256 gives 512, which is too small, and
    // then 1024.
    s.Grow(600 - 128);
    EXPECT_EQ(s.GetCapacity(), 1024u);
    const BufferView content = s.GetBuffer();
    ASSERT_EQ(content.size, 600u);
    EXPECT_EQ(std::string(content.data, 128), std::string(127, 'a') + "b");
    EXPECT_TRUE(ZeroAfterContent(content, 1024));
}

TEST(FlexStringStream, ShrinkAndClearLeaveZeroes)
{
    FlexStringStream<128> s;
    std::memcpy(s.Grow(4).data, "abcd", 4);
    // Shrinking by more than the content empties it instead of wrapping the size below zero.
    s.Shrink(10);
    EXPECT_EQ(s.GetBuffer().size, 0u);
    EXPECT_TRUE(ZeroAfterContent(s.GetBuffer(), 128));

    std::memset(s.Grow(200).data, 'x', 200);
    const char* heap = s.GetBuffer().data;
    s.Shrink(50);
    EXPECT_EQ(s.GetBuffer().size, 150u);
    // The 50 bytes cut off held 'x' and must have been overwritten with zeros, not just left
    // outside the size.
    EXPECT_TRUE(ZeroAfterContent(s.GetBuffer(), s.GetCapacity()));
    s.Clear();
    EXPECT_EQ(s.GetBuffer().data, heap);  // the heap block is kept
    EXPECT_EQ(s.GetBuffer().size, 0u);
    EXPECT_TRUE(ZeroAfterContent(s.GetBuffer(), s.GetCapacity()));
}

TEST(FlexStringStream, GrowthThatWouldWrapOrExceedTheLimitRaises)
{
    FlexStringStream<256> s;
    std::memcpy(s.Grow(3).data, "abc", 3);
    // 3 + 0xFFFFFFFE wraps around in 32 bits: no window past the storage.
    EXPECT_THROW(s.Grow(0xFFFFFFFEu), vqz::Common::BadAllocException);
    EXPECT_THROW(s.Extend(0xFFFFFFFFu), vqz::Common::BadAllocException);
    // 3 + 0x80000000 does not wrap in 32 bits, so this case reaches the size limit rather than the
    // overflow check.
    EXPECT_THROW(s.Grow(0x80000000u), vqz::Common::BadAllocException);
    // A refused growth must leave both content and storage as they were.
    EXPECT_EQ(vqz::BufferToString(s.GetBuffer()), "abc");
    EXPECT_TRUE(s.IsInline());
}

TEST(StdStringStream, GrowsWithZeroesAndShrinks)
{
    StdStringStream s;
    BufferView w = s.Grow(3);
    EXPECT_EQ(std::string(w.data, 3), std::string(3, '\0'));
    std::memcpy(w.data, "abc", 3);
    std::memcpy(s.Extend(2).data, "de", 2);
    EXPECT_EQ(vqz::BufferToString(s.GetBuffer()), "abcde");
    // Index 5 is one past the content, where a terminating zero is expected.
    EXPECT_EQ(s.GetBuffer().data[5], 0);
    s.Shrink(2);
    EXPECT_EQ(s.GetString(), "abc");
    s.Shrink(99);
    EXPECT_EQ(s.GetString(), "");
    std::memcpy(s.Grow(1).data, "z", 1);
    s.Clear();
    EXPECT_EQ(s.GetBuffer().size, 0u);
    EXPECT_EQ(vqz::BufferToString(BufferView{}), "");
}
