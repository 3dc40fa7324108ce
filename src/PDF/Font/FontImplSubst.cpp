// Font substitution: what a font without a usable embedded program draws and
// measures with. The substitute is chosen once per font, in this order: a
// font file registered for the font's name or configured for its CID
// ordering, drawn and measured through FreeType; for a standard font its
// standard program (the installed one, else the SDK's own copy), glyphs
// chosen by name; the installed system font that resembles the font most
// (FontImplGdi.cpp), made at an em of 1000 units and fitted to the PDF's
// widths; and when no system font can be made, a standard font (the font's
// own or the one its name names, else Courier, Times or Helvetica in the
// weight and slant the font asks for), whose built-in metrics give widths
// and a descriptor and whose standard program draws the glyphs by name.
//
// A simple font's code is drawn as the character that the glyph names of its
// encoding give it (SubstCharacter.h: ligatures, control codes, all-caps),
// whole beyond the Basic Multilingual Plane (u1F600 is U+1F600); a code named
// .notdef draws nothing.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UnicodeWhiteSpace.h"
#include "FontSupport/FontFamilyRegistry.h"
#include "FontSupport/FontFileRegistry.h"
#include "FontSupport/FontServices.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "FontSupport/GlyphOutlineSink.h"
#include "FontSupport/SharedFaceFiles.h"
#include "FontSupport/StandardFontFile.h"
#include "FontSupport/SystemFont.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/BuiltInStandardProgram.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphList.h"
#include "PDF/Font/SubstCharacter.h"
#include "PDF/ObjReaders.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {

// Standard types the flags choose when no system font stands in: the
// upright regular face of each family, then its bold, italic and bold italic
// faces.
constexpr int kTimesRoman = 0;
constexpr int kHelvetica = 4;
constexpr int kCourier = 8;
constexpr int kBoldStep = 1;
constexpr int kItalicStep = 2;
constexpr int kSymbol = 12;
constexpr int kZapfDingbats = 13;
// A descriptor /FontWeight from which a font counts as bold.
constexpr double kBoldWeight = 600;

// Outlines of the standard programs come in font units, unhinted.
constexpr int32_t kUnscaledGlyphLoad =
    FT::e_load_no_scale | FT::e_load_no_hinting | FT::e_load_no_bitmap;

// Whether the /Differences of the font's /Encoding dictionary name a glyph
// outside the standard Latin character set.
bool DifferencesNameNonStandardGlyph(SDF::Obj* font_dict) {
    SDF::Obj* dict = font_dict != nullptr ? font_dict->GetDirectObj() : nullptr;
    SDF::Obj* encoding = dict != nullptr ? DirectEntry(dict, "Encoding") : nullptr;
    if (encoding == nullptr || !encoding->IsDict())
        return false;
    SDF::Obj* differences = DirectEntry(encoding, "Differences");
    if (differences == nullptr || !differences->IsArray())
        return false;
    const size_t count = differences->Size();
    for (size_t i = 0; i < count; ++i) {
        SDF::Obj* item = differences->GetAt(i);
        item = item != nullptr ? item->GetDirectObj() : nullptr;
        if (item != nullptr && item->IsName() && !Fnt::IsStandardGlyphName(item->GetName()))
            return true;
    }
    return false;
}

// 1000 pixels per em in 26.6 units at 72 dots per inch.
constexpr long kThousandPixels = 1000 * 64;
constexpr uint32_t kPointResolution = 72;

// A width that squeezes no glyph.
constexpr double kNoSqueeze = std::numeric_limits<double>::infinity();

// Units of a code's Unicode text looked at to choose its character.
constexpr int kMaxSubstUnits = 5;

// A glyph name that asks for no glyph: an empty one or .notdef.
bool SaysNoGlyph(const char* name) { return *name == '\0' || Fnt::IsNotdefName(name); }

