/*
 * Moves a reader or writer from window to window, reporting the distance from mp_start to mp_cur
 * as the bytes used.
 */
#include "Filters/FilterRWBase.h"

namespace vqz {
namespace Filters {

uint64_t FilterRWBase::NextWindow() {
    if (mp_cur) mp_filter->Consume(static_cast<uint64_t>(mp_cur - mp_start));
    uint64_t n = mp_filter->Size();
    uint8_t* p = mp_filter->Begin();
    mp_start = mp_cur = p;
    mp_end = p + n;
    return n;
}

void FilterRWBase::ReleaseWindow() {
    if (mp_cur) mp_filter->Consume(static_cast<uint64_t>(mp_cur - mp_start));
    // With null pointers, a second release reports nothing.
    mp_start = mp_cur = mp_end = nullptr;
}

} // namespace Filters
} // namespace vqz
