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
    // Takes the bytes; throws when they exceed 32-bit sizes. `face_index`
    // is the face that faces open on the program (a collection holds more).
    explicit FontBuffer(std::vector<uint8_t> bytes, long face_index = 0)
        : m_bytes(std::move(bytes)),
          m_size(Common::CheckedCast<uint32_t>(m_bytes.size())),
          m_face_index(face_index) {}

    const uint8_t* GetData() const { return m_bytes.data(); }
    uint32_t GetSize() const { return m_size; }
    long GetFaceIndex() const { return m_face_index; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_size;
    long m_face_index;
};

} // namespace FontSupport
} // namespace vqz
