// UString: decoding of byte encodings and the conversions to UTF-8, UTF-32,
// escaped ASCII and PDF text strings.
#include "Common/UString.h"

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace vqz {

namespace {

using Table = std::array<char16_t, 256>;

// PDFDocEncoding to Unicode. Codes the encoding leaves undefined give U+FFFD;
// byte 0 gives 0.
constexpr Table MakePDFDocTable()
{
    Table t{};
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<char16_t>(b);
    for (int b = 0x01; b <= 0x17; ++b)
        if (b != 0x09 && b != 0x0A && b != 0x0D)
            t[b] = 0xFFFD;
    const char16_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (int k = 0; k < 8; ++k)
        t[0x18 + k] = accents[k];
    t[0x7F] = 0xFFFD;
    const char16_t high[32] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80..87
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 88..8F
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 90..97
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,  // 98..9F
    };
    for (int k = 0; k < 32; ++k)
        t[0x80 + k] = high[k];
    t[0xA0] = 0x20AC;
    t[0xAD] = 0xFFFD;
    return t;
}

// Windows code page 1252 to Unicode; its unassigned codes give U+FFFD.
constexpr Table MakeWinAnsiTable()
{
    Table t{};
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<char16_t>(b);
    const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  // 88..8F
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,  // 98..9F
    };
    for (int k = 0; k < 32; ++k)
        t[0x80 + k] = high[k];
    return t;
}

constexpr Table kPDFDocToUnicode = MakePDFDocTable();
constexpr Table kWinAnsiToUnicode = MakeWinAnsiTable();

// Bytes through a table; the first byte mapped to 0 (byte 0) ends the copy,
// the remaining units staying zero.
void DecodeTable(std::u16string& body, const uint8_t* bytes, size_t len, const Table& table)
{
    body.assign(len, u'\0');
    for (size_t i = 0; i < len; ++i) {
        const char16_t unit = table[bytes[i]];
        if (unit == 0)
            break;
        body[i] = unit;
    }
}

// Units of two bytes from `bytes` on; an odd trailing byte is ignored and a
// zero unit ends the copy.
void DecodeUtf16(std::u16string& body, const uint8_t* bytes, size_t len, bool big_endian)
{
    const size_t n = len / 2;
    body.assign(n, u'\0');
    for (size_t i = 0; i < n; ++i) {
        const uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
        const char16_t unit = big_endian ? static_cast<char16_t>(first << 8 | second)
                                         : static_cast<char16_t>(second << 8 | first);
        if (unit == 0)
            break;
        body[i] = unit;
    }
}

const Uni::UInt16* Units(const std::u16string& s)
{
    // char16_t and uint16_t share size and representation.
    static_assert(sizeof(char16_t) == sizeof(Uni::UInt16));
    return reinterpret_cast<const Uni::UInt16*>(s.data());
}

struct LowerCaseRun {
    uint32_t first;
    uint32_t last;
    uint32_t step;
    int32_t delta;
    bool upper;
};

#include "Common/LowerCaseTable.inc"

// The run holding code point c, or null.
const LowerCaseRun* FindLowerCaseRun(uint32_t c)
{
    const auto* end = std::end(kLowerCaseRuns);
    const auto* it = std::upper_bound(std::begin(kLowerCaseRuns), end, c,
                                      [](uint32_t value, const LowerCaseRun& run) { return value < run.first; });
    if (it == std::begin(kLowerCaseRuns))
        return nullptr;
    --it;
    if (c > it->last || (c - it->first) % it->step != 0)
        return nullptr;
    return it;
}

} // namespace

int32_t Uni::LowerCaseDelta(uint32_t c)
{
    const LowerCaseRun* run = FindLowerCaseRun(c);
    return run ? run->delta : 0;
}

UString& UString::ToLower()
{
    // Upper case is judged by the Uppercase property (the C library's
    // classification knows only ASCII letters in the C locale), so titlecase
    // letters such as U+01C5 stay as they are.
    for (char16_t& unit : *mp_impl) {
        const LowerCaseRun* run = FindLowerCaseRun(unit);
        if (run && run->upper)
            unit = static_cast<char16_t>(unit - run->delta);
    }
    return *this;
}

