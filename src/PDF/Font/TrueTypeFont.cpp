#include "PDF/Font/TrueTypeFont.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphList.h"
#include "PDF/Font/StandardEncodings.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

using FT::FaceHandle;

// The midline ellipsis, which symbol fonts often lack, and the ellipsis
// that stands in for it.
constexpr uint32_t kMidlineEllipsis = 0x22EF;
constexpr uint32_t kEllipsis = 0x2026;

// The Descriptor flag bit Symbolic, read on its own.
constexpr int32_t kSymbolicFlag = 4;

} // namespace

class TrueTypeFont::ProgramGlyphNames {
public:
    explicit ProgramGlyphNames(const FaceHandle& face) : m_face(face) {}

    // The glyph the program calls `name`, or 0 (always for a program without
    // glyph names). When two glyphs share a name, the later one is kept.
    uint32_t Find(const char* name) {
        if (!m_read) {
            m_read = true;
            std::string glyph_name;
            const uint32_t glyphs = m_face.HasGlyphNames() ? m_face.GetGlyphCount() : 0;
            for (uint32_t g = 0; g < glyphs; ++g)
                if (m_face.GetGlyphName(g, glyph_name))
                    m_glyphs[glyph_name] = g;
        }
        const auto found = m_glyphs.find(name);
        return found != m_glyphs.end() ? found->second : 0;
    }

private:
    const FaceHandle& m_face;
    bool m_read = false;
    std::unordered_map<std::string, uint32_t> m_glyphs;
};

TrueTypeFont::TrueTypeFont(SDF::Obj* font_dict) : SimpleFont(font_dict) {
    SetUpStandardFont();
    if (ReadBaseEncoding()) {
        m_has_explicit_encoding = true;
    } else {
        if (m_embedded) {
            if (AddEncodingDifferences())
                m_has_explicit_encoding = true;
            if (LoadEmbeddedFace()) {
                InitWidths();
                return;
            }
        }
        // A program that fails to open is no longer embedded.
        if (!m_embedded)
            SetEncoding(kWinAnsiEncoding, e_winansi_encoding);
    }
    UseSymbolicBuiltInEncoding();
    if (AddEncodingDifferences())
        m_has_explicit_encoding = true;
    InitWidths();
}

bool TrueTypeFont::GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const {
    glyph_index = 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace() || char_code >= 256)
        return false;
    glyph_index = m_glyph_table[char_code];
    return true;
}

bool TrueTypeFont::LoadEmbeddedFace() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (GetFace() != nullptr && m_glyph_table_built)
        return true;
    if (!FontImpl::LoadEmbeddedFace())
        return false;
    BuildGlyphTable();
    return true;
}

uint32_t TrueTypeFont::LookupSymbolGlyph(const FaceHandle& face, uint32_t value) {
    const uint32_t glyph = CharCodeToGlyph(face, value);
    if (glyph == 0 && value == kMidlineEllipsis)
        return face.GetCharIndex(kEllipsis);
    return glyph;
}

void TrueTypeFont::NameEmptyCode(int code, const char* const* table) const {
    m_encoding[code] = table[code] != nullptr ? table[code] : kStandardEncoding[code];
}

bool TrueTypeFont::NameFromGlyph(int code, uint32_t glyph) const {
    std::string name;
    if (!GetFace()->GetGlyphName(glyph, name))
        return false;
    m_encoding[code] = StoreName(name);
    return true;
}