// A glyph name in double quotes for messages: control characters as '?',
// a name longer than any real one cut short.
std::string QuotedGlyphName(const char* name) {
    constexpr size_t kMaxShown = 64;
    std::string quoted = "\"";
    size_t shown = 0;
    for (; name[shown] != '\0' && shown < kMaxShown; ++shown) {
        const unsigned char c = static_cast<unsigned char>(name[shown]);
        quoted += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    if (name[shown] != '\0')
        quoted += "...";
    return quoted + "\"";
}

// The glyph name of a character, null when it has none (the glyph list
// names no character beyond the Basic Multilingual Plane).
const char* GlyphNameOf(uint32_t character) {
    if (character > 0xFFFF)
        return nullptr;
    const Fnt::UnicodeToGlyphNameMap& names = Fnt::GetUnicodeToGlyphNameMap();
    const auto found = names.find(static_cast<uint16_t>(character));
    return found != names.end() ? found->second : nullptr;
}

// The configured file of a composite font's ordering: 0 "identity", 1
// "japan1", 2 "japan2", 3 "gb1", 4 "cns1", 5 "korea1". A font without
// /CIDSystemInfo or /Ordering (broken files have them) takes the identity
// file, so that its text is still drawn.
int32_t OrderingIndex(SDF::Obj* font_dict) {
    SDF::Obj* dict = font_dict ? font_dict->GetDirectObj() : nullptr;
    SDF::Obj* info = dict && dict->IsDict() ? dict->FindObj("CIDSystemInfo") : nullptr;
    info = info ? info->GetDirectObj() : nullptr;
    SDF::Obj* ordering = info && info->IsDict() ? info->FindObj("Ordering") : nullptr;
    ordering = ordering ? ordering->GetDirectObj() : nullptr;
    std::string text;
    if (!ordering)
        return static_cast<int32_t>(CIDOrdering::e_identity);
    if (ordering->IsString())
        text.assign(reinterpret_cast<const char*>(ordering->GetBuffer()), ordering->Size());
    else if (ordering->IsName())
        text = ordering->GetName();
    struct Row {
        const char* prefix;
        CIDOrdering ordering;
    };
    // "Japan2" before "Japan".
    static constexpr Row kRows[] = {
        {"Japan2", CIDOrdering::e_japan2}, {"Japan", CIDOrdering::e_japan1},
        {"Korea", CIDOrdering::e_korea1},  {"CNS1", CIDOrdering::e_cns1},
        {"GB1", CIDOrdering::e_gb1},
    };
    for (const Row& row : kRows) {
        const size_t n = std::strlen(row.prefix);
        if (text.size() >= n && strncasecmp(text.c_str(), row.prefix, n) == 0)
            return static_cast<int32_t>(row.ordering);
    }
    return static_cast<int32_t>(CIDOrdering::e_identity);
}

// Descriptor flags written for the standard stand-ins.
constexpr int32_t kFixedPitchSerif = 3;
constexpr int32_t kFixedPitchSerifItalic = 67;
constexpr int32_t kItalic = 64;

// The built-in metrics of a standard stand-in; their width tables exist only
// while the SDK is set up.
const Fnt::Base14FontInfo& StandInMetrics(int type, int32_t line, const char* function) {
    const Fnt::Base14FontInfo& info = Fnt::GetBase14Font(static_cast<unsigned>(type));
    if (info.widths == nullptr)
        throw Common::Exception("std_font->widths != 0", line, "PDF/Font/FontSubst", function,
                                "Folian is not initialized", 0);
    return info;
}

// The width the metrics give the glyph named for `character`; `missing` when
// the character has no glyph name or the font no such glyph.
double StandInWidth(const Fnt::Base14FontInfo& info, uint32_t character, double missing) {
    const char* name = GlyphNameOf(character);
    uint16_t width = 0;
    if (name == nullptr || !info.widths->Find(name, width))
        return missing;
    return width;
}

} // namespace

