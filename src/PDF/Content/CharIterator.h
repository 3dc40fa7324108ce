// Iterator over the character codes of one text element: each step gives the
// code (its bytes combined most significant first), its byte length and the
// glyph origin in text space (font size, spacing, horizontal scaling, TJ
// adjustment and rise applied; the text matrix not).
//
// A plain value record that the element hands out; it points into the
// element's glyph-origin, code-length and string buffers and is valid until
// the element changes. The end iterator has every field 0 and every pointer
// null.
//
//   for (CharIterator it = e.GetCharIterator(); it != e.GetCharIteratorEnd(); ++it)
//       draw(it.GetCharCode(), it.GetX(), it.GetY());
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

class CharIterator {
public:
    CharIterator() = default;
    // At the first of `count` glyphs: `positions` holds x, y per glyph,
    // `lengths` the byte length of each code (null for one-byte codes),
    // `data` the `data_size` bytes of the string.
    CharIterator(int32_t count, const double* positions, const int32_t* lengths,
                 const uint8_t* data, uint32_t data_size);

    uint32_t GetCharCode() const { return m_char_code; }
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    // The code's bytes inside the string and their number.
    const uint8_t* GetBytes() const { return mp_bytes; }
    uint32_t GetByteCount() const { return m_bytes_len; }
    // Glyphs still to visit, this one included.
    int32_t GetRemaining() const { return m_remaining; }

    CharIterator& operator++();
    // Equal when both have nothing left, or when both have as many glyphs
    // left at the same place in the string.
    bool operator==(const CharIterator& other) const;
    bool operator!=(const CharIterator& other) const { return !(*this == other); }

private:
    void Load();

    int32_t m_remaining = 0;
    const double* mp_pos = nullptr;
    const int32_t* mp_len = nullptr;
    const uint8_t* mp_data = nullptr;
    uint32_t m_data_size = 0;
    uint32_t m_char_code = 0;
    double m_x = 0;
    double m_y = 0;
    const uint8_t* mp_bytes = nullptr;
    uint32_t m_bytes_len = 0;
    // One past the last byte of the string: bytes of a code beyond it count as 0.
    const uint8_t* mp_data_end = nullptr;
};

} // namespace PDF
} // namespace vqz