void TrueTypeFont::BuildGlyphTable() const {
    FaceHandle& face = *GetFace();
    FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());

    // The last charmap of each kind, and the last Unicode one that the
    // program holds (not the one FreeType makes from its glyph names).
    int unicode = -1, program_unicode = -1, mac = -1, symbol = -1;
    const int charmaps = face.GetCharmapCount();
    for (int i = 0; i < charmaps; ++i) {
        const FaceHandle::Charmap map = face.GetCharmap(i);
        if ((map.platform == 3 && map.encoding == 1) || map.platform == 0) {
            unicode = i;
            if (map.in_program)
                program_unicode = i;
        } else if (map.platform == 1 && map.encoding == 0)
            mac = i;
        else if (map.platform == 3 && map.encoding == 0)
            symbol = i;
    }

    int chosen = -1;
    Mode mode = Mode::e_symbol;
    // Whether the chosen map is the program's own map of codes, asked for
    // each code's value: the (3,0) or (1,0) map of a symbolic font, or of one
    // without an encoding, or its first map when it has neither of them nor
    // a Unicode map. A Unicode map, and any map of a font whose encoding
    // names its codes, is asked for the character of each code's name.
    bool map_of_codes = false;
    if (m_has_explicit_encoding && (m_flags & kSymbolicFlag) == 0) {
        if (m_encoding_kind == e_macroman_encoding && mac >= 0) {
            chosen = mac;
            mode = Mode::e_mac;
        } else if (unicode >= 0) {
            chosen = unicode;
            mode = Mode::e_unicode;
        } else if (mac >= 0) {
            chosen = mac;
            mode = Mode::e_mac;
        }
    } else if (symbol >= 0) {
        chosen = symbol;
        map_of_codes = true;
    } else if (program_unicode >= 0) {
        chosen = program_unicode;
        mode = Mode::e_unicode;
    } else if (mac >= 0) {
        // The codes of a symbolic font, or of one without an encoding, are
        // those of the program's own map: the Unicode map made from glyph
        // names would take them for characters.
        chosen = mac;
        mode = Mode::e_mac;
        map_of_codes = true;
    } else if (unicode >= 0) {
        chosen = unicode;
        mode = Mode::e_unicode;
    } else if (charmaps > 0) {
        chosen = 0;
        map_of_codes = true;
    }
    const bool selection_failed = chosen >= 0 && face.SelectCharmap(chosen) != 0;
    // Without a charmap to go by, the program's glyph names name the codes.
    const bool name_lookup =
        (chosen < 0 || charmaps == 0 || selection_failed) && face.HasGlyphNames();

    // A code the encoding names .notdef keeps glyph 0 wherever its glyph is
    // found through its name: neither a map's glyph for the code itself (its
    // own letter) nor another glyph the post table also calls .notdef takes
    // its place. A selected map of codes, which is asked for the code's value
    // and not for its name, gives it the glyph the map has for that value
    // (NotdefCodeGlyph), whichever map that is.
    const bool by_value = map_of_codes && !selection_failed;
    // A code found by its name whose character or Mac Roman code the map
    // lacks takes the program's glyph of that name before the glyph the map
    // has for the code's own value (a subset's Differences name glyphs the
    // map leaves out). A symbolic font's map of codes under an encoding other
    // than MacRomanEncoding keeps to the code's value.
    const bool program_names_first = !by_value || m_encoding_kind == e_macroman_encoding;
    ProgramGlyphNames program_names(face);
    std::fill(std::begin(m_glyph_table), std::end(m_glyph_table), 0);
    uint32_t* table = m_glyph_table;
    // A suffixed name (a.sc, one.oldstyle) is a glyph of its own: the
    // program's glyph of that name, before the character of its base name.
    if (mode != Mode::e_symbol && face.HasGlyphNames())
        for (int c = 0; c < 256; ++c)
            if (GlyphNameBaseLength(m_encoding[c]) != 0)
                table[c] = face.GetNameIndex(m_encoding[c]);
    switch (mode) {
    case Mode::e_mac: {
        const MacRomanCodeMap& mac_codes = GetMacRomanCodeMap();
        for (int c = 0; c < 256; ++c) {
            if (IsNotdefName(m_encoding[c])) {
                if (by_value)
                    table[c] = NotdefCodeGlyph(face, static_cast<uint32_t>(c), true);
                continue;
            }
            if (table[c] == 0 && m_encoding[c] != nullptr) {
                const auto found = mac_codes.find(m_encoding[c]);
                if (found != mac_codes.end())
                    table[c] = LookupSymbolGlyph(face, found->second);
                if (table[c] == 0 && program_names_first)
                    table[c] = program_names.Find(m_encoding[c]);
            }
            if (table[c] == 0) {
                table[c] = LookupSymbolGlyph(face, static_cast<uint32_t>(c));
                if (name_lookup)
                    NameFromGlyph(c, table[c]);
            }
            if (m_encoding[c] == nullptr)
                NameEmptyCode(c, kMacRomanEncoding);
        }
        break;
    }
    case Mode::e_unicode: {
        for (int c = 0; c < 256; ++c) {
            if (IsNotdefName(m_encoding[c]))
                continue;
            // The character of the name, whole beyond the Basic
            // Multilingual Plane (u1D400 is not U+D400).
            const uint32_t character =
                m_encoding[c] != nullptr ? NameCharacter(static_cast<uint32_t>(c)) : 0;
            if (table[c] == 0 && m_encoding[c] != nullptr)
                table[c] = character != 0 ? LookupSymbolGlyph(face, character)
                                          : face.GetNameIndex(m_encoding[c]);
            if (table[c] == 0 && character != 0)
                table[c] = program_names.Find(m_encoding[c]);
            if (table[c] != 0)
                continue;
            table[c] = LookupSymbolGlyph(face, static_cast<uint32_t>(c));
            if (table[c] != 0 && m_encoding[c] == nullptr) {
                if (name_lookup)
                    NameFromGlyph(c, table[c]);
                if (m_encoding[c] == nullptr)
                    NameEmptyCode(c, kWinAnsiEncoding);
            }
        }
        break;
    }
    case Mode::e_symbol: {
        for (int c = 0; c < 256; ++c)
            if (m_encoding[c] == nullptr)
                NameEmptyCode(c, kWinAnsiEncoding);
        if (name_lookup) {
            // Each glyph, in order, goes to the codes still without one that
            // carry its name.
            std::unordered_map<std::string, std::vector<int>> codes_of;
            for (int c = 0; c < 256; ++c)
                if (m_encoding[c] != nullptr && !IsNotdefName(m_encoding[c]))
                    codes_of[m_encoding[c]].push_back(c);
            std::string name;
            const uint32_t glyphs = face.GetGlyphCount();
            for (uint32_t g = 0; g < glyphs; ++g) {
                if (!face.GetGlyphName(g, name))
                    continue;
                const auto found = codes_of.find(name);
                if (found == codes_of.end())
                    continue;
                for (int c : found->second)
                    if (table[c] == 0)
                        table[c] = g;
            }
        } else {
            const bool rows = (chosen >= 0 && chosen == symbol) || (chosen < 0 && symbol < 0);
            for (int c = 0; c < 256; ++c) {
                if (IsNotdefName(m_encoding[c])) {
                    if (by_value)
                        table[c] = NotdefCodeGlyph(face, static_cast<uint32_t>(c), rows);
                    continue;
                }
                table[c] = face.GetCharIndex(static_cast<uint32_t>(c));
                for (size_t r = 0; rows && table[c] == 0 && r < std::size(kSymbolRows); ++r)
                    table[c] = face.GetCharIndex(kSymbolRows[r] + static_cast<uint32_t>(c));
            }
        }
        break;
    }
    }
    MatchProgramGlyphNames(program_names);
    // A font not flagged symbolic, with an encoding, whose program has a
    // (3,0) map but neither a Unicode nor a Mac map to look names up in:
    // that map still holds the program's codes.
    if (chosen < 0 && symbol >= 0)
        LookUpMissingCodesInSymbolMap(symbol);
    m_glyph_table_built = true;
}

