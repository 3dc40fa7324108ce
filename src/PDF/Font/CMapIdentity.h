// The identity CMaps "Identity-H" and "Identity-V": two-byte codes that are
// their own CIDs, and codes that are their own Unicode values.
#pragma once

#include "PDF/Font/CMap.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CMapIdentity : public CMap {
public:
    explicit CMapIdentity(bool horizontal) : CMap(horizontal) {}

    uint32_t MapToCID(uint32_t code) const override { return code; }
    // Up to two bytes, big-endian (one when only one is left).
    uint32_t ReadCode(const uint8_t* bytes, uint32_t count, uint32_t& code,
                      uint32_t& cid) const override;
    bool MapToUnicode(uint32_t code, char16_t* buffer, int size, int& count) const override;
    SDF::Obj* GetSDFObj() const override { return nullptr; }
    std::string GetName() const override { return m_horizontal ? "Identity-H" : "Identity-V"; }
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
