/*
 * Answers face matching and enumeration from one replaceable source, with fontconfig as the
 * default. Both paths fetch the source anew on each call, so a replacement takes effect from the
 * next call. Enumeration turns the character set into a language, lists the faces, filters them by
 * symbol kind and folded family name, and hands each remaining one to the callback.
 */
#include "FontSupport/SystemFonts.h"

#include <cctype>
#include <mutex>
#include <utility>
#include <vector>

#include "FontSupport/FontConfigAdapter.h"

namespace vqz {
namespace FontSupport {

namespace {

struct CharsetLanguageRow {
    uint8_t charset;
    const char* language;
};

// Sets without a row, such as ANSI and symbol, get the empty string from CharsetLanguage; two sets
// may share a language, as the Korean ones do.
constexpr CharsetLanguageRow kCharsetLanguages[] = {
    {e_shiftjis_charset, "ja"},     {e_hangul_charset, "ko"},     {e_johab_charset, "ko"},
    {e_gb2312_charset, "zh-cn"},    {e_chinesebig5_charset, "zh-tw"},
    {e_greek_charset, "el"},        {e_turkish_charset, "tr"},    {e_vietnamese_charset, "vi"},
    {e_hebrew_charset, "he"},       {e_arabic_charset, "ar"},     {e_baltic_charset, "lt"},
    {e_russian_charset, "ru"},      {e_thai_charset, "th"},       {e_easteurope_charset, "pl"},
};

// Letters and digits of a family name, lower-cased: the form in which
// family names are compared (fontconfig ignores case and blanks too).
std::string Folded(const std::string& text) {
    // "DejaVu Sans-Mono" becomes "dejavusansmono". Bytes from 0x80 up are kept unchanged, so
    // non-ASCII letters must match exactly, case included.
    std::string out;
    for (const unsigned char c : text)
        if (c >= 0x80 || std::isalnum(c))
            out.push_back(static_cast<char>(c < 0x80 ? std::tolower(c) : c));
    return out;
}

std::mutex g_source_mutex;
std::shared_ptr<const InstalledFaceSource> g_source;  // null: fontconfig

// Returns a counted copy, so the caller's source stays alive if SetSource replaces it meanwhile,
// and the lock is not held while faces are listed or matched.
std::shared_ptr<const InstalledFaceSource> CurrentSource() {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    return g_source;
}

std::vector<InstalledFace> ListInstalledFaces(const std::string& language, bool symbol_only) {
    if (const std::shared_ptr<const InstalledFaceSource> source = CurrentSource())
        return source->ListFaces(language, symbol_only);
    return FontConfigAdapter::ListFaces(language, symbol_only);
}

} // namespace

std::shared_ptr<const InstalledFaceSource> SystemFonts::SetSource(
    std::shared_ptr<const InstalledFaceSource> source) {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    // After the swap the parameter holds the previous source, which goes back to the caller.
    std::swap(g_source, source);
    return source;
}

bool SystemFonts::MatchFace(const InstalledFaceQuery& query, InstalledFace& face) {
    if (const std::shared_ptr<const InstalledFaceSource> source = CurrentSource())
        return source->MatchFace(query, face);
    return FontConfigAdapter::MatchFace(query, face);
}

const char* SystemFonts::CharsetLanguage(uint8_t charset) {
    for (const CharsetLanguageRow& row : kCharsetLanguages)
        if (row.charset == charset)
            return row.language;
    return "";
}

std::string SystemFonts::TruncateFaceName(const std::string& text) {
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Step over one UTF-8 sequence.
        size_t next = i + 1;
        // UTF-8 continuation bytes have the form 10xxxxxx; taking them along with their lead byte
        // keeps the cut from splitting a character.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        // Breaking before i advances leaves out the character that reaches the limit: with a limit
        // of 4, "abcde" would give "abc".
        if (++chars >= kFaceNameChars)
            break;
        i = next;
    }
    return text.substr(0, i);
}

int SystemFonts::EnumFontFamilies(const LogicalFont& filter, const EnumProc& proc) {
    const bool symbol_only = filter.charset == e_symbol_charset;
    const std::vector<InstalledFace> faces =
        ListInstalledFaces(CharsetLanguage(filter.charset), symbol_only);
    const std::string wanted = Folded(filter.face_name);
    // Stays 1 when no face passes the filters, so the callback is never called.
    int result = 1;
    for (const InstalledFace& face : faces) {
        if (filter.charset == e_ansi_charset && face.symbol)
            continue;
        // A filter name with no letters or digits folds to nothing and so restricts nothing.
        if (!wanted.empty() && Folded(face.family) != wanted)
            continue;
        EnumeratedFont font;
        LogicalFont& lf = font.logfont;
        lf.weight = face.weight;
        lf.italic = face.italic ? 1 : 0;
        // The default set spans symbol and text faces, so each face reports its own kind;
        // otherwise the requested set is echoed.
        if (filter.charset == e_default_charset)
            lf.charset = face.symbol ? e_symbol_charset : e_ansi_charset;
        else
            lf.charset = filter.charset;
        lf.pitch_and_family = face.fixed_pitch ? (e_fixed_pitch | e_ff_modern) : e_variable_pitch;
        lf.face_name = TruncateFaceName(face.family);
        font.style = face.style;
        font.full_name = face.style.empty() ? face.family : face.family + " " + face.style;
        // Zero from the callback ends the loop and is also what the caller receives.
        result = proc(font, e_truetype_fonttype);
        if (result == 0)
            break;
    }
    return result;
}

} // namespace FontSupport
} // namespace vqz
