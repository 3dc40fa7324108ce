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

struct VerticalForm {
    char16_t character;
    char16_t vertical;
};

// Sorted by character. The vertical presentation forms of the CJK and
// general punctuation they are the vertical forms of, and those of the ASCII
// marks given for their full-width forms (a proportional ASCII mark in
// vertical text keeps its own glyph).
constexpr VerticalForm kVerticalForms[] = {
    {0x2013, 0xFE32},  // en dash
    {0x2014, 0xFE31},  // em dash
    {0x2015, 0xFE31},  // horizontal bar, the em dash of Japanese text
    {0x2025, 0xFE30},  // two dot leader
    {0x2026, 0xFE19},  // horizontal ellipsis
    {0x3001, 0xFE11},  // ideographic comma
    {0x3002, 0xFE12},  // ideographic full stop
    {0x3008, 0xFE3F}, {0x3009, 0xFE40},  // angle brackets
    {0x300A, 0xFE3D}, {0x300B, 0xFE3E},  // double angle brackets
    {0x300C, 0xFE41}, {0x300D, 0xFE42},  // corner brackets
    {0x300E, 0xFE43}, {0x300F, 0xFE44},  // white corner brackets
    {0x3010, 0xFE3B}, {0x3011, 0xFE3C},  // black lenticular brackets
    {0x3014, 0xFE39}, {0x3015, 0xFE3A},  // tortoise shell brackets
    {0x3016, 0xFE17}, {0x3017, 0xFE18},  // white lenticular brackets
    {0xFF01, 0xFE15},  // full-width exclamation mark
    {0xFF08, 0xFE35}, {0xFF09, 0xFE36},  // full-width parentheses
    {0xFF0C, 0xFE10},  // full-width comma
    {0xFF1A, 0xFE13},  // full-width colon
    {0xFF1B, 0xFE14},  // full-width semicolon
    {0xFF1F, 0xFE16},  // full-width question mark
    {0xFF3B, 0xFE47}, {0xFF3D, 0xFE48},  // full-width square brackets
    {0xFF3F, 0xFE33},  // full-width low line
    {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38},  // full-width curly brackets
};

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

uint32_t FirstCharacter(const char16_t* units, int count) {
    const uint32_t first = units[0];
    if (count >= 2 && first >= 0xD800 && first <= 0xDBFF && units[1] >= 0xDC00 &&
        units[1] <= 0xDFFF)
        return 0x10000 + ((first - 0xD800) << 10) + (units[1] - 0xDC00u);
    return first;
}

uint32_t VerticalFormOf(uint32_t character) {
    const auto* found = std::lower_bound(
        std::begin(kVerticalForms), std::end(kVerticalForms), character,
        [](const VerticalForm& form, uint32_t c) { return form.character < c; });
    return found != std::end(kVerticalForms) && found->character == character ? found->vertical
                                                                              : 0;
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
    character = ligature != 0 ? ligature : FirstCharacter(units, count);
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
