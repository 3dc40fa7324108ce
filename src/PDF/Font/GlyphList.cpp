/*
 * Answers questions about glyph names from sorted read-only lists and from the standard encoding
 * tables. Lookups by name in the lists are binary searches and need no lock. The two reverse maps
 * are filled on first request under one mutex and then handed out by reference. That reference is
 * used after the lock is released, so ClearGlyphNameMaps must not run while a caller still reads a
 * map.
 */
#include "PDF/Font/GlyphList.h"

#include <iterator>
#include <mutex>

#include "Common/UString.h"
#include "FontSupport/FontServices.h"
#include "PDF/Font/StandardEncodings.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

#include "PDF/Font/GlyphListData.inc"

// Guards building and clearing the two maps.
std::mutex gl_glyph_name_mutex;

struct UnicodeMapState {
    UnicodeToGlyphNameMap map;
    bool built = false;
};

struct MacRomanMapState {
    MacRomanCodeMap map;
    bool built = false;
};

// A function-local static is constructed at the first call, so the map is usable even from another
// file's static initialisation.
UnicodeMapState& UnicodeState() {
    static UnicodeMapState state;
    return state;
}

MacRomanMapState& MacRomanState() {
    static MacRomanMapState state;
    return state;
}

// Binary search over the half-open range [lo, hi), with N taken from the array type. It finds rows
// only while the list stays sorted in strcmp order; a null name gives null.
template <size_t N>
const GlyphListEntry* FindIn(const GlyphListEntry (&list)[N], const char* name) {
    if (name == nullptr)
        return nullptr;
    size_t lo = 0;
    size_t hi = N;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // strcmp compares as unsigned characters: the lists' byte order.
        const int order = std::strcmp(name, list[mid].Name());
        if (order == 0)
            return &list[mid];
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// The initialiser runs for its side effect during static initialisation: it registers the clearing
// function, so the font services can call it through a pointer.
[[maybe_unused]] const bool kServicesFilled = [] {
    GetFontServices().clear_glyph_name_maps = &ClearGlyphNameMaps;
    return true;
}();

} // namespace

const char* GlyphListEntry::Name() const { return kGlyphNames + name_offset; }

const GlyphListEntry* FindGlyphListEntry(const char* name) { return FindIn(kAdobeGlyphList, name); }

const GlyphListEntry* FindZapfDingbatsEntry(const char* name) {
    return FindIn(kZapfDingbatsGlyphList, name);
}

std::u32string GlyphNameToUnicode(const char* name) {
    const GlyphListEntry* entry = FindGlyphListEntry(name);
    if (entry == nullptr)
        return {};
    std::u16string units;
    // A value that uses all four units has no ending zero, so the loop is bounded by the array as
    // well.
    for (char16_t unit : entry->value) {
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return UString(units).ToUtf32();
}

const UnicodeToGlyphNameMap& GetUnicodeToGlyphNameMap() {
    std::lock_guard<std::mutex> lock(gl_glyph_name_mutex);
    UnicodeMapState& state = UnicodeState();
    if (!state.built) {
        // emplace leaves an existing key alone, which is what makes the first name in list order
        // win.
        for (const GlyphListEntry& entry : kAdobeGlyphList)
            state.map.emplace(static_cast<uint16_t>(entry.value[0]), entry.Name());
        state.built = true;
    }
    return state.map;
}

const MacRomanCodeMap& GetMacRomanCodeMap() {
    std::lock_guard<std::mutex> lock(gl_glyph_name_mutex);
    MacRomanMapState& state = MacRomanState();
    if (!state.built) {
        // Codes go upwards and emplace ignores repeats, so a name found at two codes keeps the
        // lower one.
        for (int code = 0; code < 256; ++code)
            if (const char* name = kMacRomanEncoding[code])
                state.map.emplace(name, static_cast<uint8_t>(code));
        state.built = true;
    }
    return state.map;
}

bool IsStandardGlyphName(const char* name) {
    if (name == nullptr)
        return false;
    for (const char* const* table : {kWinAnsiEncoding, kMacRomanEncoding, kStandardEncoding})
        for (int code = 0; code < 256; ++code)
            if (table[code] != nullptr && std::strcmp(table[code], name) == 0)
                return true;
    return std::strcmp(name, "minus") == 0;
}

void ClearGlyphNameMaps() {
    std::lock_guard<std::mutex> lock(gl_glyph_name_mutex);
    MacRomanMapState& mac = MacRomanState();
    mac.map.clear();
    mac.built = false;
    UnicodeMapState& unicode = UnicodeState();
    unicode.map.clear();
    unicode.built = false;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
