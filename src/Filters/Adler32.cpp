#include "Filters/Adler32.h"

#include <libdeflate.h>

#include <algorithm>

#include "Common/LibraryRoutines.h"

namespace vqz {
namespace Filters {

namespace {
#define FOLIAN_ADLER_ROUTINES(X) X(libdeflate_adler32)

FOLIAN_LIBRARY_ROUTINES(AdlerRoutines, Libdeflate, FOLIAN_ADLER_ROUTINES, FOLIAN_DEFLATE_SONAME, "libdeflate")

using Sum = uint32_t (*)(uint32_t, const void*, size_t);

uint32_t PlainSum(uint32_t adler, const void* data, size_t size) {
    return PlainAdler32(adler, static_cast<const uint8_t*>(data), size);
}

Sum Chosen() {
    static const Sum sum = []() -> Sum {
        try {
            return Libdeflate().libdeflate_adler32;
        } catch (const Common::Exception&) {
            return &PlainSum;
        }
    }();
    return sum;
}
} // namespace

uint32_t PlainAdler32(uint32_t adler, const uint8_t* p, size_t size) {
    constexpr uint32_t kBase = 65521;
    // The most bytes after which the second sum still fits 32 bits.
    constexpr size_t kRun = 5552;
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (size > 0) {
        const size_t run = std::min(size, kRun);
        size -= run;
        for (const uint8_t* end = p + run; p != end; ++p) {
            a += *p;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
    return size == 0 ? adler : Chosen()(adler, data, size);
}

} // namespace Filters
} // namespace vqz
