// The only file of the generator that includes zlib.
#include "Zlib.h"

#include "Common/Exception.h"

#include <zlib.h>

namespace vqz::ResGen {

Bytes FlateCompress(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    const int rc = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                             Z_BEST_COMPRESSION);
    VQZ_CHECK(rc == Z_OK, "Flate compression failed (%d)", rc);
    out.resize(size);
    return out;
}

} // namespace vqz::ResGen
