// Makes the decode-chain builder build the DCT and CCITT fax decoders for
// "DCTDecode" / "DCT" and "CCITTFaxDecode" / "CCF". The builder reads their
// /DecodeParms; the factories registered here turn those values into the
// filters. Called once at SDK start-up; calling it again changes nothing.
#pragma once

namespace vqz {
namespace SDF {

void RegisterDCTAndCCITTFaxDecoders();

} // namespace SDF
} // namespace vqz