void FontImpl::LoadSubstFont() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_subst_state != 0)
        return;
    // A font file registered for the font's name, else the file configured
    // for its CID ordering ("identity" for simple fonts and orderings
    // without a file of their own); one that does not open leads to the
    // system font.
    UString path;
    int32_t face_index = 0;
    bool configured = Fnt::FindRegisteredFont(GetName(), path, face_index);
    if (!configured) {
        face_index = 0;
        path = FontFamilyRegistry::Instance().GetOrderingFile(
            IsSimple() ? 0 : OrderingIndex(mp_font_dict));
        configured = !path.IsEmpty();
    }
    if (configured) {
        if (OpenSubstFile(path, face_index))
            return;
    } else {
        // A standard font draws with its installed standard program, unless
        // its Differences name glyphs outside the standard Latin set (which
        // only a fuller system font may have); Symbol and ZapfDingbats keep
        // their own glyph names whatever the Differences say.
        const int standard = GetBase14Type();
        if (standard >= 0 && standard < kStandardFontCount) {
            bool standard_names = true;
            if (standard != kSymbol && standard != kZapfDingbats)
                standard_names = !DifferencesNameNonStandardGlyph(mp_font_dict);
            if (standard_names && OpenStandardProgram(standard)) {
                // Its built-in metrics answer widths and the descriptor.
                m_subst_state = kSubstStandard;
                m_subst_std_type = standard;
                return;
            }
        }
    }
    bool made = false;
    try {
        made = LoadGdiFont();
    } catch (const std::exception&) {
        made = false;  // decided once: the next glyph does not search again
    }
    m_subst_state = kSubstSystemFont;
    if (made)
        return;
    ReleaseGdiFont();
    // A standard font: its built-in metrics measure and its standard program
    // draws.
    m_subst_std_type = StandInStandardType();
    OpenStandardProgram(m_subst_std_type);
}

int FontImpl::StandInStandardType() const {
    // A font that is a standard font, or named like one or one of its common
    // aliases (Arial-BoldMT), stands in for itself.
    int standard = GetBase14Type();
    if (standard >= 0 && standard < kStandardFontCount)
        return standard;
    standard = Fnt::GetBase14TypeFromName(GetName().c_str());
    if (standard >= 0 && standard < kStandardFontCount)
        return standard;
    // Otherwise the family the flags suggest, in the weight and slant that
    // the flags, the descriptor's weight and the style words of the name say.
    bool bold = IsForceBold();
    bool italic = IsItalic();
    SDF::Obj* weight =
        mp_font_descriptor != nullptr ? DirectEntry(mp_font_descriptor, "FontWeight") : nullptr;
    if (weight != nullptr && weight->IsNumber() && weight->GetNumber() >= kBoldWeight)
        bold = true;
    std::string family = GetName();
    std::string style;
    Fnt::ParseFontName(family, style, bold, italic);
    const int upright = IsFixedWidth() ? kCourier : IsSerif() ? kTimesRoman : kHelvetica;
    return upright + (bold ? kBoldStep : 0) + (italic ? kItalicStep : 0);
}

bool FontImpl::OpenSubstFile(const UString& path, int32_t face_index) const {
    std::shared_ptr<FT::FaceHandle> face =
        FontSupport::SharedFaceFiles::Open(path.ToUtf8(), face_index);
    if (!face)
        return false;
    {
        // Widths are asked at 1000 pixels per em, so that they come in
        // 1000-unit text space (the descriptor sets the same size).
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        if (face->RequestNominalSize(kThousandPixels, kThousandPixels, kPointResolution,
                                     kPointResolution) != 0)
            return false;
    }
    m_subst_face = std::move(face);
    m_subst_state = kSubstFile;
    return true;
}

bool FontImpl::OpenStandardProgram(int type) const {
    std::string file;
    if (FontSupport::StandardFontFile::Find(type, file))
        m_std_face = FontSupport::SharedFaceFiles::Open(file, 0);
    // Without the installed program the copy in the SDK's resources draws.
    if (!m_std_face)
        m_std_face = Fnt::OpenBuiltInStandardProgram(type);
    return m_std_face != nullptr;
}

bool FontImpl::GetStandardProgramGlyph(const char* name, double width,
                                       std::vector<uint8_t>& operators,
                                       std::vector<double>& points, bool conics_to_cubics) const {
    if (!m_std_face)
        return false;
    if (name == nullptr || std::strcmp(name, "space") == 0)
        return true;
    FT::FaceHandle& face = *m_std_face;
    double advance = 0;
    {
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        const uint32_t glyph = Fnt::GlyphOfName(face, name);
        if (glyph == 0 || glyph >= face.GetGlyphCount())
            return false;
        if (face.LoadGlyph(glyph, kUnscaledGlyphLoad) != 0 ||
            !DecomposeLoadedGlyph(face, operators, points, conics_to_cubics))
            return false;
        advance = static_cast<double>(face.GetSlotMetrics().hori_advance) * 1000.0 /
                  face.GetUnitsPerEm();
    }
    FontSupport::TransformGlyphPoints(points, 1000.0 / face.GetUnitsPerEm(), nullptr);
    // A glyph wider than the width the PDF gives it is squeezed to fit.
    // A width of 0 or less (a font whose Widths leave the code out) says
    // nothing about the glyph's shape: it keeps its own.
    const double ratio = width / advance;
    if (advance > 0 && width > 0 && ratio < 1)
        for (size_t i = 0; i < points.size(); i += 2)
            points[i] *= ratio;
    return true;
}

