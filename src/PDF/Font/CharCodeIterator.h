// Walks the character codes of a FreeType face's current charmap that map
// to a glyph, in increasing order. The end iterator has no face and code -1.
// The face belongs to a font, which must outlive the iterator.
#pragma once

#include <cstdint>

namespace vqz {
namespace FT {
class FaceHandle;
}
namespace PDF {

class CharCodeIterator {
public:
    // The end iterator.
    CharCodeIterator() = default;
    // The first code of `face` (the end iterator's code when it has none).
    explicit CharCodeIterator(const FT::FaceHandle* face);

    // The current code, -1 at the end.
    int64_t GetCode() const { return m_code; }
    // The glyph of the current code, 0 at the end.
    uint32_t GetGlyph() const { return m_glyph; }
    int64_t operator*() const { return m_code; }
    CharCodeIterator& operator++();
    // Iterators are equal when their codes are.
    bool operator==(const CharCodeIterator& other) const { return m_code == other.m_code; }

private:
    const FT::FaceHandle* mp_face = nullptr;
    int64_t m_code = -1;
    uint32_t m_glyph = 0;
};

} // namespace PDF
} // namespace vqz
