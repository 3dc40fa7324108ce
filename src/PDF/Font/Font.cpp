/*
 * Hands out small handles on font objects that the document shares, and builds substitute fonts as
 * dictionaries. Wrapping a dictionary looks for a font already entered for it and builds one
 * through FontImpl on a miss. The forwarding operations throw on an empty handle and otherwise
 * leave the work to the shared font, which is why even those that change it can be const.
 * CreateSubstFont works from a name instead: it normalises the name, searches the document's
 * private entries, and on a miss writes a Type0 dictionary with one descendant and wraps that.
 */
#include "PDF/Font/Font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/FontServices.h"
#include "PDF/Font/EmbedCFFFont.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace vqz {
namespace PDF {

namespace {

// The character set of a font made without sample text.
constexpr uint32_t kDefaultCharset = 1;
// The new indirect dictionary of `doc`.
SDF::Indirect* NewDict(SDF::SDFDoc& doc) {
    SDF::Indirect* obj = doc.CreateIndirectNull();
    obj->SetObj(new SDF::Dict(), true);
    return obj;
}

// Saving embeds the fonts made here (CreateSubstFont) through the font
// code; wherever fonts can be made, the saving layer can embed them.
[[maybe_unused]] const bool kEmbedderInstalled = [] {
    // The lambda runs while this file's globals are initialised, before any font can be made
    // through normal program flow. The bool only gives the call something to initialise.
    InstallCFFFontEmbedder();
    return true;
}();

} // namespace

// Declares the handle's font as mp_impl and refuses an empty handle.
#define VQZ_FONT_IMPL()                     \
    FontImpl* mp_impl = GetImpl();          \
    VQZ_CHECK(mp_impl, "Bad font")

// A null dictionary leaves the handle empty without an error, so callers that need a font test
// IsValid. A malformed dictionary throws from the factory instead.
Font::Font(SDF::Obj* font_dict) {
    if (font_dict == nullptr)
        return;
    // Find must come first: building a second font for a dictionary already served would split
    // state such as the font mutex and the problems already told.
    m_handle.Find(font_dict);
    if (m_handle.IsEmpty()) {
        m_handle.Adopt(FontImpl::CreateFromSDFObj(font_dict));
        return;
    }
    // The resource found for a dictionary is held as a general shared resource, so its class is
    // checked here. GetImpl later uses an unchecked static_cast and relies on this test.
    const FontImpl* v = dynamic_cast<FontImpl*>(m_handle.GetResource());
    if (v == nullptr)
        m_handle.Release();
    // Throws only after the handle has let go of the resource of another kind; v is merely
    // compared with null here.
    VQZ_CHECK(v, "Bad font");
}

// The dictionary is written by the call itself, so there is no earlier font to look for and the
// result is adopted directly.
Font Font::Create(SDF::SDFDoc& doc, int standard_font) {
    Font font;
    font.m_handle.Adopt(FontImpl::Create(doc, standard_font));
    return font;
}

void Font::ParseFontName(std::string& name, std::string& style, bool& bold, bool& italic) {
    Fnt::ParseFontName(name, style, bold, italic);
}

// Name, style and flags are both input and output: the caller gets back the normalised family name
// and the flags found in it. The font itself comes from the document's private entries when a
// matching one is there, else from new dictionaries.
void Font::CreateSubstFont(Font& result, SDF::SDFDoc& doc, std::string& name, std::string& style,
                           bool& bold, bool& italic, const UString* sample) {
    // Parsing only ever sets the flags, so a bold or italic passed in as true survives a name that
    // does not mention it.
    ParseFontName(name, style, bold, italic);
    // Only the flags shape the styled name; the style text does not enter it. "Arial" with both
    // flags gives "Arial-BoldItalic", which is why the combined case is tested before the single
    // ones.
    std::string styled = name;
    if (bold && italic)
        styled += "-BoldItalic";
    else if (bold)
        styled += "-Bold";
    else if (italic)
        styled += "-Italic";

    // The character set is part of the font's identity: samples in different scripts can lead to
    // separate fonts under the same styled name.
    uint32_t charset = kDefaultCharset;
    if (sample != nullptr) {
        Uni::CharsetInfo info;
        Uni::GetCharsetForText(info, reinterpret_cast<const Uni::UInt16*>(sample->CStr()),
                               static_cast<size_t>(sample->GetLength()));
        charset = static_cast<uint32_t>(info.m_charset);
    }
    // For example, bold "Arial" without a sample gives "Arial-Bold_1".
    const std::string key = styled + "_" + std::to_string(charset);

    // A cached entry is used only if its first descendant carries a numeric _CharSet equal to the
    // wanted one. If any step of that check fails, control falls through and a new font is entered
    // under the same key.
    if (SDF::Obj* cached = doc.GetPrivateEntry(key.c_str())) {
        SDF::Obj* descendants = cached->GetDirectObj()->FindObj("DescendantFonts");
        descendants = descendants != nullptr ? descendants->GetDirectObj() : nullptr;
        if (descendants != nullptr && descendants->IsArray() && descendants->Size() > 0) {
            SDF::Obj* stored = descendants->GetAt(0)->GetDirectObj()->FindObj("_CharSet");
            stored = stored != nullptr ? stored->GetDirectObj() : nullptr;
            if (stored != nullptr && stored->IsNumber() &&
                static_cast<double>(charset) == std::trunc(stored->GetNumber())) {
                result = Font(cached);
                result.GetDescriptor();
                return;
            }
        }
    }

    // The dictionaries are completed before the font object is made, because FontImpl reads the
    // descriptor while it is constructed.
    SDF::Indirect* type0 = NewDict(doc);
    type0->PutName("Type", "Font");
    type0->PutName("Subtype", "Type0");
    // Identity-H reads two-byte codes and uses each as the CID itself, so the bytes 00 41 select
    // CID 65, written horizontally.
    type0->PutName("Encoding", "Identity-H");
    type0->PutName("BaseFont", styled.c_str());
    type0->PutArray("_Subst");
    SDF::Indirect* cid_font = NewDict(doc);
    type0->PutArray("DescendantFonts")->PushBack(cid_font);
    cid_font->PutName("Type", "Font");
    cid_font->PutName("Subtype", "CIDFontType0");
    cid_font->PutName("BaseFont", styled.c_str());
    // Private key that the cache check above reads back; without it the entry would never be
    // reused.
    cid_font->PutNumber("_CharSet", charset);
    SDF::Indirect* system_info = NewDict(doc);
    system_info->Put("Registry", new SDF::Str("Adobe"));
    system_info->Put("Ordering", new SDF::Str("Identity"));
    system_info->PutNumber("Supplement", 0);
    cid_font->Put("CIDSystemInfo", system_info);
    type0->PutName("ToUnicode", "Identity-H");
    // Entered under the key so that the next request with the same styled name and character set
    // finds this dictionary.
    doc.PutPrivateEntry(key.c_str(), type0);
    // The descriptor belongs to the CIDFont: in a composite font the Type0 dictionary itself has
    // none.
    SDF::Obj* descriptor = cid_font->PutDict("FontDescriptor");
    descriptor->PutName("Type", "FontDescriptor");
    descriptor->PutName("FontName", styled.c_str());
    descriptor->Put("FontFamily", new SDF::Str(styled.c_str()));

    result = Font(type0);
    result.GetUnitsPerEm();
    // Whatever names the filling of metrics leaves in the descriptor, FontName and FontFamily end
    // as the styled name and agree with BaseFont. Null means there was no descriptor to fill.
    if (SDF::Obj* filled = result.InitSubstFontDescriptor()) {
        filled->PutName("FontName", styled.c_str());
        filled->Put("FontFamily", new SDF::Str(styled.c_str()));
    }
}

// The name must not be null, since a std::string is built from it. Both flags start false, so bold
// and italic can come only from the name.
Font Font::CreateSubstFontByName(SDF::SDFDoc& doc, const char* name, const UString* sample) {
    Font result;
    std::string font_name = name;
    std::string style;
    bool bold = false;
    bool italic = false;
    CreateSubstFont(result, doc, font_name, style, bold, italic, sample);
    return result;
}

// Starts from the font's own flags, so a bold font whose name does not say so still gets a bold
// substitute. An empty handle throws at GetName.
Font Font::CreateSubstFontLike(SDF::SDFDoc& doc, const Font& font, const UString* sample) {
    Font result;
    std::string font_name = font.GetName();
    std::string style;
    bool bold = font.IsForceBold();
    bool italic = font.IsItalic();
    CreateSubstFont(result, doc, font_name, style, bold, italic, sample);
    return result;
}

// Goes through the dictionary constructor, so repeated calls share one descendant font. Fonts
// other than Type0 throw unless their class answers GetDescendant.
Font Font::GetDescendant() const {
    VQZ_FONT_IMPL();
    return Font(mp_impl->GetDescendant());
}

// Changes the shared font, so the pair is seen through other handles on the same font too.
void Font::SetGIDMap(int32_t first, int32_t second) const {
    VQZ_FONT_IMPL();
    mp_impl->SetGIDMap(first, second);
}

// The reference points into the font object, so a handle must be kept alive for as long as the
// lock is held.
std::recursive_mutex& Font::GetFontMutex() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetFontMutex();
}

