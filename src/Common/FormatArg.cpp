#include "Common/FormatArg.h"

#include "Common/Exception.h"
#include "Common/SmallAlignedArray.h"
#include "Common/StdStringStream.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace vqz {

namespace {

// Default formats by kind; only kinds 1 to 4 read theirs.
constexpr const char* kDefaultFormats[FormatArg::kFormatCount] = {
    "", "%g", "%i", "%u", "%x", "%lld", "%llu", "%x", "", "", "", nullptr};

// Pieces gathered in the routine's own frame before a heap array is needed.
constexpr uint32_t kInlinePieces = 32;
// First capacity of the heap array of pieces; it doubles until it fits.
constexpr uint64_t kFirstHeapPieces = 64;

// Digits of `value` in `base`, most significant first, into the end of `buf`;
// returns the start.
char* Digits(char* end, uint64_t value, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = digits[value % base];
        value /= base;
    } while (value != 0);
    return p;
}

// Copies the text [begin, end) cut to `room` and a zero byte after it.
uint32_t PutText(char* out, uint32_t room, const char* begin, const char* end)
{
    if (room == 0)
        return 0;
    const uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(end - begin));
    std::memcpy(out, begin, n);
    out[n] = '\0';
    return n;
}

uint32_t FormatInteger(char* out, uint32_t room, char conversion, uint64_t bits, bool negative)
{
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = nullptr;
    switch (conversion) {
    case 'X': p = Digits(end, bits, 16, true); break;
    case 'x': p = Digits(end, bits, 16, false); break;
    case 'u': p = Digits(end, bits, 10, false); break;
    default:
        p = Digits(end, bits, 10, false);
        if (negative)
            *--p = '-';
        break;
    }
    return PutText(out, room, p, end);
}

} // namespace

uint32_t FormatInt32(char* out, uint32_t room, const char* format, int32_t value)
{
    const char conversion = (format && format[0]) ? format[1] : 'd';
    const auto bits = static_cast<uint32_t>(value);
    if (conversion == 'X' || conversion == 'x' || conversion == 'u')
        return FormatInteger(out, room, conversion, bits, false);
    // Magnitude in unsigned arithmetic, so that the most negative value works.
    const uint32_t magnitude = value < 0 ? 0u - bits : bits;
    return FormatInteger(out, room, 'd', magnitude, value < 0);
}

uint32_t FormatInt64(char* out, uint32_t room, char conversion, int64_t value)
{
    const auto bits = static_cast<uint64_t>(value);
    if (conversion == 'x' || conversion == 'u')
        return FormatInteger(out, room, conversion, bits, false);
    const uint64_t magnitude = value < 0 ? uint64_t(0) - bits : bits;
    return FormatInteger(out, room, 'd', magnitude, value < 0);
}

uint64_t FormatArg::Room() const
{
    switch (m_kind) {
    case e_double: return 16;
    case e_int32: return 11;
    case e_uint32: return 10;
    case e_hex32: return 8;
    case e_int64: return 21;
    case e_uint64: return 20;
    case e_hex64: return 16;
    case e_text: return m_length;
    case e_hex_bytes: return 2 * uint64_t(m_length);
    default: return 0;
    }
}

