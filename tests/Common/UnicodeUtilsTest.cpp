/*
 * Checks the vqz::Uni conversion routines between UTF-8, UTF-16 and UTF-32 in native and
 * byte-swapped order, together with the conversion table and the charset choice for a text. The
 * bulk converters run through Convert, which supplies the output buffer and trims it to what was
 * written. Failing calls run through Catch, which turns an exception into a Raised value that can
 * be compared field by field. Swapped builds the opposite byte order from native data, so one set
 * of samples serves all the combinations.
 */
#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vqz::Uni;

namespace {

// The shifts work on int, so bits above 16 appear and the cast drops them: 0x20AC gives 0x20 |
// 0x20AC00, which is cut to 0xAC20.
UInt16 Swap(UInt16 v) { return static_cast<UInt16>(v >> 8 | v << 8); }
UInt32 Swap(UInt32 v) { return __builtin_bswap32(v); }

// Takes the vector by value, so the caller's native sample stays intact for the next comparison.
template <typename T>
std::vector<T> Swapped(std::vector<T> v)
{
    for (T& x : v)
        x = Swap(x);
    return v;
}

// Runs `fn` and returns the exception it raised (message, condition, function),
// or empty texts.
struct Raised {
    std::string message, condition, function;
};
Raised Catch(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const vqz::Common::Exception& e) {
        return {e.what(), e.GetConditionalExpression(), e.GetFunction()};
    }
    // Three empty texts stand for "nothing was raised". A row that expects an exception then fails
    // on its message, condition and function.
    return {};
}

// Sizes, room and counts are in elements of S and D, not in bytes. The optional consumed result
// shows where in the source the converter stopped.
template <typename S, typename D>
std::vector<D> Convert(BulkConverter<S, D> fn, const std::vector<S>& src, size_t room, size_t* consumed = nullptr)
{
    std::vector<D> dst(room);
    size_t c = 0, w = 0;
    fn(src.data(), src.size(), dst.data(), room, c, w);
    // Cuts the buffer to the elements reported as written, so comparing vectors also checks the
    // output length.
    dst.resize(w);
    if (consumed)
        *consumed = c;
    return dst;
}

} // namespace

TEST(UnicodeUtils, BulkConvertersAgreeInEveryByteOrder)
{
    // A, e-acute, euro, U+FFFD, an emoji and U+10FFFF in each encoding.
    const std::vector<UInt8> utf8 = {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBD,
                                     0xF0, 0x9F, 0x98, 0x80, 0xF4, 0x8F, 0xBF, 0xBF};
    // The last two units are U+10FFFF: 0x10FFFF - 0x10000 is 0xFFFFF, so both ten-bit halves are
    // 0x3FF, giving 0xDBFF and 0xDFFF.
    const std::vector<UInt16> utf16 = {0x41, 0xE9, 0x20AC, 0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF};
    const std::vector<UInt32> utf32 = {0x41, 0xE9, 0x20AC, 0xFFFD, 0x1F600, 0x10FFFF};
    // More than the longest sample needs (17 bytes of UTF-8), so running out of room plays no part
    // here.
    const size_t room = 64;

    EXPECT_EQ(Convert(UTF8_to_UTF16Nat, utf8, room), utf16);
    // Swp names the side whose units are in the opposite byte order. UTF-8 consists of single
    // bytes and is therefore never swapped.
    EXPECT_EQ(Convert(UTF8_to_UTF16Swp, utf8, room), Swapped(utf16));
    EXPECT_EQ(Convert(UTF8_to_UTF32Nat, utf8, room), utf32);
    EXPECT_EQ(Convert(UTF8_to_UTF32Swp, utf8, room), Swapped(utf32));

    EXPECT_EQ(Convert(UTF16Nat_to_UTF8, utf16, room), utf8);
    EXPECT_EQ(Convert(UTF16Swp_to_UTF8, Swapped(utf16), room), utf8);
    EXPECT_EQ(Convert(UTF32Nat_to_UTF8, utf32, room), utf8);
    EXPECT_EQ(Convert(UTF32Swp_to_UTF8, Swapped(utf32), room), utf8);

    EXPECT_EQ(Convert(UTF16Nat_to_UTF32Nat, utf16, room), utf32);
    EXPECT_EQ(Convert(UTF16Nat_to_UTF32Swp, utf16, room), Swapped(utf32));
    EXPECT_EQ(Convert(UTF16Swp_to_UTF32Nat, Swapped(utf16), room), utf32);
    EXPECT_EQ(Convert(UTF16Swp_to_UTF32Swp, Swapped(utf16), room), Swapped(utf32));

    EXPECT_EQ(Convert(UTF32Nat_to_UTF16Nat, utf32, room), utf16);
    EXPECT_EQ(Convert(UTF32Nat_to_UTF16Swp, utf32, room), Swapped(utf16));
    EXPECT_EQ(Convert(UTF32Swp_to_UTF16Nat, Swapped(utf32), room), utf16);
    EXPECT_EQ(Convert(UTF32Swp_to_UTF16Swp, Swapped(utf32), room), Swapped(utf16));
}

