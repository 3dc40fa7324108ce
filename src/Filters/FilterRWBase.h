// Shared window handling of FilterReader and FilterWriter: they borrow the
// filter's window and report the bytes they used with one Consume per window.
#pragma once

#include <cstdint>

#include "Filters/Filter.h"

namespace vqz {
namespace Filters {

class FilterRWBase {
public:
    explicit FilterRWBase(Filter& filter) : mp_filter(&filter) {}
    Filter& GetFilter() const { return *mp_filter; }

    // Reports the used bytes to the filter and forgets the window, so that the
    // filter can be handed on (or read by another reader) from there.
    void ReleaseWindow();

protected:
    // Reports the used bytes, then takes the filter's next window. Returns its
    // size: 0 means end of data (reader) or no room (writer).
    uint64_t NextWindow();

    Filter* mp_filter;
    uint8_t* mp_cur = nullptr;
    uint8_t* mp_start = nullptr;
    uint8_t* mp_end = nullptr;
};

} // namespace Filters
} // namespace vqz
