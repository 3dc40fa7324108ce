/*
 * Holds the metrics records of the standard fonts and maps font names to their type numbers. A
 * name is lower-cased, stripped of its style words, given them back in one fixed order and then
 * looked up by binary search in a sorted alias table; the resulting type indexes the record table.
 * The records are shared mutable state: their width tables are attached at set-up and deleted at
 * shutdown through two function pointers, which are registered here during static initialisation.
 */
#include "PDF/Font/Base14Fonts.h"

#include <cctype>
#include <cstddef>
#include <iterator>
#include <string>

#include "Common/Exception.h"
#include "FontSupport/FontServices.h"
#include "PDF/Font/StandardEncodings.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

struct Base14WidthArray {
    const GlyphNameRecord* records;
    size_t count;
};

#include "PDF/Font/Base14Data.inc"

struct Alias {
    const char* name;
    int type;
};

// Sorted by CompareAlias.
constexpr Alias kAliases[] = {
    {"Arial", 4},
    {"ArialBold", 5},
    {"ArialBoldItalic", 7},
    {"ArialItalic", 6},
    {"ArialMT", 4},
    {"ArialMTBold", 5},
    {"ArialMTBoldItalic", 7},
    {"ArialMTItalic", 6},
    {"Courier", 8},
    {"CourierBold", 9},
    {"CourierBoldItalic", 11},
    {"CourierBoldOblique", 11},
    {"CourierItalic", 10},
    {"CourierNew", 8},
    {"CourierNewBold", 9},
    {"CourierNewBoldItalic", 11},
    {"CourierNewItalic", 10},
    {"CourierNewPSMT", 8},
    {"CourierNewPSMTBold", 9},
    {"CourierNewPSMTBoldItalic", 11},
    {"CourierNewPSMTItalic", 10},
    {"CourierOblique", 10},
    {"Helvetica", 4},
    {"HelveticaBold", 5},
    {"HelveticaBoldItalic", 7},
    {"HelveticaBoldOblique", 7},
    {"HelveticaItalic", 6},
    {"HelveticaOblique", 6},
    {"Symbol", 12},
    {"SymbolBold", 12},
    {"SymbolBoldItalic", 12},
    {"SymbolItalic", 12},
    {"TimesBold", 1},
    {"TimesBoldItalic", 3},
    {"TimesItalic", 2},
    {"TimesNewRoman", 0},
    {"TimesNewRomanBold", 1},
    {"TimesNewRomanBoldItalic", 3},
    {"TimesNewRomanItalic", 2},
    {"TimesNewRomanPS", 0},
    {"TimesNewRomanPSBold", 1},
    {"TimesNewRomanPSBoldItalic", 3},
    {"TimesNewRomanPSItalic", 2},
    {"TimesNewRomanPSMT", 0},
    {"TimesNewRomanPSMTBold", 1},
    {"TimesNewRomanPSMTBoldItalic", 3},
    {"TimesNewRomanPSMTItalic", 2},
    {"TimesRoman", 0},
    {"ZapfDingbats", 13},
};

// One past the last real type, so passing it on to GetBase14Font throws.
constexpr int kNoStandardFont = 14;

// The cast matters: tolower and isalnum have undefined behaviour for negative char values other
// than EOF.
int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Compares a lower-cased key with a table name, ignoring case and, past the
// first character, whatever is not a letter or a digit on either side.
int CompareAlias(const char* key, const char* name) {
    for (;;) {
        const int k = Lower(*key);
        const int n = Lower(*name);
        // Equal characters with the name at its end mean that both have ended, so the result is 0;
        // otherwise the sign gives the order for the binary search.
        if (k != n || *name == '\0')
            return k - n;
        ++key;
        ++name;
        while (*key != '\0' && !IsLetterOrDigit(*key))
            ++key;
        while (*name != '\0' && !IsLetterOrDigit(*name))
            ++name;
    }
}

// Erases the first `word` in `text`; whether there was one.
bool EraseWord(std::string& text, const char* word) {
    const size_t at = text.find(word);
    if (at == std::string::npos)
        return false;
    text.erase(at, std::char_traits<char>::length(word));
    return true;
}

[[maybe_unused]] const bool kServicesFilled = [] {
    FontServices& services = GetFontServices();
    services.init_base14_metrics = &InitBase14Metrics;
    services.free_base14_metrics = &FreeBase14Metrics;
    return true;
}();

} // namespace

const Base14FontInfo& GetBase14Font(unsigned type) {
    if (type >= std::size(kBase14Fonts))
        throw Common::Exception("false", __LINE__, "FontUtil", "vqz::PDF::Fnt::GetBase14Font",
                                "The font is not Standard Font", 0);
    return kBase14Fonts[type];
}

int GetBase14TypeFromName(const char* name) {
    if (name == nullptr)
        return kNoStandardFont;
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(Lower(c));
    // The style words leave the key wherever they stand and return at its end, as the aliases have
    // them: "arial,bolditalic" becomes "arial,", then "arial,BoldItalic", which CompareAlias
    // matches with ArialBoldItalic, type 7.
    const bool bold = EraseWord(key, "bold");
    bool italic = EraseWord(key, "italic");
    // EraseWord stands first so that it runs even when italic is already set; otherwise "oblique"
    // would stay in the key and spoil the match.
    italic = EraseWord(key, "oblique") || italic;
    if (bold && italic)
        key += "BoldItalic";
    else if (bold)
        key += "Bold";
    else if (italic)
        key += "Italic";

    size_t lo = 0;
    size_t hi = std::size(kAliases);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int order = CompareAlias(key.c_str(), kAliases[mid].name);
        if (order == 0)
            return kAliases[mid].type;
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return kNoStandardFont;
}

// Reuses a table that still exists, so a repeated call allocates no new one and pointers to the
// tables stay valid.
void InitBase14Metrics() {
    for (size_t i = 0; i < std::size(kBase14Fonts); ++i) {
        if (kBase14Fonts[i].widths == nullptr)
            kBase14Fonts[i].widths = new GlyphNameTable();
        kBase14Fonts[i].widths->BuildOnFirstUse(kBase14Widths[i].records, kBase14Widths[i].count,
                                                kBase14GlyphNames);
    }
}

// Clearing the pointer lets a second call delete null, which does nothing, and makes a later
// InitBase14Metrics allocate anew.
void FreeBase14Metrics() {
    for (Base14FontInfo& font : kBase14Fonts) {
        delete font.widths;
        font.widths = nullptr;
    }
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