uint64_t FormatArg::Write(char* out, uint32_t room, const char* const* formats) const
{
    switch (m_kind) {
    case e_double: {
        // A changed format may produce more than the 16 bytes reserved: the
        // number is cut to its leading characters there, so that it never
        // takes the room of the pieces after it.
        room = std::min<uint32_t>(room, static_cast<uint32_t>(Room()));
        const int n = std::snprintf(out, uint64_t(room) + 1, formats[e_double], m_value.d);
        return n < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(n), room);
    }
    case e_int32: return FormatInt32(out, room, formats[e_int32], m_value.i32);
    case e_uint32: return FormatInt32(out, room, formats[e_uint32], m_value.i32);
    case e_hex32: return FormatInt32(out, room, formats[e_hex32], m_value.i32);
    case e_int64: return FormatInt64(out, room, 'd', m_value.i64);
    case e_uint64: return FormatInt64(out, room, 'u', m_value.i64);
    case e_hex64: return FormatInt64(out, room, 'x', m_value.i64);
    case e_text: {
        if (!out)
            return m_length;
        const auto* text = static_cast<const char*>(m_value.p);
        const uint32_t n = std::min(m_length, room);
        if (n > 0)
            std::memcpy(out, text, n);
        out[n] = '\0';
        return n;
    }
    case e_hex_bytes: {
        if (!out)
            return 0;
        static const char kHex[] = "0123456789abcdef";
        const auto* bytes = static_cast<const uint8_t*>(m_value.p);
        const uint32_t n = std::min(m_length, room / 2);
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = kHex[bytes[i] >> 4];
            out[2 * i + 1] = kHex[bytes[i] & 0xF];
        }
        return 2 * uint64_t(m_length);
    }
    default:
        return 0;
    }
}

BufferView FormatArg::Render(const FormatArg& last, iStringStream& stream)
{
    // Gather the pieces first to last: in the frame when few, else on the heap.
    uint64_t count = 0;
    for (const FormatArg* p = &last; p; p = p->mp_prev)
        ++count;
    const FormatArg* inline_pieces[kInlinePieces];
    const FormatArg** pieces = inline_pieces;
    struct HeapPieces {
        void* block = nullptr;
        ~HeapPieces() { Common::FreeRawBlock(block); }
    } heap;
    if (count > kInlinePieces) {
        uint64_t capacity = kFirstHeapPieces;
        while (capacity < count)
            capacity *= 2;
        const uint64_t bytes = capacity * sizeof(const FormatArg*);
        if (bytes > UINT32_MAX)
            VQZ_THROW_BAD_ALLOC(bytes);
        heap.block = Common::AllocateRawBlock(static_cast<uint32_t>(bytes));
        pieces = static_cast<const FormatArg**>(heap.block);
    }
    uint64_t i = count;
    for (const FormatArg* p = &last; p; p = p->mp_prev)
        pieces[--i] = p;

    // Reserve the room of the whole expression at once. The sum is taken in
    // 64 bits: a total a 32-bit window cannot describe is refused, never wrapped.
    uint64_t total = 0;
    for (uint64_t k = 0; k < count; ++k)
        total += pieces[k]->Room();
    if (total > UINT32_MAX)
        VQZ_THROW_BAD_ALLOC(total);
    const BufferView window = stream.Extend(static_cast<uint32_t>(total));

    const char* formats[kFormatCount];
    std::copy(std::begin(kDefaultFormats), std::end(kDefaultFormats), formats);
    char* out = window.data;
    uint32_t left = window.size;
    for (uint64_t k = 0; k < count; ++k) {
        const FormatArg& piece = *pieces[k];
        if (piece.m_kind == e_format) {
            if (piece.m_length < kFormatCount) {
                const auto* format = static_cast<const char*>(piece.m_value.p);
                formats[piece.m_length] = format ? format : kDefaultFormats[piece.m_length];
            }
            continue;
        }
        // A piece never moves the window past the room reserved.
        const uint32_t used = static_cast<uint32_t>(std::min<uint64_t>(piece.Write(out, left, formats), left));
        if (out)
            out += used;
        left -= used;
    }
    stream.Shrink(left);
    return stream.GetBuffer();
}

std::string FormatArg::ToString(const FormatArg& last)
{
    StdStringStream stream;
    stream.Clear();
    Render(last, stream);
    return stream.GetString();
}

FlexStringStream<256>* FormatArg::ToFlexString(const FormatArg& last, void* storage)
{
    auto* stream = new (storage) FlexStringStream<256>();
    stream->Clear();
    try {
        Render(last, *stream);
    } catch (...) {
        stream->~FlexStringStream<256>();
        throw;
    }
    return stream;
}

} // namespace vqz
