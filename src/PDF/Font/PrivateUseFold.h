// Code points U+F634-U+F8EA of the corporate private-use area that stand for
// variants of plain characters (old-style and lining figures, small capitals,
// superiors, spacing accents): what they fold to.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {
namespace Fnt {

// What a code that maps to no character becomes: U+FFFD, or the code itself
// moved into the private-use area.
inline constexpr char16_t kReplacement = 0xFFFD;
inline constexpr uint32_t kPrivateUseBase = 0xE000;
// Most UTF-16 units one character code maps to.
inline constexpr int kMaxUnitsPerCode = 64;

// The plain character of `unit`, or 0 when the unit does not fold.
uint16_t PrivateUseFold(uint16_t unit);

// `unit` folded when it folds, else as it is.
inline uint16_t FoldPrivateUse(uint16_t unit) {
    const uint16_t folded = PrivateUseFold(unit);
    return folded != 0 ? folded : unit;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
