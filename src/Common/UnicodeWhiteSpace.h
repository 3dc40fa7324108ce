// White-space test of a UTF-16 code unit, used by font substitution and
// annotation appearances.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

// True for U+0001..U+0020, U+00A0, U+2000..U+200F, U+2028..U+202F and
// U+206A..U+206F; false for everything else, U+0000 included.
bool IsUnicodeWhiteSpace(uint16_t ch);

} // namespace PDF
} // namespace vqz
