// Lookups in the predefined-name table (the table itself is generated into
// NameTable.cpp).
#include <cstring>

#include "SDF/NameTable.h"

namespace vqz {
namespace SDF {

using namespace NameTableData;

uint32_t NameHash(const char* text, size_t len) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t h = static_cast<uint32_t>(len);
    if (len >= 9)
        h += kWeights[s[8]];
    if (len >= 5)
        h += kWeights[s[4]];
    if (len >= 3)
        h += kWeights[s[2]];
    return h + kWeights[s[len - 1]] + kWeights[s[0] + 11];
}

static bool SlotHolds(uint32_t slot, const char* text, size_t len) {
    const char* t = kTexts + kOffsets[slot];
    return t[0] != 0 && std::memcmp(t, text, len) == 0 && t[len] == 0;
}

int32_t FindPredefinedName(const char* text, size_t len) {
    if (len == 0 || len > kMaxPredefinedNameLength)
        return -1;
    uint32_t h = NameHash(text, len);
    if (h < kNameTableSlots && SlotHolds(h, text, len))
        return static_cast<int32_t>(h);
    // The few listed names that the weights send elsewhere.
    for (uint32_t i = 0; i < kFallbackCount; ++i)
        if (SlotHolds(kFallbackSlots[i], text, len))
            return kFallbackSlots[i];
    return -1;
}

const char* PredefinedNameText(uint32_t id) {
    return kTexts + kOffsets[id];
}

bool IsPredefinedNameText(const char* text) {
    // Compared as addresses: relational operators on pointers into unrelated
    // objects are unspecified.
    auto p = reinterpret_cast<uintptr_t>(text);
    auto b = reinterpret_cast<uintptr_t>(kTexts);
    return p >= b && p - b < kTextsSize;
}

} // namespace SDF
} // namespace vqz
