/*
 * Answers questions about a font from its dictionary and falls back on FontImpl wherever the
 * dictionary has no say. The constructor turns Subtype into m_type, and nearly every override
 * branches on that value first. For a Type0 font the descriptor comes from the descendant, so
 * GetDescendant() feeds ReadFontDescriptor(), whose result IsCFF() then examines. Glyph lookup
 * goes through LoadEmbeddedFace() and the face it loads, under the font's mutex.
 */
#include "PDF/Font/DictFont.h"

#include <cstring>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

struct SubtypeKind {
    const char* subtype;
    FontImpl::Type type;
};

constexpr SubtypeKind kSubtypes[] = {
    {"Type1", FontImpl::e_Type1},         {"TrueType", FontImpl::e_TrueType},
    {"MMType1", FontImpl::e_MMType1},     {"Type3", FontImpl::e_Type3},
    {"Type0", FontImpl::e_Type0},         {"CIDFontType0", FontImpl::e_CIDType0},
    {"CIDFontType2", FontImpl::e_CIDType2},
};

} // namespace

DictFont::DictFont(SDF::Obj* font_dict) : FontImpl(font_dict) {
    SDF::Obj* dict = font_dict->GetDirectObj();
    VQZ_CHECK(dict->IsDict(), "Bad font");
    SDF::Obj* subtype = DirectEntry(dict, "Subtype");
    // Stays -1 when Subtype is missing, is no name or matches no table row; the check below then
    // throws.
    int type = -1;
    if (subtype != nullptr && subtype->IsName())
        for (const SubtypeKind& kind : kSubtypes)
            if (std::strcmp(kind.subtype, subtype->GetName()) == 0)
                type = kind.type;
    VQZ_CHECK(type >= 0, "Unknown font type");
    // Must be set before the calls below, since IsComposite() and GetDescendant() read it.
    m_type = type;
    if (IsComposite()) {
        SDF::Obj* encoding = DirectEntry(dict, "Encoding");
        // Only the name Identity-V makes the font vertical; any other name, a CMap stream or no
        // Encoding leaves it horizontal.
        m_horizontal = !(encoding != nullptr && encoding->IsName() &&
                         std::strcmp(encoding->GetName(), "Identity-V") == 0);
        // Called here because FontImpl's constructor cannot reach this override, and m_type is not
        // known until now.
        ReadFontDescriptor();
    }
}

// CID fonts are neither simple nor composite here, as IsComposite() holds for Type0 alone.
bool DictFont::IsSimple() const {
    return m_type != e_Type0 && m_type != e_CIDType0 && m_type != e_CIDType2;
}

void DictFont::ReadFontDescriptor() {
    // A composite font's descriptor is its descendant's.
    ReadFontDescriptorFrom(IsComposite() ? GetDescendant() : mp_font_dict);
}

SDF::Obj* DictFont::GetDescendant() const {
    if (!IsComposite())
        return FontImpl::GetDescendant();
    SDF::Obj* descendants = DirectEntry(mp_font_dict->GetDirectObj(), "DescendantFonts");
    if (descendants == nullptr || !descendants->IsArray() || descendants->Size() == 0)
        return nullptr;
    // Returned without GetDirectObj(), so it may still be a reference that the caller has to
    // resolve.
    return descendants->GetAt(0);
}

std::string DictFont::GetName() const {
    if (m_type != e_Type3)
        return FontImpl::GetName();
    SDF::Obj* name = DirectEntry(mp_font_dict->GetDirectObj(), "Name");
    return name != nullptr && name->IsName() ? name->GetName() : "";
}

double DictFont::GetWidth(uint32_t char_code) const {
    SDF::Obj* dict = mp_font_dict->GetDirectObj();
    SDF::Obj* widths = IsSimple() ? DirectEntry(dict, "Widths") : nullptr;
    SDF::Obj* first = IsSimple() ? DirectEntry(dict, "FirstChar") : nullptr;
    if (widths == nullptr || first == nullptr || !widths->IsArray())
        return FontImpl::GetWidth(char_code);  // the program's own metrics
    // Computed in double so that a code below FirstChar goes negative instead of wrapping. With
    // FirstChar 32, code 65 reads Widths entry 33, while code 30 gives -2 and so the missing
    // width.
    const double index = static_cast<double>(char_code) - first->GetNumber();
    if (index < 0 || index >= static_cast<double>(widths->Size()))
        return GetMissingWidth();
    return widths->GetAt(static_cast<size_t>(index))->GetDirectObj()->GetNumber();
}

bool DictFont::IsEmbedded() const {
    // A Type 3 font's glyphs are content streams of its dictionary.
    return m_type == e_Type3 || FontImpl::IsEmbedded();
}

Rect DictFont::GetBBox() const {
    if (m_type != e_Type3)
        return FontImpl::GetBBox();
    SDF::Obj* box = DirectEntry(mp_font_dict->GetDirectObj(), "FontBBox");
    if (box == nullptr)
        return m_bbox;
    Rect rect = RectFromArray(box);
    // The array may name any two opposite corners; this puts them in order.
    rect.Normalize();
    return rect;
}

bool DictFont::IsCFF() const {
    if (m_type != e_Type1 && m_type != e_MMType1 && !IsComposite())
        return false;
    // For a Type0 font this is the descendant's descriptor, so the test sees the program that
    // really holds the glyphs.
    SDF::Obj* program = mp_font_descriptor != nullptr
                            ? DirectEntry(mp_font_descriptor, "FontFile3")
                            : nullptr;
    SDF::Obj* subtype = program != nullptr ? DirectEntry(program, "Subtype") : nullptr;
    return IsNameObj(subtype, "Type1C") || IsNameObj(subtype, "CIDFontType0C");
}

Common::Matrix2D DictFont::GetType3FontMatrix() const {
    if (m_type != e_Type3)
        return FontImpl::GetType3FontMatrix();
    return MatrixFromArray(mp_font_dict->GetDirectObj()->Get("FontMatrix")->second);
}

SDF::Obj* DictFont::GetType3GlyphStream(uint32_t char_code) const {
    if (m_type != e_Type3)
        return FontImpl::GetType3GlyphStream(char_code);
    VQZ_THROW("GetType3GlyphStream() needs the font's encoding: not supported yet.");
}

uint32_t DictFont::MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code,
                            uint32_t& cid) const {
    if (!IsComposite())
        return FontImpl::MapToCID(bytes, size, char_code, cid);
    VQZ_THROW("MapToCID() needs the font's CMap: not supported yet.");
}

// True means that a face was there to ask, not that it has a glyph for the code. A Type0 font gets
// false, because LoadEmbeddedFace() refuses it.
bool DictFont::GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const {
    glyph_index = 0;
    // Held from loading the face to the end of the lookup in it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_type == e_Type3 || !LoadEmbeddedFace())
        return false;
    // A CID font's code is its CID, which the program uses as the glyph.
    if (m_type == e_CIDType0 || m_type == e_CIDType2) {
        glyph_index = char_code;
        return true;
    }
    glyph_index = CharCodeToGlyph(*GetFace(), char_code);
    return true;
}

bool DictFont::LoadEmbeddedFace() const {
    // A composite font draws through its descendant, which is not built yet.
    return !IsComposite() && m_type != e_Type3 && FontImpl::LoadEmbeddedFace();
}

SDF::Obj* DictFont::InitSubstFontDescriptor() {
    // No substitute metrics are loaded yet: the descriptor is the font's own.
    return IsEmbedded() ? nullptr : GetDescriptor();
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