bool FontImpl::MapEncodingToUnicode(uint32_t, char16_t*, int, int& count) const {
    count = 0;
    return false;
}

bool FontImpl::GetSubstGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                                 std::vector<double>& points, bool conics_to_cubics,
                                 const Common::Matrix2D* matrix) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    LoadSubstFont();
    if (m_subst_state == kSubstStandard) {
        // The glyph name of the encoding; a code the encoding leaves unnamed
        // is tried by the glyph name of its Unicode character.
        const char* name = EncodingGlyphName(char_code);
        if (name == nullptr) {
            UString unicode;
            if (!MapToUnicode(char_code, unicode) || unicode.GetLength() == 0)
                return false;
            name = GlyphNameOf(unicode.CStr()[0]);
            if (name == nullptr)
                return false;
        }
        // The program's metrics are the standard font's: a PDF width that
        // differs is spacing the document makes (with Tc or TJ), so the glyph
        // keeps its shape.
        if (!GetStandardProgramGlyph(name, kNoSqueeze, operators, points, conics_to_cubics)) {
            if (!SaysNoGlyph(name)) {
                char code[16];
                std::snprintf(code, sizeof code, "0x%02X", char_code);
                NoteDrawingProblem("no font can draw glyph " + QuotedGlyphName(name) +
                                   " (code " + code + ") of font " + QuotedName() +
                                   ": its standard program has no glyph of that name");
            }
            return false;
        }
    } else {
        // The character to draw and the code whose width it is fitted to: a
        // simple font's code by the Unicode of its glyph name, a composite
        // font's by what the composite font handed over (a character, or a
        // glyph in glyph-id mode) and the CID it stored.
        const bool glyph_mode = GetGIDMap()[0] != 0;
        if (glyph_mode && m_program_unreadable) {
            // The codes are glyphs of the program that could not be read:
            // they mean nothing in any other font.
            NoteGlyphsOfUnreadableProgram();
            return false;
        }
        uint32_t character = char_code;
        uint32_t width_code = char_code;
        if (IsSimple()) {
            // A code the encoding names .notdef (or gives an empty name)
            // asks for no glyph: nothing is drawn, and its width still
            // moves the pen.
            const char* name = EncodingGlyphName(char_code);
            if (name != nullptr && SaysNoGlyph(name))
                return false;
            char16_t units[kMaxSubstUnits] = {};
            int count = 0;
            if (!MapEncodingToUnicode(char_code, units, kMaxSubstUnits, count))
                count = 0;
            if (!Fnt::SubstCharacterOf(units, count, char_code, IsSymbolic(), character))
                return false;
            if (count == 0)
                NoteUnknownGlyphName(char_code, character);
        } else {
            width_code = static_cast<uint32_t>(GetGIDMap()[1]);
            if (!glyph_mode && !IsHorizontalMode())
                character = VerticalSubstCharacter(character);
        }
        if (!glyph_mode && IsAllCap())
            character = Fnt::UpperCaseCharacter(character);
        if (m_subst_state == kSubstFile) {
            if (!Fnt::GetFTGlyphPath(m_subst_face.get(), character, glyph_mode,
                                     GetWidth(width_code), operators, points, conics_to_cubics))
                return false;
        } else if (!glyph_mode && character <= 0xFFFF &&
                   IsUnicodeWhiteSpace(static_cast<uint16_t>(character))) {
            return true;  // nothing to draw
        } else if (m_gdi_font) {
            if (!GetGdiGlyphPath(character, static_cast<int32_t>(width_code), operators, points,
                                 conics_to_cubics))
                return false;
        } else {
            // No system font: the standard program the flags chose, by the
            // character's glyph name.
            const char* name = glyph_mode ? nullptr : GlyphNameOf(character);
            if (name == nullptr || !GetStandardProgramGlyph(name, GetWidth(width_code), operators,
                                                            points, conics_to_cubics)) {
                if (!m_std_face)
                    NoteDrawingProblem("no font can draw font " + QuotedName() +
                                       ": no installed font or standard program stands in");
                else if (glyph_mode)
                    // Glyph numbers of the missing program (a composite
                    // font without Unicode for its codes) mean nothing in a
                    // standard program.
                    NoteDrawingProblem("no font can draw font " + QuotedName() +
                                       ": its codes are glyph numbers of a program that is "
                                       "not embedded, and no installed font stands in");
                else
                    NoteUndrawableCharacter(character);
                return false;
            }
        }
    }
    if (matrix != nullptr)
        FontSupport::TransformGlyphPoints(points, 1.0, matrix);
    return true;
}

