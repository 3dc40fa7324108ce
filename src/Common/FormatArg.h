// Chained text formatting without the runtime library's stream machinery.
//
// An expression is a chain of pieces linked from the last to the first; it is
// identified by its last piece. Rendering measures every piece, reserves the
// room once in a stream, writes the pieces in order and trims what is left:
//
//     std::string name = FormatArg::ToString(FormatArg::Text("TaskQueue #") + FormatArg::UInt32(n));
//
// The pieces of such an expression are temporaries that live until the end of
// the full expression, which is as long as the chain is needed.
#pragma once

#include "Common/FlexStringStream.h"
#include "Common/StringStream.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace vqz {

class FormatArg {
public:
    enum Kind : int32_t {
        e_none = 0,
        e_double = 1,      // room 16, the kind's format (default "%g")
        e_int32 = 2,       // room 11, the kind's format (default "%i")
        e_uint32 = 3,      // room 10, the kind's format (default "%u")
        e_hex32 = 4,       // room 8, the kind's format (default "%x")
        e_int64 = 5,       // room 21, signed decimal
        e_uint64 = 6,      // room 20, unsigned decimal
        e_hex64 = 7,       // room 16, lower-case hexadecimal
        e_text = 8,        // room = length, the bytes as they are
        e_hex_bytes = 9,   // room = 2 * length, two lower-case hex digits per byte
        e_format = 11,     // room 0: from here on, kind m_length uses the given format
    };
    // Entries of the format table, indexed by kind.
    static constexpr int kFormatCount = 12;

    static FormatArg Double(double v) { FormatArg a(e_double); a.m_value.d = v; return a; }
    static FormatArg Int32(int32_t v) { FormatArg a(e_int32); a.m_value.i32 = v; return a; }
    static FormatArg UInt32(uint32_t v) { FormatArg a(e_uint32); a.m_value.u32 = v; return a; }
    static FormatArg Hex32(uint32_t v) { FormatArg a(e_hex32); a.m_value.u32 = v; return a; }
    static FormatArg Int64(int64_t v) { FormatArg a(e_int64); a.m_value.i64 = v; return a; }
    static FormatArg UInt64(uint64_t v) { FormatArg a(e_uint64); a.m_value.u64 = v; return a; }
    static FormatArg Hex64(uint64_t v) { FormatArg a(e_hex64); a.m_value.u64 = v; return a; }
    static FormatArg Text(const char* text, uint32_t length) { return Bytes(e_text, text, length); }
    static FormatArg Text(const char* text) { return Text(text, static_cast<uint32_t>(std::strlen(text))); }
    static FormatArg Text(const std::string& text) { return Text(text.data(), static_cast<uint32_t>(text.size())); }
    static FormatArg HexBytes(const void* bytes, uint32_t length) { return Bytes(e_hex_bytes, bytes, length); }
    // From this piece on, `kind` (1 to 4 read it) uses `format`; null restores the default.
    static FormatArg Format(Kind kind, const char* format)
    {
        FormatArg a(e_format);
        a.m_value.p = format;
        a.m_length = static_cast<uint32_t>(kind);
        return a;
    }

    // Links `next` after `prev` and returns `next`, the new last piece.
    friend FormatArg& operator+(const FormatArg& prev, FormatArg&& next)
    {
        next.mp_prev = &prev;
        return next;
    }
    friend FormatArg& operator+(const FormatArg& prev, FormatArg& next)
    {
        next.mp_prev = &prev;
        return next;
    }

    // The rendered text of the expression ending in `last`.
    static std::string ToString(const FormatArg& last);
    // Constructs a FlexStringStream<256> in `storage` (suitably sized and
    // aligned, see FlexStorage), renders into it and returns it; the caller
    // destroys it.
    static FlexStringStream<256>* ToFlexString(const FormatArg& last, void* storage);
    struct FlexStorage {
        alignas(FlexStringStream<256>) unsigned char bytes[sizeof(FlexStringStream<256>)];
    };
    // Appends the rendered text to `stream`; returns the stream's content.
    static BufferView Render(const FormatArg& last, iStringStream& stream);

    Kind GetKind() const { return m_kind; }
    const FormatArg* GetPrev() const { return mp_prev; }

private:
    explicit FormatArg(Kind kind) : m_kind(kind) {}
    static FormatArg Bytes(Kind kind, const void* bytes, uint32_t length)
    {
        FormatArg a(kind);
        a.m_value.p = bytes;
        a.m_length = length;
        return a;
    }

    // Room reserved for this piece.
    uint64_t Room() const;
    // Writes the piece into `out` (room bytes plus one zero byte); returns
    // the count the piece reports.
    uint64_t Write(char* out, uint32_t room, const char* const* formats) const;

    union Value {
        double d;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        uint64_t u64;
        const void* p;
    } m_value{};
    uint32_t m_length = 0;              // byte count of text and bytes; kind index of a format change
    const FormatArg* mp_prev = nullptr; // the piece before, null for the first
    Kind m_kind = e_none;
};

// Writes `value` as the conversion named by the second character of `format`
// (X, u, x, anything else signed decimal); width and flags are ignored. Writes
// at most `room` characters followed by a zero byte (none with room 0), so
// `out` must hold room + 1 bytes; returns the characters written.
uint32_t FormatInt32(char* out, uint32_t room, const char* format, int32_t value);
// The same for 64-bit values with the conversion letter d, u or x.
uint32_t FormatInt64(char* out, uint32_t room, char conversion, int64_t value);

} // namespace vqz