TEST(UnicodeUtils, BulkConvertersStopCleanlyAtRoomAndTruncation)
{
    // Overwritten by each call that passes it. It must stop at the start of the first character
    // that was not converted, so that input is not lost when the output is full or the text is cut
    // off.
    size_t consumed = 0;
    // No room for the pair of U+1F600: nothing written, nothing consumed.
    EXPECT_TRUE(Convert(UTF32Nat_to_UTF16Nat, std::vector<UInt32>{0x1F600}, 1, &consumed).empty());
    EXPECT_EQ(consumed, 0u);
    EXPECT_TRUE(Convert(UTF8_to_UTF16Nat, std::vector<UInt8>{0xF0, 0x9F, 0x98, 0x80}, 1, &consumed).empty());
    EXPECT_EQ(consumed, 0u);
    // The euro sign does not fit in the two bytes left after 'a'.
    EXPECT_EQ(Convert(UTF16Nat_to_UTF8, std::vector<UInt16>{'a', 0x20AC}, 3, &consumed), (std::vector<UInt8>{'a'}));
    EXPECT_EQ(consumed, 1u);
    // A truncated sequence at the end stops the conversion before it.
    EXPECT_EQ(Convert(UTF8_to_UTF32Nat, std::vector<UInt8>{'a', 0xE2, 0x82}, 8, &consumed), (std::vector<UInt32>{'a'}));
    EXPECT_EQ(consumed, 1u);
    // A high surrogate at the very end counts as incomplete, not as malformed, so the bulk
    // converter stops without raising. FromUTF16Native does raise for it, as the "final high" row
    // in the next test shows.
    EXPECT_EQ(Convert(UTF16Nat_to_UTF32Nat, std::vector<UInt16>{'a', 0xD83D}, 8, &consumed), (std::vector<UInt32>{'a'}));
    EXPECT_EQ(consumed, 1u);
    // UTF-32 to UTF-16 copies surrogate values as single units.
    EXPECT_EQ(Convert(UTF32Nat_to_UTF16Nat, std::vector<UInt32>{0xD800}, 4), (std::vector<UInt16>{0xD800}));
}

