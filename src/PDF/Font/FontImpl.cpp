#include "PDF/Font/FontImpl.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Font/DictFont.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {

namespace {

constexpr const char* kStandardFontNames[FontImpl::kStandardFontCount] = {
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Symbol", "ZapfDingbats",
};

} // namespace

FontImpl* FontImpl::CreateFromSDFObj(SDF::Obj* font_dict) {
    return new Fnt::DictFont(font_dict);
}

FontImpl* FontImpl::Create(SDF::SDFDoc& doc, int standard_font) {
    VQZ_CHECK(standard_font >= 0 && standard_font < kStandardFontCount, "Not a base14 font");
    SDF::Indirect* font = doc.CreateIndirectNull();
    font->SetObj(new SDF::Dict(), true);
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", kStandardFontNames[standard_font]);
    return CreateFromSDFObj(font);
}

const char* FontImpl::StandardFontName(int standard_font) {
    VQZ_CHECK(standard_font >= 0 && standard_font < kStandardFontCount, "Not a base14 font");
    return kStandardFontNames[standard_font];
}

FontImpl::~FontImpl() = default;

// Operations a font answers only from its program.
SDF::Obj* FontImpl::GetDescriptor() const { VQZ_THROW("GetDescriptor() needs the font program: not supported yet."); }

std::string FontImpl::GetName() const { VQZ_THROW("GetName() needs the font program: not supported yet."); }

std::string FontImpl::GetFamilyName() const { VQZ_THROW("GetFamilyName() needs the font program: not supported yet."); }

uint16_t FontImpl::GetUnitsPerEm() const { VQZ_THROW("GetUnitsPerEm() needs the font program: not supported yet."); }

bool FontImpl::IsFixedWidth() const { VQZ_THROW("IsFixedWidth() needs the font program: not supported yet."); }

bool FontImpl::IsSerif() const { VQZ_THROW("IsSerif() needs the font program: not supported yet."); }

bool FontImpl::IsSymbolic() const { VQZ_THROW("IsSymbolic() needs the font program: not supported yet."); }

bool FontImpl::IsItalic() const { VQZ_THROW("IsItalic() needs the font program: not supported yet."); }

bool FontImpl::IsAllCap() const { VQZ_THROW("IsAllCap() needs the font program: not supported yet."); }

bool FontImpl::IsForceBold() const { VQZ_THROW("IsForceBold() needs the font program: not supported yet."); }

bool FontImpl::IsHorizontalMode() const { VQZ_THROW("IsHorizontalMode() needs the font program: not supported yet."); }

void FontImpl::SetHMode(bool) { VQZ_THROW("SetHMode() needs the font program: not supported yet."); }

double FontImpl::GetWidth(uint32_t) const { VQZ_THROW("GetWidth() needs the font program: not supported yet."); }

double FontImpl::GetMaxWidth() const { VQZ_THROW("GetMaxWidth() needs the font program: not supported yet."); }

double FontImpl::GetMissingWidth() const { VQZ_THROW("GetMissingWidth() needs the font program: not supported yet."); }

void FontImpl::GetVerticalAdvance(uint32_t, double&, double&, double&) const { VQZ_THROW("GetVerticalAdvance() needs the font program: not supported yet."); }

uint32_t FontImpl::CharCodeBegin() const { VQZ_THROW("CharCodeBegin() needs the font program: not supported yet."); }

uint32_t FontImpl::CharCodeEnd() const { VQZ_THROW("CharCodeEnd() needs the font program: not supported yet."); }

bool FontImpl::GetGlyphPath(uint32_t, std::vector<uint8_t>&, std::vector<double>&, bool) const { VQZ_THROW("GetGlyphPath() needs the font program: not supported yet."); }

bool FontImpl::MapToUnicode(uint32_t, UString&) const { VQZ_THROW("MapToUnicode() needs the font program: not supported yet."); }

bool FontImpl::IsEmbedded() const { VQZ_THROW("IsEmbedded() needs the font program: not supported yet."); }

double FontImpl::GetAscent() const { VQZ_THROW("GetAscent() needs the font program: not supported yet."); }

double FontImpl::GetDescent() const { VQZ_THROW("GetDescent() needs the font program: not supported yet."); }

Rect FontImpl::GetBBox() const { VQZ_THROW("GetBBox() needs the font program: not supported yet."); }

bool FontImpl::IsCFF() const { VQZ_THROW("IsCFF() needs the font program: not supported yet."); }

Common::Matrix2D FontImpl::GetType3FontMatrix() const { VQZ_THROW("GetType3FontMatrix() needs the font program: not supported yet."); }

SDF::Obj* FontImpl::GetType3GlyphStream(uint32_t) const { VQZ_THROW("GetType3GlyphStream() needs the font program: not supported yet."); }

SDF::Obj* FontImpl::GetDescendant() const { VQZ_THROW("GetDescendant() needs the font program: not supported yet."); }

uint32_t FontImpl::MapToCID(uint32_t) const { VQZ_THROW("MapToCID() needs the font program: not supported yet."); }

uint32_t FontImpl::MapToCID(const uint8_t*, uint32_t, uint32_t&, uint32_t&) const { VQZ_THROW("MapToCID() needs the font's CMap: not supported yet."); }

int32_t FontImpl::GetGlyphIndex(uint32_t) const { VQZ_THROW("GetGlyphIndex() needs the font program: not supported yet."); }

double FontImpl::GetBuiltInWidth(uint32_t) const { VQZ_THROW("GetBuiltInWidth() needs the font program: not supported yet."); }

double FontImpl::GetGIDHorzAdvance(uint32_t) const { VQZ_THROW("GetGIDHorzAdvance() needs the font program: not supported yet."); }

double FontImpl::GetGIDVertAdvance(uint32_t) const { VQZ_THROW("GetGIDVertAdvance() needs the font program: not supported yet."); }

double FontImpl::GetGIDDescender(uint32_t) const { VQZ_THROW("GetGIDDescender() needs the font program: not supported yet."); }

void FontImpl::ReadFontDescriptor() { VQZ_THROW("ReadFontDescriptor() needs the font program: not supported yet."); }

SDF::Obj* FontImpl::InitSubstFontDescriptor() { VQZ_THROW("InitSubstFontDescriptor() needs the font program: not supported yet."); }

double FontImpl::GetSubstGlyphWidth(uint32_t) const { VQZ_THROW("GetSubstGlyphWidth() needs the font program: not supported yet."); }

} // namespace PDF
} // namespace vqz
