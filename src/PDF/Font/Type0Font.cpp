/*
 * Answers most questions by passing them to a descendant CIDFont, after turning the character code
 * into a CID where the descendant counts by CID: widths, vertical metrics and outlines go that
 * way, while glyph indices and glyph advances pass through as they are. The constructor settles
 * the encoding CMap, the descendant and the collection name. The CMaps that give Unicode text are
 * read later, on the first request, under m_unicode_mutex. Drawing joins the two routes: when the
 * descendant has no usable program, GetGlyphPath looks up the code's Unicode character and hands
 * that over in place of the CID.
 */
#include "PDF/Font/Type0Font.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Font/PrivateUseFold.h"
#include "PDF/Font/SubstCharacter.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Codes below this stand for themselves in the private-use area when they
// have no Unicode value.
constexpr uint32_t kPrivateUseCodes = 0x18FF;

// The collections whose predefined "-UCS2" CMaps give Unicode by CID.
constexpr const char* kUCS2Collections[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1",
                                            "Adobe-Korea1"};

// The bytes of a string entry of `dict`; "" when it is missing.
std::string StringBytes(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = DirectEntry(dict, key);
    if (value == nullptr || !value->IsString())
        return "";
    // The size is passed along because a PDF string may contain zero bytes, which would otherwise
    // end the text early.
    return std::string(reinterpret_cast<const char*>(value->GetBuffer()), value->Size());
}

} // namespace

Type0Font::Type0Font(SDF::Obj* font_dict) : FontImpl(font_dict) {
    SDF::Obj* dict = font_dict->GetDirectObj();
    VQZ_CHECK(dict->IsDict(), "Bad font");
    SDF::Obj* encoding = dict->Get("Encoding")->second;
    try {
        // Just the not-found case is absorbed here; another failure while reading the CMap leaves
        // the constructor, and no font is made.
        m_encoding = CMap::Create(encoding);
    } catch (const CMap::CMapNotFoundExc&) {
        // Without its CMap every code is one byte and CID 0.
    }

    SDF::Obj* descendants = dict->Get("DescendantFonts")->second->GetDirectObj();
    // The first element alone is used; further descendants are ignored.
    VQZ_CHECK(descendants->IsArray() && descendants->Size() > 0, "Bad font");
    SDF::Obj* descendant = descendants->GetAt(0);
    SDF::Obj* descendant_dict = descendant->GetDirectObj();
    // A descendant that is a composite font itself would build fonts without
    // end.
    VQZ_CHECK(descendant_dict->IsDict() && descendant_dict != dict &&
                  !IsNameObj(DirectEntry(descendant_dict, "Subtype"), "Type0"),
              "Bad descendant font");
    m_descendant = Font(descendant);
    // The writing mode belongs to the encoding CMap, which the descendant does not see, so it has
    // to be pushed down before metrics are asked for.
    m_descendant.SetHMode(m_encoding ? m_encoding->IsHorizontal() : true);

    SDF::Obj* system_info = DirectEntry(descendant_dict, "CIDSystemInfo");
    // Registry "Adobe" and Ordering "Japan1" give "Adobe-Japan1", one of the kUCS2Collections
    // names. Without a CIDSystemInfo dictionary the name stays empty and matches none of them, so
    // no UCS2 CMap is tried.
    if (system_info != nullptr && system_info->IsDict())
        m_collection = StringBytes(system_info, "Registry") + "-" +
                       StringBytes(system_info, "Ordering");
}

Type0Font::~Type0Font() = default;

SDF::Obj* Type0Font::GetDescriptor() const { return m_descendant.GetDescriptor(); }

std::string Type0Font::GetFamilyName() const { return m_descendant.GetFamilyName(); }

uint16_t Type0Font::GetUnitsPerEm() const { return m_descendant.GetUnitsPerEm(); }

bool Type0Font::IsFixedWidth() const { return m_descendant.IsFixedWidth(); }

bool Type0Font::IsSerif() const { return m_descendant.IsSerif(); }

bool Type0Font::IsSymbolic() const { return m_descendant.IsSymbolic(); }

bool Type0Font::IsItalic() const { return m_descendant.IsItalic(); }

bool Type0Font::IsAllCap() const { return m_descendant.IsAllCap(); }