TEST(UnicodeUtils, MalformedInputRaisesFromTheSingleCodePointRoutine)
{
    struct Case {
        const char* name;
        // Holds the call without making it, so the exception arises inside Catch and not while the
        // table is being built.
        std::function<void()> run;
        Raised expected;
    };
    auto utf8 = [](std::vector<UInt8> in) {
        // The input is captured by value because the returned function runs after the parameter is
        // gone; a reference would dangle.
        return [in] { std::string out; ToUTF16Native(in.data(), in.size(), out); };
    };
    auto utf16 = [](std::vector<UInt16> in) {
        return [in] { std::string out; FromUTF16Native(in.data(), in.size(), out); };
    };
    auto bulk32to16 = [](BulkConverter<UInt32, UInt16> fn, UInt32 value) {
        return [fn, value] { Convert(fn, std::vector<UInt32>{value}, 4); };
    };
    const std::string from8 = "vqz::Uni::CodePoint_from_UTF8_Multi";
    // The condition is the text of the failed check and is compared character by character, spaces
    // included, so rewording a check in the library breaks its row. Native and swapped routines
    // may differ in wording: 0x110000 gives "UTF32 codepoint is out of range" in one and "Bad
    // UTF32 - out of range" in the other. The swapped low surrogate is written 0x00DE because its
    // bytes read the other way round are 0xDE00.
    const Case cases[] = {
        {"lone continuation", utf8({0x80}), {"Invalid UTF8 sequence length", "!((bytesNeeded < 2) || (bytesNeeded > 4))", from8}},
        {"bad continuation", utf8({0xC3, 0x28}), {"Invalid UTF8 data", "!( (inUnit & UInt8(0xC0)) != UInt8(0x80) )", from8}},
        {"surrogate", utf8({0xED, 0xA0, 0x80}), {"Bad UTF8 code point", "!((0xD800 <= cp) && (cp <= 0xDFFF))", from8}},
        {"too large", utf8({0xF4, 0x90, 0x80, 0x80}), {"UTF8 codepoint is out of range", "cp <= 0x10FFFF", from8}},
        {"truncated", utf8({0x61, 0xE2, 0x82}), {"Incomplete Unicode at end of string", "writeCount>0", "vqz::Uni::ToUTF16Native"}},
        {"leading low", utf16({0xDE00}), {"Bad UTF16 - leading low surrogate", "hiUnit <= 0xDBFF", "vqz::Uni::CodePoint_from_UTF16Nat_Surrogate"}},
        {"missing low", utf16({0xD83D, 0x41}), {"Bad UTF16 - missing low surrogate", "!((loUnit < 0xDC00) || (0xDFFF < loUnit))", "vqz::Uni::CodePoint_from_UTF16Nat_Surrogate"}},
        {"final high", utf16({0xD83D}), {"Incomplete Unicode at end of string", "writeCount>0", "vqz::Uni::FromUTF16Native"}},
        {"swapped leading low", [] { Convert(UTF16Swp_to_UTF8, std::vector<UInt16>{0x00DE}, 8); },
         {"Bad UTF16 - leading low surrogate", "hiUnit <= 0xDBFF", "vqz::Uni::CodePoint_from_UTF16Swp_Surrogate"}},
        {"32 to 16 native", bulk32to16(UTF32Nat_to_UTF16Nat, 0x110000), {"UTF32 codepoint is out of range", "cpIn <= 0x10FFFF", "vqz::Uni::CodePoint_to_UTF16Nat_Surrogate"}},
        {"32 to 16 swapped", bulk32to16(UTF32Nat_to_UTF16Swp, 0x110000), {"Bad UTF32 - out of range", "cpIn <= 0x10FFFF", "vqz::Uni::CodePoint_to_UTF16Swp_Surrogate"}},
        {"32 to 8 surrogate", [] { Convert(UTF32Nat_to_UTF8, std::vector<UInt32>{0xDC00}, 8); },
         {"Bad UTF32 codepoint", "!((0xD800 <= cpIn) && (cpIn <= 0xDFFF))", "vqz::Uni::CodePoint_to_UTF8_Multi"}},
        {"32 to 8 too large", [] { Convert(UTF32Swp_to_UTF8, std::vector<UInt32>{Swap(UInt32(0x110000))}, 8); },
         {"UTF32 codepoint is out of range", "cpIn <= 0x10FFFF", "vqz::Uni::CodePoint_to_UTF8_Multi"}},
        {"code point surrogate", [] { UInt16 out[2]; size_t w; CodePoint_to_UTF16Swp(0xD800, out, 2, w); },
         {"Bad UTF32 - surrogate code point", "false", "vqz::Uni::CodePoint_to_UTF16Swp"}},
    };
    for (const auto& c : cases) {
        const Raised r = Catch(c.run);
        EXPECT_EQ(r.message, c.expected.message) << c.name;
        EXPECT_EQ(r.condition, c.expected.condition) << c.name;
        EXPECT_EQ(r.function, c.expected.function) << c.name;
    }
}

