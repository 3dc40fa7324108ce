// Formatted writing into an output filter's window: bytes, buffers, hex,
// unsigned decimals and reals in the one real-number form of PDF syntax.
//
// The writer borrows the filter; written bytes reach it when the next window
// is taken or on Flush()/FlushAll(). Discarding a writer without flushing
// leaves the last bytes unreported. Every operation raises "Output stream is
// corrupt" when the filter gives no room while bytes remain to be written.
#pragma once

#include <cstdint>

#include "Filters/FilterReader.h"
#include "Filters/FilterRWBase.h"

namespace vqz {
namespace Filters {

class FilterWriter : public FilterRWBase {
public:
    explicit FilterWriter(Filter& filter) : FilterRWBase(filter) {}

    void WriteUChar(uint8_t byte) {
        if (mp_cur == mp_end) TakeRoom();
        *mp_cur++ = byte;
    }
    void WriteBuffer(const uint8_t* bytes, uint64_t n);
    void WriteBuffer(const char* bytes, uint64_t n) {
        WriteBuffer(reinterpret_cast<const uint8_t*>(bytes), n);
    }
    // Each byte as two upper-case hex digits, high digit first.
    void WriteHex(const uint8_t* bytes, uint64_t n);
    // Everything the reader delivers, until its end of data.
    void WriteFilter(FilterReader& reader);
    void WriteUInt16(uint16_t value);
    void WriteUInt(uint32_t value);
    void WriteUInt64(uint64_t value);
    // The text of FormatReal ("0" if it gives none).
    void WriteReal(double value);
    // Reports the written bytes and flushes the filter.
    void Flush();
    // Flush(), then flushes every filter below, down the chain.
    void FlushAll();

private:
    void TakeRoom();
};

} // namespace Filters
} // namespace vqz
