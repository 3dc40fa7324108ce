// Turns Unicode text into the one-byte character codes of a simple font,
// through the font's own encoding (WinAnsi, Standard, MacRoman, PDFDoc or
// /Differences): "Ä" in a WinAnsi font is the byte 0xC4.
//
// The table from Unicode to codes is made on first use, from the font's
// mapping of each code 0 to 255 to Unicode (the lowest code wins when two
// codes show one character). A unit the encoding lacks is left out; the
// first such unit is recorded in the font's document issue log (when the
// log is on) under kIssueCharacterNotInEncoding.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vqz {
namespace PDF {

class Font;

class SimpleFontEncoder {
public:
    // Logged when generated text leaves out a character its font cannot encode.
    static constexpr int32_t kIssueCharacterNotInEncoding = 1301;

    // The font must outlive the encoder.
    explicit SimpleFontEncoder(const Font& font) : m_font(font) {}

    // The codes of the units, those without a code left out.
    std::string Encode(const char16_t* units, size_t count);
    // Whether some unit had no code so far.
    bool HasMissing() const { return m_missing; }
    // Whether the unit has a code (nothing is logged).
    bool CanEncode(char16_t unit);

private:
    void MakeTable();

    const Font& m_font;
    bool m_made = false;
    bool m_missing = false;
    std::unordered_map<char16_t, uint8_t> m_codes;
};

} // namespace PDF
} // namespace vqz