TEST(UnicodeUtils, SingleCodePointEdges)
{
    UInt16 units[2] = {};
    // Starts at a value no call here can return, so reading 0 afterwards proves that the routine
    // set it.
    size_t n = 99;
    CodePoint_to_UTF16Nat(0xD800, units, 0, n);  // no room: no test either
    EXPECT_EQ(n, 0u);
    // U+1F600 needs two units and has room for one. The shortage is reported as a count of 0, not
    // as an exception.
    CodePoint_to_UTF16Nat(0x1F600, units, 1, n);
    EXPECT_EQ(n, 0u);

    UInt8 bytes[4] = {};
    CodePoint_to_UTF8_Multi(0x20AC, bytes, 2, n);
    EXPECT_EQ(n, 0u);
    // 0x7FF is the largest value that fits in two bytes: its top five bits give 0xC0 | 0x1F = 0xDF
    // and its low six give 0x80 | 0x3F = 0xBF.
    CodePoint_to_UTF8_Multi(0x7FF, bytes, 4, n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(bytes[0], 0xDF);
    EXPECT_EQ(bytes[1], 0xBF);

    const UInt8 overlong[] = {0xC0, 0x80};
    UInt32 cp = 99;
    // The two-byte form of zero is accepted and consumed whole, though plain UTF-8 writes zero as
    // one byte. A stricter check would break this and the "overlong zero" row of the UString
    // tests.
    CodePoint_from_UTF8_Multi(overlong, 2, cp, n);
    EXPECT_EQ(cp, 0u);
    EXPECT_EQ(n, 2u);
    CodePoint_from_UTF8_Multi(overlong, 1, cp, n);  // incomplete, not an error
    EXPECT_EQ(n, 0u);
}

TEST(UnicodeUtils, StringRoutinesConvertLongTextsInSteps)
{
    // More than one step of the local buffers, with a pair across the boundary.
    std::u16string text(8191, u'x');
    // The pair takes indexes 8191 and 8192, so a step of 8192 units would split it. The converter
    // has to carry the high surrogate over to the next step.
    text += u"\U0001F600";
    text += std::u16string(20000, u'\u00E9');
    std::string utf8;
    FromUTF16Native(reinterpret_cast<const UInt16*>(text.data()), text.size(), utf8);
    // One byte for each x, four for the pair and two for each of the 20000 accented letters.
    EXPECT_EQ(utf8.size(), 8191u + 4u + 40000u);
    std::string back;
    ToUTF16Native(reinterpret_cast<const UInt8*>(utf8.data()), utf8.size(), back);
    // The result is a byte string holding UTF-16, hence two bytes per unit. This has to be an
    // assertion that ends the test: a longer result would make the memcmp below read past the end
    // of text.
    ASSERT_EQ(back.size(), text.size() * 2);
    EXPECT_EQ(std::memcmp(back.data(), text.data(), back.size()), 0);
}

TEST(UnicodeUtils, ConversionTableIsFilledOnce)
{
    InitConversionTables();
    const ConversionTable& t = GetConversionTable();
    // Holds only on a little-endian machine, where native and little-endian entries are the same
    // function and big-endian ones are the swapped versions.
    EXPECT_EQ(t.utf8_to_utf16[e_native], t.utf8_to_utf16[e_little_endian]);
    EXPECT_EQ(t.utf8_to_utf16[e_big_endian], &UTF8_to_UTF16Swp);
    EXPECT_EQ(t.utf32be_to_utf16be, &UTF32Swp_to_UTF16Swp);
    EXPECT_EQ(t.codepoint_from_utf16[e_big_endian], &CodePoint_from_UTF16Swp);
    EXPECT_EQ(t.swapped_low_half, 1);
}

TEST(UnicodeUtils, CharsetForText)
{
    struct Case {
        std::u16string text;
        int32_t charset;
    } cases[] = {
        {u"plain text", 1},
        {u"", 0},
        {u"\uE000\uAC00", 0},  // private use wins over Hangul
        {u"\uAC00", 129},
        {u"\u3105", 136},
        {u"\u4E00", 128},
        {u"\u3042", 128},
        {u"\u05D0", 177},
        {u"\u0410", 204},
        {u"\u0627", 178},
        {u"\u03B1", 161},
        {u"\u0E01", 222},
        {u"\u01A0", 163},
        {u"\u0300", 163},
        {u"\u015E", 238},  // in the Turkish list too: the earlier list wins
        {u"\u011E", 162},
        {u"\u0100", 186},
        {u"\u0160", 1},    // Latin Extended-A, in no list
        {u"\u0250", 0},    // a block that decides nothing
        {u"\u20AC", 1},
    };
    for (const auto& c : cases) {
        CharsetInfo info;
        // None of the rows expects -1, so a call that left the field unset would fail.
        info.m_charset = -1;
        const CharsetInfo& r = GetCharsetForText(info, reinterpret_cast<const UInt16*>(c.text.data()), c.text.size());
        // The returned reference must be the caller's own object, not a copy or a shared one.
        EXPECT_EQ(&r, &info);
        EXPECT_EQ(r.m_charset, c.charset) << std::hex << (c.text.empty() ? 0 : int(c.text[0]));
    }
    CharsetInfo info;
    const std::u16string mixed = u"A\u0250\uFFFF";
    GetCharsetForText(info, reinterpret_cast<const UInt16*>(mixed.data()), mixed.size());
    // The three units mark entries 0, 4 and 104, with U+FFFF reaching the highest one tested.
    // Entry 1 must read 0, which shows that blocks absent from the text stay unmarked.
    EXPECT_EQ(info.m_blocks[0], 1);
    EXPECT_EQ(info.m_blocks[4], 1);
    EXPECT_EQ(info.m_blocks[104], 1);
    EXPECT_EQ(info.m_blocks[1], 0);
}
