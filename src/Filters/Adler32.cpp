/*
 * Carries an Adler-32 sum over a block with libdeflate's routine, or with zlib's when the library
 * lookup throws.
 */
#include "Filters/Adler32.h"

#include <libdeflate.h>
#include <zlib.h>

#include "Common/LibraryRoutines.h"

namespace vqz {
namespace Filters {

namespace {
#define FOLIAN_ADLER_ROUTINES(X) X(libdeflate_adler32)

FOLIAN_LIBRARY_ROUTINES(AdlerRoutines, Libdeflate, FOLIAN_ADLER_ROUTINES, FOLIAN_DEFLATE_SONAME, "libdeflate")

using Sum = uint32_t (*)(uint32_t, const void*, size_t);

uint32_t ZlibSum(uint32_t adler, const void* data, size_t size) {
    return static_cast<uint32_t>(adler32_z(adler, static_cast<const Bytef*>(data), size));
}

Sum Chosen() {
    // The static is initialised once, so a failed lookup is not tried again on later calls.
    static const Sum sum = []() -> Sum {
        try {
            return Libdeflate().libdeflate_adler32;
        } catch (const Common::Exception&) {
            return &ZlibSum;
        }
    }();
    return sum;
}
} // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
    // Both libraries answer a null pointer with the initial sum 1, so an empty block returns early
    // to keep adler.
    return size == 0 ? adler : Chosen()(adler, data, size);
}

} // namespace Filters
} // namespace vqz