bool Type0Font::IsForceBold() const { return m_descendant.IsForceBold(); }

bool Type0Font::IsHorizontalMode() const { return m_encoding ? m_encoding->IsHorizontal() : true; }

double Type0Font::GetWidth(uint32_t char_code) const {
    // The descendant's widths are keyed by CID, so passing the raw code would give another glyph's
    // width whenever the CMap is not an identity.
    return m_descendant.GetWidth(MapToCID(char_code));
}

double Type0Font::GetMaxWidth() const { return m_descendant.GetMaxWidth(); }

double Type0Font::GetMissingWidth() const { return m_descendant.GetMissingWidth(); }

void Type0Font::GetVerticalAdvance(uint32_t char_code, double& advance, double& pos_x,
                                   double& pos_y) const {
    m_descendant.GetVerticalAdvance(MapToCID(char_code), advance, pos_x, pos_y);
}

CharCodeIterator Type0Font::CharCodeBegin() const { return m_descendant.CharCodeBegin(); }

CharCodeIterator Type0Font::CharCodeEnd() const { return m_descendant.CharCodeEnd(); }

bool Type0Font::GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                             std::vector<double>& points, bool conics_to_cubics,
                             const Common::Matrix2D* matrix, bool code_is_glyph_index,
                             uint32_t* glyph_index) const {
    // The glyph-id mode set here and the glyph request after it must not
    // interleave with another thread's.
    std::lock_guard<std::recursive_mutex> lock(m_descendant.GetFontMutex());
    const uint32_t cid = MapToCID(char_code);
    // A program that cannot be opened leaves the descendant not embedded:
    // found out before the first glyph, so that it too is drawn by its
    // character.
    m_descendant.GetImpl()->LoadEmbeddedFace();
    if (!m_descendant.IsEmbedded()) {
        // The code's character, a whole code point beyond U+FFFF too.
        char16_t units[2] = {};
        // Two units hold one surrogate pair. A code that stands for longer text, such as a
        // ligature, is still drawn as a single character, since the descendant takes one code
        // point.
        int count = 0;
        // The result must be tested as well as the count: a failed lookup also fills units[0],
        // with a private-use or replacement placeholder that must not be drawn. A mapping to no
        // units falls through to the CID too.
        if (MapToUnicodeUnits(char_code, units, 2, count) && count >= 1) {
            // The CID is handed over along with the mode, because the request that follows carries
            // the character and no longer tells which CID it came from.
            m_descendant.SetGIDMap(0, static_cast<int32_t>(cid));
            return m_descendant.GetGlyphPath(FirstCharacter(units, count), operators, points,
                                             conics_to_cubics, matrix, false, glyph_index);
        }
        m_descendant.SetGIDMap(1, static_cast<int32_t>(cid));
    }
    return m_descendant.GetGlyphPath(cid, operators, points, conics_to_cubics, matrix,
                                     code_is_glyph_index, glyph_index);
}

bool Type0Font::TakeDrawingProblem(std::string& text, std::string& about) const {
    return m_descendant.TakeDrawingProblem(text, about);
}

void Type0Font::SetUpUnicode() const {
    try {
        SDF::Obj* entry = DirectEntry(mp_font_dict->GetDirectObj(), "ToUnicode");
        if (entry != nullptr)
            m_tounicode = CMap::Create(entry);
    } catch (const Common::Exception&) {
        // A ToUnicode entry that cannot be read counts as absent, which lets the collection's CMap
        // below take its place.
        m_tounicode.reset();
    }
    // At most one of m_tounicode and m_ucs2 is set after this, so the order in which
    // MapToUnicodeUnits tests them does not make one override the other.
    if (!m_tounicode) {
        for (const char* collection : kUCS2Collections) {
            if (m_collection == collection) {
                m_ucs2 = CMap::Create((m_collection + "-UCS2").c_str());
                break;
            }
        }
    }
    // Reached only when nothing above threw, which is what makes a failed UCS2 load repeat on the
    // next call.
    m_tounicode_read = true;
}

