// zlib (Flate) compression of the built-in byte arrays.
#pragma once

#include "Bytes.h"

namespace vqz::ResGen {

// A zlib stream (header, deflate data, Adler-32) at the best compression.
Bytes FlateCompress(const Bytes& data);

} // namespace vqz::ResGen
