// The four standard encodings of simple fonts: 256 glyph names each, null
// for a code without a glyph (codes 0x00-0x1F have none in any of them).
#pragma once

namespace vqz {
namespace PDF {
namespace Fnt {

// Which standard table filled a simple font's encoding.
enum EncodingKind : int {
    e_no_encoding = 0,
    e_standard_encoding = 1,
    e_winansi_encoding = 2,
    e_macroman_encoding = 3,
    e_macexpert_encoding = 4,
};

extern const char* const kStandardEncoding[256];
extern const char* const kWinAnsiEncoding[256];
extern const char* const kMacRomanEncoding[256];
extern const char* const kMacExpertEncoding[256];

// The table of an encoding kind; null for e_no_encoding and unknown kinds.
const char* const* GetEncodingTable(int kind);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