bool Type0Font::MapToUnicodeUnits(uint32_t char_code, char16_t* buffer, int size,
                                  int& count) const {
    // With no room for even one unit, neither the buffer nor the count is written.
    if (size < 1)
        return false;
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    if (!m_tounicode_read)
        SetUpUnicode();
    bool mapped = false;
    // The two CMaps have different keys: the UCS2 one is indexed by CID, so the code passes
    // through the encoding first, while ToUnicode takes the character code itself.
    if (m_ucs2)
        mapped = m_ucs2->MapToUnicode(m_encoding ? m_encoding->MapToCID(char_code) : 0, buffer,
                                      size, count);
    else if (m_tounicode)
        mapped = m_tounicode->MapToUnicode(char_code, buffer, size, count);
    if (mapped) {
        // A first unit that has a fold replaces the whole text: setting the count to 1 drops the
        // units after it.
        if (PrivateUseFold(buffer[0]) != 0) {
            buffer[0] = FoldPrivateUse(buffer[0]);
            count = 1;
        }
        return true;
    }
    // Code 0x41 gives U+E041 and code 0x18FE gives U+F8FE, still inside the private-use area,
    // which ends at U+F8FF. Larger codes get U+FFFD, so distinct ones can no longer be told apart.
    // The result stays false in both cases.
    count = 1;
    buffer[0] = char_code < kPrivateUseCodes
                        ? static_cast<char16_t>(kPrivateUseBase + char_code)
                        : kReplacement;
    return false;
}

bool Type0Font::MapToUnicode(uint32_t char_code, UString& out) const {
    char16_t buffer[kMaxUnitsPerCode];
    int count = 0;
    const bool mapped = MapToUnicodeUnits(char_code, buffer, kMaxUnitsPerCode, count);
    // The count is the full length of the mapping and may exceed the buffer, so it is clamped
    // before the string is built; longer text is cut at kMaxUnitsPerCode.
    out = UString(std::u16string(buffer, static_cast<size_t>(std::clamp(count, 0, kMaxUnitsPerCode))));
    return mapped;
}

const char* const* Type0Font::GetEncoding() const {
    throw Common::Exception("false", __LINE__, "Type0Font", "vqz::PDF::Fnt::Type0Font::GetEncoding",
                            "GetEncoding() can't be applied to Type0 font.", 0);
}

bool Type0Font::IsEmbedded() const { return m_descendant.IsEmbedded(); }

double Type0Font::GetAscent() const { return m_descendant.GetAscent(); }

double Type0Font::GetDescent() const { return m_descendant.GetDescent(); }

Rect Type0Font::GetBBox() const { return m_descendant.GetBBox(); }

bool Type0Font::IsCFF() const { return m_descendant.IsCFF(); }

SDF::Obj* Type0Font::GetDescendant() const { return m_descendant.GetImpl()->GetSDFObj(); }

uint32_t Type0Font::MapToCID(uint32_t char_code) const {
    return m_encoding ? m_encoding->MapToCID(char_code) : 0;
}

uint32_t Type0Font::MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code,
                             uint32_t& cid) const {
    // Without a CMap one byte is still reported as consumed, so that a caller stepping through a
    // string moves on. Zero is returned just for an empty input, where there is nothing to step
    // over.
    if (!m_encoding || size == 0) {
        char_code = 0;
        cid = 0;
        return size == 0 ? 0 : 1;
    }
    return m_encoding->ReadCode(bytes, size, char_code, cid);
}

bool Type0Font::GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const {
    return m_descendant.GetGlyphIndex(char_code, glyph_index);
}

double Type0Font::GetBuiltInWidth(uint32_t char_code) const {
    return m_descendant.GetBuiltInWidth(MapToCID(char_code));
}

double Type0Font::GetGIDHorzAdvance(uint32_t glyph_index) const {
    return m_descendant.GetGIDHorzAdvance(glyph_index);
}

double Type0Font::GetGIDVertAdvance(uint32_t glyph_index) const {
    return m_descendant.GetGIDVertAdvance(glyph_index);
}

double Type0Font::GetGIDDescender(uint32_t glyph_index) const {
    return m_descendant.GetGIDDescender(glyph_index);
}

void Type0Font::ReadFontDescriptor() { m_descendant.ReadFontDescriptor(); }

SDF::Obj* Type0Font::InitSubstFontDescriptor() { return m_descendant.InitSubstFontDescriptor(); }

} // namespace Fnt
} // namespace PDF
} // namespace vqz
