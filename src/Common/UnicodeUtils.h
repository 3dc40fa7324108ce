// Unicode encoding converters (UTF-8, UTF-16, UTF-32 in host and swapped byte
// order) and the character-set classifier.
//
// "Nat" is the host's byte order (little-endian on the hosts we run on), "Swp"
// the reversed one (big-endian there). The converters are strict: malformed
// input throws vqz::Common::Exception with a fixed message, while input that
// ends inside a sequence, or output room that runs out, stops the conversion
// cleanly and reports how far it got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqz {
namespace Uni {

using UInt8 = uint8_t;
using UInt16 = uint16_t;
using UInt32 = uint32_t;

// ---- Single code points ---------------------------------------------------
// Each reports in `written` / `read` the units it wrote or read; 0 means the
// code point does not fit or is incomplete, never an error.

// `cpIn` is at least 0x80: writes its 2, 3 or 4 bytes, or nothing when they do
// not fit. Surrogates and values above 0x10FFFF throw.
void CodePoint_to_UTF8_Multi(UInt32 cpIn, UInt8* out, size_t room, size_t& written);
// `in` points at a lead byte of at least 0x80. Overlong forms are accepted.
void CodePoint_from_UTF8_Multi(const UInt8* in, size_t avail, UInt32& cp, size_t& read);

void CodePoint_to_UTF16Nat(UInt32 cpIn, UInt16* out, size_t room, size_t& written);
void CodePoint_to_UTF16Swp(UInt32 cpIn, UInt16* out, size_t room, size_t& written);
// `cpIn` is above 0xFFFF: writes the surrogate pair, or nothing when room < 2.
void CodePoint_to_UTF16Nat_Surrogate(UInt32 cpIn, UInt16* out, size_t room, size_t& written);
void CodePoint_to_UTF16Swp_Surrogate(UInt32 cpIn, UInt16* out, size_t room, size_t& written);

void CodePoint_from_UTF16Nat(const UInt16* in, size_t avail, UInt32& cp, size_t& read);
void CodePoint_from_UTF16Swp(const UInt16* in, size_t avail, UInt32& cp, size_t& read);
// `in` points at a surrogate unit.
void CodePoint_from_UTF16Nat_Surrogate(const UInt16* in, size_t avail, UInt32& cp, size_t& read);
void CodePoint_from_UTF16Swp_Surrogate(const UInt16* in, size_t avail, UInt32& cp, size_t& read);

// ---- Buffers ----------------------------------------------------------------
// (source, source length in source units, destination, destination room in
// destination units, out source units consumed, out destination units written)

void UTF8_to_UTF16Nat(const UInt8* src, size_t srcLen, UInt16* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF8_to_UTF16Swp(const UInt8* src, size_t srcLen, UInt16* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF8_to_UTF32Nat(const UInt8* src, size_t srcLen, UInt32* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF8_to_UTF32Swp(const UInt8* src, size_t srcLen, UInt32* dst, size_t dstRoom, size_t& consumed, size_t& written);

void UTF16Nat_to_UTF8(const UInt16* src, size_t srcLen, UInt8* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF16Swp_to_UTF8(const UInt16* src, size_t srcLen, UInt8* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF32Nat_to_UTF8(const UInt32* src, size_t srcLen, UInt8* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF32Swp_to_UTF8(const UInt32* src, size_t srcLen, UInt8* dst, size_t dstRoom, size_t& consumed, size_t& written);

void UTF16Nat_to_UTF32Nat(const UInt16* src, size_t srcLen, UInt32* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF16Nat_to_UTF32Swp(const UInt16* src, size_t srcLen, UInt32* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF16Swp_to_UTF32Nat(const UInt16* src, size_t srcLen, UInt32* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF16Swp_to_UTF32Swp(const UInt16* src, size_t srcLen, UInt32* dst, size_t dstRoom, size_t& consumed, size_t& written);

// Values up to 0xFFFF (surrogates included) are copied as single units.
void UTF32Nat_to_UTF16Nat(const UInt32* src, size_t srcLen, UInt16* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF32Nat_to_UTF16Swp(const UInt32* src, size_t srcLen, UInt16* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF32Swp_to_UTF16Nat(const UInt32* src, size_t srcLen, UInt16* dst, size_t dstRoom, size_t& consumed, size_t& written);
void UTF32Swp_to_UTF16Swp(const UInt32* src, size_t srcLen, UInt16* dst, size_t dstRoom, size_t& consumed, size_t& written);

// ---- Strings ----------------------------------------------------------------

// `out` is replaced by the native UTF-16 units of the UTF-8 text, two bytes per
// unit. A text ending in a truncated sequence throws "Incomplete Unicode at end
// of string" (after the complete part has been appended).
void ToUTF16Native(const UInt8* bytes, size_t count, std::string& out);
// The same, into a string of units.
void ToUTF16Native(const UInt8* bytes, size_t count, std::u16string& out);
// `out` is replaced by the UTF-8 bytes of the native UTF-16 text.
void FromUTF16Native(const UInt16* units, size_t count, std::string& out);

// ---- The converter table ------------------------------------------------------

template <typename S, typename D>
using BulkConverter = void (*)(const S*, size_t, D*, size_t, size_t&, size_t&);
using ToUTF16Converter = void (*)(UInt32, UInt16*, size_t, size_t&);
using FromUTF16Converter = void (*)(const UInt16*, size_t, UInt32&, size_t&);

// Entry points for every pair of encodings and byte orders. Each of the first
// six conversions has a native, a little-endian and a big-endian entry.
struct ConversionTable {
    ToUTF16Converter codepoint_to_utf16[3];
    FromUTF16Converter codepoint_from_utf16[3];
    BulkConverter<UInt8, UInt16> utf8_to_utf16[3];
    BulkConverter<UInt8, UInt32> utf8_to_utf32[3];
    BulkConverter<UInt16, UInt8> utf16_to_utf8[3];
    BulkConverter<UInt32, UInt8> utf32_to_utf8[3];
    BulkConverter<UInt16, UInt32> utf16le_to_utf32le, utf16le_to_utf32be, utf16be_to_utf32le, utf16be_to_utf32be;
    BulkConverter<UInt32, UInt16> utf32le_to_utf16le, utf32le_to_utf16be, utf32be_to_utf16le, utf32be_to_utf16be;
    // Index of the 16-bit half holding the low-order bits of a byte-swapped
    // 32-bit unit on this host.
    int swapped_low_half;
};
enum ByteOrderIndex { e_native = 0, e_little_endian = 1, e_big_endian = 2 };

// Fills the converter table; called once at SDK initialisation.
void InitConversionTables();
// The table filled by InitConversionTables (all null before).
const ConversionTable& GetConversionTable();

// ---- Character-set classifier -------------------------------------------------

// Number of Unicode block ranges the classifier knows.
constexpr int kCharsetBlockCount = 105;

struct CharsetInfo {
    int32_t m_charset = 0;      // Windows GDI character-set number
    UInt8 m_blocks[128] = {};   // per block range: whether the text uses it
};

// Classifies the text by the Unicode blocks it uses and picks a character set.
CharsetInfo& GetCharsetForText(CharsetInfo& result, const UInt16* units, size_t count);

} // namespace Uni
} // namespace vqz
