/*
 * Builds the SDK's exceptions, renders them as text and shortens compiler signatures to function
 * names. The constructors and Format all end in Init, which copies the texts into the object, so
 * the caller's strings need only last until construction is done. The printf-style routes first
 * run FormatMessage, then pass on a finished string.
 */
#include "Common/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <vector>

namespace vqz {
namespace Common {

namespace {

// Keeps what follows the last '\' or '/', whichever comes later.
std::string LastPathComponent(std::string name)
{
    const auto back = name.rfind('\\');
    const auto fwd = name.rfind('/');
    std::string::size_type pos = std::string::npos;
    // With both separators present the later one wins: "src\Common/X.cpp" has them at 3 and 10 and
    // gives "X.cpp".
    if (back != std::string::npos && fwd != std::string::npos)
        pos = back > fwd ? back : fwd;
    else if (back != std::string::npos)
        pos = back;
    else
        pos = fwd;
    if (pos != std::string::npos)
        name.erase(0, pos + 1);
    return name;
}

} // namespace

Exception::Exception(const char* cond_expr, int32_t line, const char* filename,
                     const char* function, const char* message, int32_t error_code)
{
    // The message is stored literally here, so a '%' in it is not interpreted.
    Init(cond_expr, line, filename, function, message ? message : "", error_code);
}

namespace {

std::string FormatMessage(const char* format, va_list args)
{
    // vsnprintf consumes its argument list, so the measuring pass uses a copy and leaves args
    // fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message;
    // A negative n reports an encoding error; then, as for an empty result, the message stays
    // empty.
    if (n > 0) {
        // The extra byte is for the terminator: "Value 300" measures 9, needs a buffer of 10 and
        // is stored as 9 characters.
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        message.assign(buf.data(), static_cast<size_t>(n));
    }
    return message;
}

} // namespace

Exception::Exception(const char* cond_expr, int32_t line, const char* filename,
                     const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = FormatMessage(format, args);
    va_end(args);
    Init(cond_expr, line, filename, function, std::move(message), 0);
}

Exception Exception::Format(const char* cond_expr, int32_t line, const char* filename,
                            const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = FormatMessage(format, args);
    va_end(args);
    // The NoFormat tag selects the constructor that takes finished text, so a '%' brought in by an
    // argument is not formatted again.
    return Exception(NoFormat{}, cond_expr, line, filename, function, std::move(message), 0);
}

Exception::Exception(NoFormat, const char* cond_expr, int32_t line, const char* filename,
                     const char* function, std::string message, int32_t error_code)
{
    Init(cond_expr, line, filename, function, std::move(message), error_code);
}

void Exception::Init(const char* cond_expr, int32_t line, const char* filename,
                     const char* function, std::string message, int32_t error_code)
{
    m_msg = std::move(message);
    // Null texts become empty strings, since building a std::string from a null pointer is
    // undefined.
    m_cond_expr = cond_expr ? cond_expr : "";
    m_filename = LastPathComponent(filename ? filename : "");
    m_function = function ? function : "";
    m_linenumber = line;
    m_error_code = error_code;
}

Exception::~Exception() = default;

// The pointer refers to m_msg, so it is valid only while this exception object lives and is not
// assigned to.
const char* Exception::what() const noexcept { return m_msg.c_str(); }

const char* Exception::GetTypeName() const { return "unspecified"; }

std::string Exception::ToString() const
{
    std::string s;
    s.reserve(96 + m_msg.size() + m_cond_expr.size() + m_filename.size() + m_function.size());
    s += "Exception: ";
    s += "\n\t Message: ";
    s += m_msg;
    s += "\n\t Conditional expression: ";
    s += m_cond_expr;
    s += "\n\t Filename   : ";
    s += m_filename;
    s += "\n\t Function   : ";
    s += m_function;
    s += "\n\t Linenumber : ";
    s += std::to_string(m_linenumber);
    s += "\n";
    return s;
}

std::ostream& operator<<(std::ostream& os, const Exception& e) { return os << e.ToString(); }

const char* BadAllocException::GetTypeName() const { return "BadAllocException"; }

std::string QualifiedFunctionName(const char* pretty)
{
    if (!pretty)
        return {};
    std::string s(pretty);
    // Cut the parameter list: the first '(' at template depth 0 that is not
    // part of "operator()".
    int depth = 0;
    // A '>' at depth 0, as in "operator>", is ignored, so the depth never goes negative.
    std::string::size_type paren = std::string::npos;
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            // Skips the "()" of a call operator, so that "a::F::operator()(int)" is cut at its
            // second '(' and gives "a::F::operator()".
            if (i >= 8 && s.compare(i - 8, 8, "operator") == 0 && i + 1 < s.size() && s[i + 1] == ')') {
                ++i;
                continue;
            }
            paren = i;
            break;
        }
    }
    // This cut must come before the search for the return type: in "void a::f(int, long) const"
    // the last space would otherwise lie after the name. It also removes trailing qualifiers.
    if (paren != std::string::npos)
        s.erase(paren);
    // Drop the return type: everything up to the last space at template depth 0.
    depth = 0;
    // Spaces inside template arguments do not count: "std::map<int, long> a::f" gives "a::f". A
    // constructor has no return type and so no such space, and its name is kept whole.
    std::string::size_type space = std::string::npos;
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
            space = i;
    }
    if (space != std::string::npos)
        s.erase(0, space + 1);
    return s;
}

} // namespace Common
} // namespace vqz
