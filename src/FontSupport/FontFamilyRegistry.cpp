/*
 * Stores which font file and face stand in for a family and style, and which file stands in for a
 * CID ordering. Both tables sit in one process-wide object behind one mutex, held while either is
 * touched. Lookups hand back copies, so a result stays valid after another thread changes or
 * clears the tables.
 */
#include "FontSupport/FontFamilyRegistry.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

FontFamilyEntry::FontFamilyEntry(const UString& path, int32_t face_index) {
    styles["Regular"] = FontFace{path, face_index};
}

FontFamilyRegistry& FontFamilyRegistry::Instance() {
    static FontFamilyRegistry registry;
    return registry;
}

void FontFamilyRegistry::AddFace(const std::string& family, const std::string& style,
                                 const FontFace& face) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown family is created here with this one style, so it has no "Regular" unless that is
    // the style given.
    m_families[family].styles[style] = face;
}

void FontFamilyRegistry::AddFamilyIfMissing(const std::string& name, const FontFace& face) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An existing family keeps its styles, since try_emplace builds an entry only when the name is
    // absent.
    m_families.try_emplace(name, face.path, face.face_index);
}

std::optional<FontFamilyEntry> FontFamilyRegistry::Find(const std::string& family) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_families.find(family);
    if (it == m_families.end())
        return std::nullopt;
    return it->second;
}

size_t FontFamilyRegistry::FamilyCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_families.size();
}

void FontFamilyRegistry::ClearFamilies() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_families.clear();
}

UString FontFamilyRegistry::GetOrderingFile(int32_t ordering) const {
    // Checked before the cast to an index: -1 would become a huge size_t, and 6 is one past the
    // last slot.
    VQZ_CHECK(ordering >= 0 && ordering < kCIDOrderingCount, "Bad CID ordering %d", ordering);
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ordering_files[static_cast<size_t>(ordering)];
}

void FontFamilyRegistry::SetOrderingFile(int32_t ordering, const UString& path) {
    VQZ_CHECK(ordering >= 0 && ordering < kCIDOrderingCount, "Bad CID ordering %d", ordering);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ordering_files[static_cast<size_t>(ordering)] = path;
}

void FontFamilyRegistry::ClearOrderingFiles() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (UString& path : m_ordering_files)
        path = UString();
}

} // namespace PDF
} // namespace vqz
