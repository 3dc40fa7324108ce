#include "Common/Exception.h"
#include "Common/UString.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using vqz::TextEncoding;
using vqz::UString;

namespace {

std::u16string Units(const UString& s) { return s.ToWString(); }

// The exception message of decoding `bytes` in `enc`, or "" when it succeeds.
std::string DecodeError(const std::string& bytes, int32_t length, TextEncoding enc)
{
    try {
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
        EXPECT_EQ(UString(c.a).Compare(UString(c.b)), c.expected);
        EXPECT_EQ(UString(c.b).Compare(UString(c.a)), -c.expected);
    }
    EXPECT_TRUE(UString(u"ab") < UString(u"abc"));
}
