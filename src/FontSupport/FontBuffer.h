// The bytes of one font program, shared by the faces opened on them (a face
// reads its program in place, so the bytes live as long as any face does).
#pragma once

#include <cstdint>
#include <vector>

#include "Common/CheckedMath.h"

namespace vqz {
namespace FontSupport {

class FontBuffer {
public:
    // Takes the bytes; throws when they exceed 32-bit sizes.
    explicit FontBuffer(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes)), m_size(Common::CheckedCast<uint32_t>(m_bytes.size())) {}

    const uint8_t* GetData() const { return m_bytes.data(); }
    uint32_t GetSize() const { return m_size; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_size;
};

} // namespace FontSupport
} // namespace vqz