int Font::GetType() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetType();
}

bool Font::IsSimple() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsSimple();
}

SDF::Obj* Font::GetDescriptor() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetDescriptor();
}

std::string Font::GetName() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetName();
}

std::string Font::GetFamilyName() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetFamilyName();
}

uint16_t Font::GetUnitsPerEm() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetUnitsPerEm();
}

bool Font::IsFixedWidth() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsFixedWidth();
}

bool Font::IsSerif() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsSerif();
}

bool Font::IsSymbolic() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsSymbolic();
}

bool Font::IsItalic() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsItalic();
}

bool Font::IsAllCap() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsAllCap();
}

bool Font::IsForceBold() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsForceBold();
}

bool Font::IsHorizontalMode() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsHorizontalMode();
}

void Font::SetHMode(bool horizontal) const {
    VQZ_FONT_IMPL();
    mp_impl->SetHMode(horizontal);
}

double Font::GetWidth(uint32_t char_code) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetWidth(char_code);
}

double Font::GetMaxWidth() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetMaxWidth();
}

double Font::GetMissingWidth() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetMissingWidth();
}

void Font::GetVerticalAdvance(uint32_t cid, double& advance, double& pos_x, double& pos_y) const {
    VQZ_FONT_IMPL();
    mp_impl->GetVerticalAdvance(cid, advance, pos_x, pos_y);
}