uint32_t TrueTypeFont::NotdefCodeGlyph(const FaceHandle& face, uint32_t code, bool rows) {
    // The glyph the map gives the code's value, or the code in the U+F000
    // row where symbol programs keep their glyphs. The U+F100 and U+F200
    // rows are only a guess at where a program put a code it lacks, not
    // taken for a code that asks for glyph 0 by its name.
    const uint32_t glyph = face.GetCharIndex(code);
    return glyph != 0 || !rows ? glyph : face.GetCharIndex(kSymbolRows[0] + code);
}

void TrueTypeFont::LookUpMissingCodesInSymbolMap(int symbol) const {
    FaceHandle& face = *GetFace();
    const int before = face.GetCurrentCharmap();
    bool selected = false;
    // A program with glyph names found a code named .notdef its glyph 0
    // through that name; in one without names no code is found through its
    // name, and that code too goes by its value.
    const bool names = face.HasGlyphNames();
    for (int c = 0; c < 256; ++c) {
        // Only codes that nothing found a glyph for.
        const bool notdef = IsNotdefName(m_encoding[c]);
        if (m_glyph_table[c] != 0 || (notdef && names))
            continue;
        if (!selected) {
            if (face.SelectCharmap(symbol) != 0)
                return;
            selected = true;
        }
        uint32_t& glyph = m_glyph_table[c];
        if (notdef) {
            glyph = NotdefCodeGlyph(face, static_cast<uint32_t>(c), true);
            continue;
        }
        glyph = face.GetCharIndex(static_cast<uint32_t>(c));
        for (size_t r = 0; glyph == 0 && r < std::size(kSymbolRows); ++r)
            glyph = face.GetCharIndex(kSymbolRows[r] + static_cast<uint32_t>(c));
    }
    // The face goes on with the charmap it had, where it had one.
    if (selected && before >= 0 && before != symbol)
        face.SelectCharmap(before);
}

void TrueTypeFont::MatchProgramGlyphNames(ProgramGlyphNames& names) const {
    if (!GetFace()->HasGlyphNames())
        return;
    for (int c = 0; c < 256; ++c)
        if (m_glyph_table[c] == 0 && m_encoding[c] != nullptr && !IsNotdefName(m_encoding[c]))
            m_glyph_table[c] = names.Find(m_encoding[c]);
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
