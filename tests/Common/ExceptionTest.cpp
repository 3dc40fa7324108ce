/*
 * Checks what an Exception records and how it prints: the failed condition, line, bare file name,
 * function, message and error code. Most tests build exceptions directly and compare the text
 * exactly, down to tabs and line breaks. Later ones throw, to show that BadAllocException keeps
 * its class when copied or rethrown, and that VQZ_CHECK fills the fields by itself. The last test
 * covers the function name parser that turns a full signature into a qualified name.
 */
#include "Common/Exception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using vqz::Common::BadAllocException;
using vqz::Common::Exception;

TEST(Exception, FileNameKeepsOnlyTheLastComponent)
{
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"Exception.cpp", "Exception.cpp"},
        {"src/Common/Exception.cpp", "Exception.cpp"},
        {"..\\Common\\Exception.cpp", "Exception.cpp"},
        {"a\\b/c.cpp", "c.cpp"},  // slash after backslash
        {"a/b\\c.cpp", "c.cpp"},  // backslash after slash
        {"a/b/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The cut is made after the last separator of either kind, so a path ending in a slash
        // gives an empty name.
        Exception e("cond", 1, c.path, "f", "msg", 0);
        EXPECT_EQ(e.GetFileName(), c.expected) << c.path;
    }
}

TEST(Exception, TextFormIsExact)
{
    // A string after the message makes it a format with arguments, and the error code stays 0.
    // With an integer there, as in the other tests, the number is the error code.
    Exception e("m_size<capacity()", 42, "..\\src\\Vec.cpp", "vqz::Common::Vec::push", "Out of %s", "room");
    EXPECT_STREQ(e.what(), "Out of room");
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_EQ(e.ToString(),
              "Exception: \n\t Message: Out of room\n\t Conditional expression: m_size<capacity()"
              "\n\t Filename   : Vec.cpp\n\t Function   : vqz::Common::Vec::push\n\t Linenumber : 42\n");
    std::ostringstream os;
    os << e;
    EXPECT_EQ(os.str(), e.ToString());
}

TEST(Exception, EmptyTextsAndNegativeLines)
{
    Exception empty("", 0, "", "", "", 0);
    EXPECT_EQ(empty.ToString(),
              "Exception: \n\t Message: \n\t Conditional expression: \n\t Filename   : "
              "\n\t Function   : \n\t Linenumber : 0\n");
    Exception negative("false", -7, "f.cpp", "g", "m", 3);
    EXPECT_NE(negative.ToString().find("Linenumber : -7\n"), std::string::npos);
    EXPECT_EQ(negative.GetErrorCode(), 3);
}

TEST(Exception, LongFormattedMessageIsWhole)
{
    // With the two brackets the message is 10002 characters long, so formatting into a small fixed
    // buffer would cut it short.
    const std::string big(10000, 'x');
    Exception e("false", 1, "f", "g", "<%s>", big.c_str());
    EXPECT_EQ(std::string(e.what()), "<" + big + ">");
}

TEST(Exception, BadAllocKeepsClassAndCodeWhenCopied)
{
    try {
        try {
            throw BadAllocException("false", 1, "f", "g", "Bad allocation", 12345);
        } catch (const BadAllocException& e) {
            // The copy is made from the derived type, so it keeps both type name and code; copying
            // into a plain Exception would slice it.
            BadAllocException copy(e);
            EXPECT_STREQ(copy.GetTypeName(), "BadAllocException");
            EXPECT_EQ(copy.GetErrorCode(), 12345);
            // A bare throw passes on the original object with its real type, which the outer
            // handler then finds behind std::exception.
            throw;
        }
    } catch (const std::exception& e) {
        const auto* sdk = dynamic_cast<const Exception*>(&e);
        ASSERT_NE(sdk, nullptr);
        EXPECT_STREQ(sdk->GetTypeName(), "BadAllocException");
    }
    Exception plain("false", 1, "f", "g", "m", 0);
    EXPECT_STREQ(plain.GetTypeName(), "unspecified");
}

namespace vqz {
namespace Sample {
// Two template arguments put commas, and often spaces, into the compiler's signature, which makes
// the function name harder to cut out.
template <class T, int N>
struct Holder {
    // The check throws when its condition is false. With N = 3, N < 0 fails and the message
    // becomes "value 3".
    void Fail(int) const { VQZ_CHECK(N < 0, "value %d", N); }
};
} // namespace Sample
} // namespace vqz

TEST(Exception, CheckMacroRecordsConditionAndQualifiedFunction)
{
    try {
        vqz::Sample::Holder<std::string, 3>().Fail(1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "value 3");
        EXPECT_EQ(e.GetConditionalExpression(), "N < 0");
        EXPECT_EQ(e.GetFileName(), "ExceptionTest.cpp");
        EXPECT_EQ(e.GetFunction().rfind("vqz::Sample::Holder<", 0), 0u) << e.GetFunction();
        // Compilers spell the template arguments differently, so only the start and the last six
        // characters, "::Fail", are compared.
        EXPECT_EQ(e.GetFunction().substr(e.GetFunction().size() - 6), "::Fail") << e.GetFunction();
    }
}

TEST(Exception, QualifiedFunctionNames)
{
    using vqz::Common::QualifiedFunctionName;
    EXPECT_EQ(QualifiedFunctionName("void vqz::Common::RecursiveSharedMutex::unlock()"),
              "vqz::Common::RecursiveSharedMutex::unlock");
    EXPECT_EQ(QualifiedFunctionName("int main(int, char**)"), "main");
    // The first pair of parentheses belongs to the operator's name and must stay; only the
    // parameter list after it is dropped.
    EXPECT_EQ(QualifiedFunctionName("bool vqz::A::operator()(int) const"), "vqz::A::operator()");
    // A constructor has no return type, so there is nothing to strip in front of the name.
    EXPECT_EQ(QualifiedFunctionName("vqz::A::A(int)"), "vqz::A::A");
}