CharCodeIterator Font::CharCodeBegin() const {
    VQZ_FONT_IMPL();
    return mp_impl->CharCodeBegin();
}

CharCodeIterator Font::CharCodeEnd() const {
    VQZ_FONT_IMPL();
    return mp_impl->CharCodeEnd();
}

bool Font::GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                        std::vector<double>& points, bool conics_to_cubics,
                        const Common::Matrix2D* matrix, bool code_is_glyph_index,
                        uint32_t* glyph_index) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetGlyphPath(char_code, operators, points, conics_to_cubics, matrix,
                                 code_is_glyph_index, glyph_index);
}

// What has been told is remembered in the shared font: a text taken through one handle is not told
// again through another.
bool Font::TakeDrawingProblem(std::string& text) const {
    VQZ_FONT_IMPL();
    return mp_impl->TakeDrawingProblem(text);
}

bool Font::TakeDrawingProblem(std::string& text, std::string& about) const {
    VQZ_FONT_IMPL();
    return mp_impl->TakeDrawingProblem(text, about);
}

bool Font::MapToUnicode(uint32_t char_code, UString& out) const {
    VQZ_FONT_IMPL();
    return mp_impl->MapToUnicode(char_code, out);
}

bool Font::IsEmbedded() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsEmbedded();
}

double Font::GetAscent() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetAscent();
}

double Font::GetDescent() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetDescent();
}

Rect Font::GetBBox() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetBBox();
}

bool Font::IsCFF() const {
    VQZ_FONT_IMPL();
    return mp_impl->IsCFF();
}

Common::Matrix2D Font::GetType3FontMatrix() const {
    VQZ_FONT_IMPL();
    return mp_impl->GetType3FontMatrix();
}

SDF::Obj* Font::GetType3GlyphStream(uint32_t char_code) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetType3GlyphStream(char_code);
}

uint32_t Font::MapToCID(uint32_t char_code) const {
    VQZ_FONT_IMPL();
    return mp_impl->MapToCID(char_code);
}

// The returned byte count lets a caller step through a string: add it to the pointer, subtract it
// from the size, and stop at zero, since size must be above 0.
uint32_t Font::MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code,
                        uint32_t& cid) const {
    VQZ_FONT_IMPL();
    return mp_impl->MapToCID(bytes, size, char_code, cid);
}

bool Font::GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetGlyphIndex(char_code, glyph_index);
}

double Font::GetBuiltInWidth(uint32_t char_code) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetBuiltInWidth(char_code);
}

double Font::GetGIDHorzAdvance(uint32_t glyph_index) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetGIDHorzAdvance(glyph_index);
}

double Font::GetGIDVertAdvance(uint32_t glyph_index) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetGIDVertAdvance(glyph_index);
}

double Font::GetGIDDescender(uint32_t glyph_index) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetGIDDescender(glyph_index);
}

void Font::ReadFontDescriptor() const {
    VQZ_FONT_IMPL();
    mp_impl->ReadFontDescriptor();
}

// May write to the document, although it is const here. Callers must test for null, as
// CreateSubstFont does.
SDF::Obj* Font::InitSubstFontDescriptor() const {
    VQZ_FONT_IMPL();
    return mp_impl->InitSubstFontDescriptor();
}

double Font::GetSubstGlyphWidth(uint32_t char_code) const {
    VQZ_FONT_IMPL();
    return mp_impl->GetSubstGlyphWidth(char_code);
}

#undef VQZ_FONT_IMPL

} // namespace PDF
} // namespace vqz