void FontImpl::NoteDrawingProblem(const std::string& text) const {
    if (m_glyph_problem_noted)
        return;
    m_glyph_problem_noted = true;
    m_drawing_problems.push_back({text, "glyphs of " + QuotedName()});
    m_drawing_problems_untold.fetch_add(1, std::memory_order_release);
}

void FontImpl::NoteUnreadableProgram(const std::string& reason) const {
    m_program_unreadable = true;
    m_unreadable_reason = reason;
    m_unreadable_problem = m_drawing_problems.size();
    m_drawing_problems.push_back({"font " + QuotedName() +
                                      " is drawn with a substitute, as its embedded program "
                                      "could not be read: " + reason,
                                  "program of " + QuotedName()});
    m_drawing_problems_untold.fetch_add(1, std::memory_order_release);
}

void FontImpl::NoteGlyphsOfUnreadableProgram() const {
    if (m_glyph_problem_noted)
        return;
    if (m_unreadable_problem >= m_drawing_problems_told &&
        m_unreadable_problem < m_drawing_problems.size()) {
        // Not told yet that a substitute draws the font: none does, and
        // the font is told of once, with both reasons.
        m_glyph_problem_noted = true;
        m_drawing_problems[m_unreadable_problem].text =
            "no font can draw font " + QuotedName() + ": its embedded program could not be read (" +
            m_unreadable_reason + "), and its codes are glyph numbers of that program";
        return;
    }
    NoteDrawingProblem("no font can draw font " + QuotedName() +
                       ": its codes are glyph numbers of its embedded program, which could not "
                       "be read");
}

void FontImpl::NoteUndrawableCharacter(uint32_t character) const {
    // Control characters have nothing to draw.
    if (character < 0x20 || (character >= 0x7F && character < 0xA0))
        return;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", character);
    NoteDrawingProblem(std::string("no font can draw ") + code + " of font " + QuotedName() +
                       ": no installed font has it");
}

const char* FontImpl::EncodingGlyphName(uint32_t char_code) const {
    const char* const* encoding = GetEncoding();
    return encoding != nullptr && char_code < 256 ? encoding[char_code] : nullptr;
}

void FontImpl::NoteUnknownGlyphName(uint32_t char_code, uint32_t character) const {
    if (m_glyph_problem_noted)
        return;
    const char* name = EncodingGlyphName(char_code);
    if (name == nullptr || SaysNoGlyph(name))
        return;
    char code[48];
    std::snprintf(code, sizeof code, " (code 0x%02X) of font ", char_code);
    char drawn[48];
    std::snprintf(drawn, sizeof drawn, "; U+%04X is drawn in its place", character);
    NoteDrawingProblem("no font can draw glyph " + QuotedGlyphName(name) + code + QuotedName() +
                       ": the name has no Unicode value" + drawn);
}

uint32_t FontImpl::VerticalSubstCharacter(uint32_t character) const {
    const uint32_t vertical = Fnt::VerticalFormOf(character);
    if (vertical == 0)
        return character;
    if (m_subst_state == kSubstFile)
        return m_subst_face && Fnt::CharCodeToGlyph(*m_subst_face, vertical) != 0 ? vertical
                                                                                  : character;
    if (m_gdi_font) {
        // The form of the font that draws the character, so that the
        // punctuation keeps the face of the text around it.
        const FontSupport::SystemFont* font = GetFallbackFont(character);
        return font != nullptr && font->HasCharacter(vertical) ? vertical : character;
    }
    // The standard programs have no vertical forms.
    return character;
}

bool FontImpl::TakeDrawingProblem(std::string& text, std::string& about) const {
    // Text asks on every run; most fonts never have a problem to tell.
    if (m_drawing_problems_untold.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_drawing_problems_told >= m_drawing_problems.size())
        return false;
    const DrawingProblem& problem = m_drawing_problems[m_drawing_problems_told++];
    text = problem.text;
    about = problem.about;
    m_drawing_problems_untold.fetch_sub(1, std::memory_order_release);
    return true;
}

