/*
 * Exercises vqz::UString by building strings from UTF-8, UTF-16 units and byte encodings, then
 * comparing, slicing, joining, lower-casing and writing them back out. The decoding tests are
 * tables of DecodeCase rows run by CheckDecodeCases, which goes through DecodeError for rows that
 * must raise and through Units for rows that must succeed. Expected values are UTF-16 units, so a
 * character above U+FFFF counts as two. The tests share no objects and can run in any order, but
 * the last one also needs python3, the Unicode data file and a generator script on the machine.
 */
#include "Common/Exception.h"
#include "Common/UString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using vqz::TextEncoding;
using vqz::UString;

namespace {

std::u16string Units(const UString& s) { return s.ToWString(); }

// The exception message of decoding `bytes` in `enc`, or "" when it succeeds.
std::string DecodeError(const std::string& bytes, int32_t length, TextEncoding enc)
{
    try {
        // Only the library's own exception is turned into text. Any other type leaves the function
        // and makes the running test fail.
        UString s(bytes.data(), length, enc);
    } catch (const vqz::Common::Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(UString, BuildsFromUtf8AndConvertsBack)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, emoji
    UString s(text);
    // The emoji is U+1F600. Subtracting 0x10000 leaves 0xF600, whose top ten bits (0x3D) give
    // 0xD83D and whose low ten bits (0x200) give 0xDE00.
    EXPECT_EQ(Units(s), (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_EQ(s.ToUtf8(), text);
    EXPECT_EQ(UString(text.data(), -1, vqz::e_utf8), s);
    EXPECT_TRUE(UString().IsEmpty());
    EXPECT_EQ(UString().ToUtf8(), "");
}

TEST(UString, CopiesAreDeepAndIndependent)
{
    UString a(std::string("path/one"));
    UString b(a);
    UString c;
    c = a;
    b = b + UString(u'x');
    EXPECT_EQ(a.ToUtf8(), "path/one");
    EXPECT_EQ(b.ToUtf8(), "path/onex");
    EXPECT_EQ(c, a);
    // Equal text at different addresses shows that the assigned string has its own buffer rather
    // than sharing the one in a.
    EXPECT_NE(a.CStr(), c.CStr());
    UString moved(std::move(b));
    EXPECT_EQ(moved.ToUtf8(), "path/onex");
}

TEST(UString, CompareIsUnsignedUnitOrderWithPrefixFirst)
{
    struct Case {
        std::u16string a, b;
        int expected;
    } cases[] = {
        {u"ab", u"abc", -1},
        {u"b", u"abc", 1},
        {u"abc", u"abc", 0},
        {u"", u"", 0},
        {u"", u"a", -1},
        {std::u16string(1, char16_t(0xE000)), std::u16string(1, char16_t(0xD800)), 1},
    };
    for (const auto& c : cases) {
        // The result must be exactly -1, 0 or 1, not just have the right sign. The 0xE000 row
        // fixes the order by unit: ordering by code point would put text that starts with a
        // surrogate pair after U+E000.
        EXPECT_EQ(UString(c.a).Compare(UString(c.b)), c.expected);
        EXPECT_EQ(UString(c.b).Compare(UString(c.a)), -c.expected);
    }
    EXPECT_TRUE(UString(u"ab") < UString(u"abc"));
}

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    int32_t length;  // kWhole: the size of `bytes`
    // Kept as an int so that a row can hold a bare number such as 7 or 9 as well as a named
    // encoding; CheckDecodeCases casts it.
    int enc;
    std::u16string units;  // expected when `error` is empty
    const char* error;
};
// A separate marker is needed because -1 is itself a length under test.
constexpr int32_t kWhole = 0x7fffffff;

void CheckDecodeCases(const std::vector<DecodeCase>& cases)
{
    for (const auto& c : cases) {
        const int32_t length = c.length == kWhole ? static_cast<int32_t>(c.bytes.size()) : c.length;
        const auto enc = static_cast<TextEncoding>(c.enc);
        // A row with an error text is judged by the message alone and its units are ignored. If
        // such input decodes after all, DecodeError returns "", which cannot equal the expected
        // text, so the row fails.
        if (*c.error) {
            EXPECT_EQ(DecodeError(c.bytes, length, enc), c.error) << c.name;
        } else {
            EXPECT_EQ(Units(UString(c.bytes.data(), length, enc)), c.units) << c.name;
        }
    }
}

} // namespace

TEST(UString, Utf8InputDecodesOrRaisesTheExactMessage)
{
    using namespace std::string_literals;
    // Byte strings that contain a zero need the s suffix. Without it the std::string is built from
    // a plain pointer and ends at the first zero, so "a\0b" would shrink to one byte and kWhole
    // would resolve to 1.
    CheckDecodeCases({
        {"euro", "\xE2\x82\xAC", kWhole, vqz::e_utf8, u"\u20AC", ""},
        {"pair", "\xF0\x9F\x98\x80", kWhole, vqz::e_utf8, u"\U0001F600", ""},
        {"largest", "\xF4\x8F\xBF\xBF", kWhole, vqz::e_utf8, u"\U0010FFFF", ""},
        {"overlong zero", "\xC0\x80", kWhole, vqz::e_utf8, std::u16string(1, 0), ""},
        {"embedded zero", "a\0b"s, kWhole, vqz::e_utf8, u"a\0b"s, ""},
        {"zero-terminated", "a\0b"s, -1, vqz::e_utf8, u"a", ""},
        {"lone continuation", "\x80", kWhole, vqz::e_utf8, u"", "Invalid UTF8 sequence length"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", kWhole, vqz::e_utf8, u"", "Invalid UTF8 sequence length"},
        {"bad continuation", "\xC3\x28", kWhole, vqz::e_utf8, u"", "Invalid UTF8 data"},
        {"surrogate", "\xED\xA0\x80", kWhole, vqz::e_utf8, u"", "Bad UTF8 code point"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kWhole, vqz::e_utf8, u"", "UTF8 codepoint is out of range"},
        {"truncated", "\xE2\x82", kWhole, vqz::e_utf8, u"", "Incomplete Unicode at end of string"},
        {"truncated after text", "a\xE2\x82", kWhole, vqz::e_utf8, u"", "Incomplete Unicode at end of string"},
    });
    // The standard-string constructor applies the same rules.
    EXPECT_THROW(UString(std::string("\xC3\x28")), vqz::Common::Exception);
}

TEST(UString, ByteEncodingsDecodeAsTheirTablesSay)
{
    using namespace std::string_literals;
    // The suffix keeps all five bytes. Without it the string would hold two, and the rows that
    // pass a length of 5 would read past its end.
    const std::string abNULcd = "ab\0cd"s;
    // With an explicit length the bytes after the zero are not decoded: "cd" comes out as two more
    // zero units, so five bytes give a, b and three zeros. In the UTF-16 rows a trailing odd byte
    // is dropped, so 00 41 26 gives just "A".
    CheckDecodeCases({
        // Embedded zero byte: an explicit length keeps the size, -1 stops at it.
        {"ascii explicit", abNULcd, 5, vqz::e_ascii, u"ab\0\0\0"s, ""},
        {"ascii -1", abNULcd, -1, vqz::e_ascii, u"ab", ""},
        {"bytes explicit", abNULcd, 5, vqz::e_bytes, u"ab\0\0\0"s, ""},
        {"ascii high byte", "\xE9", kWhole, vqz::e_ascii, u"\u00E9", ""},
        {"pdfdoc zero", abNULcd, 5, vqz::e_pdfdoc, u"ab\0\0\0"s, ""},
        {"pdfdoc -1", abNULcd, -1, vqz::e_pdfdoc, u"", "Buffer size is negative"},
        {"winansi -1", abNULcd, -1, vqz::e_winansi, u"", "Buffer size is negative"},
        {"pdftext -1", abNULcd, -1, vqz::e_pdftext, u"", "Buffer size is negative"},
        {"utf16be -1", abNULcd, -1, vqz::e_utf16be, u"", "Buffer size is negative"},
        {"bytes -1", abNULcd, -1, vqz::e_bytes, u"", "Buffer size is negative"},
        {"no encoding -1", abNULcd, -1, 9, u"", "Buffer size is negative"},
        {"no encoding", abNULcd, 5, 7, u"", ""},
        // PDFDocEncoding and code page 1252 differ in 0x7F..0x9F.
        {"pdfdoc 80 7F 81 9F", "\x80\x7F\x81\x9F", kWhole, vqz::e_pdfdoc, u"\u2022\uFFFD\u2020\uFFFD", ""},
        {"winansi 80 7F 81 9F", "\x80\x7F\x81\x9F", kWhole, vqz::e_winansi, u"\u20AC\u007F\uFFFD\u0178", ""},
        {"pdfdoc accents, euro, AD", "\x18\x1F\xA0\xAD\x09\x01", kWhole, vqz::e_pdfdoc, u"\u02D8\u02DC\u20AC\uFFFD\t\uFFFD", ""},
        // PDF text strings with either byte-order mark, or PDFDocEncoding.
        {"pdftext BE", "\xFE\xFF\x00\x41\x00\x42"s, kWhole, vqz::e_pdftext, u"AB", ""},
        {"pdftext LE", "\xFF\xFE\x41\x00\x42\x00"s, kWhole, vqz::e_pdftext, u"AB", ""},
        {"pdftext mark only", "\xFE\xFF", kWhole, vqz::e_pdftext, u"", ""},
        {"pdftext odd byte", "\xFE\xFF\x00"s, kWhole, vqz::e_pdftext, u"", ""},
        {"pdftext zero unit", "\xFE\xFF\x00\x41\x00\x00"s, kWhole, vqz::e_pdftext, u"A\0"s, ""},
        {"pdftext no mark", "AB\x80", kWhole, vqz::e_pdftext, u"AB\u2022", ""},
        {"utf16be mark", "\xFE\xFF\x00\x41"s, kWhole, vqz::e_utf16be, u"A", ""},
        {"utf16be LE mark is a unit", "\xFF\xFE\x00\x41"s, kWhole, vqz::e_utf16be, u"\uFFFEA", ""},
        {"utf16be odd byte", "\x00\x41\x26"s, kWhole, vqz::e_utf16be, u"A", ""},
        {"utf16be lone surrogate", "\xD8\x3D"s, kWhole, vqz::e_utf16be, std::u16string(1, 0xD83D), ""},
    });
}

TEST(UString, NullBufferRaisesForEveryEncoding)
{
    for (int enc : {0, 1, 3, 5, 6, 9}) {
        try {
            UString s(nullptr, 3, static_cast<TextEncoding>(enc));
            // Without this line a constructor that accepted the null pointer would pass unnoticed.
            // It records the failure without leaving the loop, so the remaining encodings are
            // still tried.
            ADD_FAILURE() << "no exception for encoding " << enc;
        } catch (const vqz::Common::Exception& e) {
            EXPECT_EQ(e.GetConditionalExpression(), "buf");
            EXPECT_STREQ(e.what(), "");
            // The same function name is expected whichever encoding was asked for, so callers
            // cannot tell the encoding from it.
            EXPECT_EQ(e.GetFunction(), "vqz::IMPL_VQZ_UStringAssignAscii");
        }
    }
    // A negative size means "up to the zero byte" for ASCII and UTF-8 only.
    try {
        UString s("ab", -1, vqz::e_pdfdoc);
        ADD_FAILURE() << "no exception for a negative size";
    } catch (const vqz::Common::Exception& e) {
        EXPECT_EQ(e.GetConditionalExpression(), "buf_sz>-1");
    }
}

TEST(UString, EmbeddedZeroUnitsCountButEndTheTerminatedView)
{
    UString s("ab\0cd", 5, vqz::e_ascii);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(std::u16string(s.CStr()), u"ab");
    // Going through the bare pointer loses everything from the first zero unit on: five units
    // become two. Code that must keep embedded zeros has to carry the length along.
    EXPECT_EQ(UString(s.CStr()).GetLength(), 2);
}

TEST(UString, PDFDocInverseMatchesTheDecodingTable)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const char16_t unit = UString(&byte, 1, vqz::e_pdfdoc).ToWString()[0];
        // Bytes that decode to 0 or U+FFFD have no way back. Every other byte must return as a
        // value from 0 to 255, for example 0x80 to U+2022 and back to 128. Two bytes decoding to
        // the same unit would make one of them fail here.
        const int expected = (unit == 0 || unit == 0xFFFD) ? -1 : b;
        EXPECT_EQ(vqz::UnicodeToPDFDoc(unit), expected) << "byte " << b;
    }
    // U+00A0 has no byte although its value fits in one, because byte 0xA0 decodes to the euro
    // sign. The byte 0xAD likewise decodes to U+FFFD, so U+00AD has none either.
    for (char16_t unit : {u'\0', u'\u00A0', u'\u00AD', u'\u263A', u'\uFFFD', u'\u0008'})
        EXPECT_EQ(vqz::UnicodeToPDFDoc(unit), -1) << int(unit);
}

TEST(UString, ToPDFTextPicksPDFDocOrUtf16BE)
{
    UString doc(u"A\u2022");
    // A null buffer with no room asks for the size needed. Both characters have a PDFDocEncoding
    // byte, so the answer is one byte each.
    ASSERT_EQ(doc.ToPDFText(nullptr, 0), 2u);
    char out[8] = {};
    EXPECT_EQ(doc.ToPDFText(out, sizeof out), 2u);
    EXPECT_EQ(std::string(out, 2), "A\x80");
    EXPECT_EQ(doc.ToPDFText(out, 1), 1u);

    UString wide(u"A\u263A");
    // One character without a PDFDocEncoding byte switches the whole string to UTF-16BE: two bytes
    // of mark plus two units of two bytes make 6.
    ASSERT_EQ(wide.ToPDFText(nullptr, 0), 6u);
    EXPECT_EQ(wide.ToPDFText(out, 6), 6u);
    EXPECT_EQ(std::string(out, 6), std::string("\xFE\xFF\x00\x41\x26\x3A", 6));
    // The filler shows which bytes were left alone. With room for 5, the mark and one unit take 4
    // and the fifth must still be 0x55.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(wide.ToPDFText(out, 5), 4u);  // odd room: a whole unit only
    EXPECT_EQ(std::string(out, 5), std::string("\xFE\xFF\x00\x41\x55", 5));
    // A single byte cannot hold the mark, so nothing is written.
    EXPECT_EQ(wide.ToPDFText(out, 1), 0u);
    // A zero unit has no PDFDocEncoding byte.
    EXPECT_EQ(UString(std::u16string(u"a\0", 2)).ToPDFText(nullptr, 0), 6u);
}

TEST(UString, ToAsciiEscapesWholePiecesOnly)
{
    UString s(u"a\u00E9");
    EXPECT_EQ(s.ToAscii(), "a\\U00E9");
    // The letter takes one byte and the escape six (backslash, U and four hex digits), which makes
    // 7.
    EXPECT_EQ(s.ToAsciiBuffer(nullptr, 0), 7u);
    char out[8];
    std::memset(out, 0x55, sizeof out);
    // After the letter only four bytes are left for a six-byte escape, so it is left out whole.
    // The filler in out[1] also shows that no terminator is written.
    EXPECT_EQ(s.ToAsciiBuffer(out, 5), 1u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0x55);
    // Zero room with a real buffer returns 0, unlike the null buffer above, which returns the full
    // size.
    EXPECT_EQ(s.ToAsciiBuffer(out, 0), 0u);
    EXPECT_EQ(UString(u"\uABCD").ToAscii(), "\\UABCD");
}

TEST(UString, ToUtf32ReplacesBrokenPairs)
{
    // A high surrogate without its partner becomes 0x81 and takes the following unit with it, even
    // a zero. A low surrogate on its own is copied unchanged.
    struct Case {
        std::u16string units;
        std::u32string values;
    } cases[] = {
        {u"\U0001F600", U"\U0001F600"},
        {std::u16string{char16_t(0xD83D), u'A'}, std::u32string(1, 0x81)},  // both units consumed
        {std::u16string{char16_t(0xD83D), u'\0', u'B'}, std::u32string{0x81, U'B'}},
        {std::u16string{char16_t(0xDE00), u'A'}, std::u32string{0xDE00, U'A'}},
        {std::u16string{u'x', char16_t(0xD83D)}, std::u32string{U'x', 0x81}},
        {u"\uFFFE\uFFFF", U"\uFFFE\uFFFF"},
    };
    for (const auto& c : cases) {
        UString s(c.units);
        EXPECT_EQ(s.ToUtf32(), c.values);
    }
    char32_t one[1] = {};
    // The return value is the full count, 3, although only one value fits. It must not be taken as
    // the number of values written.
    EXPECT_EQ(UString(u"abc").ToUtf32Buffer(one, 1), 3u);
    EXPECT_EQ(one[0], U'a');
}

TEST(UString, ToUtf8RaisesOnBrokenSurrogatesAndCutsBuffers)
{
    // Broken surrogates raise here, whereas ToUtf32 replaces or copies them.
    EXPECT_THROW(UString(std::u16string(1, 0xDE00)).ToUtf8(), vqz::Common::Exception);
    EXPECT_THROW(UString(std::u16string{char16_t(0xD83D), u'A'}).ToUtf8(), vqz::Common::Exception);
    UString s(u"a\u20AC");
    EXPECT_EQ(s.ToUtf8Buffer(nullptr, 0), 4u);
    char out[4] = {};
    // This buffer form cuts by bytes and may end inside a character, unlike ToPDFText and
    // ToAsciiBuffer, which stop at a whole piece.
    EXPECT_EQ(s.ToUtf8Buffer(out, 2), 2u);  // cuts the euro sign
    EXPECT_EQ(std::string(out, 2), "a\xE2");
}

TEST(UString, SubStrConcatAndAssign)
{
    UString abc(u"abc");
    EXPECT_EQ(Units(abc.SubStr(1, -1)), u"bc");
    EXPECT_EQ(Units(abc.SubStr(0, 2)), u"ab");
    // A start equal to the length is allowed and gives an empty string; one past it throws. The
    // count may run beyond the end.
    EXPECT_TRUE(abc.SubStr(3, 5).IsEmpty());
    EXPECT_THROW(abc.SubStr(4, 1), std::out_of_range);
    EXPECT_THROW(abc.SubStr(-1, 1), std::out_of_range);

    UString out;
    abc.Concat(UString(u"de"), out);
    EXPECT_EQ(Units(out), u"abcde");
    // Here the string is left operand, right operand and destination at once, so its old text has
    // to survive until the result is complete.
    out.Concat(out, out);
    EXPECT_EQ(Units(out), u"abcdeabcde");

    // Offset 7 in "abcdeabcde" is the second c. The old buffer must stay readable until the copy
    // is done.
    out.Assign(out.CStr() + 7);  // the source lies inside the string
    EXPECT_EQ(Units(out), u"cde");
    EXPECT_THROW(out.Assign(nullptr), vqz::Common::Exception);
    EXPECT_THROW(UString(static_cast<const char16_t*>(nullptr)), vqz::Common::Exception);
    // The refused null assignment above must leave the previous text in place.
    EXPECT_EQ(Units(out), u"cde");
}

TEST(UString, LowerCaseDeltasFollowUnicode7)
{
    struct Case {
        uint32_t c;
        // The delta is the code minus its lower-case code, so it is subtracted to map: 'A' is 65 -
        // 97 = -32, and U+0130 is 304 - 105 = 199. Zero means there is no mapping.
        int32_t delta;
    } cases[] = {
        {'A', -32}, {'a', 0}, {'1', 0},
        {0x0130, 199},     // to U+0069
        {0x0178, 121},     // to U+00FF
        {0x1E9E, 7615},    // to U+00DF
        {0x2126, 7517},    // to U+03C9
        {0x10A0, -7264}, {0x10C5, -7264}, {0x10C7, -7264},
        {0x0531, -48}, {0x2C00, -48},  // Armenian, Glagolitic
        {0x037F, -116},    // added in 7.0
        {0xA7B0, 42258},   // added in 7.0
        {0x10400, -40}, {0x118A0, -32},
        {0x13A0, 0},       // Cherokee: lower-case letters came with 8.0
        {0xA7B2, 0},       // added in 8.0
        {0x1C90, 0},       // Georgian Mtavruli, 11.0
        {0x10C80, 0},      // Old Hungarian, 8.0
        {0x1E900, 0},      // Adlam, 9.0
        {0x01C5, -1},      // titlecase letter: it has a mapping
    };
    for (const auto& c : cases)
        EXPECT_EQ(vqz::Uni::LowerCaseDelta(c.c), c.delta) << std::hex << c.c;
}

TEST(UString, ToLowerMapsUpperCaseUnitsInPlace)
{
    UString s(u"ÀBC \u0130\u0178\u1E9E\u2126\u01C5\u13A0 xyz");
    s.ToLower();
    // U+01C5 stays as it is although LowerCaseDelta returns -1 for it: a titlecase letter is not
    // treated as upper case by ToLower.
    EXPECT_EQ(Units(s), u"àbc i\u00FF\u00DF\u03C9\u01C5\u13A0 xyz");
}

TEST(UString, CaseTableMatchesItsGenerator)
{
    // A missing tool fails the test instead of skipping it, and the assertion ends the test before
    // the script is started.
    ASSERT_TRUE(std::system("command -v python3 >/dev/null 2>&1") == 0 &&
                std::ifstream("/usr/share/unicode/UnicodeData.txt"))
        << "python3 or the Unicode Character Database (unicode-data) is missing (scripts/install-deps.sh installs it)";
    const auto root = std::filesystem::path(FOLIAN_TEST_DATA).parent_path().parent_path();
    // The path is put in single quotes for the shell below, so a directory name with spaces still
    // works.
    const std::string script = (root / "scripts" / "gen-unicode-case.py").string();
    EXPECT_EQ(std::system(("python3 '" + script + "' --check").c_str()), 0);
}
