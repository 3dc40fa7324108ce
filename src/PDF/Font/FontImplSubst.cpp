// Font substitution: what a font without a usable embedded program draws and
// measures with. The substitute is chosen once per font: a standard font
// draws with its installed standard program, glyphs chosen by name; any
// other font with the installed system font that resembles it most
// (FontImplGdi.cpp), made at an em of 1000 units and fitted to the PDF's
// widths; when no system font can be made, the built-in metrics of the
// standard font the font's flags suggest (Courier, Times or Helvetica,
// upright or italic) still give widths and a descriptor.
#include <cmath>
#include <exception>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "FontSupport/GlyphOutlineSink.h"
#include "FontSupport/StandardFontFile.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/GlyphList.h"
#include "PDF/ObjReaders.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {

namespace {

// Standard types the flags choose when no system font stands in.
constexpr int kTimesRoman = 0;
constexpr int kTimesItalic = 2;
constexpr int kHelvetica = 4;
constexpr int kHelveticaOblique = 6;
constexpr int kCourier = 8;
constexpr int kCourierOblique = 10;
constexpr int kSymbol = 12;
constexpr int kZapfDingbats = 13;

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

// The width the metrics give the glyph named for `character`'s low 16 bits;
// `missing` when the character has no glyph name or the font no such glyph.
double StandInWidth(const Fnt::Base14FontInfo& info, uint32_t character, double missing) {
    const Fnt::UnicodeToGlyphNameMap& names = Fnt::GetUnicodeToGlyphNameMap();
    const auto found = names.find(static_cast<uint16_t>(character & 0xffff));
    uint16_t width = 0;
    if (found == names.end() || !info.widths->Find(found->second, width))
        return missing;
    return width;
}

} // namespace

void FontImpl::LoadSubstFont() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_subst_state != 0)
        return;
    // A standard font draws with its installed standard program, unless its
    // Differences name glyphs outside the standard Latin set (which only a
    // fuller system font may have); Symbol and ZapfDingbats keep their own
    // glyph names whatever the Differences say.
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
    const bool italic = IsItalic();
    if (IsFixedWidth())
        m_subst_std_type = italic ? kCourierOblique : kCourier;
    else if (IsSerif())
        m_subst_std_type = italic ? kTimesItalic : kTimesRoman;
    else
        m_subst_std_type = italic ? kHelveticaOblique : kHelvetica;
}

bool FontImpl::OpenStandardProgram(int type) const {
    std::string file;
    if (!FontSupport::StandardFontFile::Find(type, file))
        return false;
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    if (!library)
        return false;
    FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
    int error = 0;
    m_std_face = FT::FaceHandle::OpenFile(library->GetHandle(), file, 0, error);
    if (m_std_face && m_std_face->GetUnitsPerEm() == 0)
        m_std_face.reset();
    return m_std_face != nullptr;
}

bool FontImpl::GetStandardGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                                    std::vector<double>& points, bool conics_to_cubics) const {
    // The glyph name of the encoding; a code the encoding leaves unnamed is
    // tried by the glyph name of its Unicode character.
    const char* const* encoding = GetEncoding();
    const char* name = encoding != nullptr && char_code < 256 ? encoding[char_code] : nullptr;
    if (name == nullptr) {
        UString unicode;
        if (!MapToUnicode(char_code, unicode) || unicode.GetLength() == 0)
            return false;
        const Fnt::UnicodeToGlyphNameMap& names = Fnt::GetUnicodeToGlyphNameMap();
        const auto found = names.find(static_cast<uint16_t>(unicode.CStr()[0]));
        if (found == names.end())
            return false;
        name = found->second;
    }
    FT::FaceHandle& face = *m_std_face;
    {
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        const uint32_t glyph = face.GetNameIndex(name);
        if (glyph == 0 || glyph >= face.GetGlyphCount())
            return false;
        if (face.LoadGlyph(glyph, kUnscaledGlyphLoad) != 0 ||
            !DecomposeLoadedGlyph(face, operators, points, conics_to_cubics))
            return false;
    }
    FontSupport::TransformGlyphPoints(points, 1000.0 / face.GetUnitsPerEm(), nullptr);
    return true;
}

bool FontImpl::GetSubstituteGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                                      std::vector<double>& points, bool conics_to_cubics,
                                      const Common::Matrix2D* matrix) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    LoadSubstFont();
    if (m_subst_state == kSubstStandard) {
        if (!GetStandardGlyphPath(char_code, operators, points, conics_to_cubics))
            return false;
        if (matrix != nullptr)
            FontSupport::TransformGlyphPoints(points, 1.0, matrix);
        return true;
    }
    if (!m_gdi_font)
        VQZ_THROW("No installed font can stand in for the font \"%s\"", GetName().c_str());
    // A CID font is asked for the Unicode character of its code (or, in
    // glyph-id mode, for the CID itself) and measured by its CID; a simple
    // font is asked for the Unicode of its code and measured by the code.
    uint32_t character = char_code;
    uint32_t width_code = char_code;
    const int type = GetType();
    if (type == e_CIDType0 || type == e_CIDType2) {
        width_code = static_cast<uint32_t>(GetGIDMap()[1]);
    } else {
        UString unicode;
        if (MapToUnicode(char_code, unicode) && unicode.GetLength() > 0)
            character = unicode.CStr()[0];
    }
    if (!GetGdiGlyphPath(character, static_cast<int32_t>(width_code), operators, points,
                         conics_to_cubics))
        return false;
    if (matrix != nullptr)
        FontSupport::TransformGlyphPoints(points, 1.0, matrix);
    return true;
}

uint16_t FontImpl::GetSubstituteUnitsPerEm() const { return 1000; }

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
    int32_t flags = 0;
    if (m_subst_std_type == kCourier)
        flags = kFixedPitchSerif;
    else if (m_subst_std_type == kCourierOblique)
        flags = kFixedPitchSerifItalic;
    else if (m_subst_std_type == kHelveticaOblique)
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
    if (m_gdi_font)
        return GetGdiGlyphWidth(character);
    const Fnt::Base14FontInfo& info = StandInMetrics(
        m_subst_std_type, __LINE__, "vqz::PDF::FontImpl::GetSubstGlyphWidth");
    return StandInWidth(info, character, 1000);
}

} // namespace PDF
} // namespace vqz