uint16_t FontImpl::GetSubstituteUnitsPerEm() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_subst_state != kSubstStandard) {
        LoadSubstFont();
        if (m_subst_state == kSubstFile && m_subst_face)
            return m_subst_face->GetUnitsPerEm();
    }
    return 1000;
}

SDF::Obj* FontImpl::SubstDescriptorToFill() {
    SDF::Obj* dict = mp_font_dict != nullptr ? mp_font_dict->GetDirectObj() : nullptr;
    if (dict == nullptr || !dict->IsDict())
        return nullptr;
    // A font without a descriptor gets a new indirect one; an existing one is
    // in the font dictionary already and is overwritten in place.
    if (mp_font_descriptor == nullptr) {
        SDF::SDFDoc* doc = mp_font_dict->GetDoc();
        if (doc == nullptr)
            return nullptr;
        SDF::Indirect* created = SDF::CreateIndirectDict(doc->GetImpl());
        dict->Put("FontDescriptor", created);
        mp_font_descriptor = created->GetDirectObj();
    }
    return mp_font_descriptor;
}

SDF::Obj* FontImpl::InitSubstFontDescriptor() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    LoadSubstFont();
    if (m_subst_state == kSubstFile) {
        SDF::Obj* descriptor = SubstDescriptorToFill();
        if (descriptor == nullptr)
            return nullptr;
        Fnt::FreeTypeInitFontDescriptor(*m_subst_face, *descriptor);
        SDF::Obj* max_width = DirectEntry(descriptor, "MaxWidth");
        mp_font_dict->GetDirectObj()->PutNumber(
            "DW", max_width != nullptr && max_width->IsNumber() ? max_width->GetNumber() : 0);
        return descriptor;
    }
    if (m_gdi_font)
        return GdiInitFontDescriptor();

    static constexpr const char* kFunction = "vqz::PDF::FontImpl::InitSubstFontDescriptor";
    const Fnt::Base14FontInfo& info = StandInMetrics(m_subst_std_type, __LINE__, kFunction);
    SDF::Obj* descriptor = SubstDescriptorToFill();
    if (descriptor == nullptr)
        return nullptr;
    // The built-in metrics are in 1000 units per em already.
    descriptor->PutName("Type", "FontDescriptor");
    descriptor->PutName("FontName", info.name);
    descriptor->PutNumber("Ascent", info.ascent);
    descriptor->PutNumber("Descent", info.descent);
    descriptor->PutRect("FontBBox", info.llx, info.lly, info.urx, info.ury);
    descriptor->PutNumber("ItalicAngle", 0);
    // Courier is fixed pitch and serif, the slanted Courier and Helvetica
    // faces italic.
    int32_t flags = 0;
    const bool courier = m_subst_std_type >= kCourier && m_subst_std_type < kSymbol;
    const bool slanted = (m_subst_std_type & kItalicStep) != 0;
    if (courier)
        flags = slanted ? kFixedPitchSerifItalic : kFixedPitchSerif;
    else if (m_subst_std_type >= kHelvetica && m_subst_std_type < kCourier && slanted)
        flags = kItalic;
    descriptor->PutNumber("Flags", flags);
    descriptor->PutNumber("StemV", StandInWidth(info, u'l', 0));
    descriptor->PutNumber("CapHeight", info.ascent);
    const double x_width = StandInWidth(info, u'X', 0);
    descriptor->PutNumber("AvgWidth", x_width);
    descriptor->PutNumber("MaxWidth", x_width);
    return descriptor;
}

double FontImpl::GetSubstGlyphWidth(uint32_t character) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    LoadSubstFont();
    if (m_subst_state == kSubstFile) {
        uint32_t width = 0;
        return Fnt::GetFTGlyphWidth(*m_subst_face, character, width) ? width : 0;
    }
    if (m_gdi_font)
        return GetGdiGlyphWidth(character);
    const Fnt::Base14FontInfo& info = StandInMetrics(
        m_subst_std_type, __LINE__, "vqz::PDF::FontImpl::GetSubstGlyphWidth");
    return StandInWidth(info, character, 1000);
}

} // namespace PDF
} // namespace vqz
