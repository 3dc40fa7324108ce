// The Unicode side of simple fonts: a ToUnicode CMap stream first, then a
// 256-entry table derived from the glyph names of the encoding (the glyph
// lists, uniXXXX and uXXXXX names, names that are only numbers, ligature
// names), folded out of the corporate private-use area.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/UString.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/GlyphList.h"
#include "PDF/Font/PrivateUseFold.h"
#include "PDF/Font/SimpleFont.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

constexpr int kZapfDingbats = 13;
// A table entry whose glyph name is a ligature of other names, split when
// the code is mapped.
constexpr uint16_t kLigatureMarker = 0xFF00;

struct Ligature {
    const char* name;
    uint16_t unit;
};

constexpr Ligature kLigatures[] = {
    {"f_f", 0xFB00}, {"f_i", 0xFB01}, {"f_l", 0xFB02}, {"f_f_i", 0xFB03},
    {"f_f_l", 0xFB04}, {"f_t", 0xFB05}, {"s_t", 0xFB06},
};

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// `text` is made of `min` to `max` upper-case hexadecimal digits.
bool IsUpperHex(const std::string& text, size_t from, size_t min, size_t max) {
    const size_t n = text.size() - from;
    if (n < min || n > max)
        return false;
    for (size_t i = from; i < text.size(); ++i)
        if (!IsUpperHexDigit(text[i]))
            return false;
    return true;
}

uint32_t WholeHexValue(const std::string& text, size_t from) {
    return static_cast<uint32_t>(std::strtoul(text.c_str() + from, nullptr, 16));
}

uint16_t HexValue(const std::string& text, size_t from) {
    return static_cast<uint16_t>(WholeHexValue(text, from) & 0xFFFF);
}

// The base name of a glyph name: the part before its first '.' that is not
// its first character.
std::string BaseName(const char* name) {
    const char* dot = std::strchr(name + (name[0] != '\0' ? 1 : 0), '.');
    return dot != nullptr ? std::string(name, dot) : std::string(name);
}

// A base name of the form u + 4 to 6 upper-case hexadecimal digits.
bool IsUName(const std::string& key) {
    return key.size() > 4 && key[0] == 'u' && IsUpperHex(key, 1, 4, 6);
}

// Code points beyond the Basic Multilingual Plane.
constexpr uint32_t kFirstSupplementary = 0x10000;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How names that are only numbers (c65, G3A, g36) are read; settled at the
// first such name of one table build.
enum class Radix { e_unset, e_decimal, e_decimal_plus_30, e_hex };

} // namespace

const uint16_t* SimpleFont::GetUnicodeTable() const {
    std::lock_guard<std::mutex> lock(m_simple_mutex);
    if (!m_unicode_built) {
        BuildUnicodeTable();
        m_unicode_built = true;
    }
    return m_unicode;
}

void SimpleFont::BuildUnicodeTable() const {
    const bool has_to_unicode = Dict()->FindObj("ToUnicode") != nullptr;
    Radix radix = Radix::e_unset;
    for (int c = 0; c < 256; ++c) {
        m_unicode[c] = 0;
        const char* name = m_encoding[c];
        if (name == nullptr)
            continue;
        const std::string key = BaseName(name);

        if (key.find('_') != std::string::npos) {
            m_unicode[c] = kLigatureMarker;
            for (const Ligature& ligature : kLigatures)
                if (std::strcmp(name, ligature.name) == 0)
                    m_unicode[c] = ligature.unit;
            continue;
        }

        uint16_t value = 0;
        const GlyphListEntry* entry =
            m_base14_type == kZapfDingbats ? FindZapfDingbatsEntry(key.c_str()) : nullptr;
        if (entry == nullptr)
            entry = FindGlyphListEntry(key.c_str());
        if (entry != nullptr) {
            value = entry->value[0];
        } else if (key.size() == 7 && key.compare(0, 3, "uni") == 0 && IsUpperHex(key, 3, 4, 4)) {
            value = HexValue(key, 3);
        } else if (IsUName(key)) {
            value = HexValue(key, 1);  // the whole code point: NameCharacter
        } else if (key.size() >= 2 && !has_to_unicode) {
            const size_t digits = IsLetter(key[0]) ? 1 : 0;
            if (!std::isxdigit(static_cast<unsigned char>(key[digits])))
                continue;
            if (radix == Radix::e_unset) {
                bool long_name = false;
                for (const std::string& stored : m_stored_names)
                    long_name = long_name || stored.size() >= 4;
                if (long_name || key[0] == 'A' || key[0] == 'a')
                    radix = Radix::e_decimal;
                else if (key[0] == 'g')
                    radix = Radix::e_decimal_plus_30;
                else
                    radix = Radix::e_hex;
            }
            if (GetType() == e_TrueType) {
                value = static_cast<uint16_t>(c);
            } else {
                const long number =
                    std::strtol(key.c_str() + digits, nullptr, radix == Radix::e_hex ? 16 : 10);
                value = static_cast<uint16_t>(
                    (number + (radix == Radix::e_decimal_plus_30 ? 30 : 0)) & 0xFFFF);
            }
        }
        m_unicode[c] = FoldPrivateUse(value);
    }
}

