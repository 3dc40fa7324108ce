/*
 * Turns numbers, hex and raw buffers into bytes copied straight into the filter's window. When the
 * window is full, NextWindow() reports it and takes another; a window of size 0 is an error.
 */
#include "Filters/FilterWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/RealNumber.h"

namespace vqz {
namespace Filters {

namespace {
const char kHexDigits[] = "0123456789ABCDEF";
}

void FilterWriter::TakeRoom() {
    if (NextWindow() == 0) {
        throw Common::Exception::Format("false", __LINE__, __FILE__,
                                        "vqz::Filters::FilterWriter::WriteUChar",
                                        "Output stream is corrupt");
    }
}

void FilterWriter::WriteBuffer(const uint8_t* bytes, uint64_t n) {
    while (n > 0) {
        if (mp_cur == mp_end && NextWindow() == 0) VQZ_THROW("Output stream is corrupt");
        // Copies what fits: 10 bytes with room for 4 go out as 4, and the rest into later windows.
        uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(mp_end - mp_cur), n);
        std::memcpy(mp_cur, bytes, take);
        mp_cur += take;
        bytes += take;
        n -= take;
    }
}

void FilterWriter::WriteHex(const uint8_t* bytes, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        // The high four bits come first: 0x3F gives '3', then 'F'.
        WriteUChar(static_cast<uint8_t>(kHexDigits[bytes[i] >> 4]));
        WriteUChar(static_cast<uint8_t>(kHexDigits[bytes[i] & 0x0F]));
    }
}

void FilterWriter::WriteFilter(FilterReader& reader) {
    for (;;) {
        if (mp_cur == mp_end && NextWindow() == 0) VQZ_THROW("Output stream is corrupt");
        // Reads directly into the free room, so no buffer lies between; a short read leaves the
        // remaining room for the next pass.
        uint64_t n = reader.Read(mp_cur, static_cast<uint64_t>(mp_end - mp_cur));
        if (n == 0) return;
        mp_cur += n;
    }
}

void FilterWriter::WriteUInt16(uint16_t value) { WriteUInt64(value); }

void FilterWriter::WriteUInt(uint32_t value) { WriteUInt64(value); }

void FilterWriter::WriteUInt64(uint64_t value) {
    // The largest value has 20 digits. to_chars writes no terminating null, so the length comes
    // from res.ptr.
    char text[24];
    auto res = std::to_chars(text, text + sizeof text, value);
    WriteBuffer(text, static_cast<uint64_t>(res.ptr - text));
}

void FilterWriter::WriteReal(double value) {
    char text[kRealTextSize];
    const char* s = FormatReal(value, text, sizeof text);
    if (!s) s = "0";
    WriteBuffer(s, std::strlen(s));
}

void FilterWriter::Flush() {
    // The filter must learn of the last written bytes before it flushes, or they would be left
    // out.
    ReleaseWindow();
    mp_filter->Flush();
}

void FilterWriter::FlushAll() {
    Flush();
    // Goes from top to bottom, as flushing one filter can push bytes into the next.
    for (Filter* f = mp_filter->GetAttachedFilter(); f; f = f->GetAttachedFilter()) f->Flush();
}

} // namespace Filters
} // namespace vqz
