/*
 * Picks the font class for a dictionary and supplies the behaviour that the classes share. The
 * constructor reads the descriptor into plain members, which serve as answers until an embedded
 * program can be opened; ascent, descent and family name then come from its FreeType face. Values
 * cached on demand are written under the font's recursive mutex. Operations that make sense only
 * for some kinds throw here, and derived classes override them.
 */
#include "PDF/Font/FontImpl.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/SystemFont.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/CompositeFonts.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Font/SimpleFonts.h"
#include "PDF/ObjReaders.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {

// The order must match Font::StandardType1Font, whose values index this table: e_helvetica is 4
// and selects "Helvetica".
constexpr const char* kStandardFontNames[FontImpl::kStandardFontCount] = {
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Symbol", "ZapfDingbats",
};

// In thousandths of the em, like the descriptor entries they stand in for.
constexpr double kDefaultAscent = 950;
constexpr double kDefaultDescent = -350;

// A name object's text, or a text string's in escaped ASCII.
bool TextOf(SDF::Obj* obj, std::string& out) {
    // Returns false and leaves `out` untouched for null and for objects that are neither names nor
    // strings; GetFamilyName relies on that when it passes a member directly.
    if (obj == nullptr)
        return false;
    if (obj->IsName()) {
        out = obj->GetName();
        return true;
    }
    if (obj->IsString()) {
        // The length is capped because UString counts in int32_t while the object's size is a
        // size_t.
        const UString text(reinterpret_cast<const char*>(obj->GetBuffer()),
                           static_cast<int32_t>(std::min<size_t>(obj->Size(), INT32_MAX)),
                           e_pdftext);
        out = text.ToAscii();
        return true;
    }
    return false;
}

// A descriptor number: its value when present and a number.
bool NumberOf(SDF::Obj* dict, const char* key, double& out) {
    SDF::Obj* value = DirectEntry(dict, key);
    if (value == nullptr || !value->IsNumber())
        return false;
    out = value->GetNumber();
    return true;
}

// A value in the face's font units in 1000 units per em.
double InThousandths(const FT::FaceHandle& face, int16_t value) {
    // With 2048 units per em, 1536 becomes 1536 * 1000 / 2048 = 750. An em of 0 counts as 1000,
    // which avoids a division by zero.
    const uint16_t em = face.GetUnitsPerEm();
    return value * 1000.0 / (em != 0 ? em : 1000);
}

// __LINE__ names this line whoever calls, so the caller passes its own name to make the error
// traceable.
[[noreturn]] void ThrowType0Only(const char* function) {
    throw Common::Exception::Format("false", __LINE__, "FontImpl", function,
                                    "This method can be used only on Type0 font");
}

} // namespace

// Each factory returns null for a dictionary that is not of its kind, so the composite kinds are
// tried first, then the simple ones, and Type 1 is the last resort.
FontImpl* FontImpl::CreateFromSDFObj(SDF::Obj* font_dict) {
    if (FontImpl* composite = Fnt::CreateCompositeFont(font_dict))
        return composite;
    if (FontImpl* simple = Fnt::CreateSimpleFont(font_dict))
        return simple;
    // A Subtype of no font kind (a program's subtype such as CIDFontType0C,
    // or no name at all) is read as a Type 1 font; a font without Subtype is
    // refused with the dictionary's missing-key error.
    SDF::Obj* dict = font_dict != nullptr ? font_dict->GetDirectObj() : nullptr;
    VQZ_CHECK(dict != nullptr && dict->IsDict(), "Bad font");
    // The value is not needed; the call is made for the error it raises when the key is missing.
    dict->Get("Subtype");
    return new Fnt::Type1Font(font_dict);
}

FontImpl* FontImpl::Create(SDF::SDFDoc& doc, int standard_font) {
    VQZ_CHECK(standard_font >= 0 && standard_font < kStandardFontCount, "Not a base14 font");
    SDF::Indirect* font = doc.CreateIndirectNull();
    font->SetObj(new SDF::Dict(), true);
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", kStandardFontNames[standard_font]);
    // Goes through the normal factory, so a new standard font gets the same class as one read from
    // a document.
    return CreateFromSDFObj(font);
}