bool SimpleFont::MapToUnicode(uint32_t char_code, UString& out) const {
    char16_t units[kMaxUnitsPerCode];
    int count = 0;
    const bool found = MapToUnicodeUnits(char_code, units, kMaxUnitsPerCode, count);
    // A ToUnicode mapping may be longer than the buffer: its first units.
    out = UString(std::u16string(units, static_cast<size_t>(std::clamp(count, 0, kMaxUnitsPerCode))));
    return found;
}

const CMap* SimpleFont::GetToUnicode() const {
    std::lock_guard<std::mutex> lock(m_simple_mutex);
    if (!m_tounicode_read) {
        // A ToUnicode entry that cannot be read is passed over; a name is no
        // ToUnicode of a simple font.
        try {
            SDF::Obj* entry = DirectEntry(Dict(), "ToUnicode");
            if (entry != nullptr && entry->IsStream())
                m_tounicode = CMap::Create(entry);
        } catch (...) {
            m_tounicode.reset();
        }
        m_tounicode_read = true;
    }
    return m_tounicode.get();
}

bool SimpleFont::MapToUnicodeUnits(uint32_t char_code, char16_t* buffer, int size,
                                   int& count) const {
    if (size < 1)
        return false;
    const uint16_t* table = GetUnicodeTable();
    count = 1;
    if (char_code >= 256) {
        buffer[0] = kReplacement;
        return false;
    }
    const uint16_t entry = table[char_code];
    if (const CMap* to_unicode = GetToUnicode()) {
        if (to_unicode->MapToUnicode(char_code, buffer, size, count)) {
            if (PrivateUseFold(buffer[0]) != 0) {
                buffer[0] = FoldPrivateUse(buffer[0]);
                count = 1;
            }
            return true;
        }
        count = 1;
        // A code the CMap leaves out and no glyph name knows stands for
        // itself.
        if (entry == 0) {
            buffer[0] = static_cast<char16_t>(char_code);
            return true;
        }
    }
    if (MapNamesToUnicode(char_code, buffer, size, count))
        return true;
    buffer[0] = static_cast<char16_t>(kPrivateUseBase + char_code);
    return false;
}

uint32_t SimpleFont::SupplementaryNameCharacter(uint32_t char_code) const {
    const char* name = char_code < 256 ? m_encoding[char_code] : nullptr;
    if (name == nullptr || name[0] != 'u')
        return 0;
    const std::string key = BaseName(name);
    // Only when the Unicode table took its value from the uXXXXX form: the
    // glyph lists come first.
    if (!IsUName(key) || FindGlyphListEntry(key.c_str()) != nullptr ||
        (m_base14_type == kZapfDingbats && FindZapfDingbatsEntry(key.c_str()) != nullptr))
        return 0;
    const uint32_t value = WholeHexValue(key, 1);
    return value >= kFirstSupplementary && value <= kLastCodePoint ? value : 0;
}

uint32_t SimpleFont::NameCharacter(uint32_t char_code) const {
    if (char_code >= 256)
        return 0;
    const uint32_t whole = SupplementaryNameCharacter(char_code);
    return whole != 0 ? whole : GetUnicodeTable()[char_code];
}

bool SimpleFont::MapEncodingToUnicode(uint32_t char_code, char16_t* buffer, int size,
                                      int& count) const {
    count = 0;
    if (size < 1 || char_code >= 256)
        return false;
    // A name beyond the Basic Multilingual Plane gives its whole character,
    // as a surrogate pair, where the text keeps its low 16 bits.
    const uint32_t whole = SupplementaryNameCharacter(char_code);
    if (whole != 0 && size >= 2) {
        buffer[0] = static_cast<char16_t>(0xD800 + ((whole - kFirstSupplementary) >> 10));
        buffer[1] = static_cast<char16_t>(0xDC00 + ((whole - kFirstSupplementary) & 0x3FF));
        count = 2;
        return true;
    }
    count = 1;
    return MapNamesToUnicode(char_code, buffer, size, count);
}

bool SimpleFont::MapNamesToUnicode(uint32_t char_code, char16_t* buffer, int size,
                                   int& count) const {
    const uint16_t entry = GetUnicodeTable()[char_code];
    if (entry == kLigatureMarker) {
        if (MapLigatureToUnicode(char_code, buffer, size, count))
            return true;
        count = 1;
    } else if (entry != 0) {
        buffer[0] = FoldPrivateUse(entry);
        count = 1;
        return true;
    }
    return false;
}

bool SimpleFont::MapLigatureToUnicode(uint32_t char_code, char16_t* buffer, int size,
                                      int& count) const {
    const char* name = m_encoding[char_code];
    if (name == nullptr || name[0] == '_' || std::strchr(name, '_') == nullptr)
        return false;
    count = 0;
    const char* part = name;
    for (;;) {
        const char* end = std::strchr(part, '_');
        const std::string piece = end != nullptr ? std::string(part, end) : std::string(part);
        const GlyphListEntry* entry = FindGlyphListEntry(piece.c_str());
        if (entry == nullptr)
            return false;
        buffer[count++] = entry->value[0];
        if (end == nullptr)
            return true;
        if (count == size)
            return true;  // the buffer is full before the last part
        part = end + 1;
    }
}

bool SimpleFont::MapFromUnicode(char16_t unit, uint32_t& char_code) const {
    const uint16_t* table = GetUnicodeTable();
    for (uint32_t c = 0; c < 256; ++c) {
        if (table[c] == unit) {
            char_code = c;
            return true;
        }
    }
    return false;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
