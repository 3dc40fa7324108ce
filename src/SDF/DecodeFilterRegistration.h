// Hooks the image decoders of this module and of Filters (JPEG 2000, JBIG2,
// PNG) into the decode-chain builder, so that streams naming "JPXDecode",
// "JBIG2Decode" or "PNGCompress" decode in a chain. Call once at start-up,
// before documents are read; calling again does no harm.
#pragma once

namespace vqz {
namespace Img {

void RegisterImageDecodeFilters();

} // namespace Img
} // namespace vqz
