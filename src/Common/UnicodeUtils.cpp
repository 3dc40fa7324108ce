/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and picks a Windows character set for a UTF-16
 * text. One loop drives the buffer conversions: a decoder turns source units into a code point and
 * an encoder writes it, with the byte order of 16-bit and 32-bit units fixed at compile time. The
 * string functions run that loop in fixed-size steps and append each result. The function table is
 * the only shared mutable state; its entries are null until InitConversionTables runs, but direct
 * calls do not need it. The classifier works apart from all this: it marks the Unicode blocks a
 * text uses, then the first matching rule decides.
 */
#include "Common/UnicodeUtils.h"

#include "Common/Exception.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace vqz {
namespace Uni {

namespace {

// The shift promotes v to int, so the cast is what drops the bits above 16: 0x20AC gives 0x20 |
// 0x20AC00, cut to 0xAC20.
inline UInt16 Swap16(UInt16 v) { return static_cast<UInt16>((v >> 8) | (v << 8)); }
inline UInt32 Swap32(UInt32 v) { return __builtin_bswap32(v); }

// Swapping is its own inverse, so the same helper serves both for reading stored units and for
// writing them.
template <bool Swapped> inline UInt16 Order16(UInt16 v) { return Swapped ? Swap16(v) : v; }
template <bool Swapped> inline UInt32 Order32(UInt32 v) { return Swapped ? Swap32(v) : v; }

inline bool IsSurrogate(UInt32 u) { return 0xD800 <= u && u <= 0xDFFF; }

// A check of the routines shared by both byte orders: the public routine
// passes its own name, which the exception reports.
#define VQZ_UNI_CHECK(cond, function, message)                                                 \
    do {                                                                                       \
        if (!(cond))                                                                           \
            throw Common::Exception::Format(#cond, __LINE__, __FILE__, function, "%s", message); \
    } while (0)

// Expects cpIn above 0xFFFF, because the subtraction below would wrap for smaller values. The
// range check comes before the room check, so a value above 0x10FFFF throws even when nothing
// could be written.
template <bool Swapped>
void ToUTF16Surrogate(UInt32 cpIn, UInt16* out, size_t room, size_t& written, const char* function,
                      const char* range_message)
{
    written = 0;
    VQZ_UNI_CHECK(cpIn <= 0x10FFFF, function, range_message);
    if (room < 2)
        return;
    // The ten high bits of cpIn - 0x10000 go into the first unit and the ten low bits into the
    // second. U+1F600 leaves 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
    // 0xDE00. The second line can skip the subtraction because 0x10000 has no bits in the low ten.
    out[0] = Order16<Swapped>(static_cast<UInt16>(0xD800 + ((cpIn - 0x10000) >> 10)));
    out[1] = Order16<Swapped>(static_cast<UInt16>(0xDC00 + (cpIn & 0x3FF)));
    written = 2;
}

template <bool Swapped>
void ToUTF16Unit(UInt32 cpIn, UInt16* out, size_t room, size_t& written, const char* function)
{
    written = 0;
    // Without room the value is not examined at all, so a surrogate passed with room 0 reports 0
    // units instead of throwing.
    if (room == 0)
        return;
    if (IsSurrogate(cpIn))
        VQZ_UNI_CHECK(false, function, "Bad UTF32 - surrogate code point");
    if (cpIn > 0xFFFF) {
        // Goes through the public pair routine, so an out-of-range value is reported under that
        // routine's name and message; the function argument here only labels the surrogate check.
        if (Swapped)
            CodePoint_to_UTF16Swp_Surrogate(cpIn, out, room, written);
        else
            CodePoint_to_UTF16Nat_Surrogate(cpIn, out, room, written);
        return;
    }
    out[0] = Order16<Swapped>(static_cast<UInt16>(cpIn));
    written = 1;
}

// Reads in[0] before looking at avail, so the caller must supply at least one unit, and that unit
// must be a surrogate: the first check only rules out values above 0xDBFF and would let an
// ordinary unit through.
template <bool Swapped>
void FromUTF16Surrogate(const UInt16* in, size_t avail, UInt32& cp, size_t& read, const char* function)
{
    read = 0;
    const UInt16 hiUnit = Order16<Swapped>(in[0]);
    VQZ_UNI_CHECK(hiUnit <= 0xDBFF, function, "Bad UTF16 - leading low surrogate");
    // A high surrogate at the very end is incomplete, not malformed: read stays 0 and cp is left
    // untouched, so a caller holding more input can retry from the same unit.
    if (avail < 2)
        return;
    const UInt16 loUnit = Order16<Swapped>(in[1]);
    VQZ_UNI_CHECK(!((loUnit < 0xDC00) || (0xDFFF < loUnit)), function, "Bad UTF16 - missing low surrogate");
    // Reverses the split made by ToUTF16Surrogate: 0xD83D and 0xDE00 give (0x3D << 10) | 0x200 =
    // 0xF600, and adding 0x10000 gives U+1F600.
    cp = ((UInt32(hiUnit & 0x3FF) << 10) | (loUnit & 0x3FF)) + 0x10000;
    read = 2;
}

template <bool Swapped>
void FromUTF16Unit(const UInt16* in, size_t avail, UInt32& cp, size_t& read)
{
    read = 0;
    if (avail == 0)
        return;
    // The unit must be put in host order before the surrogate test. A swapped 0xD83D is stored as
    // 0x3DD8, which would otherwise pass for an ordinary character.
    const UInt16 unit = Order16<Swapped>(in[0]);
    if (!IsSurrogate(unit)) {
        cp = unit;
        read = 1;
    } else if (Swapped) {
        CodePoint_from_UTF16Swp_Surrogate(in, avail, cp, read);
    } else {
        CodePoint_from_UTF16Nat_Surrogate(in, avail, cp, read);
    }
}

// The bulk converters: a decoder reads one code point from the source and an
// encoder writes it. Units that need no decoding (ASCII from and to UTF-8,
// non-surrogates from UTF-16, values up to 0xFFFF to UTF-16) take the inline
// fast path of each; everything else goes through the single-code-point
// routines, whose checks apply. Either side returning 0 (a truncated final
// sequence, no room for a whole code point) stops the conversion cleanly.

struct FromUTF8 {
    // Reads in[0] unconditionally; the loop condition in Bulk guarantees at least one byte. The
    // same holds for the other decoders and for the first destination unit in the encoders.
    static size_t Decode(const UInt8* in, size_t avail, UInt32& cp)
    {
        if (in[0] < 0x80) {
            cp = in[0];
            return 1;
        }
        size_t read = 0;
        CodePoint_from_UTF8_Multi(in, avail, cp, read);
        return read;
    }
};

template <bool Swapped>
struct FromUTF16 {
    static size_t Decode(const UInt16* in, size_t avail, UInt32& cp)
    {
        size_t read = 0;
        FromUTF16Unit<Swapped>(in, avail, cp, read);
        return read;
    }
};

template <bool Swapped>
struct FromUTF32 {
    // One unit is a whole code point, so this never returns 0 and needs no length. It does not
    // validate either: what happens to a surrogate or an oversized value is up to the encoder it
    // is paired with.
    static size_t Decode(const UInt32* in, size_t, UInt32& cp)
    {
        cp = Order32<Swapped>(in[0]);
        return 1;
    }
};

struct ToUTF8 {
    // UTF-8 rejects surrogate values and values above 0x10FFFF.
    static size_t Encode(UInt32 cp, UInt8* out, size_t room)
    {
        if (cp < 0x80) {
            out[0] = static_cast<UInt8>(cp);
            return 1;
        }
        size_t written = 0;
        CodePoint_to_UTF8_Multi(cp, out, room, written);
        return written;
    }
};

template <bool Swapped>
struct ToUTF16 {
    // Values up to 0xFFFF, surrogates included, are copied as single units
    // (from UTF-8 and UTF-16 no surrogate value arrives here).
    static size_t Encode(UInt32 cp, UInt16* out, size_t room)
    {
        if (cp <= 0xFFFF) {
            out[0] = Order16<Swapped>(static_cast<UInt16>(cp));
            return 1;
        }
        size_t written = 0;
        if (Swapped)
            CodePoint_to_UTF16Swp_Surrogate(cp, out, room, written);
        else
            CodePoint_to_UTF16Nat_Surrogate(cp, out, room, written);
        return written;
    }
};

template <bool Swapped>
struct ToUTF32 {
    // Writes the value unchecked. It is paired only with the UTF-8 and UTF-16 decoders, which have
    // already rejected surrogates and values above 0x10FFFF.
    static size_t Encode(UInt32 cp, UInt32* out, size_t)
    {
        out[0] = Order32<Swapped>(cp);
        return 1;
    }
};

// Converts whole code points until the source is used up, the destination is full or either side
// returns 0. If a check throws, consumed and written are not assigned, although dst may already
// hold converted units.
template <typename From, typename To, typename S, typename D>
void Bulk(const S* src, size_t srcLen, D* dst, size_t dstRoom, size_t& consumed, size_t& written)
{
    size_t i = 0, o = 0;
    while (i < srcLen && o < dstRoom) {
        UInt32 cp = 0;
        const size_t r = From::Decode(src + i, srcLen - i, cp);
        if (r == 0)
            break;
        const size_t w = To::Encode(cp, dst + o, dstRoom - o);
        if (w == 0)
            break;
        // Both positions move only after the code point has been read and written, so one that
        // does not fit stays unconsumed. With "A" and U+1F600 as UTF-8 and room for 2 UTF-16
        // units, the pair finds only one free unit: consumed is 1 and written is 1.
        i += r;
        o += w;
    }
    consumed = i;
    written = o;
}

ConversionTable g_conversion_table{};

} // namespace

// ---- Single code points ------------------------------------------------------

void CodePoint_to_UTF8_Multi(UInt32 cpIn, UInt8* out, size_t room, size_t& written)
{
    written = 0;
    // Both value checks precede the room check, so a bad code point throws even if the output is
    // already full.
    VQZ_CHECK(cpIn <= 0x10FFFF, "UTF32 codepoint is out of range");
    VQZ_CHECK(!((0xD800 <= cpIn) && (cpIn <= 0xDFFF)), "Bad UTF32 codepoint");
    // Lead bytes of 2, 3 and 4 bytes carry 5, 4 and 3 bits; each further byte 6.
    const size_t count = cpIn <= 0x7FF ? 2 : (cpIn <= 0xFFFF ? 3 : 4);
    if (room < count)
        return;
    static const UInt8 kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    // The lead byte takes the bits left above the six-bit groups, then the loop emits the groups
    // from high to low. U+20AC has count 3: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    out[0] = static_cast<UInt8>(kLeadMark[count] | (cpIn >> (6 * (count - 1))));
    for (size_t k = 1; k < count; ++k)
        out[k] = static_cast<UInt8>(0x80 | ((cpIn >> (6 * (count - 1 - k))) & 0x3F));
    written = count;
}

void CodePoint_from_UTF8_Multi(const UInt8* in, size_t avail, UInt32& cpOut, size_t& read)
{
    read = 0;
    if (avail == 0)
        return;
    // The number of leading one bits is the sequence length. An ASCII byte gives 0, a continuation
    // byte 1 and bytes from 0xF8 up at least 5, so the check below rejects all of them as lead
    // bytes.
    const int bytesNeeded = std::countl_one(in[0]);
    VQZ_CHECK(!((bytesNeeded < 2) || (bytesNeeded > 4)), "Invalid UTF8 sequence length");
    // Returns before looking at the continuation bytes, so E2 41 with nothing after it counts as
    // truncated; the bad second byte is reported only when a third byte is available.
    if (avail < static_cast<size_t>(bytesNeeded))
        return;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes,
    // so E2 contributes 0x2.
    UInt32 cp = in[0] & ((1u << (7 - bytesNeeded)) - 1);
    for (int k = 1; k < bytesNeeded; ++k) {
        const UInt8 inUnit = in[k];
        VQZ_CHECK(!( (inUnit & UInt8(0xC0)) != UInt8(0x80) ), "Invalid UTF8 data");
        cp = (cp << 6) | (inUnit & 0x3F);
    }
    // Overlong forms are accepted (C0 80 is U+0000).
    VQZ_CHECK(!((0xD800 <= cp) && (cp <= 0xDFFF)), "Bad UTF8 code point");
    // Needed because four bytes can carry up to 0x1FFFFF: F4 90 80 80 is well formed but decodes
    // to 0x110000. The output is assigned only after this last check, so a failure leaves the
    // caller's value as it was.
    VQZ_CHECK(cp <= 0x10FFFF, "UTF8 codepoint is out of range");
    cpOut = cp;
    read = static_cast<size_t>(bytesNeeded);
}

void CodePoint_to_UTF16Nat(UInt32 cpIn, UInt16* out, size_t room, size_t& written)
{
    ToUTF16Unit<false>(cpIn, out, room, written, "vqz::Uni::CodePoint_to_UTF16Nat");
}

void CodePoint_to_UTF16Swp(UInt32 cpIn, UInt16* out, size_t room, size_t& written)
{
    ToUTF16Unit<true>(cpIn, out, room, written, "vqz::Uni::CodePoint_to_UTF16Swp");
}

void CodePoint_to_UTF16Nat_Surrogate(UInt32 cpIn, UInt16* out, size_t room, size_t& written)
{
    ToUTF16Surrogate<false>(cpIn, out, room, written, "vqz::Uni::CodePoint_to_UTF16Nat_Surrogate",
                            "UTF32 codepoint is out of range");
}

void CodePoint_to_UTF16Swp_Surrogate(UInt32 cpIn, UInt16* out, size_t room, size_t& written)
{
    ToUTF16Surrogate<true>(cpIn, out, room, written, "vqz::Uni::CodePoint_to_UTF16Swp_Surrogate",
                           "Bad UTF32 - out of range");
}

void CodePoint_from_UTF16Nat(const UInt16* in, size_t avail, UInt32& cp, size_t& read)
{
    FromUTF16Unit<false>(in, avail, cp, read);
}

void CodePoint_from_UTF16Swp(const UInt16* in, size_t avail, UInt32& cp, size_t& read)
{
    FromUTF16Unit<true>(in, avail, cp, read);
}

void CodePoint_from_UTF16Nat_Surrogate(const UInt16* in, size_t avail, UInt32& cp, size_t& read)
{
    FromUTF16Surrogate<false>(in, avail, cp, read, "vqz::Uni::CodePoint_from_UTF16Nat_Surrogate");
}

void CodePoint_from_UTF16Swp_Surrogate(const UInt16* in, size_t avail, UInt32& cp, size_t& read)
{
    FromUTF16Surrogate<true>(in, avail, cp, read, "vqz::Uni::CodePoint_from_UTF16Swp_Surrogate");
}

// ---- Buffers --------------------------------------------------------------------

#define VQZ_UNI_BULK(name, From, To, S, D)                                                            \
    void name(const S* src, size_t srcLen, D* dst, size_t dstRoom, size_t& consumed, size_t& written) \
    {                                                                                                 \
        Bulk<From, To>(src, srcLen, dst, dstRoom, consumed, written);                                 \
    }

// Instantiates the loop for the sixteen pairs of differing encodings. The last two arguments must
// be the unit types of the chosen decoder and encoder, since Bulk passes its pointers straight to
// them.
VQZ_UNI_BULK(UTF8_to_UTF16Nat, FromUTF8, ToUTF16<false>, UInt8, UInt16)
VQZ_UNI_BULK(UTF8_to_UTF16Swp, FromUTF8, ToUTF16<true>, UInt8, UInt16)
VQZ_UNI_BULK(UTF8_to_UTF32Nat, FromUTF8, ToUTF32<false>, UInt8, UInt32)
VQZ_UNI_BULK(UTF8_to_UTF32Swp, FromUTF8, ToUTF32<true>, UInt8, UInt32)
VQZ_UNI_BULK(UTF16Nat_to_UTF8, FromUTF16<false>, ToUTF8, UInt16, UInt8)
VQZ_UNI_BULK(UTF16Swp_to_UTF8, FromUTF16<true>, ToUTF8, UInt16, UInt8)
VQZ_UNI_BULK(UTF32Nat_to_UTF8, FromUTF32<false>, ToUTF8, UInt32, UInt8)
VQZ_UNI_BULK(UTF32Swp_to_UTF8, FromUTF32<true>, ToUTF8, UInt32, UInt8)
VQZ_UNI_BULK(UTF16Nat_to_UTF32Nat, FromUTF16<false>, ToUTF32<false>, UInt16, UInt32)
VQZ_UNI_BULK(UTF16Nat_to_UTF32Swp, FromUTF16<false>, ToUTF32<true>, UInt16, UInt32)
VQZ_UNI_BULK(UTF16Swp_to_UTF32Nat, FromUTF16<true>, ToUTF32<false>, UInt16, UInt32)
VQZ_UNI_BULK(UTF16Swp_to_UTF32Swp, FromUTF16<true>, ToUTF32<true>, UInt16, UInt32)
VQZ_UNI_BULK(UTF32Nat_to_UTF16Nat, FromUTF32<false>, ToUTF16<false>, UInt32, UInt16)
VQZ_UNI_BULK(UTF32Nat_to_UTF16Swp, FromUTF32<false>, ToUTF16<true>, UInt32, UInt16)
VQZ_UNI_BULK(UTF32Swp_to_UTF16Nat, FromUTF32<true>, ToUTF16<false>, UInt32, UInt16)
VQZ_UNI_BULK(UTF32Swp_to_UTF16Swp, FromUTF32<true>, ToUTF16<true>, UInt32, UInt16)

#undef VQZ_UNI_BULK

// ---- Strings ----------------------------------------------------------------------

namespace {

// Converted in steps through a fixed local buffer and appended, so that no
// intermediate heap buffer is needed. `Out` is a byte string (two bytes per
// unit) or a string of 16-bit units.
template <typename Out>
void Utf8ToNativeUnits(const UInt8* bytes, size_t count, Out& out)
{
    constexpr size_t kStepUnits = 8192;
    // 2 when Out holds bytes and 1 when it holds 16-bit units, so sizes counted in units can be
    // turned into sizes of out.
    constexpr size_t kUnitSize = sizeof(UInt16) / sizeof(typename Out::value_type);
    out.clear();
    // An upper bound, so the resizes below do not reallocate: sequences of one to three bytes
    // become one unit and four bytes become two, never more units than bytes.
    out.reserve(kUnitSize * count);
    UInt16 step[kStepUnits];
    while (count > 0) {
        size_t consumed = 0, writeCount = 0;
        // A malformed sequence throws from inside this call, before the append, so out then holds
        // only the earlier full steps and not the valid text converted in this one.
        UTF8_to_UTF16Nat(bytes, count, step, kStepUnits, consumed, writeCount);
        // With thousands of free units, nothing written means a truncated
        // final sequence. Both overloads report as the public routine.
        if (!(writeCount>0))
            throw Common::Exception::Format("writeCount>0", __LINE__, __FILE__, "vqz::Uni::ToUTF16Native",
                                            "Incomplete Unicode at end of string");
        const size_t old = out.size();
        out.resize(old + kUnitSize * writeCount);
        std::memcpy(out.data() + old, step, writeCount * sizeof(UInt16));
        // A step can end one unit short when a surrogate pair does not fit in the last slot. The
        // pair is then not counted as consumed and starts the next step.
        bytes += consumed;
        count -= consumed;
    }
}

} // namespace

void ToUTF16Native(const UInt8* bytes, size_t count, std::string& out) { Utf8ToNativeUnits(bytes, count, out); }

void ToUTF16Native(const UInt8* bytes, size_t count, std::u16string& out) { Utf8ToNativeUnits(bytes, count, out); }

void FromUTF16Native(const UInt16* units, size_t count, std::string& out)
{
    constexpr size_t kStepBytes = 16384;
    out.clear();
    // Only a lower bound, unlike the reverse direction: a unit gives one to three bytes and a
    // surrogate pair four, so the string may still grow while appending.
    out.reserve(count);
    UInt8 step[kStepBytes];
    while (count > 0) {
        size_t consumed = 0, writeCount = 0;
        UTF16Nat_to_UTF8(units, count, step, kStepBytes, consumed, writeCount);
        // The buffer has room for any code point at the start of a step, so zero bytes means the
        // text ends in a lone high surrogate. One followed by some other unit throws earlier, from
        // the decoder.
        VQZ_CHECK(writeCount>0, "Incomplete Unicode at end of string");
        out.append(reinterpret_cast<const char*>(step), writeCount);
        units += consumed;
        count -= consumed;
    }
}

// ---- The converter table --------------------------------------------------------------

void InitConversionTables()
{
    // The little-endian entries below are bound to the Nat routines and the big-endian ones to the
    // Swp routines, which is correct only when the host itself is little-endian.
    static_assert(std::endian::native == std::endian::little,
                  "the native converters assume a little-endian host");
    ConversionTable& t = g_conversion_table;
    t.codepoint_to_utf16[e_native] = t.codepoint_to_utf16[e_little_endian] = CodePoint_to_UTF16Nat;
    t.codepoint_to_utf16[e_big_endian] = CodePoint_to_UTF16Swp;
    t.codepoint_from_utf16[e_native] = t.codepoint_from_utf16[e_little_endian] = CodePoint_from_UTF16Nat;
    t.codepoint_from_utf16[e_big_endian] = CodePoint_from_UTF16Swp;
    t.utf8_to_utf16[e_native] = t.utf8_to_utf16[e_little_endian] = UTF8_to_UTF16Nat;
    t.utf8_to_utf16[e_big_endian] = UTF8_to_UTF16Swp;
    t.utf8_to_utf32[e_native] = t.utf8_to_utf32[e_little_endian] = UTF8_to_UTF32Nat;
    t.utf8_to_utf32[e_big_endian] = UTF8_to_UTF32Swp;
    t.utf16_to_utf8[e_native] = t.utf16_to_utf8[e_little_endian] = UTF16Nat_to_UTF8;
    t.utf16_to_utf8[e_big_endian] = UTF16Swp_to_UTF8;
    t.utf32_to_utf8[e_native] = t.utf32_to_utf8[e_little_endian] = UTF32Nat_to_UTF8;
    t.utf32_to_utf8[e_big_endian] = UTF32Swp_to_UTF8;
    t.utf16le_to_utf32le = UTF16Nat_to_UTF32Nat;
    t.utf16le_to_utf32be = UTF16Nat_to_UTF32Swp;
    t.utf16be_to_utf32le = UTF16Swp_to_UTF32Nat;
    t.utf16be_to_utf32be = UTF16Swp_to_UTF32Swp;
    t.utf32le_to_utf16le = UTF32Nat_to_UTF16Nat;
    t.utf32le_to_utf16be = UTF32Nat_to_UTF16Swp;
    t.utf32be_to_utf16le = UTF32Swp_to_UTF16Nat;
    t.utf32be_to_utf16be = UTF32Swp_to_UTF16Swp;
    // Swapped, 0x000020AC lies in memory as 00 00 20 AC, so its low-order bits are in the second
    // 16-bit half.
    t.swapped_low_half = 1;
}

// Hands out the table itself, not a copy, so a reference taken before InitConversionTables sees
// the entries once they are filled.
const ConversionTable& GetConversionTable() { return g_conversion_table; }

// ---- Character-set classifier ---------------------------------------------------------------

namespace {

// Both ends are inclusive. The position of a range in kBlocks is also its index in m_blocks and in
// the rules of GetCharsetForText, so inserting or removing one shifts the numbers used there.
struct BlockRange {
    UInt16 first;
    UInt16 last;
};

// The Unicode blocks of the Basic Multilingual Plane the classifier knows,
// sorted and disjoint; the comments name the ones the decision reads.
const BlockRange kBlocks[kCharsetBlockCount] = {
    {0x0000, 0x007F},  // 0 Basic Latin
    {0x0080, 0x00FF},  // 1 Latin-1 Supplement
    {0x0100, 0x017F},  // 2 Latin Extended-A
    {0x0180, 0x024F},  // 3 Latin Extended-B
    {0x0250, 0x02AF}, {0x02B0, 0x02FF},  // 5 Spacing Modifier Letters
    {0x0300, 0x036F},  // 6 Combining Diacritical Marks
    {0x0370, 0x03FF},  // 7 Greek
    {0x0400, 0x04FF},  // 8 Cyrillic
    {0x0500, 0x052F}, {0x0530, 0x058F},
    {0x0590, 0x05FF},  // 11 Hebrew
    {0x0600, 0x06FF},  // 12 Arabic
    {0x0700, 0x074F}, {0x0780, 0x07BF}, {0x0900, 0x097F}, {0x0980, 0x09FF}, {0x0A00, 0x0A7F},
    {0x0A80, 0x0AFF}, {0x0B00, 0x0B7F}, {0x0B80, 0x0BFF}, {0x0C00, 0x0C7F}, {0x0C80, 0x0CFF},
    {0x0D00, 0x0D7F}, {0x0D80, 0x0DFF},
    {0x0E00, 0x0E7F},  // 25 Thai
    {0x0E80, 0x0EFF}, {0x0F00, 0x0FFF}, {0x1000, 0x109F}, {0x10A0, 0x10FF}, {0x1100, 0x11FF},
    {0x1200, 0x137F}, {0x13A0, 0x13FF}, {0x1400, 0x167F}, {0x1680, 0x169F}, {0x16A0, 0x16FF},
    {0x1700, 0x171F}, {0x1720, 0x173F}, {0x1740, 0x175F}, {0x1760, 0x177F}, {0x1780, 0x17FF},
    {0x1800, 0x18AF}, {0x1900, 0x194F}, {0x1950, 0x197F}, {0x19E0, 0x19FF}, {0x1D00, 0x1D7F},
    {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF},
    {0x2000, 0x206F},  // 48 General Punctuation
    {0x2070, 0x209F},
    {0x20A0, 0x20CF},  // 50 Currency Symbols
    {0x20D0, 0x20FF},
    {0x2100, 0x214F},  // 52 Letterlike Symbols
    {0x2150, 0x218F}, {0x2190, 0x21FF}, {0x2200, 0x22FF}, {0x2300, 0x23FF}, {0x2400, 0x243F},
    {0x2440, 0x245F}, {0x2460, 0x24FF}, {0x2500, 0x257F}, {0x2580, 0x259F}, {0x25A0, 0x25FF},
    {0x2600, 0x26FF}, {0x2700, 0x27BF}, {0x27C0, 0x27EF}, {0x27F0, 0x27FF}, {0x2800, 0x28FF},
    {0x2900, 0x297F}, {0x2980, 0x29FF}, {0x2A00, 0x2AFF}, {0x2B00, 0x2BFF}, {0x2E80, 0x2EFF},
    {0x2F00, 0x2FDF},  // 73 Kangxi Radicals
    {0x2FF0, 0x2FFF},
    {0x3000, 0x303F},  // 75 CJK Symbols and Punctuation
    {0x3040, 0x309F},  // 76 Hiragana
    {0x30A0, 0x30FF},  // 77 Katakana
    {0x3100, 0x312F},  // 78 Bopomofo
    {0x3130, 0x318F},  // 79 Hangul Compatibility Jamo
    {0x3190, 0x319F},
    {0x31A0, 0x31BF},  // 81 Bopomofo Extended
    {0x31F0, 0x31FF},  // 82 Katakana Phonetic Extensions
    {0x3200, 0x32FF},  // 83 Enclosed CJK Letters and Months
    {0x3300, 0x33FF},  // 84 CJK Compatibility
    {0x3400, 0x4DBF},  // 85 CJK Unified Ideographs Extension A
    {0x4DC0, 0x4DFF},
    {0x4E00, 0x9FFF},  // 87 CJK Unified Ideographs
    {0xA000, 0xA48F}, {0xA490, 0xA4CF},
    {0xAC00, 0xD7AF},  // 90 Hangul Syllables
    {0xD800, 0xDB7F}, {0xDB80, 0xDBFF}, {0xDC00, 0xDFFF},
    {0xE000, 0xF8FF},  // 94 Private Use Area
    {0xF900, 0xFAFF},  // 95 CJK Compatibility Ideographs
    {0xFB00, 0xFB4F}, {0xFB50, 0xFDFF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFE30, 0xFE4F},  // 100 CJK Compatibility Forms
    {0xFE50, 0xFE6F}, {0xFE70, 0xFEFF}, {0xFF00, 0xFFEF},
    {0xFFF0, 0xFFFF},  // 104 Specials
};

// These letters all lie in blocks 3 and 6, and those of the three lists below in block 2. The
// block tests in GetCharsetForText can therefore skip the scan without missing a match; a letter
// added from another block would need its block tested too.
const UInt16 kVietnamese[] = {0x01A0, 0x01A1, 0x01AF, 0x01B0, 0x0300, 0x0301, 0x0303, 0x0309, 0x0323};
const UInt16 kCentralEuropean[] = {0x010E, 0x010F, 0x011A, 0x011B, 0x0139, 0x013A, 0x013D, 0x013E,
                                   0x0147, 0x0148, 0x0150, 0x0151, 0x0154, 0x0155, 0x0158, 0x0159,
                                   0x015A, 0x015B, 0x015E, 0x015F, 0x0162, 0x0163, 0x0164, 0x0165,
                                   0x016E, 0x016F, 0x0170, 0x0171};
// 0x015E and 0x015F are also in kCentralEuropean, which is tested first, so alone they select 238.
// The other four letters are what lead to the Turkish result.
const UInt16 kTurkish[] = {0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F};
const UInt16 kBaltic[] = {0x0100, 0x0101, 0x0112, 0x0113, 0x0116, 0x0117, 0x0122, 0x0123,
                          0x012A, 0x012B, 0x012E, 0x012F, 0x0136, 0x0137, 0x013B, 0x013C,
                          0x0145, 0x0146, 0x014C, 0x014D, 0x0156, 0x0157, 0x015A, 0x015B,
                          0x016A, 0x016B, 0x0172, 0x0173};

// Compares raw units in host order and stops at the first match; an empty text matches nothing.
template <size_t N>
bool TextUsesAnyOf(const UInt16* units, size_t count, const UInt16 (&list)[N])
{
    for (size_t i = 0; i < count; ++i)
        for (UInt16 letter : list)
            if (units[i] == letter)
                return true;
    return false;
}

} // namespace

CharsetInfo& GetCharsetForText(CharsetInfo& result, const UInt16* units, size_t count)
{
    // Clears marks left by an earlier text, so a result object can be reused.
    result = CharsetInfo{};
    UInt8* flags = result.m_blocks;
    for (size_t i = 0; i < count; ++i) {
        // Works on units, not code points: a surrogate pair marks the surrogate blocks, which no
        // rule below reads, so such characters do not influence the choice.
        const UInt16 u = units[i];
        int low = 0, high = kCharsetBlockCount - 1;
        // Binary search, which relies on the ranges being sorted and disjoint. For 0x0416 it
        // probes 52, 25, 12, 5 and then 8, where it sets the flag. A unit in a gap between ranges,
        // such as 0x0750, ends the loop without setting one.
        while (low <= high) {
            const int middle = (low + high) / 2;
            if (u < kBlocks[middle].first) {
                high = middle - 1;
            } else if (u > kBlocks[middle].last) {
                low = middle + 1;
            } else {
                flags[middle] = 1;
                break;
            }
        }
    }

    auto any = [flags](std::initializer_list<int> indices) {
        for (int index : indices)
            if (flags[index])
                return true;
        return false;
    };

    int32_t charset = 0;  // ANSI_CHARSET
    // The first match wins, so the order carries meaning. A single private-use or Specials unit,
    // such as 0xFFFD, gives 0 whatever else the text holds. Hangul and Bopomofo come before the
    // ideographs they may be mixed with, so ideographs alone give 128 but together with Hangul
    // give 129. The Latin blocks come last because they also occur in texts of other scripts. An
    // empty text, or one using only blocks no rule reads, keeps 0.
    if (any({94, 104}))
        charset = 0;
    else if (any({90, 79}))
        charset = 129;  // HANGUL_CHARSET
    else if (any({78, 81}))
        charset = 136;  // CHINESEBIG5_CHARSET
    else if (any({73, 75, 76, 77, 82, 83, 84, 85, 87, 95, 100}))
        charset = 128;  // SHIFTJIS_CHARSET
    else if (flags[11])
        charset = 177;  // HEBREW_CHARSET
    else if (flags[8])
        charset = 204;  // RUSSIAN_CHARSET
    else if (flags[12])
        charset = 178;  // ARABIC_CHARSET
    else if (flags[7])
        charset = 161;  // GREEK_CHARSET
    else if (flags[25])
        charset = 222;  // THAI_CHARSET
    else if (any({3, 6}) && TextUsesAnyOf(units, count, kVietnamese))
        charset = 163;  // VIETNAMESE_CHARSET
    else if (flags[2] && TextUsesAnyOf(units, count, kCentralEuropean))
        charset = 238;  // EASTEUROPE_CHARSET
    else if (flags[2] && TextUsesAnyOf(units, count, kTurkish))
        charset = 162;  // TURKISH_CHARSET
    else if (flags[2] && TextUsesAnyOf(units, count, kBaltic))
        charset = 186;  // BALTIC_CHARSET
    else if (any({0, 1, 2, 5, 48, 50, 52}))
        charset = 1;  // DEFAULT_CHARSET
    result.m_charset = charset;
    return result;
}

} // namespace Uni
} // namespace vqz
