// Bit-packed data of mesh shading streams for the tests: fields of any width
// from 1 to 32 bits, most significant bit first, each vertex or patch
// starting on a byte boundary.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vqz::PDF::testing {

class MeshStreamBuilder {
public:
    // Field widths: coordinates, colour values and the edge flag (0: no
    // flag, as in lattice meshes).
    MeshStreamBuilder(int bits_coord, int bits_comp, int bits_flag)
        : m_bits_coord(bits_coord), m_bits_comp(bits_comp), m_bits_flag(bits_flag) {}

    // One field of `bits` bits.
    MeshStreamBuilder& Field(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_used == 0)
                m_bytes.push_back('\0');
            if ((value >> i) & 1)
                m_bytes.back() = static_cast<char>(m_bytes.back() | (0x80 >> m_used));
            m_used = (m_used + 1) % 8;
        }
        return *this;
    }

    // A vertex: its flag (when the format has one), x and y, the colour values.
    MeshStreamBuilder& Vertex(uint32_t flag, uint64_t x, uint64_t y,
                              std::initializer_list<uint64_t> color) {
        if (m_bits_flag > 0)
            Field(flag, m_bits_flag);
        Field(x, m_bits_coord).Field(y, m_bits_coord);
        for (uint64_t value : color)
            Field(value, m_bits_comp);
        return EndRecord();
    }

    // A patch: its flag, its points in stream order and its colours' values.
    MeshStreamBuilder& Patch(uint32_t flag, const std::vector<std::pair<uint64_t, uint64_t>>& points,
                             const std::vector<std::vector<uint64_t>>& colors) {
        Field(flag, m_bits_flag);
        for (const auto& [x, y] : points)
            Field(x, m_bits_coord).Field(y, m_bits_coord);
        for (const auto& color : colors)
            for (uint64_t value : color)
                Field(value, m_bits_comp);
        return EndRecord();
    }

    // Ends the record: the rest of the byte is zero bits.
    MeshStreamBuilder& EndRecord() {
        m_used = 0;
        return *this;
    }

    const std::string& Bytes() const { return m_bytes; }

private:
    int m_bits_coord;
    int m_bits_comp;
    int m_bits_flag;
    std::string m_bytes;
    int m_used = 0;  // bits of the last byte in use
};

} // namespace vqz::PDF::testing
