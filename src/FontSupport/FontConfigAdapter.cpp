// The only file of the SDK that includes fontconfig's headers (see
// FontConfigAdapter.h).
#include "FontSupport/FontConfigAdapter.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

namespace vqz {
namespace FontSupport {

namespace {

// Characters of a query's ranges handed to fontconfig; beyond this the
// coverage test would cost more than it tells.
constexpr uint32_t kMaxQueryCharacters = 4096;
// Answers kept for the process; past this many distinct queries (or lists)
// the kept ones are dropped and gathered afresh.
constexpr size_t kMaxKeptMatches = 512;
constexpr size_t kMaxKeptLists = 64;

// fontconfig's routines used here. The library is opened on first use: most
// documents embed their fonts, and loading it (with its own dependencies)
// costs every process a share of its start-up.
#define FOLIAN_FONTCONFIG_ROUTINES(X) \
    X(FcCharSetAddChar) \
    X(FcCharSetCount) \
    X(FcCharSetCreate) \
    X(FcCharSetDestroy) \
    X(FcConfigSubstitute) \
    X(FcDefaultSubstitute) \
    X(FcFontList) \
    X(FcFontMatch) \
    X(FcFontSetDestroy) \
    X(FcFontSort) \
    X(FcInitLoadConfigAndFonts) \
    X(FcLangSetAdd) \
    X(FcLangSetCreate) \
    X(FcLangSetDestroy) \
    X(FcObjectSetBuild) \
    X(FcObjectSetDestroy) \
    X(FcPatternAddBool) \
    X(FcPatternAddCharSet) \
    X(FcPatternAddInteger) \
    X(FcPatternAddLangSet) \
    X(FcPatternAddString) \
    X(FcPatternCreate) \
    X(FcPatternDestroy) \
    X(FcPatternDuplicate) \
    X(FcPatternGetBool) \
    X(FcPatternGetInteger) \
    X(FcPatternGetString) \
    X(FcStrCmpIgnoreCase) \
    X(FcWeightFromOpenType) \
    X(FcWeightToOpenType)

FOLIAN_LIBRARY_ROUTINES(FcApi, Fc, FOLIAN_FONTCONFIG_ROUTINES, FOLIAN_FONTCONFIG_SONAME, "font configuration")

std::mutex& AdapterMutex() {
    static std::mutex mutex;
    return mutex;
}

// The process's configuration, loaded on first use (null when fontconfig
// cannot start); kept for the life of the process. Call under the mutex.
FcConfig* Config() {
    static FcConfig* config = Fc().FcInitLoadConfigAndFonts();
    return config;
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { Fc().FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { Fc().FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { Fc().FcFontSetDestroy(s); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* c) const { Fc().FcCharSetDestroy(c); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

std::string StringOf(const FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (Fc().FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return std::string();
    return reinterpret_cast<const char*>(value);
}

int IntOf(const FcPattern* pattern, const char* object, int fallback) {
    int value = 0;
    return Fc().FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

bool BoolOf(const FcPattern* pattern, const char* object, bool fallback) {
    FcBool value = FcFalse;
    return Fc().FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch ? value != FcFalse
                                                                         : fallback;
}

InstalledFace FaceOf(const FcPattern* pattern) {
    InstalledFace face;
    face.family = StringOf(pattern, FC_FAMILY);
    face.style = StringOf(pattern, FC_STYLE);
    face.file = StringOf(pattern, FC_FILE);
    face.index = IntOf(pattern, FC_INDEX, 0);
    // Fontconfig keeps variable instances in the upper 16 bits of the index.
    face.index &= 0xFFFF;
    face.weight = Fc().FcWeightToOpenType(IntOf(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR));
    face.italic = IntOf(pattern, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    face.fixed_pitch = IntOf(pattern, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    face.symbol = BoolOf(pattern, FC_SYMBOL, false);
    face.outline = BoolOf(pattern, FC_OUTLINE, true);
    return face;
}

// A usable match: outlines in a file.
bool Usable(const FcPattern* pattern) {
    return BoolOf(pattern, FC_OUTLINE, true) && !StringOf(pattern, FC_FILE).empty();
}

void AddCharacters(FcPattern* pattern, const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    std::unique_ptr<FcCharSet, CharSetDeleter> set(Fc().FcCharSetCreate());
    if (!set)
        return;
    uint32_t budget = kMaxQueryCharacters;
    for (const auto& [first, count] : ranges) {
        for (uint32_t i = 0; i < count && budget > 0; ++i, --budget) {
            const uint64_t c = uint64_t{first} + i;
            if (c > 0x10FFFF)
                break;
            Fc().FcCharSetAddChar(set.get(), static_cast<FcChar32>(c));
        }
    }
    if (Fc().FcCharSetCount(set.get()) > 0)
        Fc().FcPatternAddCharSet(pattern, FC_CHARSET, set.get());
}

// Families that stand for a kind of face rather than one family.
bool IsGenericFamily(const std::string& family) {
    static const char* const kGeneric[] = {"sans-serif", "serif",  "monospace", "sans",
                                           "mono",       "cursive", "fantasy",  "system-ui",
                                           "emoji",      "math"};
    for (const char* generic : kGeneric)
        if (Fc().FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family.c_str()),
                               reinterpret_cast<const FcChar8*>(generic)) == 0)
            return true;
    return false;
}

// The family names of `pattern` before its first generic family: after
// substitution, the wanted names and their aliases.
std::vector<std::string> NamedFamilies(const FcPattern* pattern) {
    std::vector<std::string> out;
    FcChar8* value = nullptr;
    for (int i = 0; Fc().FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        const std::string family = reinterpret_cast<const char*>(value);
        if (IsGenericFamily(family))
            break;
        out.push_back(family);
    }
    return out;
}

// Whether one of the family names of `pattern` is in `families` (compared
// as fontconfig compares them, ignoring case and blanks).
std::string WithoutBlanksLowered(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ')
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

bool HasFamilyOf(const FcPattern* pattern, const std::vector<std::string>& families) {
    FcChar8* value = nullptr;
    for (int i = 0; Fc().FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        const std::string name = WithoutBlanksLowered(reinterpret_cast<const char*>(value));
        for (const std::string& family : families)
            if (WithoutBlanksLowered(family) == name)
                return true;
    }
    return false;
}

// The installed outline face that best answers `query` with `families` in
// place of its own; with `aliases`, the wanted names and their aliases are
// noted there. Null when none is installed.
PatternPtr Match(FcConfig* config, const InstalledFaceQuery& query,
                 const std::vector<std::string>& families, std::vector<std::string>* aliases) {
    PatternPtr pattern(Fc().FcPatternCreate());
    if (!pattern)
        return nullptr;
    for (const std::string& family : families)
        if (!family.empty())
            Fc().FcPatternAddString(pattern.get(), FC_FAMILY,
                               reinterpret_cast<const FcChar8*>(family.c_str()));
    const int weight = std::clamp(query.weight, 1, 1000);
    Fc().FcPatternAddInteger(pattern.get(), FC_WEIGHT, Fc().FcWeightFromOpenType(weight));
    Fc().FcPatternAddInteger(pattern.get(), FC_SLANT, query.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (query.fixed_pitch)
        Fc().FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
    if (query.symbol)
        Fc().FcPatternAddBool(pattern.get(), FC_SYMBOL, FcTrue);
    if (!query.language.empty())
        Fc().FcPatternAddString(pattern.get(), FC_LANG,
                           reinterpret_cast<const FcChar8*>(query.language.c_str()));
    AddCharacters(pattern.get(), query.ranges);
    Fc().FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    if (!Fc().FcConfigSubstitute(config, pattern.get(), FcMatchPattern))
        return nullptr;
    Fc().FcDefaultSubstitute(pattern.get());
    if (aliases != nullptr)
        *aliases = NamedFamilies(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternPtr match(Fc().FcFontMatch(config, pattern.get(), &result));
    if (match && Usable(match.get()))
        return match;
    // The best match has no outlines: take the best one that has.
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        Fc().FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted)
        return nullptr;
    for (int i = 0; i < sorted->nfont; ++i)
        if (Usable(sorted->fonts[i]))
            return PatternPtr(Fc().FcPatternDuplicate(sorted->fonts[i]));
    return nullptr;
}

// The configuration is loaded once and never reloaded, so a list or a match
// asked again gets the same answer: both are kept for the process (under
// the adapter's mutex). Substituting a font lists the faces several times
// and often matches the same request twice.
std::map<std::pair<std::string, bool>, std::vector<InstalledFace>>& KeptLists() {
    static auto* lists = new std::map<std::pair<std::string, bool>, std::vector<InstalledFace>>;
    return *lists;
}

struct KeptMatch {
    bool found = false;
    InstalledFace face;
};

std::map<std::string, KeptMatch>& KeptMatches() {
    static auto* matches = new std::map<std::string, KeptMatch>;
    return *matches;
}

// Every field of a query, in one string that tells queries apart.
std::string QueryKey(const InstalledFaceQuery& query) {
    std::string key;
    for (const std::string& family : query.families) {
        key += family;
        key += '\0';
    }
    key += '\1';
    key += query.generic;
    key += '\0';
    key += query.language;
    key += '\0';
    key += std::to_string(query.weight);
    key += query.italic ? 'i' : '-';
    key += query.fixed_pitch ? 'f' : '-';
    key += query.symbol ? 's' : '-';
    for (const auto& [first, count] : query.ranges) {
        key += ' ';
        key += std::to_string(first);
        key += '+';
        key += std::to_string(count);
    }
    return key;
}

std::vector<InstalledFace> ListUncached(FcConfig* config, const std::string& language,
                                        bool symbol_only) {
    std::vector<InstalledFace> faces;
    if (config == nullptr)
        return faces;
    PatternPtr pattern(Fc().FcPatternCreate());
    if (!pattern)
        return faces;
    Fc().FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    if (symbol_only)
        Fc().FcPatternAddBool(pattern.get(), FC_SYMBOL, FcTrue);
    if (!language.empty()) {
        FcLangSet* langs = Fc().FcLangSetCreate();
        if (langs != nullptr) {
            Fc().FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(language.c_str()));
            Fc().FcPatternAddLangSet(pattern.get(), FC_LANG, langs);
            Fc().FcLangSetDestroy(langs);
        }
    }
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        Fc().FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_SPACING,
                         FC_SYMBOL, FC_OUTLINE, nullptr));
    if (!objects)
        return faces;
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        Fc().FcFontList(config, pattern.get(), objects.get()));
    if (!set)
        return faces;
    for (int i = 0; i < set->nfont; ++i)
        if (Usable(set->fonts[i]))
            faces.push_back(FaceOf(set->fonts[i]));
    std::sort(faces.begin(), faces.end(), [](const InstalledFace& a, const InstalledFace& b) {
        return std::make_tuple(a.family, a.italic, std::abs(a.weight - 400), a.style, a.file,
                               a.index) < std::make_tuple(b.family, b.italic,
                                                          std::abs(b.weight - 400), b.style,
                                                          b.file, b.index);
    });
    return faces;
}

bool MatchUncached(FcConfig* config, const InstalledFaceQuery& query, InstalledFace& face) {
    std::vector<std::string> named;
    for (const std::string& family : query.families)
        if (!family.empty())
            named.push_back(family);
    // The generic family goes into a second match of its own: in the first
    // its expansion (strong) would rank before the weak metric-compatible
    // aliases of a commercial name.
    PatternPtr match;
    if (!named.empty() || query.generic.empty()) {
        std::vector<std::string> aliases;
        match = Match(config, query, named, &aliases);
        if (match && !query.generic.empty() && !HasFamilyOf(match.get(), aliases))
            match.reset();
    }
    if (!match)
        match = Match(config, query, {query.generic}, nullptr);
    if (!match)
        return false;
    face = FaceOf(match.get());
    return true;
}

} // namespace

std::vector<InstalledFace> FontConfigAdapter::ListFaces(const std::string& language,
                                                        bool symbol_only) {
    std::lock_guard<std::mutex> lock(AdapterMutex());
    FcConfig* config = Config();
    if (config == nullptr)
        return {};
    auto& lists = KeptLists();
    const std::pair<std::string, bool> key(language, symbol_only);
    auto it = lists.find(key);
    if (it == lists.end()) {
        if (lists.size() >= kMaxKeptLists)
            lists.clear();
        it = lists.emplace(key, ListUncached(config, language, symbol_only)).first;
    }
    return it->second;
}

bool FontConfigAdapter::MatchFace(const InstalledFaceQuery& query, InstalledFace& face) {
    std::lock_guard<std::mutex> lock(AdapterMutex());
    FcConfig* config = Config();
    if (config == nullptr)
        return false;
    auto& matches = KeptMatches();
    std::string key = QueryKey(query);
    auto it = matches.find(key);
    if (it == matches.end()) {
        if (matches.size() >= kMaxKeptMatches)
            matches.clear();
        KeptMatch match;
        match.found = MatchUncached(config, query, match.face);
        it = matches.emplace(std::move(key), std::move(match)).first;
    }
    if (it->second.found)
        face = it->second.face;
    return it->second.found;
}

} // namespace FontSupport
} // namespace vqz
