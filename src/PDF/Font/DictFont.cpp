#include "PDF/Font/DictFont.h"

#include <cstring>

#include "Common/Exception.h"
#include "PDF/Font/Font.h"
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

DictFont::DictFont(SDF::Obj* font_dict) : mp_obj(font_dict) {
    SDF::Obj* dict = font_dict->GetDirectObj();
    VQZ_CHECK(dict->IsDict(), "Bad font");
    SDF::Obj* subtype = DirectEntry(dict, "Subtype");
    int type = -1;
    if (subtype != nullptr && subtype->IsName())
        for (const SubtypeKind& kind : kSubtypes)
            if (std::strcmp(kind.subtype, subtype->GetName()) == 0)
                type = kind.type;
    VQZ_CHECK(type >= 0, "Unknown font type");
    m_type = type;
    if (m_type == e_Type0) {
        SDF::Obj* encoding = DirectEntry(dict, "Encoding");
        m_horizontal = !(encoding != nullptr && encoding->IsName() &&
                         std::strcmp(encoding->GetName(), "Identity-V") == 0);
    }
}

bool DictFont::IsSimple() const {
    return m_type != e_Type0 && m_type != e_CIDType0 && m_type != e_CIDType2;
}

SDF::Obj* DictFont::GetDescendant() const {
    if (m_type != e_Type0)
        return nullptr;
    SDF::Obj* descendants = DirectEntry(mp_obj->GetDirectObj(), "DescendantFonts");
    if (descendants == nullptr || !descendants->IsArray() || descendants->Size() == 0)
        return nullptr;
    return descendants->GetAt(0);
}

SDF::Obj* DictFont::GetDescriptor() const {
    SDF::Obj* dict = mp_obj->GetDirectObj();
    if (SDF::Obj* descendant = GetDescendant())
        dict = descendant->GetDirectObj();
    SDF::Obj* descriptor = DirectEntry(dict, "FontDescriptor");
    return descriptor != nullptr && descriptor->IsDict() ? descriptor : nullptr;
}

std::string DictFont::GetName() const {
    SDF::Obj* name = DirectEntry(mp_obj->GetDirectObj(), "BaseFont");
    if (name == nullptr && m_type == e_Type3)
        name = DirectEntry(mp_obj->GetDirectObj(), "Name");
    return name != nullptr && name->IsName() ? name->GetName() : "";
}

std::string DictFont::GetFamilyName() const {
    std::string name = GetName();
    std::string style;
    bool bold = false;
    bool italic = false;
    Font::ParseFontName(name, style, bold, italic);
    return name;
}

uint16_t DictFont::GetUnitsPerEm() const {
    // Type 1 and CFF glyph spaces are fixed at 1000 units; TrueType programs
    // declare their own.
    if ((m_type == e_TrueType || m_type == e_CIDType2) && IsEmbedded())
        return FontImpl::GetUnitsPerEm();
    return 1000;
}

double DictFont::GetWidth(uint32_t char_code) const {
    SDF::Obj* dict = mp_obj->GetDirectObj();
    SDF::Obj* widths = IsSimple() ? DirectEntry(dict, "Widths") : nullptr;
    SDF::Obj* first = IsSimple() ? DirectEntry(dict, "FirstChar") : nullptr;
    if (widths == nullptr || first == nullptr || !widths->IsArray())
        return FontImpl::GetWidth(char_code);  // the program's own metrics
    const double index = static_cast<double>(char_code) - first->GetNumber();
    if (index < 0 || index >= static_cast<double>(widths->Size()))
        return GetMissingWidth();
    return widths->GetAt(static_cast<size_t>(index))->GetDirectObj()->GetNumber();
}

double DictFont::GetMissingWidth() const {
    SDF::Obj* descriptor = GetDescriptor();
    SDF::Obj* width = descriptor != nullptr ? DirectEntry(descriptor, "MissingWidth") : nullptr;
    return width != nullptr ? width->GetNumber() : 0;
}

bool DictFont::IsEmbedded() const {
    if (m_type == e_Type3)
        return true;  // its glyphs are content streams of the dictionary
    SDF::Obj* descriptor = GetDescriptor();
    if (descriptor == nullptr)
        return false;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
        if (descriptor->FindObj(key) != nullptr)
            return true;
    return false;
}

double DictFont::DescriptorNumber(const char* key, const char* operation) const {
    SDF::Obj* descriptor = GetDescriptor();
    SDF::Obj* value = descriptor != nullptr ? DirectEntry(descriptor, key) : nullptr;
    VQZ_CHECK(value != nullptr, "%s() needs the font program: not supported yet.", operation);
    return value->GetNumber();
}

double DictFont::GetAscent() const { return DescriptorNumber("Ascent", "GetAscent"); }

double DictFont::GetDescent() const { return DescriptorNumber("Descent", "GetDescent"); }

Rect DictFont::GetBBox() const {
    SDF::Obj* holder = m_type == e_Type3 ? mp_obj->GetDirectObj() : GetDescriptor();
    SDF::Obj* box = holder != nullptr ? DirectEntry(holder, "FontBBox") : nullptr;
    if (box == nullptr)
        return FontImpl::GetBBox();
    return RectFromArray(box);
}

Common::Matrix2D DictFont::GetType3FontMatrix() const {
    VQZ_CHECK(m_type == e_Type3, "GetType3FontMatrix() applies to Type3 fonts only.");
    return MatrixFromArray(mp_obj->GetDirectObj()->Get("FontMatrix")->second);
}

SDF::Obj* DictFont::InitSubstFontDescriptor() {
    // No substitute metrics are loaded yet: the descriptor is the font's own.
    return IsEmbedded() ? nullptr : GetDescriptor();
}

bool DictFont::HasFlag(int bit) const {
    SDF::Obj* descriptor = GetDescriptor();
    SDF::Obj* flags = descriptor != nullptr ? DirectEntry(descriptor, "Flags") : nullptr;
    if (flags == nullptr || !flags->IsNumber())
        return false;
    const double value = flags->GetNumber();
    if (!(value >= 0 && value <= 4294967295.0))
        return false;
    return (static_cast<uint32_t>(value) >> (bit - 1)) & 1;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
