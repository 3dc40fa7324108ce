// The table of predefined PDF names.
//
// 627 frequent names sit in a constant table of 1,809 slots and are found by a
// perfect hash over at most five bytes of the text; a name's slot is its id
// (see NameIds.h). The table lives for the whole run, is never changed and is
// shared by all threads without locking.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace SDF {

constexpr uint32_t kNameTableSlots = 1809;
// Longest text of a predefined name.
constexpr size_t kMaxPredefinedNameLength = 25;

// The slot the hash gives for `len` bytes of `text` (1 <= len <= 25). A value
// of kNameTableSlots or more means no slot.
uint32_t NameHash(const char* text, size_t len);

// The slot that holds exactly these `len` bytes, or -1. Case-sensitive and
// byte-exact; texts of 0 or more than 25 bytes are never predefined.
int32_t FindPredefinedName(const char* text, size_t len);

// The zero-terminated text of a slot (the shared empty text for an unused
// slot). `id` must be below kNameTableSlots.
const char* PredefinedNameText(uint32_t id);

// Whether `text` points into the table's own texts.
bool IsPredefinedNameText(const char* text);

namespace NameTableData {
extern const uint16_t kWeights[267];
extern const char kTexts[];
extern const uint32_t kTextsSize;
extern const uint16_t kOffsets[kNameTableSlots];
extern const uint16_t kFallbackSlots[];
extern const uint32_t kFallbackCount;
} // namespace NameTableData

} // namespace SDF
} // namespace vqz
