/*
 * Tests expressions of text and number pieces joined with +, which are rendered into a stream, a
 * std::string or a string object placed in caller-supplied storage. RecordingStream forwards to a
 * StdStringStream and adds up the bytes asked of Extend and returned through Shrink, which shows
 * that room is reserved for the longest output and the rest given back. The other tests cover
 * number limits, format changes, cutting to the room available and long chains of pieces.
 */
#include "Common/FormatArg.h"
#include "Common/StdStringStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <string>

using vqz::BufferView;
using vqz::FormatArg;

namespace {

// A stream that records the room asked of Extend and the bytes given back.
class RecordingStream final : public vqz::iStringStream {
public:
    BufferView Grow(uint32_t n) override { return m_inner.Grow(n); }
    void Shrink(uint32_t n) override { m_shrunk += n; m_inner.Shrink(n); }
    BufferView GetBuffer() override { return m_inner.GetBuffer(); }
    void Clear() override { m_inner.Clear(); }
    // Forwards to the inner Grow but counts here, so room requested through Grow directly does not
    // show in m_extended.
    BufferView Extend(uint32_t n) override { m_extended += n; return m_inner.Grow(n); }

    uint32_t m_extended = 0, m_shrunk = 0;

private:
    vqz::StdStringStream m_inner;
};

} // namespace

TEST(FormatArg, RendersPiecesInOrderWithOneReservation)
{
    const unsigned char bytes[] = {0x01, 0xFF};
    RecordingStream stream;
    const BufferView out = FormatArg::Render(FormatArg::Text("ab") + FormatArg::Int32(-42) + FormatArg::Hex32(255) +
                                                 FormatArg::Hex64(255) + FormatArg::HexBytes(bytes, 2),
                                             stream);
    EXPECT_EQ(vqz::BufferToString(out), "ab-42ffff01ff");
    // The longest output of each piece: 2 for the text, 11 for a signed 32-bit number such as
    // -2147483648, 8 and 16 hex digits, and two digits for each of the 2 bytes, 41 in all.
    EXPECT_EQ(stream.m_extended, 2u + 11 + 8 + 16 + 4);
    // The text rendered is 13 characters long, so 41 - 13 = 28 bytes go back.
    EXPECT_EQ(stream.m_shrunk, 28u);
    // A terminating zero follows the text and is not counted in size.
    EXPECT_EQ(out.data[out.size], 0);
}

TEST(FormatArg, IntegerPieces)
{
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {FormatArg::ToString(FormatArg::Int32(INT32_MIN)), "-2147483648"},
        {FormatArg::ToString(FormatArg::Int32(0)), "0"},
        {FormatArg::ToString(FormatArg::UInt32(UINT32_MAX)), "4294967295"},
        {FormatArg::ToString(FormatArg::Hex32(0xDEADBEEF)), "deadbeef"},
        {FormatArg::ToString(FormatArg::Int64(INT64_MIN)), "-9223372036854775808"},
        {FormatArg::ToString(FormatArg::UInt64(UINT64_MAX)), "18446744073709551615"},
        {FormatArg::ToString(FormatArg::Hex64(UINT64_MAX)), "ffffffffffffffff"},
        {FormatArg::ToString(FormatArg::Double(-1.5) + FormatArg::Double(1e300)), "-1.51e+300"},
        // A format change holds until the next change of the same kind.
        {FormatArg::ToString(FormatArg::Format(FormatArg::e_hex32, "%X") + FormatArg::Hex32(255) +
                             FormatArg::Format(FormatArg::e_hex32, nullptr) + FormatArg::Hex32(255)),
         "FFff"},
        // Width and flags are ignored; the conversion letter decides.
        {FormatArg::ToString(FormatArg::Format(FormatArg::e_int32, "%5d") + FormatArg::Int32(-42)), "-42"},
        {FormatArg::ToString(FormatArg::Format(FormatArg::e_int32, "%u") + FormatArg::Int32(-1)), "4294967295"},
        {FormatArg::ToString(FormatArg::Format(FormatArg::e_int32, "") + FormatArg::Int32(-7)), "-7"},
        {FormatArg::ToString(FormatArg::Format(FormatArg::e_double, "%.2f") + FormatArg::Double(3.14159)), "3.14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(FormatArg, CutsToTheRoomAndNeverOverruns)
{
    char out[8];
    std::memset(out, 'x', sizeof out);
    // The room counts characters without the terminator: three characters and a zero are written,
    // four bytes in all, so the buffer must hold one byte more than the room given. The fifth byte
    // stays 'x'.
    EXPECT_EQ(vqz::FormatInt32(out, 3, "%i", -12345), 3u);
    EXPECT_EQ(std::string(out, 5), std::string("-12\0x", 5));
    std::memset(out, 'x', sizeof out);
    // With no room, not even the terminator is written.
    EXPECT_EQ(vqz::FormatInt64(out, 0, 'd', 5), 0u);
    EXPECT_EQ(out[0], 'x');

    // A double format whose output exceeds the 16 bytes reserved is cut there.
    const std::string cut = FormatArg::ToString(FormatArg::Format(FormatArg::e_double, "%.30f") +
                                                FormatArg::Double(1.0) + FormatArg::Text("|"));
    // The 16 characters kept are "1." and 14 zeros. The bar shows that the next piece follows
    // directly after the cut.
    EXPECT_EQ(cut, "1.00000000000000|");
}

TEST(FormatArg, LongExpressionsAndFlexStrings)
{
    // 40 pieces: the gathering array moves to the heap.
    std::deque<FormatArg> pieces;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        pieces.push_back(FormatArg::Int32(i));
        // The result of + is dropped, yet the last piece renders the whole chain, so + records the
        // link in its operands. The pieces sit in a deque because its push_back leaves existing
        // elements where they are.
        if (i > 0)
            pieces[i - 1] + pieces[i];
        expected += std::to_string(i);
    }
    EXPECT_EQ(FormatArg::ToString(pieces.back()), expected);

    FormatArg::FlexStorage storage;
    auto* small = FormatArg::ToFlexString(FormatArg::Text("TaskQueue #") + FormatArg::UInt32(3), &storage);
    EXPECT_EQ(vqz::BufferToString(small->GetBuffer()), "TaskQueue #3");
    EXPECT_TRUE(small->IsInline());
    // The object lives in storage, so its destructor is called by hand, and this must happen
    // before the next ToFlexString builds another object in the same place.
    small->~FlexStringStream();

    const std::string text(300, 'k');
    // The explicit length keeps the zero byte and the 'z' after it, which a C string would lose.
    auto* large = FormatArg::ToFlexString(FormatArg::Text(text) + FormatArg::Text("\0z", 2), &storage);
    EXPECT_EQ(vqz::BufferToString(large->GetBuffer()), text + std::string("\0z", 2));
    EXPECT_FALSE(large->IsInline());
    large->~FlexStringStream();
}
