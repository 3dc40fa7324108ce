// Font substitution: what a font without a usable embedded program draws and
// measures with. Outlines come from the installed system font that resembles
// the font most (FontImplGdi.cpp), made at an em of 1000 units and fitted to
// the PDF's widths. Substitute metrics are not loaded yet: widths stay the
// PDF's own.
#include <exception>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/GlyphOutlineSink.h"
#include "PDF/Font/FontImpl.h"

namespace vqz {
namespace PDF {

bool FontImpl::GetSubstituteGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                                      std::vector<double>& points, bool conics_to_cubics,
                                      const Common::Matrix2D* matrix) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_subst_state == 0) {
        bool made = false;
        try {
            made = LoadGdiFont();
        } catch (const std::exception&) {
            made = false;  // decided once: the next glyph does not search again
        }
        m_subst_state = made ? kSubstSystemFont : kSubstNone;
    }
    if (m_subst_state != kSubstSystemFont)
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

SDF::Obj* FontImpl::InitSubstFontDescriptor() {
    // No substitute metrics are loaded yet: the descriptor is the font's own.
    return IsEmbedded() ? nullptr : GetDescriptor();
}

double FontImpl::GetSubstGlyphWidth(uint32_t) const {
    VQZ_THROW("GetSubstGlyphWidth() needs a substitute font: not supported yet.");
}

} // namespace PDF
} // namespace vqz