const char* FontImpl::StandardFontName(int standard_font) {
    VQZ_CHECK(standard_font >= 0 && standard_font < kStandardFontCount, "Not a base14 font");
    return kStandardFontNames[standard_font];
}

FontImpl::FontImpl() = default;

FontImpl::FontImpl(SDF::Obj* font_dict) : mp_font_dict(font_dict) {
    // Calls the non-virtual reader: during base construction a virtual call would not reach a
    // derived class's override.
    ReadFontDescriptorFrom(font_dict);
}

// The faces close under the FreeType lock (FaceHandle's destructor).
FontImpl::~FontImpl() = default;

void FontImpl::ReadFontDescriptor() { ReadFontDescriptorFrom(mp_font_dict); }

void FontImpl::ReadFontDescriptorFrom(SDF::Obj* dict) {
    // Everything is reset before reading, so that a second read after the dictionary changed keeps
    // nothing of the old descriptor, even when there is none now.
    mp_font_descriptor = nullptr;
    m_embedded = false;
    m_missing_width = 0;
    m_ascent = kDefaultAscent;
    m_descent = kDefaultDescent;
    m_flags = 0;
    m_bbox = Rect();
    SDF::Obj* descriptor = dict != nullptr ? DirectEntry(dict->GetDirectObj(), "FontDescriptor")
                                           : nullptr;
    if (descriptor == nullptr || !descriptor->IsDict())
        return;
    mp_font_descriptor = descriptor;
    // The presence of a key is enough here; whether the program can be used shows only when
    // LoadEmbeddedFace opens it.
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
        if (descriptor->FindObj(key) != nullptr)
            m_embedded = true;
    // Shared by the reads below, each of which uses it only when NumberOf succeeds. Flags pass
    // through int64_t and uint32_t so that signed and unsigned spellings give the same bits: -4
    // and 4294967292 both end as -4.
    double value = 0;
    // Flags are a 32-bit field; values outside it keep none.
    if (NumberOf(descriptor, "Flags", value) && value >= INT32_MIN && value <= UINT32_MAX)
        m_flags = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
    // A zero is accepted here, unlike for Ascent and Descent, where it counts as absent.
    if (NumberOf(descriptor, "MissingWidth", value))
        m_missing_width = value;
    if (NumberOf(descriptor, "Ascent", value) && value != 0)
        m_ascent = value;
    // Descent lies below the baseline, so a file's 212 is stored as -212.
    if (NumberOf(descriptor, "Descent", value) && value != 0)
        m_descent = value > 0 ? -value : value;
    if (SDF::Obj* box = DirectEntry(descriptor, "FontBBox")) {
        m_bbox = RectFromArray(box);
        m_bbox.Normalize();
    }
}

std::string FontImpl::GetName() const {
    SDF::Obj* dict = mp_font_dict != nullptr ? mp_font_dict->GetDirectObj() : nullptr;
    std::string text;
    if (dict == nullptr || !TextOf(DirectEntry(dict, "BaseFont"), text))
        return "";
    // The lock covers the write to the shared member and the copy returned from it; the dictionary
    // is read before it is taken.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_name_text = text;
    return m_name_text;
}

std::string FontImpl::QuotedName() const {
    // A string BaseFont may hold NULs (UTF-16 text written twice over) and
    // control characters, which must not cut or garble a message.
    std::string quoted = "\"";
    for (char c : GetName()) {
        if (c == '\0')
            continue;
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative
        // and count as control characters.
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        quoted += control ? '?' : c;
    }
    return quoted + "\"";
}

std::string FontImpl::GetFamilyName() const {
    if (LoadEmbeddedFace()) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const char* family = m_font_face ? m_font_face->GetFamilyName() : nullptr;
        if (family != nullptr && *family != '\0')
            return family;
        return m_family_text;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Read once and kept. An empty result is not remembered as such, so a descriptor without a
    // usable FontFamily is looked up again on each call.
    if (m_family_text.empty()) {
        if (mp_font_descriptor != nullptr)
            TextOf(DirectEntry(mp_font_descriptor, "FontFamily"), m_family_text);
        else
            m_family_text = "unknown";
    }
    return m_family_text;
}

