#include "PDF/Font/SubstCharacter.h"

#include <algorithm>
#include <iterator>

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

struct Ligature {
    char16_t units[3];  // 0 ends a two-unit sequence
    char16_t drawn;
};

constexpr Ligature kLigatures[] = {
    {{0x0066, 0x0066, 0}, 0xFB00},      {{0x0066, 0x0069, 0}, 0xFB01},
    {{0x0066, 0x006C, 0}, 0xFB02},      {{0x0066, 0x0066, 0x0069}, 0xFB03},
    {{0x0066, 0x0066, 0x006C}, 0xFB04}, {{0x017F, 0x0074, 0}, 0xFB05},
    {{0x0073, 0x0074, 0}, 0xFB06},      {{0x0574, 0x0576, 0}, 0xFB13},
    {{0x0574, 0x0565, 0}, 0xFB14},      {{0x0574, 0x056B, 0}, 0xFB15},
    {{0x057E, 0x0576, 0}, 0xFB16},      {{0x0574, 0x056D, 0}, 0xFB17},
};

// Codes below this one of a non-symbolic font are control codes.
constexpr uint32_t kFirstPrintableCode = 30;

} // namespace

uint32_t LigatureCharacter(const char16_t* units, int count) {
    if (count != 2 && count != 3)
        return 0;
    for (const Ligature& ligature : kLigatures) {
        const int length = ligature.units[2] != 0 ? 3 : 2;
        if (length == count && std::equal(units, units + count, ligature.units))
            return ligature.drawn;
    }
    return 0;
}

bool SubstCharacterOf(const char16_t* units, int count, uint32_t code, bool symbolic,
                      uint32_t& character) {
    if (count <= 0) {
        if (code < kFirstPrintableCode && !symbolic)
            return false;
        character = code;
        return true;
    }
    const uint32_t ligature = LigatureCharacter(units, count);
    character = ligature != 0 ? ligature : units[0];
    return true;
}

uint32_t UpperCaseCharacter(uint32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2) || (c >= 0x0430 && c <= 0x044F))
        return c - 0x20;  // Basic Latin, Latin-1, Greek, Cyrillic а-я
    if (c == 0x03C2)
        return 0x03A3;  // final sigma
    if (c == 0xFF)
        return 0x0178;
    if (c >= 0x0450 && c <= 0x045F)
        return c - 0x50;  // Cyrillic ѐ-џ
    // Latin Extended-A pairs: upper case first, lower case second, the
    // pairs of U+0139-U+0148 and U+0179-U+017E starting one later.
    const bool odd_pairs = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
    if (c >= 0x0100 && c <= 0x017F && c != 0x0131 && c != 0x0138 && c != 0x0149 &&
        c != 0x017F && (c % 2 == 0) == odd_pairs)
        return c - 1;
    return c;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
