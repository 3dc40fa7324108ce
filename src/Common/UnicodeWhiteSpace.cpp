/*
 * Tests a single code unit against fixed inclusive ranges, keeping no state and consulting no
 * locale.
 */
#include "Common/UnicodeWhiteSpace.h"

namespace vqz {
namespace PDF {

bool IsUnicodeWhiteSpace(uint16_t ch) {
    return (ch >= 0x0001 && ch <= 0x0020) || ch == 0x00A0 || (ch >= 0x2000 && ch <= 0x200F) ||
           (ch >= 0x2028 && ch <= 0x202F) || (ch >= 0x206A && ch <= 0x206F);
}

} // namespace PDF
} // namespace vqz