void IMPL_VQZ_UStringAssignAscii(UString& str, const char* buf, int32_t buf_sz, TextEncoding enc)
{
    std::u16string& body = *str.mp_impl;
    body.clear();
    VQZ_CHECK(buf, "%s", "");
    const auto* bytes = reinterpret_cast<const uint8_t*>(buf);

    size_t len = 0;
    if ((enc == e_ascii || enc == e_utf8) && buf_sz < 0) {
        len = std::strlen(buf);
    } else {
        VQZ_CHECK(buf_sz>-1, "Buffer size is negative");
        len = static_cast<size_t>(buf_sz);
    }

    switch (enc) {
    case e_ascii:
    case e_bytes:
        body.assign(len, u'\0');
        for (size_t i = 0; i < len && bytes[i] != 0; ++i)
            body[i] = bytes[i];
        break;
    case e_pdfdoc:
        DecodeTable(body, bytes, len, kPDFDocToUnicode);
        break;
    case e_winansi:
        DecodeTable(body, bytes, len, kWinAnsiToUnicode);
        break;
    case e_pdftext:
        if (len >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
            DecodeUtf16(body, bytes + 2, len - 2, true);
        else if (len >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
            DecodeUtf16(body, bytes + 2, len - 2, false);
        else
            DecodeTable(body, bytes, len, kPDFDocToUnicode);
        break;
    case e_utf16be: {
        // Only the big-endian mark is skipped; FF FE reads as the unit U+FFFE.
        const size_t skip = (len >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) ? 2 : 0;
        DecodeUtf16(body, bytes + skip, len - skip, true);
        break;
    }
    case e_utf8: {
        Uni::ToUTF16Native(bytes, len, body);
        break;
    }
    default:
        break;  // no encoding: the string stays empty
    }
}

int UnicodeToPDFDoc(char16_t unit)
{
    if (unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0x7E) ||
        (unit >= 0xA1 && unit <= 0xAC) || (unit >= 0xAE && unit <= 0xFF))
        return unit;
    // The remaining defined codes: the accents 0x18..0x1F, 0x80..0x9E and the euro at 0xA0.
    for (int b = 0x18; b <= 0xA0; ++b) {
        if ((b > 0x1F && b < 0x80) || b == 0x9F)
            continue;
        if (kPDFDocToUnicode[b] == unit)
            return b;
    }
    return -1;
}

std::string UString::ToUtf8() const
{
    std::string out(ToUtf8Buffer(nullptr, 0), '\0');
    ToUtf8Buffer(out.data(), out.size());
    return out;
}

size_t UString::ToUtf8Buffer(char* buffer, size_t size) const
{
    // Converted in steps through a local buffer, so that measuring needs no heap.
    constexpr size_t kStepBytes = 4096;
    uint8_t step[kStepBytes];
    const Uni::UInt16* units = Units(*mp_impl);
    size_t left = mp_impl->size();
    size_t total = 0, copied = 0;
    while (left > 0) {
        size_t consumed = 0, writeCount = 0;
        Uni::UTF16Nat_to_UTF8(units, left, step, kStepBytes, consumed, writeCount);
        VQZ_CHECK(writeCount>0, "Incomplete Unicode at end of string");
        if (buffer && copied < size) {
            const size_t n = std::min(writeCount, size - copied);
            std::memcpy(buffer + copied, step, n);
            copied += n;
        }
        total += writeCount;
        units += consumed;
        left -= consumed;
    }
    return buffer ? copied : total;
}

std::u32string UString::ToUtf32() const
{
    std::u32string out(ToUtf32Buffer(nullptr, 0), U'\0');
    ToUtf32Buffer(out.data(), out.size());
    return out;
}

size_t UString::ToUtf32Buffer(char32_t* buffer, size_t count) const
{
    // A high surrogate without a low surrogate after it is given as this value.
    constexpr char32_t kBrokenPair = 0x81;
    const std::u16string& s = *mp_impl;
    const size_t n = s.size();
    size_t total = 0;
    auto put = [&](char32_t value) {
        if (buffer && total < count)
            buffer[total] = value;
        ++total;
    };
    for (size_t i = 0; i < n;) {
        const char16_t u = s[i];
        if (u < 0xD800 || u > 0xDBFF) {
            put(u);
            i += 1;
        } else if (i + 1 == n) {
            put(kBrokenPair);
            i += 1;
        } else if (s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) {
            put(kBrokenPair);  // the following unit (a zero unit too) is consumed with it
            i += 2;
        } else {
            put(((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00) + 0x10000);
            i += 2;
        }
    }
    return total;
}

std::string UString::ToAscii() const
{
    std::string out(ToAsciiBuffer(nullptr, 0), '\0');
    ToAsciiBuffer(out.data(), out.size());
    return out;
}

size_t UString::ToAsciiBuffer(char* buffer, size_t size) const
{
    static const char kHex[] = "0123456789ABCDEF";
    if (!buffer) {
        size_t needed = mp_impl->size();
        for (char16_t u : *mp_impl)
            if (u >= 128)
                needed += 5;
        return needed;
    }
    size_t written = 0;
    for (char16_t u : *mp_impl) {
        if (u < 128) {
            if (size - written < 1)
                break;
            buffer[written++] = static_cast<char>(u);
        } else {
            if (size - written < 6)
                break;
            buffer[written++] = '\\';
            buffer[written++] = 'U';
            buffer[written++] = kHex[(u >> 12) & 0xF];
            buffer[written++] = kHex[(u >> 8) & 0xF];
            buffer[written++] = kHex[(u >> 4) & 0xF];
            buffer[written++] = kHex[u & 0xF];
        }
    }
    return written;
}

size_t UString::ToPDFText(char* buffer, size_t size) const
{
    const std::u16string& s = *mp_impl;
    bool pdfdoc = true;
    for (char16_t u : s) {
        if (UnicodeToPDFDoc(u) < 0) {
            pdfdoc = false;
            break;
        }
    }
    if (pdfdoc) {
        if (!buffer)
            return s.size();
        const size_t n = std::min(size, s.size());
        for (size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<char>(UnicodeToPDFDoc(s[i]));
        return n;
    }
    // UTF-16BE with its byte-order mark.
    if (!buffer)
        return 2 * s.size() + 2;
    if (size < 2)
        return 0;
    size &= ~size_t(1);
    buffer[0] = static_cast<char>(0xFE);
    buffer[1] = static_cast<char>(0xFF);
    size_t written = 2;
    for (size_t i = 0; i < s.size() && written + 2 <= size; ++i) {
        buffer[written++] = static_cast<char>(s[i] >> 8);
        buffer[written++] = static_cast<char>(s[i] & 0xFF);
    }
    return written;
}

} // namespace vqz
