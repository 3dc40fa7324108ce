// The common base of the fonts with one-byte character codes (Type 1,
// MMType1, TrueType and Type 3): the 256-entry encoding (code -> glyph name),
// the 256 glyph widths and the 256-entry Unicode table, and the operations
// that depend only on them.
//
// The subclass constructors settle the encoding and the widths from the
// font dictionary (Encoding, BaseEncoding, Differences, FirstChar, LastChar,
// Widths), the font program and the built-in metrics of the standard fonts;
// afterwards they do not change, except that a TrueType font may still name
// empty codes when it opens its program.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "PDF/Font/FontImpl.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class SimpleFont : public FontImpl {
public:
    bool IsSimple() const override { return true; }
    bool IsHorizontalMode() const override { return true; }
    // The width of a code in 1000 units per em (0 for codes of 256 and more).
    double GetWidth(uint32_t char_code) const override;
    // The largest of the 256 widths, at least 0.
    double GetMaxWidth() const override;
    const char* const* GetEncoding() const override { return m_encoding; }
    int GetBase14Type() const override { return m_base14_type; }
    // The Unicode text of a code from the ToUnicode stream, else from its
    // glyph name; false, with U+E000 +
    // code (U+FFFD for codes of 256 and more), when none is known.
    bool MapToUnicode(uint32_t char_code, UString& out) const override;
    // The first code whose Unicode value is `unit`.
    bool MapFromUnicode(char16_t unit, uint32_t& char_code) const override;

    // Which standard table filled the encoding (EncodingKind).
    int GetEncodingKind() const { return m_encoding_kind; }

protected:
    explicit SimpleFont(SDF::Obj* font_dict);

    // The font dictionary itself (never an indirect reference).
    SDF::Obj* Dict() const;

    // Recognises a standard font by its name and, for a font without a font
    // descriptor, takes the standard font's ascent, descent and bounding box.
    // A font without descriptor that is not a standard font has no program
    // and is drawn by a substitute chosen by its name, like any font that
    // does not embed its program; with nothing to say otherwise, it counts as
    // a serif text font.
    void SetUpStandardFont();

    // Empties the encoding and fills it from the Encoding entry's name or
    // BaseEncoding; false when neither names a standard encoding.
    bool ReadBaseEncoding();
    // Applies the Encoding dictionary's Differences; codes still without a
    // name then take their StandardEncoding name. Entries that are neither
    // numbers nor names are passed over. False without Differences.
    bool AddEncodingDifferences();
    // Widths from FirstChar, LastChar and Widths, or from the standard font's
    // metrics; the missing width elsewhere. A font that gives nothing but its
    // name (no Widths, no descriptor) is measured as Times-Roman.
    void InitWidths();

    // Copies a standard table into the encoding.
    void SetEncoding(const char* const* table, int kind);
    // Keeps a copy of `name` for the font's life; the copy's text.
    const char* StoreName(const std::string& name) const;
    // The standard font's built-in encoding for a non-embedded Symbol or
    // ZapfDingbats font; whether it was taken.
    bool UseSymbolicBuiltInEncoding();

    // The Unicode table, built once on first use.
    const uint16_t* GetUnicodeTable() const;
    // The units of a code (at most `size`); false for a fallback value.
    virtual bool MapToUnicodeUnits(uint32_t char_code, char16_t* buffer, int size,
                                   int& count) const;
    // A name beyond the Basic Multilingual Plane (uXXXXX, uXXXXXX) gives
    // its whole character, as a surrogate pair.
    bool MapEncodingToUnicode(uint32_t char_code, char16_t* buffer, int size,
                              int& count) const override;
    // The character that the glyph name of a code (below 256) stands for, to
    // find its glyph by: the Unicode table's value, except that a name
    // uXXXXX or uXXXXXX beyond the Basic Multilingual Plane gives its whole
    // code point, where the table (the text of the code) keeps its low 16
    // bits. 0 when the name gives none.
    uint32_t NameCharacter(uint32_t char_code) const;

    int m_base14_type = kStandardFontCount;
    int m_encoding_kind = 0;
    // Null for a code without a name. A TrueType font may fill empty codes
    // while it opens its program (under the font mutex).
    mutable const char* m_encoding[256] = {};
    double m_widths[256] = {};

private:
    void BuildUnicodeTable() const;
    // The ToUnicode CMap of a ToUnicode stream, read once; null without one.
    const CMap* GetToUnicode() const;
    bool MapLigatureToUnicode(uint32_t char_code, char16_t* buffer, int size, int& count) const;
    // The units the glyph name of a code (below 256) gives; false when its
    // name gives none.
    bool MapNamesToUnicode(uint32_t char_code, char16_t* buffer, int size, int& count) const;
    // The code point U+10000 to U+10FFFF that the uXXXXX or uXXXXXX name of
    // a code gives; 0 for any other name.
    uint32_t SupplementaryNameCharacter(uint32_t char_code) const;

    // Owns every glyph name not in a static table; never shrinks, and a
    // deque does not move its elements, so names stay put.
    mutable std::deque<std::string> m_stored_names;
    mutable std::mutex m_simple_mutex;  // guards the Unicode table
    mutable bool m_unicode_built = false;
    mutable uint16_t m_unicode[256] = {};
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
