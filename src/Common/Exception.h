// The one error type of the SDK.
//
// Every failed check throws a vqz::Common::Exception (or a subclass) by value.
// It carries the message, the source text of the failed condition, the source
// file name (its last component only), the raising function, the line and an
// integer code, and renders itself in a fixed multi-line text form.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

namespace vqz {
namespace Common {

class Exception : public std::exception {
public:
    // Main constructor: condition, line, file, function, message, code.
    Exception(const char* cond_expr, int32_t line, const char* filename, const char* function,
              const char* message, int32_t error_code);

    // printf-style constructor: condition, line, file, function, format, arguments.
    // The message is never truncated; the error code is 0.
    Exception(const char* cond_expr, int32_t line, const char* filename, const char* function,
              const char* format, ...) __attribute__((format(printf, 6, 7)));

    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    const char* what() const noexcept override;
    virtual const char* GetTypeName() const;

    // "Exception: \n\t Message: ...\n\t Conditional expression: ...\n\t Filename   : ...
    //  \n\t Function   : ...\n\t Linenumber : N\n"
    std::string ToString() const;

    // The one formatting routine behind VQZ_THROW and VQZ_CHECK: always
    // printf-style, whatever the arguments (a single int argument would
    // otherwise pick the main constructor).
    static Exception Format(const char* cond_expr, int32_t line, const char* filename,
                            const char* function, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    const std::string& GetMessage() const { return m_msg; }
    const std::string& GetConditionalExpression() const { return m_cond_expr; }
    const std::string& GetFileName() const { return m_filename; }
    const std::string& GetFunction() const { return m_function; }
    int32_t GetLineNumber() const { return m_linenumber; }
    int32_t GetErrorCode() const { return m_error_code; }

protected:
    struct NoFormat {};
    Exception(NoFormat, const char* cond_expr, int32_t line, const char* filename,
              const char* function, std::string message, int32_t error_code);

private:
    void Init(const char* cond_expr, int32_t line, const char* filename, const char* function,
              std::string message, int32_t error_code);

    std::string m_msg;
    std::string m_cond_expr;
    std::string m_filename;
    std::string m_function;
    int32_t m_linenumber = 0;
    int32_t m_error_code = 0;
};

std::ostream& operator<<(std::ostream& os, const Exception& e);

// Raised when memory cannot be had; the error code is the requested byte count
// (clamped to 32 bits).
class BadAllocException : public Exception {
public:
    BadAllocException(const char* cond_expr, int32_t line, const char* filename,
                      const char* function, const char* message, int32_t error_code)
        : Exception(cond_expr, line, filename, function, message, error_code) {}
    BadAllocException(const BadAllocException&) = default;
    const char* GetTypeName() const override;
};

// Reduces a compiler's pretty function signature ("void a::b::f(int) const")
// to the qualified name ("a::b::f"). Template arguments are kept.
std::string QualifiedFunctionName(const char* pretty);

} // namespace Common

namespace FT {
// FreeType failures; the error code is FreeType's error number.
class FreeTypeException : public Common::Exception {
public:
    using Common::Exception::Exception;
    FreeTypeException(const FreeTypeException&) = default;
};
} // namespace FT
} // namespace vqz

#define VQZ_FUNCTION_NAME (::vqz::Common::QualifiedFunctionName(__PRETTY_FUNCTION__).c_str())

// Throws an SDK exception with condition text "false".
#define VQZ_THROW(...) \
    throw ::vqz::Common::Exception::Format("false", __LINE__, __FILE__, VQZ_FUNCTION_NAME, __VA_ARGS__)

// Throws an SDK exception whose condition text is `cond` as written, when it fails.
#define VQZ_CHECK(cond, ...)                                                                      \
    do {                                                                                          \
        if (!(cond))                                                                              \
            throw ::vqz::Common::Exception::Format(#cond, __LINE__, __FILE__, VQZ_FUNCTION_NAME,  \
                                                   __VA_ARGS__);                                  \
    } while (0)

// Throws BadAllocException with the byte count as code.
#define VQZ_THROW_BAD_ALLOC(bytes)                                                                \
    throw ::vqz::Common::BadAllocException(                                                       \
        "false", __LINE__, __FILE__, VQZ_FUNCTION_NAME, "Bad allocation",                         \
        static_cast<int32_t>((bytes) > 0x7fffffffULL ? 0x7fffffff : (bytes)))