bool FontImpl::IsSubset() const {
    const std::string name = GetName();
    // The first '+' must be at index 6 with something after it: "ABCDEF+Arial" passes, "ABCDEF+"
    // has only 7 characters and fails. The six characters are not required to be capitals.
    return name.find('+') == 6 && name.size() > 7;
}

std::string FontImpl::GetEmbeddedFontName() const {
    std::string text;
    if (mp_font_descriptor == nullptr || !TextOf(DirectEntry(mp_font_descriptor, "FontName"), text))
        return "";
    return text;
}

double FontImpl::GetAscent() const {
    // Held over both loading and reading, so the face cannot change between the two.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return LoadEmbeddedFace() ? InThousandths(*m_font_face, m_font_face->GetAscender()) : m_ascent;
}

double FontImpl::GetDescent() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The face's descender keeps its own sign; only the descriptor's value is forced negative.
    return LoadEmbeddedFace() ? InThousandths(*m_font_face, m_font_face->GetDescender())
                              : m_descent;
}

Rect FontImpl::GetBBox() const {
    Rect box = m_bbox;
    // With a program the box is the caller's own: nothing written to it
    // reaches the descriptor's array.
    if (LoadEmbeddedFace())
        box.mp_rect = nullptr;
    return box;
}

void FontImpl::LogIssue(int32_t code) const {
    SDF::SDFDoc* doc = mp_font_dict != nullptr ? mp_font_dict->GetDoc() : nullptr;
    // Without a dictionary or a document there is no log, and the issue is dropped silently.
    if (doc != nullptr)
        doc->GetImpl().GetIssueLog().Add(code, mp_font_dict);
}

bool FontImpl::HasCFFProgram() const {
    SDF::Obj* program =
        mp_font_descriptor != nullptr ? DirectEntry(mp_font_descriptor, "FontFile3") : nullptr;
    // The Subtype is read only from a stream. An OpenType subtype gives false, even if the font
    // inside holds CFF outlines.
    SDF::Obj* subtype = program != nullptr && program->IsStream() ? DirectEntry(program, "Subtype")
                                                                  : nullptr;
    return IsNameObj(subtype, "Type1C") || IsNameObj(subtype, "CIDFontType0C");
}

void FontImpl::GetVerticalAdvance(uint32_t, double&, double&, double&) const {
    ThrowType0Only("vqz::PDF::FontImpl::GetVerticalAdvance");
}

SDF::Obj* FontImpl::GetDescendant() const { ThrowType0Only("vqz::PDF::FontImpl::GetDescendant"); }

uint32_t FontImpl::MapToCID(uint32_t) const { ThrowType0Only("vqz::PDF::FontImpl::MapToCID"); }

uint32_t FontImpl::MapToCID(const uint8_t*, uint32_t, uint32_t&, uint32_t&) const {
    ThrowType0Only("vqz::PDF::FontImpl::MapToCID");
}

// By default no code is known for a character; `char_code` is left as it was, so callers must look
// at the result first.
bool FontImpl::MapFromUnicode(char16_t, uint32_t&) const { return false; }

// What each font kind answers from its own dictionaries and tables: every
// kind the factory makes answers these itself, so reaching the base is an
// internal error (a font class that lacks them).
bool FontImpl::IsHorizontalMode() const {
    VQZ_THROW("IsHorizontalMode() is not available for this kind of font");
}

double FontImpl::GetWidth(uint32_t) const {
    VQZ_THROW("GetWidth() is not available for this kind of font");
}

double FontImpl::GetMaxWidth() const {
    VQZ_THROW("GetMaxWidth() is not available for this kind of font");
}

bool FontImpl::MapToUnicode(uint32_t, UString&) const {
    VQZ_THROW("MapToUnicode() is not available for this kind of font");
}

const char* const* FontImpl::GetEncoding() const {
    VQZ_THROW("GetEncoding() is not available for this kind of font");
}

} // namespace PDF
} // namespace vqz
