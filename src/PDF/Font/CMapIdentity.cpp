/*
 * Reads codes of up to two bytes and hands each back unchanged as its CID, or as one UTF-16 unit.
 */
#include "PDF/Font/CMapIdentity.h"

namespace vqz {
namespace PDF {
namespace Fnt {

uint32_t CMapIdentity::ReadCode(const uint8_t* bytes, uint32_t count, uint32_t& code,
                                uint32_t& cid) const {
    // Bytes 12 34 give 0x1234 and 2; a last lone 12 gives 0x12 and 1.
    const uint32_t used = count >= 2 ? 2 : count;
    code = 0;
    for (uint32_t i = 0; i < used; ++i)
        code = (code << 8) | bytes[i];
    cid = code;
    return used;
}

bool CMapIdentity::MapToUnicode(uint32_t code, char16_t* buffer, int size, int& count) const {
    if (size >= 1) {
        buffer[0] = static_cast<char16_t>(code);
        count = 1;
    }
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
