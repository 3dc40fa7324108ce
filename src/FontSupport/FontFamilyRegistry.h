// The process-wide font-substitution registries that the font code consults
// first: font families registered from font files (family name -> style ->
// file and face), and one substitute font file per CID ordering.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Common/UString.h"

namespace vqz {
namespace PDF {

struct FontFace {
    UString path;
    int32_t face_index = 0;
};

// The faces of one family by style name ("Regular", "Bold", "Italic",
// "BoldItalic").
class FontFamilyEntry {
public:
    FontFamilyEntry() = default;
    // An entry with the single style "Regular".
    FontFamilyEntry(const UString& path, int32_t face_index);
    std::map<std::string, FontFace> styles;
};

// CID orderings that can have a substitute file of their own.
enum class CIDOrdering : int32_t {
    e_identity = 0,
    e_japan1 = 1,
    e_japan2 = 2,
    e_gb1 = 3,
    e_cns1 = 4,
    e_korea1 = 5,
};
constexpr int32_t kCIDOrderingCount = 6;

// The registries. Callers that change them hold the resources lock; the
// family map has a lock of its own for readers.
class FontFamilyRegistry {
public:
    static FontFamilyRegistry& Instance();

    // Adds or replaces the face of `style` in `family`.
    void AddFace(const std::string& family, const std::string& style, const FontFace& face);
    // Adds `name` with `face` as its Regular style unless the name is there.
    void AddFamilyIfMissing(const std::string& name, const FontFace& face);
    std::optional<FontFamilyEntry> Find(const std::string& family) const;
    size_t FamilyCount() const;
    void ClearFamilies();

    // The substitute file of an ordering (0 to 5); empty when none. Other
    // numbers are refused with an error.
    UString GetOrderingFile(int32_t ordering) const;
    void SetOrderingFile(int32_t ordering, const UString& path);
    void ClearOrderingFiles();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, FontFamilyEntry> m_families;
    std::array<UString, kCIDOrderingCount> m_ordering_files;
};

} // namespace PDF
} // namespace vqz
