// The SDK's Unicode string.
//
// A UString holds text as UTF-16 code units (char16_t) in host byte order and
// is the type in which file paths, PDF text strings, font names and other texts
// travel between the layers. Units are stored as given: a surrogate pair is
// two units, an unpaired surrogate stays in the string, and zero units may
// appear before the end (the length counts them; the zero-terminated view from
// CStr() ends at the first of them).
//
// A UString is built from wide strings, UTF-8, or bytes in one of the
// encodings of TextEncoding, and converts back to UTF-8, UTF-32, escaped
// ASCII and the bytes of a PDF text string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqz {

// Byte encodings accepted when a UString is built from bytes.
enum TextEncoding : int32_t {
    e_ascii = 0,    // one unit per byte (0x80..0xFF give U+0080..U+00FF); negative length: zero-terminated
    e_pdfdoc = 1,   // PDFDocEncoding
    e_winansi = 2,  // Windows code page 1252
    e_pdftext = 3,  // PDF text string: UTF-16BE after FE FF, UTF-16LE after FF FE, else PDFDocEncoding
    e_utf16be = 4,  // UTF-16 big-endian; a leading FE FF is skipped
    e_utf8 = 5,     // UTF-8 (strict); negative length: zero-terminated
    e_bytes = 6,    // as e_ascii, but a negative length is rejected
    // Values of 7 and above name no encoding: the string stays empty.
};

class UString {
public:
    using Unicode = char16_t;

    UString();
    UString(const UString& other);
    UString(UString&& other) noexcept;
    // The units up to the first zero unit; a null `value` throws.
    explicit UString(const Unicode* value);
    // All units of `value`, zero units included.
    UString(const std::u16string& value);
    // Decodes `buf_sz` bytes (or, where the encoding allows, a negative size
    // for zero-terminated bytes) in the given encoding. Throws
    // vqz::Common::Exception for a null buffer, a rejected negative size and
    // malformed UTF-8.
    UString(const char* buf, int32_t buf_sz, TextEncoding enc);
    // The bytes of `utf8` as UTF-8.
    UString(const std::string& utf8);
    // A string of the single unit `unit`.
    explicit UString(Unicode unit);
    ~UString();

    UString& operator=(const UString& other);
    UString& operator=(UString&& other) noexcept;

    // Replaces the units by the zero-terminated units at `value`, which may lie
    // inside this string. An impossible length throws std::length_error, a
    // null `value` vqz::Common::Exception.
    UString& Assign(const Unicode* value);

    int32_t GetLength() const;
    bool IsEmpty() const;
    // The zero-terminated units; valid until the string changes.
    const Unicode* CStr() const;
    std::u16string ToWString() const;

    // At most `count` units from `start` (a negative count: all to the end).
    // A start beyond the length, or a negative one, throws std::out_of_range.
    UString SubStr(int32_t start, int32_t count = -1) const;

    // -1, 0 or 1, comparing units as unsigned 16-bit numbers; a proper prefix
    // is less than the longer string.
    int Compare(const UString& other) const;
    // out = this followed by other.
    void Concat(const UString& other, UString& out) const;
    UString operator+(const UString& other) const;

    bool operator==(const UString& other) const { return Compare(other) == 0; }
    bool operator!=(const UString& other) const { return Compare(other) != 0; }
    bool operator<(const UString& other) const { return Compare(other) < 0; }

    // UTF-8 bytes without terminator. A malformed surrogate throws.
    std::string ToUtf8() const;
    // With a null buffer: the full byte count. Otherwise copies at most `size`
    // bytes (possibly cutting a sequence) and returns how many it copied.
    size_t ToUtf8Buffer(char* buffer, size_t size) const;

    // Code points; a high surrogate without its low surrogate gives 0x81, a
    // lone low surrogate its own value.
    std::u32string ToUtf32() const;
    // Writes at most `count` values (none with a null buffer) and returns the
    // total number of values.
    size_t ToUtf32Buffer(char32_t* buffer, size_t count) const;

    // Units below 128 as themselves, others as "\UXXXX" (upper-case hex).
    std::string ToAscii() const;
    // With a null buffer: the full byte count. Otherwise writes only whole
    // pieces that fit in `size` bytes and returns the bytes written.
    size_t ToAsciiBuffer(char* buffer, size_t size) const;

    // The bytes of a PDF text string: PDFDocEncoding when every unit has a
    // code there, else FE FF and UTF-16BE. With a null buffer: the size needed.
    // Otherwise writes at most `size` bytes and returns the bytes written.
    size_t ToPDFText(char* buffer, size_t size) const;

    // Lower-cases the string in place (simple mappings, 16-bit units only).
    UString& ToLower();

private:
    struct NoBody {};
    explicit UString(NoBody);

    friend void IMPL_VQZ_UStringAssignAscii(UString& str, const char* buf, int32_t buf_sz,
                                            TextEncoding enc);

    std::u16string* mp_impl = nullptr;  // always non-null in a constructed string
    bool m_owns = true;                 // whether the destructor frees mp_impl
};

// Replaces the units of `str` with `buf_sz` bytes of `buf` decoded in `enc`.
void IMPL_VQZ_UStringAssignAscii(UString& str, const char* buf, int32_t buf_sz, TextEncoding enc);

// The PDFDocEncoding byte of a unit, or -1 when it has none (U+0000 included).
int UnicodeToPDFDoc(char16_t unit);

namespace Uni {
// c - lower(c) for the simple lower-case mapping of code point c, 0 when c has
// none (also for characters newer than the table's Unicode version).
int32_t LowerCaseDelta(uint32_t c);
} // namespace Uni

} // namespace vqz
